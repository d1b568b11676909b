// A playback handle of the 3D-audio driver: owns one instance of its sound,
// plays it on a source the driver lends, folds its group's effective volume,
// frequency and pause into every value it applies, and raises snd::evStop
// (on the main thread) when the sound ends and snd::evLoopRepeat when a loop
// starts over.
#pragma once

#include "platform/object/ClassRef.h"
#include "snd/sndHandle.h"
#include "snd_oal/sndSound_OAL.h"

namespace snd {

class Driver_OAL;

class Handle_OAL : public Handle {
  HX_CLASS(Handle_OAL)
  HX_MEMORY_CATEGORY(MEM_SND)
public:
  Handle_OAL(const AssetPtr<Sound>& sound, int group, Driver* driver);
  ~Handle_OAL() override;

  // Lends a source and starts the instance paused, then applies every
  // setting; false without an instance or a free source.
  bool play() override;
  // Stops without an evStop.
  bool stop() override;
  bool update(const DeltaTime& dt) override;
  // 0 without an instance or at a frequency of 0.
  float getDuration() override;
  bool setFrequency(float frequency) override;
  bool setVolume(float volume, float fadeSeconds) override;
  bool setPaused(bool paused) override;
  bool setLoop(bool loop) override;
  // A global handle plays relative to the listener. Priority, distances
  // and cone are kept by the base only.
  bool setGlobal(bool global) override;
  // True once the instance no longer plays for this handle.
  bool isDone() override;
  void releaseSound(SoundFactory* factory) override;

  // The driver's frame reports the end of the handle's instance: evStop,
  // then the handle stops.
  void endSoundInstance(Sound_OAL::Instance* instance);
  // Applies the group's changed effective values again, leaving the
  // handle's own settings (and a running fade) as they are.
  void _applyGroup(bool volume, bool frequency, bool pause);
  // Applies every setting of the handle to its instance's source again (a
  // source of a device opened anew).
  void _applyAll() { _applySettings(); }

  Sound_OAL::Instance* getInstance() const { return m_instance.get(); }

private:
  Driver_OAL* _driver() const;
  bool _soundValid() const;
  // The group's effective volume, frequency and pause (1, 1 and 0 without a
  // group).
  void _groupValues(float& volume, float& frequency, bool& paused) const;
  void _applyVolume();
  void _applyFrequency(float timeScale);
  bool _applyPaused();

  ClassPtr<Sound_OAL::Instance> m_instance;
  float m_lastOffset = 0.0f;
  // The driver, read as null once it is gone (a handle may outlive it).
  ClassPtr<Driver_OAL> m_oal;
};

}  // namespace snd
