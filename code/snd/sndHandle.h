// A playback handle: one playing of a sound asset in a handle group. The
// base keeps the settings (loop, pause, volume with its fade, frequency,
// priority, distances, cone, repeat delay) and the handle's age; a driver's
// handle applies them to its library and sends snd::evStop when the sound
// ends and snd::evLoopRepeat when a loop starts over.
#pragma once

#include <atomic>

#include "platform/asset/Asset.h"
#include "platform/effect/DeltaTime.h"
#include "platform/event/EventHandler.h"
#include "platform/object/Object.h"
#include "snd/sndFade.h"
#include "snd/sndSound.h"

struct Mat4x4f;

namespace snd {

class Driver;
class Handle;
class Module;
class SoundFactory;

// What the sound module keeps, in one array, of each handle it plays to its
// end. While `quiet` is set a frame of the handle does nothing but age it
// and, given a position, watch that count for going backwards (a loop
// starting over): the module does that from this record alone as long as
// the driver's state count (Driver::getStateCount) stays at `stateAt`. The
// module's frames all run at time scale 1. The handle's age and last
// watched position are kept here while quiet and in the handle otherwise.
struct ManagedHandle {
  Handle* handle = nullptr;
  const std::atomic<unsigned int>* position = nullptr;
  unsigned int stateAt = 0;
  unsigned int lastPosition = 0;
  float age = 0.0f;
  bool quiet = false;
};

class Handle : public Object, public EventHandler {
  HX_CLASS(Handle)
  HX_MEMORY_CATEGORY(MEM_SND)
  friend class Module;

public:
  // The share of full scale a handle at volume 1 plays at, through either
  // driver.
  static constexpr float kVolumeScale = 0.35f;

  // Takes its own reference to the sound.
  Handle(const AssetPtr<Sound>& sound, int group, Driver* driver);
  ~Handle() override;

  virtual bool play() = 0;
  virtual bool stop() = 0;
  // Ages the handle and runs the volume fade.
  virtual bool update(const DeltaTime& dt);
  // Seconds at the handle's frequency.
  virtual float getDuration() = 0;
  virtual bool setRepeatDelay(float seconds);
  virtual bool setFrequency(float frequency);
  // Fades to the volume over the seconds given; 0 sets it at once.
  virtual bool setVolume(float volume, float fadeSeconds);
  virtual bool setDistances(float minimum, float maximum);
  virtual bool setSoundCone(float insideAngle, float outsideAngle, float outsideVolume);
  virtual bool setPaused(bool paused);
  virtual bool setLoop(bool loop);
  virtual bool setGlobal(bool global);
  // Kept within 0..256.
  virtual bool setPriority(int priority);
  virtual bool isDone() = 0;
  // A frame of a handle the module plays to its end: update, then whether
  // it is done. One call where a driver can answer both from what it read
  // once, and mark the module's record quiet (_beQuiet) when the next
  // frames have nothing to do but age the handle.
  virtual bool updateDone(const DeltaTime& dt) {
    update(dt);
    return isDone();
  }
  virtual bool canRepeat() const { return getAge() >= m_repeatDelay; }
  // The part of the repeat delay the handle's age has not reached (0 once
  // it can repeat).
  float getRepeatDelayLeft() const {
    const float age = getAge();
    return age < m_repeatDelay ? m_repeatDelay - age : 0.0f;
  }
  // Gives the sound back to the factory (and stops being its most recent
  // handle when it is).
  virtual void releaseSound(SoundFactory* factory);

  int getGroup() const { return m_group; }
  float getVolume() const { return m_volume.value; }
  float getTargetVolume() const { return m_volume.target; }
  float getVolumeRate() const { return m_volume.rate; }
  float getFrequency() const { return m_frequency; }
  int getPriority() const { return m_priority; }
  float getAge() const { return m_record && m_record->quiet ? m_record->age : m_age; }
  bool isPaused() const { return m_paused; }
  bool isLooping() const { return m_loop; }
  bool isGlobal() const { return m_global; }
  const AssetPtr<Sound>& getSound() const { return m_sound; }
  // The file of the handle's sound (kNoFile once the sound is given back).
  HX_FILE_REF getFile() const;

protected:
  // Hands every setting of the handle to what a play just started (an update
  // of no time first): a driver's play ends with it.
  void _applySettings();
  // What update does in this class: the age and the volume fade.
  void _advance(float seconds) {
    m_age += seconds;
    m_volume.step(seconds);
  }
  // Takes the age and the watched position back from a quiet record: a
  // driver's update and every change to what a frame does begin with it.
  void _wake() {
    if (m_record && m_record->quiet) [[unlikely]] {
      m_age = m_record->age;
      m_loopPosition = m_record->lastPosition;
      m_record->quiet = false;
    }
  }
  // At the end of a managed frame: the next frames only age the handle and
  // watch the position given (none: nothing to watch) while the driver's
  // state count stays at stateAt. Nothing when the handle is not managed.
  void _beQuiet(const std::atomic<unsigned int>* position, unsigned int stateAt) {
    if (!m_record) return;
    m_record->position = position;
    m_record->stateAt = stateAt;
    m_record->lastPosition = m_loopPosition;
    m_record->age = m_age;
    m_record->quiet = true;
  }

  int m_group;
  AssetPtr<Sound> m_sound;
  Driver* m_driver;
  int m_priority = 128;
  float m_repeatDelay = 0.0f;
  float m_minDistance = 10.0f, m_maxDistance = 10000.0f;
  float m_lastPosition[3] = {0.0f, 0.0f, 0.0f};
  float m_coneInside = 360.0f, m_coneOutside = 360.0f, m_coneOutsideVolume = 1.0f;
  // What a full frame reads, last, so it lies beside a driver's own fields.
  const Mat4x4f* m_positionSource = nullptr;
  Fade m_volume;
  float m_age = 0.0f;
  // The position a looping handle's frame last read, to see it go back.
  unsigned int m_loopPosition = 0;
  // The module's record of the handle while it is managed, else null (the
  // module keeps it pointing at the record as the array moves).
  ManagedHandle* m_record = nullptr;
  float m_frequency = 1.0f;
  bool m_paused = false, m_loop = false, m_global = false;
};

}  // namespace snd
