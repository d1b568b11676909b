// The engine's profile data for games: the sound volumes (settings that are
// re-applied to the sound module) and the help and first-play flags.
#pragma once

#include "platform/profile/Profile.h"

class GameProfileData : public Profile::Data {
  HX_CLASS(GameProfileData)
public:
  // Help off, first play on; unmutes every sound of the sound module (when it
  // exists) and sets the default volumes through the setters. The defaults
  // are the sound module's, read when the class registers its values.
  GameProfileData();

  // Clamp to 0..1 (not a number gives 0), store, and set the volume of the sound module's MUSIC,
  // EFFECTS or AMBIENT group at once when the module exists; always true.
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
  // Clamps, stores into `member` and sets the group's volume.
  static void _setVolume(float& member, int group, float v);
};
