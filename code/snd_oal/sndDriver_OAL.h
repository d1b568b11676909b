// The 3D-audio driver over OpenAL: 20 sources lent to playing instances, an
// update thread that feeds streaming instances every 30 ms, handle groups
// kept by the driver itself (fades, mute, pause and frequency folded down the
// tree into every playing handle), and one listener.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <vector>

#include "common/Pool.h"
#include "platform/object/ClassRef.h"
#include "platform_linux/Mutex.h"
#include "platform_linux/Thread.h"
#include "snd/sndDriver.h"
#include "snd/sndGroupNode.h"
#include "snd_oal/sndSound_OAL.h"

namespace snd {

class Handle_OAL;

class Driver_OAL : public Driver {
  HX_CLASS(Driver_OAL)
  HX_MEMORY_CATEGORY(MEM_SND)
public:
  static constexpr int kSources = 20;
  static constexpr int kMixerRate = 44100;
  static constexpr unsigned char kSlotInUse = 0x01, kSlotStreaming = 0x02;
  // Seconds of frames between two tries to open a lost device again.
  static constexpr float kReopenSeconds = 1.0f;

  struct _HandleGroup : GroupNode<_HandleGroup> {
    float frequency = 1.0f;
    bool paused = false;
    float effectiveVolume = 1.0f, effectiveFrequency = 1.0f, effectiveMute = 0.0f, effectivePause = 0.0f;
    // The instances that played in the group (dead ones are pruned).
    std::vector<ClassPtr<Sound_OAL::Instance>> instances;

    // Runs the fade over the seconds, recomputes the effective values from
    // the ancestors and pushes changed ones to the handles of the instances.
    void updateGroup(float seconds, bool forceMute);
  };
  struct _Listener {
    HX_MEMORY_CATEGORY(MEM_SND)
  public:
    const Mat4x4f* matrix = nullptr;
    float lastPosition[3] = {0.0f, 0.0f, 0.0f};
    int index = -1;
  };
  struct _SourceSlot {
    ALuint source = 0;
    ClassPtr<Sound_OAL::Instance> instance;
    unsigned char flags = 0;
  };

  // Named "OpenAL".
  Driver_OAL();
  ~Driver_OAL() override;

  bool _isLogging() const override { return true; }
  bool _doExecute() const override { return true; }
  // Device, context at 44,100 Hz, version 1.1 or later, 20 sources, the
  // update thread. A failure releases what was made and answers false.
  bool _initialize() override;
  // Ends handles whose instances ended on the update thread, then updates
  // every group over the step. A lost device is logged once and opened
  // again every kReopenSeconds until one opens: the streams go on from the
  // piece they were playing, and one more line says so.
  bool _execute(float seconds) override;
  // Joins the update thread, deletes the sources, destroys the context and
  // closes the device (once).
  bool _terminate() override;

  bool hasHardwareAcceleration() const override { return false; }
  Sound* allocSound() override;
  Handle* allocHandle(const AssetPtr<Sound>& sound, int group) override;
  int createListener() override;
  void manageListener(int listener, const Mat4x4f* matrix) override;
  void updateListener(int listener, float seconds) override;
  void releaseListener(int listener) override;
  int createHandleGroup(const char* name, int parent) override;
  int getHandleGroup(const char* path) override;
  void releaseHandleGroup(int group) override;
  void setHandleGroupVol(int group, float volume, float fadeSeconds) override;
  void setHandleGroupMute(int group, bool mute) override;
  void setHandleGroupFreq(int group, float frequency) override;
  void setHandleGroupPaused(int group, bool paused) override;
  // An unknown id answers 0.0, true, 1.0 and true.
  float getHandleGroupVol(int group) override;
  bool getHandleGroupMute(int group) override;
  float getHandleGroupFreq(int group) override;
  bool getHandleGroupPaused(int group) override;

  // Lends the lowest free source to the instance and starts it paused or
  // playing; false when all 20 are lent or the instance cannot play.
  bool playSoundInstance(Sound_OAL::Instance* instance, bool paused);
  // Stops the instance, detaches its queued buffers and frees its source.
  void stopSoundInstance(Sound_OAL::Instance* instance);
  void addHandleGroupSoundInstance(int group, Sound_OAL::Instance* instance);
  _HandleGroup* _getGroupPtr(int group) const;

  // One pass of the update thread over the 20 slots under the lock; false
  // once quit was set. A device that reports itself disconnected is marked
  // lost, and no stream is fed until it is opened again.
  bool _updatePass();
  // Opens the default device and a context anew and moves every playing
  // instance onto the new sources; false (the old device kept) when none
  // opens.
  bool _reopenDevice();
  // The device and its context at 44,100 Hz, current; false when either
  // cannot be made (nothing is left open).
  static bool s_openDevice(ALCdevice*& device, ALCcontext*& context);
  static int s_updateSoundSourcesCb(void* driver);
  void _reportSystem();

  // Guards the source slots, the instances' OpenAL calls, and the active and
  // quit flags.
  Mutex& lock() { return m_lock; }
  int lentSources();

  Pool<_HandleGroup, MEM_SND> m_groups;
  int m_listenerCount = 0;
  _Listener* m_listener = nullptr;
  _SourceSlot m_slots[kSources];
  bool m_quit = false;
  Thread m_thread;
  Mutex m_lock;
  ALCdevice* m_device = nullptr;
  ALCcontext* m_context = nullptr;
  // No other program's audio is asked about on this host: false, so the
  // music group is never forced silent unless set.
  bool m_otherAudioPlaying = false;
  bool m_active = false;
  // Set by the update thread when the device reports itself disconnected.
  bool m_lost = false;
  // Lost devices and devices opened again (main thread).
  int m_deviceLosses = 0, m_deviceReturns = 0;
  float m_reopenWait = 0.0f;

private:
  // Instances played from the main thread, checked each frame for an end
  // the update thread noted (main thread only).
  std::vector<ClassPtr<Sound_OAL::Instance>> m_playing;
};

}  // namespace snd
