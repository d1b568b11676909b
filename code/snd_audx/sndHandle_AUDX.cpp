// Playback handles of the sound-library driver.
#include "snd_audx/sndHandle_AUDX.h"

#include "audx_dspresampler.h"
#include "audx_soundi.h"
#include "math/Mat4x4f.h"
#include "snd/sndModule.h"
#include "snd_audx/sndDriver_AUDX.h"
#include "snd_audx/sndSound_AUDX.h"
#include "snd_audx/snd_AUDX.h"

// Ties a handle to one library channel. The constructor takes a library sound from the asset, play
// puts it on a channel, and releaseSound hands it back. The channel's user data points at the
// handle and is the test of ownership: isDone compares it, s_end follows it, and stop clears it.
// In a frame, updateDone runs update, which carries fade, position, pitch and loop watch forward,
// and then isDone. Ownership and the place of the published position are remembered together with
// the library's channel state count, and are asked for again once that count moves.
HX_CLASS_IMPL_EX(snd::Handle_AUDX, "Handle_AUDX", &snd::s_typeInfo, &snd::Handle::s_typeInfo, HX_NO_ALLOC, 0) {}

namespace snd {

namespace {
constexpr unsigned int kLoopOff = 0x1, kLoopNormal = 0x2, kHeadRelative = 0x40000, kWorldRelative = 0x80000;
constexpr unsigned int kUnitMs = 1, kUnitPcm = 2;

// Null for an empty asset as well as for a sound of another class, so callers test one pointer.
Sound_AUDX* audxSound(const AssetPtr<Sound>& sound) {
  Sound* s = sound.get();
  return s && hxNodeIsA(s, &Sound_AUDX::s_typeInfo) ? static_cast<Sound_AUDX*>(s) : nullptr;
}

}  // namespace

Handle_AUDX::Handle_AUDX(const AssetPtr<Sound>& sound, int group, Driver* driver) : Handle(sound, group, driver) {
  if (Sound_AUDX* s = audxSound(m_sound)) m_instance = s->createInstance(driver);
}

Handle_AUDX::~Handle_AUDX() {
  if (_soundValid() && m_channel) {
    // The user data is cleared before the stop, so an end callback raised by it finds no handle to
    // call back into.
    m_channel->setUserData(nullptr);
    m_channel->stop();
  }
  m_channel = nullptr;
}

bool Handle_AUDX::_soundValid() const { return m_sound.get() != nullptr; }

bool Handle_AUDX::play() {
  _wake();
  Driver_AUDX* d = static_cast<Driver_AUDX*>(m_driver);
  if (!m_instance || !d || !d->getSystem()) return false;
  AUDX::Channel* channel = nullptr;
  if (!ReportError_AUDX(d->getSystem()->playSound(-1, m_instance, true, &channel), "AUDX::System", "playSound"))
    return false;
  m_channel = channel;
  // What was learnt about an earlier channel says nothing of this one: both marks drop, so isDone
  // and _readPosition ask the new channel first.
  m_ownedSeen = false;
  m_sourceKnown = false;
  // The instance's defaults stay as they are while it plays: read once here
  // rather than every frame.
  m_baseFrequency = 0.0f, m_defaultVolume = 1.0f;
  m_instance->getDefaults(&m_baseFrequency, &m_defaultVolume, nullptr, nullptr);
  m_appliedFrequency = -1.0f;
  // The loop watch starts at this channel's own position; one left from an earlier play could look
  // like a wrap in the first update.
  m_channel->getPosition(&m_loopPosition, kUnitPcm);
  if (AUDX::ChannelGroup* g = d->getChannelGroup(m_group)) m_channel->setChannelGroup(g);
  if (!ReportError_AUDX(m_channel->setUserData(this), "AUDX::Channel", "setUserData") ||
      !ReportError_AUDX(m_channel->setCallback(s_end), "AUDX::Channel", "setCallback"))
    return false;
  _applySettings();
  return true;
}

bool Handle_AUDX::stop() {
  _wake();
  if (!_soundValid() || !m_channel) return false;
  m_channel->setUserData(nullptr);
  m_channel->stop();
  m_channel = nullptr;
  return true;
}

AUDX_RESULT Handle_AUDX::s_end(AUDX::Channel* channel, int type, void*, void*) {
  if (!channel) return AUDX_ERR_INVALID_PARAM;
  if (type != 0) return AUDX_OK;
  void* data = nullptr;
  channel->getUserData(&data);
  if (Handle_AUDX* h = static_cast<Handle_AUDX*>(data)) {
    evStop stopped;
    // The event goes out while the handle still holds its channel; stop then drops it, and isDone
    // answers true from there on.
    h->_dispatchEvent(&stopped);
    h->stop();
  }
  return AUDX_OK;
}

bool Handle_AUDX::isDone() {
  if (!m_channel) return true;
  // No channel anywhere has started, stopped or changed hands since the
  // channel was last seen to be this handle's: it still is.
  const unsigned int count = AUDX_Channel_GetStateCount();
  if (m_ownedSeen && count == m_ownedAtCount) return false;
  void* data = nullptr;
  // A channel that refuses the query, or carries other user data, no longer belongs to this handle
  // and counts as done.
  const bool done = m_channel->getUserData(&data) != AUDX_OK || data != this;
  m_ownedSeen = !done;
  // This count was read before the query, so a channel change between the two leaves it out of
  // date and the next call asks again.
  m_ownedAtCount = count;
  return done;
}

float Handle_AUDX::getDuration() {
  if (!m_instance) return 0.0f;
  unsigned int ms = 0;
  m_instance->getLength(&ms, kUnitMs);
  // A frequency of 0 (a paused rate) has no length rather than NaN.
  if (m_frequency == 0.0f) return 0.0f;
  // The handle's frequency is a factor on playing speed: 3000 ms at a frequency of 2 gives 3000 /
  // 2000 = 1.5 seconds.
  return float(ms) / (m_frequency * 1000.0f);
}

bool Handle_AUDX::_applyVolume() {
  return ReportError_AUDX(m_channel->setVolume(m_volume.value * m_defaultVolume * kVolumeScale), "AUDX::Channel",
                          "setVolume");
}

bool Handle_AUDX::_setChannelFrequency(float frequency) {
  // Remembered whatever the library answers, so a refused frequency is not sent and logged again
  // every frame while the wanted value stays the same.
  m_appliedFrequency = frequency;
  return ReportError_AUDX(m_channel->setFrequency(frequency), "AUDX::Channel", "setFrequency");
}

inline unsigned int Handle_AUDX::_readPosition() {
  const unsigned int count = AUDX_Channel_GetStateCount();
  // A null source can itself be the learnt answer; reads then go through _askPosition, which skips
  // the lookup while the count stands still.
  if (m_sourceKnown && count == m_sourceAtCount && m_pcmSource) [[likely]]
    return m_pcmSource->load();
  return _askPosition(count);
}

unsigned int Handle_AUDX::_askPosition(unsigned int count) {
  unsigned int position = 0;
  m_channel->getPosition(&position, kUnitPcm);
  if (!m_sourceKnown || count != m_sourceAtCount) {
    // The count is read first: a change after it moves it again, and the
    // next frame learns the place afresh.
    if (m_channel->getPositionSource(&m_pcmSource) != AUDX_OK) m_pcmSource = nullptr;
    m_sourceAtCount = count;
    m_sourceKnown = true;
  }
  return position;
}

bool Handle_AUDX::update(const DeltaTime& dt) {
  _wake();
  // Read before _advance, so a fade that ends within this step still has its last volume sent.
  const float rate = m_volume.rate;
  // The base update (age and volume fade), inline.
  _advance(dt.step);
  if (rate != 0.0f && m_channel && m_instance) _applyVolume();
  if (m_positionSource) {
    AUDX::AUDX_VECTOR position{m_positionSource->m[12], m_positionSource->m[13], m_positionSource->m[14]};
    if (m_channel) {
      AUDX::AUDX_VECTOR velocity{0.0f, 0.0f, 0.0f};
      // A step of 0 keeps the velocity at zero instead of dividing by it. Moving 2 units in a step
      // of 0.5 gives 4.
      if (dt.step != 0.0f)
        velocity = {(position.x - m_lastPosition[0]) / dt.step, (position.y - m_lastPosition[1]) / dt.step,
                    (position.z - m_lastPosition[2]) / dt.step};
      const float w = m_positionSource->m[15] != 1.0f && m_positionSource->m[15] != 0.0f ? m_positionSource->m[15] : 1.0f;
      AUDX::AUDX_VECTOR cone{m_positionSource->m[8] / w, m_positionSource->m[9] / w, m_positionSource->m[10] / w};
      ReportError_AUDX(m_channel->set3DAttributes(&position, &velocity), "AUDX::Channel", "set3DAttributes");
      ReportError_AUDX(m_channel->set3DConeOrientation(&cone), "AUDX::Channel", "set3DConeOrientation");
    }
    // Kept up to date even without a channel, so the first velocity after a play spans one update
    // and not the whole silent time.
    m_lastPosition[0] = position.x;
    m_lastPosition[1] = position.y;
    m_lastPosition[2] = position.z;
  }
  if (m_channel && m_instance && dt.step != 0.0f) {
    // A time scale of 0 pauses the channel rather than giving it a frequency of 0. The m_paused
    // tests keep setPaused to the frames where the state changes.
    if (dt.scale == 0.0f) {
      if (!m_paused) setPaused(true);
    } else {
      if (m_paused) setPaused(false);
      // Pitch follows game time: a base of 44100 at handle frequency 1 and scale 0.5 plays at
      // 22050.
      _applyFrequency(m_frequency * m_baseFrequency * dt.scale);
    }
  }
  if (m_channel && m_loop) {
    const unsigned int position = _readPosition();
    // A position behind the last one means the loop wrapped, as from 40000 to 1200. One update
    // raises one event at most. The channel is not touched after the event, so a listener may stop
    // the handle.
    if (position < m_loopPosition) {
      evLoopRepeat repeat;
      _dispatchEvent(&repeat);
    }
    m_loopPosition = position;
  }
  return true;
}

bool Handle_AUDX::_isQuiet(const DeltaTime& dt) const {
  // Each term rules out work update would do. The exact float comparison matches the one in
  // _applyFrequency, and a looping handle needs its source learnt at the same count isDone saw.
  return m_channel && m_instance && m_volume.rate == 0.0f && !m_positionSource && m_ownedSeen && dt.scale != 0.0f &&
         !m_paused && m_frequency * m_baseFrequency * dt.scale == m_appliedFrequency &&
         (!m_loop || (m_sourceKnown && m_pcmSource && m_sourceAtCount == m_ownedAtCount));
}

bool Handle_AUDX::updateDone(const DeltaTime& dt) {
  update(dt);
  if (isDone()) return true;
  // isDone read the state count into m_ownedAtCount: what the quiet frames
  // rely on holds while it stays there.
  if (m_record && _isQuiet(dt)) _beQuiet(m_loop ? m_pcmSource->counter() : nullptr, m_ownedAtCount);
  return false;
}

bool Handle_AUDX::setFrequency(float frequency) {
  _wake();
  if (!Handle::setFrequency(frequency)) return false;
  if (!m_channel) return true;
  if (!m_instance) return false;
  // The time scale is left out here; update multiplies it in again on its next running step.
  return _applyFrequency(m_frequency * m_baseFrequency);
}

bool Handle_AUDX::setVolume(float volume, float fadeSeconds) {
  _wake();
  if (!Handle::setVolume(volume, fadeSeconds)) return false;
  if (!m_channel) return true;
  if (!m_instance) return false;
  return _applyVolume();
}

// Nothing is sent to the channel here: the base class takes the values, and the result only adds
// whether a playing handle still has its sound.
bool Handle_AUDX::setDistances(float minimum, float maximum) {
  if (!Handle::setDistances(minimum, maximum)) return false;
  return !m_channel || _soundValid();
}

bool Handle_AUDX::setSoundCone(float insideAngle, float outsideAngle, float outsideVolume) {
  if (!Handle::setSoundCone(insideAngle, outsideAngle, outsideVolume)) return false;
  return !m_channel || _soundValid();
}

bool Handle_AUDX::setPaused(bool paused) {
  _wake();
  if (!Handle::setPaused(paused)) return false;
  if (!m_channel) return true;
  if (!_soundValid()) return false;
  return m_channel->setPaused(paused) == AUDX_OK;
}

bool Handle_AUDX::_setMode(unsigned int set, unsigned int clear) {
  unsigned int mode = 0;
  m_channel->getMode(&mode);
  // The other mode bits are kept, and clearing comes last. Turning looping on from 0x40001 gives
  // (0x40001 | 0x2) without 0x1, which is 0x40002.
  return ReportError_AUDX(m_channel->setMode((mode | set) & ~clear), "AUDX::Channel", "setMode");
}

bool Handle_AUDX::setLoop(bool loop) {
  _wake();
  if (!Handle::setLoop(loop)) return false;
  if (!m_channel) return true;
  if (!_soundValid()) return false;
  // The mode is changed with the channel paused. Only a handle that was running is started again,
  // even after a failed change, so a paused one stays paused.
  const bool running = !m_paused;
  if (running && m_channel->setPaused(true) != AUDX_OK) return false;
  const bool ok = loop ? _setMode(kLoopNormal, kLoopOff) : _setMode(kLoopOff, kLoopNormal);
  if (running) m_channel->setPaused(false);
  return ok;
}

bool Handle_AUDX::setGlobal(bool global) {
  if (!Handle::setGlobal(global)) return false;
  if (!m_channel) return true;
  if (!_soundValid()) return false;
  return global ? _setMode(kHeadRelative, kWorldRelative) : _setMode(kWorldRelative, kHeadRelative);
}

bool Handle_AUDX::setPriority(int priority) {
  if (!Handle::setPriority(priority)) return false;
  if (!m_channel) return true;
  if (!_soundValid()) return false;
  return ReportError_AUDX(m_channel->setPriority(m_priority), "AUDX::Channel", "setPriority");
}

void Handle_AUDX::releaseSound(SoundFactory* factory) {
  _wake();
  // This must come before the base call: the instance goes back through m_sound, which the base is
  // about to release.
  if (Sound_AUDX* s = audxSound(m_sound); s && m_instance) {
    s->destroyInstance(m_instance);
    m_instance = nullptr;
  }
  Handle::releaseSound(factory);
}

}  // namespace snd
