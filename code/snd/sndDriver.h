// The contract between the sound module and a sound driver: an engine module
// that allocates sounds and playback handles, keeps listeners, and manages
// named handle groups (a tree of groups with volume fades, mute, frequency
// and pause). The driver manager initialises one driver; the module talks to
// it through these operations only.
#pragma once

#include <atomic>

#include "platform/asset/Asset.h"
#include "platform/module/Module.h"

struct Mat4x4f;

namespace snd {

class Sound;
class Handle;

class Driver : public ::Module {
  HX_CLASS(Driver)
  HX_MEMORY_CATEGORY(MEM_SND)
public:
  explicit Driver(const char* name) : ::Module(name) {}

  // A driver is initialised by the driver manager, not by being added.
  bool _initOnAdd() const override { return false; }

  // The program lost (false) or regained (true) the foreground.
  virtual void setActive(bool) {}
  virtual bool hasHardwareAcceleration() const = 0;
  // A new, empty sound of the driver's kind.
  virtual Sound* allocSound() = 0;
  // A new handle on the sound in the group; null on failure.
  virtual Handle* allocHandle(const AssetPtr<Sound>& sound, int group) = 0;
  // A count that moves whenever anything a quiet managed handle's frame
  // relies on may have changed (ManagedHandle); null for a driver whose
  // handles are never quiet.
  virtual const std::atomic<unsigned int>* getStateCount() const { return nullptr; }

  virtual int createListener() = 0;
  virtual void manageListener(int listener, const Mat4x4f* matrix) = 0;
  virtual void updateListener(int listener, float seconds) = 0;
  virtual void releaseListener(int listener) = 0;

  // A new group under the parent (-1: a root); -1 on failure.
  virtual int createHandleGroup(const char* name, int parent) = 0;
  // The id of the group a dot-separated path names; -1 when none.
  virtual int getHandleGroup(const char* path) = 0;
  virtual void releaseHandleGroup(int group) = 0;
  // A fade of 0 sets the volume at once; otherwise the driver moves it
  // linearly toward the target over that many seconds in its _execute.
  virtual void setHandleGroupVol(int group, float volume, float fadeSeconds) = 0;
  virtual void setHandleGroupMute(int group, bool mute) = 0;
  virtual void setHandleGroupFreq(int group, float frequency) = 0;
  virtual void setHandleGroupPaused(int group, bool paused) = 0;
  virtual float getHandleGroupVol(int group) = 0;
  virtual bool getHandleGroupMute(int group) = 0;
  virtual float getHandleGroupFreq(int group) = 0;
  virtual bool getHandleGroupPaused(int group) = 0;

  // Set by the driver manager once the driver initialised: a set flag makes
  // the manager refuse a second initialisation, and the manager terminates
  // only drivers in use.
  bool m_initialized = false;
  int m_useCount = 0;
};

}  // namespace snd
