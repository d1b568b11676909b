// The driver-independent half of a playback handle.
#include "snd/sndHandle.h"

#include "snd/sndModule.h"

// Stores a handle's settings and ages it, leaving playback to the driver's subclass. Each setter
// records its value and returns true. _applySettings replays the stored values through the same
// virtual setters, so a driver's overrides receive them once a play has started.
HX_CLASS_IMPL_EX(snd::Handle, "Handle", &snd::s_typeInfo, &Object::s_typeInfo, HX_NO_ALLOC, 0) {}

namespace snd {

Handle::Handle(const AssetPtr<Sound>& sound, int group, Driver* driver)
    : EventHandler(this), m_group(group), m_driver(driver) {
  // A reference of its own: the same node, one count.
  m_sound.node = sound.node;
  m_sound.count = 0;
  m_sound.addRef();
}

Handle::~Handle() {}

bool Handle::update(const DeltaTime& dt) {
  _advance(dt.step);
  return true;
}

void Handle::_applySettings() {
  update(DeltaTime(0.0f, 1.0f));
  setFrequency(m_frequency);
  // With a fade time of 0, the base setVolume ends a running fade at its current level.
  setVolume(m_volume.value, 0.0f);
  setDistances(m_minDistance, m_maxDistance);
  setSoundCone(m_coneInside, m_coneOutside, m_coneOutsideVolume);
  setPriority(m_priority);
  setGlobal(m_global);
  setLoop(m_loop);
  setPaused(m_paused);
}

HX_FILE_REF Handle::getFile() const {
  const Sound* s = m_sound.get();
  return s ? s->m_file : kNoFile;
}

bool Handle::setRepeatDelay(float seconds) {
  // Compared with the handle's age: a delay of 2 at age 0.5 leaves 1.5 seconds.
  m_repeatDelay = seconds;
  return true;
}

bool Handle::setFrequency(float frequency) {
  m_frequency = frequency;
  return true;
}

bool Handle::setVolume(float volume, float fadeSeconds) {
  // Going from 1 to 0.25 over 3 seconds gives a rate of -0.25 per second, which update then steps.
  m_volume.set(volume, fadeSeconds);
  return true;
}

bool Handle::setDistances(float minimum, float maximum) {
  m_minDistance = minimum;
  m_maxDistance = maximum;
  return true;
}

bool Handle::setSoundCone(float insideAngle, float outsideAngle, float outsideVolume) {
  m_coneInside = insideAngle;
  m_coneOutside = outsideAngle;
  m_coneOutsideVolume = outsideVolume;
  return true;
}

bool Handle::setPaused(bool paused) {
  m_paused = paused;
  return true;
}

bool Handle::setLoop(bool loop) {
  m_loop = loop;
  return true;
}

bool Handle::setGlobal(bool global) {
  m_global = global;
  return true;
}

bool Handle::setPriority(int priority) {
  m_priority = priority < 0 ? 0 : (priority > 256 ? 256 : priority);
  return true;
}

void Handle::releaseSound(SoundFactory* factory) {
  // Unlinked while the sound is still held; afterwards Module::createHandle consults its repeat
  // guards instead of this handle.
  if (Sound* s = m_sound.get())
    if (s->m_lastHandle.get() == this) s->m_lastHandle = nullptr;
  if (factory && !m_sound.isEmpty()) factory->release(&m_sound);
  else m_sound.release();
}

}  // namespace snd
