// The engine's sound service (g_snd): owns the driver manager, the driver in
// use, the sound-asset factory, the four standard handle groups (the root
// "", "music", "effects" and "ambient") and the handles it plays to their
// end for callers. It knows no sound library: group and playback work goes
// to the driver.
#pragma once

#include "common/LazyArray.h"
#include "math/RandomState.h"
#include "platform/asset/Asset.h"
#include "platform/file/File.h"
#include "platform/module/Module.h"
#include "snd/sndHandle.h"

namespace snd {

class Driver;
class DriverMgr;
class Sound;
class SoundFactory;

class Module : public ::Module {
  HX_CLASS(Module)
  HX_MEMORY_CATEGORY(MEM_SND)
public:
  // Group ids, -1 until _initialize creates the groups.
  static int ALL, MUSIC, EFFECTS, AMBIENT;
  static const char* const ALL_NAME;      // ""
  static const char* const MUSIC_NAME;    // "music"
  static const char* const EFFECTS_NAME;  // "effects"
  static const char* const AMBIENT_NAME;  // "ambient"
  static float s_defaultMusicVolume;      // 0.75
  static float s_defaultEffectsVolume;    // 0.75
  static float s_defaultAmbientVolume;    // 0.75

  // Named "SoundModule".
  Module();
  // Frees the storage of handles still managed (none after _terminate).
  ~Module() override;

  bool _isLogging() const override { return true; }
  bool _doExecute() const override { return true; }
  // Becomes g_snd, creates the driver manager and the driver the player
  // chose (TARNWICK_SOUND_DRIVER, else the default), the groups and the
  // sound factory. Without a driver (no audio device) g_snd
  // is cleared again and the game runs silent.
  bool _initialize() override;
  // The factory's collection, the managed handles (released in the frame
  // they are done), then the driver manager with the frame's step.
  bool _execute(float seconds) override;
  bool _terminate() override;

  // Group operations: forwarded to the driver; without one nothing happens
  // and the getters answer -1, 0 or false.
  int getHandleGroup(const char* name);
  void setHandleGroupVol(int group, float volume, float fadeSeconds);
  void setHandleGroupMute(int group, bool mute);
  void setHandleGroupMute(const char* name, bool mute);
  void setHandleGroupPaused(int group, bool paused);
  float getHandleGroupVol(int group);
  bool getHandleGroupPaused(int group);
  bool getHandleGroupMute(int group);
  void setActive(bool active);

  // Fills out with a counted reference to the file's sound (loaded or found
  // in the cache); false without a driver or when the file gives no sound.
  bool createSound(HX_FILE_REF file, AssetPtr<Sound>& out);
  void releaseSound(AssetPtr<Sound>& sound);
  // A new, not yet playing handle on the file's sound in the group (-1:
  // EFFECTS), owned by the caller until managed or released; null when the
  // sound cannot be had or its last handle is still within its repeat delay.
  // The delay runs on game time alone: a handle released before its delay
  // has passed (played out, stopped or released) leaves the rest of it to
  // run out on the module's clock, so whether a sound repeats never depends
  // on how fast the mixer plays.
  Handle* createHandle(HX_FILE_REF file, int group);
  // The module plays the handle to its end and releases it; null is ignored.
  void manageHandle(Handle* handle);
  // Stops the handle, gives its sound back and deletes it; null is ignored.
  void releaseHandle(Handle* handle);

  Driver* getDriver() const { return m_driver; }
  DriverMgr* getDriverMgr() const { return m_driverMgr; }
  SoundFactory* getSoundFactory() const { return m_soundFactory; }
  int getManagedCount() const { return m_managedCount; }
  // The sound's own random numbers (sound items' pitch and volume draws),
  // apart from the simulation's so what is heard never moves a city's
  // course; seeded afresh by each _initialize.
  RandomState& getRandomState() { return m_random; }
  // The sum of the steps _execute was given.
  double getClock() const { return m_clock; }

  DriverMgr* m_driverMgr = nullptr;
  Driver* m_driver = nullptr;
  // The records of the handles played to their end, in the order given: the
  // first m_managedCount of the storage (one array, so a frame reads them
  // in order, and a quiet handle's frame reads its record alone).
  LazyArray<ManagedHandle, MEM_SND> m_managed;
  int m_managedCount = 0;
  SoundFactory* m_soundFactory = nullptr;

private:
  // What is left of a released handle's repeat delay: no new handle on the
  // file before the clock reaches until.
  struct RepeatGuard {
    HX_FILE_REF file = kNoFile;
    double until = 0.0;
  };
  void _releaseManaged(Handle* handle);
  // Points each record's handle back at its record (after the storage moved).
  void _repointManaged();
  void _keepRepeatGuard(const Handle* handle);
  bool _isGuarded(HX_FILE_REF file) const;

  double m_clock = 0.0;
  // The driver's state count (null: no handle of it is ever quiet).
  const std::atomic<unsigned int>* m_stateCount = nullptr;
  RandomState m_random;
  LazyArray<RepeatGuard, MEM_SND> m_guards;
};

}  // namespace snd

HX_NAMESPACE_DECLARE(snd)

// The sound module while it runs; null before _initialize, from _terminate
// on, and when no driver could be initialised.
extern snd::Module* g_snd;
