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

// A reverb's mode: a plain (2D) one, a 3D one whose own unit renders it at
// its distance gain (physical), or a 3D one blended into the system's 3D
// reverb by its distance (virtual).
enum AUDX_REVERB_MODE : int { AUDX_REVERB_MODE_2D = 0, AUDX_REVERB_MODE_3D = 1, AUDX_REVERB_MODE_3D_VIRTUAL = 2 };

// The blend's accumulator: levels as sums of weight x exp(0.002 x level),
// references as sums of weight x ln(reference), the rest as weighted sums.
struct AUDX_REVERB_STDPROPERTIES {
  float room, roomOnly, roomHF, roomLF;
  float decayTime, decayHFRatio;
  float reflections, reflectionsDelay;
  float reverb, reverbDelay;
  float logHFReference, logLFReference;
  float roomRolloff, diffusion, density;
};

class MemoryTracker;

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
  // A channel's send record in an instance: the record the channel was
  // given, else the defaults (AUDX_ERR_REVERB_INSTANCE above 3,
  // AUDX_ERR_INVALID_PARAM for a channel outside the system's).
  AUDX_RESULT getChanProperties(int instance, int channel, AUDX_REVERB_CHANNELPROPERTIES* properties) const;
  // Stores the record with its instance bits set to this instance's alone
  // (the instance's records made on first use).
  AUDX_RESULT setChanProperties(int instance, int channel, const AUDX_REVERB_CHANNELPROPERTIES* properties);
  // The defaults again, naming this instance alone.
  AUDX_RESULT resetChanProperties(int instance, int channel);
  // The record every channel starts with (instance bits 0x17).
  static AUDX_REVERB_CHANNELPROPERTIES channelDefaults();
  // The blend: properties added with a weight (the room only for the
  // second), and the weighted mean of a sum back as properties (`factor` is
  // 1 / the total weight). Every other word of the result is 0.
  static void sumProps(AUDX_REVERB_STDPROPERTIES* sum, const AUDX_REVERB_PROPERTIES* p, float weight);
  static void sumRoomProps(AUDX_REVERB_STDPROPERTIES* sum, const AUDX_REVERB_PROPERTIES* p, float weight);
  static void factorProps(AUDX_REVERB_PROPERTIES* p, const AUDX_REVERB_STDPROPERTIES* sum, float factor);
  AUDX_RESULT release(bool freeThis);
  // Memory report, once per tally: each instance's unit with its input
  // connections.
  AUDX_RESULT getMemoryUsed(MemoryTracker* tracker);
  AUDX_RESULT getMemoryUsedImpl(MemoryTracker* tracker);

  LinkedListNode mNode;
  bool mCounted = false;
  struct Instance {
    DSPI* unit;
    // One record per system channel (null until a channel's record is set).
    AUDX_REVERB_CHANNELPROPERTIES* channels;
    int channelCount;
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
  // A physical 3D reverb's gain at the listener, set by the system's update.
  float mGain = 1.0f;
  // Whether the system's 3D reverb is active (the activity rule reads it).
  bool m3DReverbActive = false;

 private:
  void _applyActivity(Instance& inst);
};

}  // namespace AUDX
