// Sound handles: play state, loop and volume fades kept without output.
#include "snd/sndHandle.h"

#include "snd/sndModule.h"

HX_CLASS_IMPL_EX(snd::Handle, "Handle", &snd::s_typeInfo, &Object::s_typeInfo, HX_ALLOC, 0) {}

namespace snd {

void Handle::play() { m_playing = true; }

void Handle::stop() {
  m_playing = false;
  m_fadeLeft = 0.0f;
}

void Handle::setVolume(float volume, float fadeSeconds) {
  m_target = Module::s_clampVolume(volume);
  if (fadeSeconds > 0.0f) {
    m_fadeLeft = fadeSeconds;
  } else {
    m_volume = m_target;
    m_fadeLeft = 0.0f;
  }
}

bool Handle::_update(float seconds) {
  if (m_fadeLeft > 0.0f) {
    if (seconds >= m_fadeLeft) {
      m_volume = m_target;
      m_fadeLeft = 0.0f;
    } else {
      m_volume += (m_target - m_volume) * (seconds / m_fadeLeft);
      m_fadeLeft -= seconds;
    }
  }
  if (!m_playing) return true;
  return !m_loop && m_fadeLeft <= 0.0f;
}

}  // namespace snd
