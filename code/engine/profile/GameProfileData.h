// The engine's profile data for games: the sound volumes (settings that are
// re-applied to the sound module) and the help and first-play flags.
#pragma once

#include "platform/profile/Profile.h"

class GameProfileData : public Profile::Data {
  HX_CLASS(GameProfileData)
public:
  // Handle groups of the sound module that the volumes drive.
  enum e_VolumeGroup { VOLUME_GROUP_MUSIC = 0, VOLUME_GROUP_EFFECTS = 1, VOLUME_GROUP_AMBIENT = 2 };

  // The sound module sits beside this library: while it exists it installs
  // these so the setters can reach it. Without them the values are only stored.
  struct SoundHooks {
    void (*setGroupVolume)(int group, float volume, float transitionSeconds);
    void (*unmuteAll)();
  };
  static void setSoundHooks(const SoundHooks* hooks) { s_soundHooks = hooks; }

  // Defaults of the volumes, read when the class registers its values.
  static inline float s_defaultMusicVolume = 0.75f;
  static inline float s_defaultEffectsVolume = 0.75f;
  static inline float s_defaultAmbientVolume = 0.75f;

  // Help off, first play on; unmutes the sound and pushes the default volumes.
  GameProfileData();

  // Clamp to 0..1, store, and set the group's volume at once; always true.
  bool setMusicVolume(float v);
  bool setEffectsVolume(float v);
  bool setAmbientVolume(float v);
  bool setDontShowHelp(bool v) {
    m_dontShowHelp = v;
    return true;
  }
  bool setFirstPlay(bool v) {
    m_firstPlay = v;
    return true;
  }

  bool m_dontShowHelp;
  float m_musicVolume;
  float m_effectsVolume;
  float m_ambientVolume;
  bool m_firstPlay;

private:
  static float _clamp(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
  static void _push(int group, float v);
  static const SoundHooks* s_soundHooks;
};
