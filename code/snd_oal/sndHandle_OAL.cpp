// Playback handles of the 3D-audio driver.
#include "snd_oal/sndHandle_OAL.h"

#include "snd/sndModule.h"
#include "snd_oal/sndDriver_OAL.h"

// Plays a sound through one instance that the sound hands out and takes back, turning the handle's
// own settings and its group's effective values into calls on that instance. play() borrows a
// source from the driver, joins the group and applies the settings; update() then carries fades,
// time scale and loop detection. The setters let the base store the value first and take the
// driver's lock before touching the instance, because the update thread works on it too. The
// instance's m_handle link tells whether it still plays for this handle: play() sets it, and
// stop(), releaseSound() and the destructor clear it.
HX_CLASS_IMPL_EX(snd::Handle_OAL, "Handle_OAL", &snd::s_typeInfo, &snd::Handle::s_typeInfo, HX_NO_ALLOC, 0) {}

namespace snd {

namespace {
Sound_OAL* oalSound(const AssetPtr<Sound>& sound) {
  Sound* s = sound.get();
  return s && hxNodeIsA(s, &Sound_OAL::s_typeInfo) ? static_cast<Sound_OAL*>(s) : nullptr;
}
}  // namespace

Handle_OAL::Handle_OAL(const AssetPtr<Sound>& sound, int group, Driver* driver) : Handle(sound, group, driver) {
  if (driver && hxNodeIsA(driver, &Driver_OAL::s_typeInfo)) m_oal = static_cast<Driver_OAL*>(driver);
  if (Sound_OAL* s = oalSound(m_sound)) m_instance = s->createInstance(driver);
}

Handle_OAL::~Handle_OAL() {
  // A handle destroyed without giving its sound back still returns its
  // instance, so the instance and its open file are not lost.
  if (Sound_OAL* s = oalSound(m_sound))
    if (Sound_OAL::Instance* i = m_instance.get()) {
      // An instance that by now points to another handle keeps that link.
      if (i->m_handle == this) i->m_handle = nullptr;
      if (Driver_OAL* d = _driver()) d->stopSoundInstance(i);
      s->destroyInstance(i);
    }
  m_instance = nullptr;
  m_oal = nullptr;
}

Driver_OAL* Handle_OAL::_driver() const { return m_oal.get(); }

bool Handle_OAL::_soundValid() const { return oalSound(m_sound) != nullptr; }

void Handle_OAL::_groupValues(float& volume, float& frequency, bool& paused) const {
  const Driver_OAL::_HandleGroup* g = _driver() ? _driver()->_getGroupPtr(m_group) : nullptr;
  volume = g ? g->effectiveVolume : 1.0f;
  frequency = g ? g->effectiveFrequency : 1.0f;
  paused = g && g->effectivePause != 0.0f;
}

// The applying helpers run with an instance and under the driver's lock:
// the update thread works on the same instance.
void Handle_OAL::_applyVolume() {
  float groupVolume, groupFrequency, frequency = 1.0f, volume = 1.0f;
  bool paused = false;
  _groupValues(groupVolume, groupFrequency, paused);
  Sound_OAL::Instance* i = m_instance.get();
  i->getSoundDefaults(frequency, volume);
  // The factors multiply: a group at 0.5, a handle at 0.8 and a sound default of 1 give 0.4 times
  // kVolumeScale.
  i->setVolume(groupVolume * m_volume.value * volume * kVolumeScale);
}

void Handle_OAL::_applyFrequency(float timeScale) {
  float groupVolume, groupFrequency, frequency = 1.0f, volume = 1.0f;
  bool paused = false;
  _groupValues(groupVolume, groupFrequency, paused);
  Sound_OAL::Instance* i = m_instance.get();
  i->getSoundDefaults(frequency, volume);
  i->setFrequency(groupFrequency * m_frequency * frequency * timeScale);
}

bool Handle_OAL::_applyPaused() {
  float groupVolume, groupFrequency;
  bool groupPaused = false;
  _groupValues(groupVolume, groupFrequency, groupPaused);
  // Either pause is enough, so resuming the handle inside a paused group keeps the source paused.
  return m_instance.get()->setPaused(groupPaused || m_paused);
}

bool Handle_OAL::play() {
  Sound_OAL::Instance* i = m_instance.get();
  Driver_OAL* d = _driver();
  if (!i || !d) return false;
  // Starting paused keeps the source silent until the settings below have been applied.
  if (!d->playSoundInstance(i, true)) return false;
  {
    MutexLock lock(d->lock());
    // The starting point for the loop check in update(), which looks for an offset that went
    // backwards.
    m_lastOffset = i->getCurrentOffset();
  }
  d->addHandleGroupSoundInstance(m_group, i);
  i->m_handle = this;
  _applySettings();
  return true;
}

bool Handle_OAL::stop() {
  Sound_OAL::Instance* i = m_instance.get();
  if (!_soundValid() || !i) return false;
  // Clearing the link makes isDone() true, but the instance stays with the handle, so play() can
  // use it again.
  if (i->m_handle == this) i->m_handle = nullptr;
  if (Driver_OAL* d = _driver()) d->stopSoundInstance(i);
  return true;
}

void Handle_OAL::endSoundInstance(Sound_OAL::Instance* instance) {
  // A report about an instance this handle no longer holds is ignored.
  if (!instance || instance != m_instance.get()) return;
  evStop stopped;
  _dispatchEvent(&stopped);
  stop();
}

bool Handle_OAL::isDone() {
  Sound_OAL::Instance* i = m_instance.get();
  return !i || i->m_handle != this;
}

float Handle_OAL::getDuration() {
  Sound_OAL::Instance* i = m_instance.get();
  // A frequency of 0 (a paused rate) has no length rather than a division by 0.
  if (!i || m_frequency == 0.0f) return 0.0f;
  // A 10 second sound at frequency 2 lasts 5 seconds; the group's frequency and the time scale are
  // not counted.
  return i->m_duration / m_frequency;
}

bool Handle_OAL::update(const DeltaTime& dt) {
  // Read before the base update, so the last volume of a fade is still applied if the base clears
  // the rate when the fade ends.
  const float rate = m_volume.rate;
  if (!Handle::update(dt)) return false;
  Sound_OAL::Instance* i = m_instance.get();
  Driver_OAL* d = _driver();
  if (!i || !d) return true;
  if (rate != 0.0f) {
    MutexLock lock(d->lock());
    _applyVolume();
  }
  if (dt.step != 0.0f) {
    // A time scale of 0 pauses the source instead of giving it a pitch of 0.
    if (dt.scale == 0.0f) {
      if (!m_paused) setPaused(true);
    } else {
      if (m_paused) setPaused(false);
      MutexLock lock(d->lock());
      _applyFrequency(dt.scale);
    }
  }
  if (m_loop) {
    float offset = 0.0f;
    {
      MutexLock lock(d->lock());
      offset = i->getCurrentOffset();
    }
    // Offsets only grow within one pass of the sound, so a drop, say from 9.9 to 0.1, means the
    // loop started over. The event goes out after the lock is released, so its receivers do not
    // run under it.
    if (offset < m_lastOffset) {
      evLoopRepeat repeat;
      _dispatchEvent(&repeat);
    }
    m_lastOffset = offset;
  }
  return true;
}

bool Handle_OAL::setFrequency(float frequency) {
  if (!Handle::setFrequency(frequency)) return false;
  Driver_OAL* d = _driver();
  // Without an instance the base has still stored the value, which counts as success.
  if (!m_instance.get() || !d) return true;
  MutexLock lock(d->lock());
  _applyFrequency(1.0f);
  return true;
}

bool Handle_OAL::setVolume(float volume, float fadeSeconds) {
  if (!Handle::setVolume(volume, fadeSeconds)) return false;
  Driver_OAL* d = _driver();
  if (!m_instance.get() || !d) return true;
  MutexLock lock(d->lock());
  _applyVolume();
  return true;
}

bool Handle_OAL::setPaused(bool paused) {
  if (!Handle::setPaused(paused)) return false;
  Driver_OAL* d = _driver();
  if (!m_instance.get() || !d) return true;
  MutexLock lock(d->lock());
  return _applyPaused();
}

bool Handle_OAL::setLoop(bool loop) {
  if (!Handle::setLoop(loop)) return false;
  Driver_OAL* d = _driver();
  if (!m_instance.get() || !d) return true;
  MutexLock lock(d->lock());
  m_instance.get()->setLoop(loop);
  return true;
}

bool Handle_OAL::setGlobal(bool global) {
  if (!Handle::setGlobal(global)) return false;
  Driver_OAL* d = _driver();
  if (!m_instance.get() || !d) return true;
  MutexLock lock(d->lock());
  // A global handle plays relative to the listener.
  m_instance.get()->setGlobal(!global);
  return true;
}

void Handle_OAL::_applyGroup(bool volume, bool frequency, bool pause) {
  Driver_OAL* d = _driver();
  if (!m_instance.get() || !d) return;
  MutexLock lock(d->lock());
  if (volume) _applyVolume();
  if (frequency) _applyFrequency(1.0f);
  if (pause) _applyPaused();
}

void Handle_OAL::releaseSound(SoundFactory* factory) {
  if (Sound_OAL* s = oalSound(m_sound))
    if (Sound_OAL::Instance* i = m_instance.get()) {
      // The instance goes back while m_sound is still held, since the base call below gives the
      // sound up. Clearing m_instance keeps the destructor from returning it a second time.
      if (i->m_handle == this) i->m_handle = nullptr;
      s->destroyInstance(i);
      m_instance = nullptr;
    }
  Handle::releaseSound(factory);
}

}  // namespace snd
