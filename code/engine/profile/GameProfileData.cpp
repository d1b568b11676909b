// Game profile data: volumes and flags stored in the profile file; the
// volumes are settings, so applying the profile's settings re-sends them.
#include "engine/profile/GameProfileData.h"

const GameProfileData::SoundHooks* GameProfileData::s_soundHooks = nullptr;

HX_CLASS_IMPL(GameProfileData, Profile::Data) {
  // name               member            setter                               default
  REG_VALUE_SET("DontShowHelp",  m_dontShowHelp,  &GameProfileData::setDontShowHelp,  false);
  REG_VALUE_SET("MusicVolume",   m_musicVolume,   &GameProfileData::setMusicVolume,   s_defaultMusicVolume);
  REG_FLAGS(VALUE_FLAG_SETTING);
  REG_VALUE_SET("EffectsVolume", m_effectsVolume, &GameProfileData::setEffectsVolume, s_defaultEffectsVolume);
  REG_FLAGS(VALUE_FLAG_SETTING);
  REG_VALUE_SET("AmbientVolume", m_ambientVolume, &GameProfileData::setAmbientVolume, s_defaultAmbientVolume);
  REG_FLAGS(VALUE_FLAG_SETTING);
  REG_VALUE_SET("FirstPlay",     m_firstPlay,     &GameProfileData::setFirstPlay,     true);
}

GameProfileData::GameProfileData()
    : m_dontShowHelp(false), m_musicVolume(0.0f), m_effectsVolume(0.0f), m_ambientVolume(0.0f), m_firstPlay(true) {
  if (s_soundHooks && s_soundHooks->unmuteAll) s_soundHooks->unmuteAll();
  setMusicVolume(s_defaultMusicVolume);
  setEffectsVolume(s_defaultEffectsVolume);
  setAmbientVolume(s_defaultAmbientVolume);
}

void GameProfileData::_push(int group, float v) {
  if (s_soundHooks && s_soundHooks->setGroupVolume) s_soundHooks->setGroupVolume(group, v, 0.0f);
}

bool GameProfileData::setMusicVolume(float v) {
  m_musicVolume = _clamp(v);
  _push(VOLUME_GROUP_MUSIC, m_musicVolume);
  return true;
}
bool GameProfileData::setEffectsVolume(float v) {
  m_effectsVolume = _clamp(v);
  _push(VOLUME_GROUP_EFFECTS, m_effectsVolume);
  return true;
}
bool GameProfileData::setAmbientVolume(float v) {
  m_ambientVolume = _clamp(v);
  _push(VOLUME_GROUP_AMBIENT, m_ambientVolume);
  return true;
}
