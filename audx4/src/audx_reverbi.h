// A reverb object: four instances, each with its environment properties
// (clamped when set), an SFX reverb unit made only when first needed, and a
// 3D position whose influence falls off with distance.
#pragma once

#include "audx.h"
#include "audx_linkedlist.h"

namespace AUDX {

class DSPI;
class SystemI;

// The environment of one reverb instance (31 words).
struct AUDX_REVERB_PROPERTIES {
  int Instance;
  int Environment;
  float EnvSize;
  float EnvDiffusion;
  int Room;
  int RoomHF;
  int RoomLF;
  float DecayTime;
  float DecayHFRatio;
  float DecayLFRatio;
  int Reflections;
  float ReflectionsDelay;
  float ReflectionsPan[3];
  int Reverb;
  float ReverbDelay;
  float ReverbPan[3];
  float EchoTime;
  float EchoDepth;
  float ModulationTime;
  float ModulationDepth;
  float AirAbsorptionHF;
  float HFReference;
  float LFReference;
  float RoomRolloffFactor;
  float Diffusion;
  float Density;
  unsigned int Flags;
};

enum AUDX_REVERB_MODE : int { AUDX_REVERB_MODE_2D = 0, AUDX_REVERB_MODE_3D = 1 };

class ReverbI {
 public:
  static constexpr int kInstances = 4;
  // The "off" preset every instance starts with.
  static AUDX_REVERB_PROPERTIES offPreset(int instance);

  ReverbI();
  // Releases what the object had, then gives each instance the off preset.
  AUDX_RESULT init(SystemI* system, bool is3D, AUDX_REVERB_MODE mode);
  // Stores the clamped properties in their instance (AUDX_ERR_REVERB_INSTANCE
  // above 3, nothing changed) and sets each changed parameter on its unit.
  AUDX_RESULT setProperties(const AUDX_REVERB_PROPERTIES* properties);
  AUDX_RESULT getProperties(AUDX_REVERB_PROPERTIES* properties) const;
  // Makes the instance's SFX reverb unit (dry level -10000) when it has none.
  AUDX_RESULT createDSP(int instance);
  AUDX_RESULT releaseDSP(int instance);
  DSPI* unit(int instance) const { return instance >= 0 && instance < kInstances ? mInstance[instance].unit : nullptr; }
  void set3DAttributes(const float position[3], float minDistance, float maxDistance, float fadeRange);
  // Gain and linear gain of a 3D reverb at the listener; 1 and 1 for a plain one.
  void calculateDistanceGain(const float listener[3], float* gain, float* linearGain) const;
  AUDX_RESULT setDisableIfNoEnvironment(bool disable);
  AUDX_RESULT release(bool freeThis);

  LinkedListNode mNode;
  bool mCounted = false;
  struct Instance {
    DSPI* unit;
    AUDX_REVERB_PROPERTIES properties;
  };
  Instance mInstance[kInstances] = {};
  SystemI* mSystem = nullptr;
  bool mDisableIfNoEnvironment = false;
  bool m3D = false;
  bool mActive = true;
  AUDX_REVERB_MODE mMode = AUDX_REVERB_MODE_2D;
  float mPosition[3] = {};
  float mMinDistance = 0.0f;
  float mMaxDistance = 0.0f;
  float mFadeRange = 0.0f;
  // Whether the system's 3D reverb is active (the activity rule reads it).
  bool m3DReverbActive = false;

 private:
  void _applyActivity(Instance& inst);
};

}  // namespace AUDX
