// Game profile data: volumes and flags stored in the profile file; the
// volumes are settings, so applying the profile's settings re-sends them to
// the sound module's handle groups.
#include "engine/profile/GameProfileData.h"

#include "snd/sndModule.h"

HX_CLASS_IMPL(GameProfileData, Profile::Data) {
  // name               member            setter                               default
  REG_VALUE_SET("DontShowHelp",  m_dontShowHelp,  &GameProfileData::setDontShowHelp,  false);
  REG_VALUE_SET("MusicVolume",   m_musicVolume,   &GameProfileData::setMusicVolume,   snd::Module::s_defaultMusicVolume);
  REG_FLAGS(VALUE_FLAG_SETTING);
  REG_VALUE_SET("EffectsVolume", m_effectsVolume, &GameProfileData::setEffectsVolume, snd::Module::s_defaultEffectsVolume);
  REG_FLAGS(VALUE_FLAG_SETTING);
  REG_VALUE_SET("AmbientVolume", m_ambientVolume, &GameProfileData::setAmbientVolume, snd::Module::s_defaultAmbientVolume);
  REG_FLAGS(VALUE_FLAG_SETTING);
  REG_VALUE_SET("FirstPlay",     m_firstPlay,     &GameProfileData::setFirstPlay,     true);
}

GameProfileData::GameProfileData()
    : m_dontShowHelp(false), m_musicVolume(0.0f), m_effectsVolume(0.0f), m_ambientVolume(0.0f), m_firstPlay(true) {
  if (g_snd) g_snd->setHandleGroupMute(snd::Module::ALL, false);
  setMusicVolume(snd::Module::s_defaultMusicVolume);
  setEffectsVolume(snd::Module::s_defaultEffectsVolume);
  setAmbientVolume(snd::Module::s_defaultAmbientVolume);
}

void GameProfileData::_setVolume(float& member, int group, float v) {
  // A volume within 0..1; a value that is not a number gives 0.
  member = !(v > 0.0f) ? 0.0f : (v > 1.0f ? 1.0f : v);
  if (g_snd) g_snd->setHandleGroupVol(group, member, 0.0f);
}

bool GameProfileData::setMusicVolume(float v) {
  _setVolume(m_musicVolume, snd::Module::MUSIC, v);
  return true;
}
bool GameProfileData::setEffectsVolume(float v) {
  _setVolume(m_effectsVolume, snd::Module::EFFECTS, v);
  return true;
}
bool GameProfileData::setAmbientVolume(float v) {
  _setVolume(m_ambientVolume, snd::Module::AMBIENT, v);
  return true;
}
