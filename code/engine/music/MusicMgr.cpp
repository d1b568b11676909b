// Music manager: track switching and the play, pause, resume and stop
// transitions carried by each track's effects.
#include "engine/music/MusicMgr.h"

// name         member   default  (tracks are children)
HX_CLASS_IMPL(MusicMgr, EffectTarget) {
  REG_CHILD_FILTER("MusicMgr::Track", CHILD_FILTER_ALLOW);
}
HX_CLASS_IMPL_EX(MusicMgr::Track, "Track", &MusicMgr::s_typeInfo, &EffectTarget::s_typeInfo, HX_ALLOC, 0) {
  // name          member       default
  REG_VALUE("SoundVol", m_soundVol,  1.0f);
}

// ---------------------------------------------------------------------------
// Track

bool MusicMgr::Track::play() {
  // The first call creates the "Play" effect and keeps its instance; later calls resume that
  // instance, so the music goes on from where it was.
  Effect::Instance* instance = m_play.get();
  if (!instance) {
    m_play = addEffect("Play", nullptr);
    return m_play.get() != nullptr;
  }
  // Here "Pause" is still running and the music still sounds, so that effect is cut short before
  // "Unpause" brings the track back.
  if (m_paused) {
    m_paused = false;
    destroyEffect("Pause", nullptr);
    addEffect("Unpause", nullptr);
  } else if (instance->isPaused()) {
    addEffect("Unpause", nullptr);
  }
  m_stopping = false;
  instance->play();
  return true;
}

void MusicMgr::Track::pause() {
  Effect::Instance* instance = m_play.get();
  if (m_paused || (instance && instance->isPaused())) return;
  // A resume still in progress is dropped so that it does not work against the pause.
  if (countEffects("Unpause", nullptr, 0)) destroyEffect("Unpause", nullptr);
  if (addEffect("Pause", nullptr)) {
    m_paused = true;  // the music plays on until "Pause" has finished
  } else if (instance) {
    instance->pause();
  }
}

void MusicMgr::Track::stop() {
  Effect::Instance* instance = m_play.get();
  if (!instance || m_stopping) return;
  // A paused track is silent, so it is destroyed at once without a "Stop" effect.
  if (instance->isPaused()) {
    instance->destroy();
    return;
  }
  if (addEffect("Stop", nullptr)) {
    m_stopping = true;
  } else {
    instance->destroy();
  }
}

bool MusicMgr::Track::update(const DeltaTime& dt) {
  // Finished effects must go first, because the tests below take the absence of "Stop" or "Pause"
  // to mean that it has run out. Only then is the music really destroyed or paused.
  _removeFinishedEffects();
  if (m_stopping && !countEffects("Stop", nullptr, 0)) {
    m_stopping = false;
    if (Effect::Instance* instance = m_play.get()) instance->destroy();
  } else if (m_paused && !countEffects("Pause", nullptr, 0)) {
    m_paused = false;
    if (Effect::Instance* instance = m_play.get()) instance->pause();
  }
  _updateEffects(dt);
  return true;
}

// ---------------------------------------------------------------------------
// MusicMgr

MusicMgr::Track* MusicMgr::findTrack(const char* name) const {
  if (!name || !*name) return nullptr;
  return static_cast<Track*>(_find(name, &Track::s_typeInfo, this, nullptr));
}

bool MusicMgr::update(const DeltaTime& dt) {
  _removeFinishedEffects();
  _updateEffects(dt);
  // All tracks are updated, not just the current one, so that a track left behind can finish its
  // "Stop" or "Pause".
  for (objNode* c = getChildren(); c; c = c->getNext())
    if (c->getClass()->isA(&Track::s_typeInfo)) static_cast<Track*>(c)->update(dt);
  return true;
}

bool MusicMgr::play(const char* name, bool pause) {
  Track* track = findTrack(name);
  if (!track) return false;
  Track* current = m_current.get();
  // Asking for the current track changes nothing, even if it is paused; play() without a name
  // resumes it.
  if (track == current) return true;
  if (pause && current) {
    current->pause();
  } else if (current) {
    current->stop();
    m_current = nullptr;
  }
  if (track->play()) m_current = track;
  // True means that the track was found, not that it started.
  return true;
}

void MusicMgr::stop(const char* name) {
  Track* current = m_current.get();
  if (!current) return;
  // A name stops the music only if it is the current track's; null or empty text stops whichever
  // is current.
  if (name && *name && findTrack(name) != current) return;
  current->stop();
  m_current = nullptr;
}

void MusicMgr::pause() {
  if (Track* current = m_current.get()) current->pause();
}

void MusicMgr::play() {
  if (Track* current = m_current.get()) current->play();
}
