// The music manager of a context: named tracks whose own effects ("Play",
// "Pause", "Unpause", "Stop") do the audible work. It keeps one current
// track, switches tracks by name, and pauses, resumes and stops them by
// starting those effects and waiting for them to finish.
#pragma once

#include "platform/effect/EffectTarget.h"

class MusicMgr : public EffectTarget {
  HX_CLASS(MusicMgr)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  // One track: an effect target looked up by its name.
  class Track : public EffectTarget {
    HX_CLASS(Track)
    HX_MEMORY_CATEGORY(MEM_OBJECT)
  public:
    Track() : m_soundVol(1.0f), m_stopping(false), m_paused(false) {}

    // Starts "Play" when idle (false when it cannot start); otherwise ends a
    // pause through "Unpause" and resumes the play instance (true).
    bool play();
    // Starts "Pause" and pauses the play instance when it has finished (at
    // once without a "Pause" effect). Nothing when paused or pausing.
    void pause();
    // Starts "Stop" and destroys the play instance when it has finished (at
    // once without a "Stop" effect or when the play instance is paused).
    void stop();
    // Once a frame: finished effects leave, pending pause or stop completes,
    // then the effects step. True.
    bool update(const DeltaTime& dt);

    Effect::Instance* getPlayInstance() const { return m_play.get(); }
    bool isStopping() const { return m_stopping; }
    bool isPausing() const { return m_paused; }

    float m_soundVol;
    bool m_stopping;
    bool m_paused;
    ClassPtr<Effect::Instance> m_play;
  };

  MusicMgr() {}

  // Once a frame from the context: own effects, then every track. True.
  bool update(const DeltaTime& dt);
  // Makes the named track current and plays it; the previous one is paused
  // (pause true, kept for later) or stopped. False only for an unknown name.
  bool play(const char* name, bool pause);
  // Stops the current track; with a name only when the current track has it.
  void stop(const char* name);
  // Pause or resume the current track, if any.
  void pause();
  void play();

  Track* getCurrent() const { return m_current.get(); }
  Track* findTrack(const char* name) const;

private:
  ClassPtr<Track> m_current;  // not owned: tracks are children
};
