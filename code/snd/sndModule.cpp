// The sound module's handle groups.
#include "snd/sndModule.h"

#include <strings.h>

#include <algorithm>

#include "snd/sndHandle.h"

HX_NAMESPACE_DEFINE(snd)

// A service (it becomes g_snd): never made from data.
HX_CLASS_IMPL_EX(snd::Module, "Module", &snd::s_typeInfo, &::Module::s_typeInfo, HX_ALLOC, CLASS_FLAG_SERVICE) {}

snd::Module* g_snd = nullptr;

namespace snd {

const char* const Module::ALL_NAME = "All";
float Module::s_defaultMusicVolume = 0.75f;
float Module::s_defaultEffectsVolume = 0.75f;
float Module::s_defaultAmbientVolume = 0.75f;

namespace {
const char* const kGroupNames[Module::GROUP_COUNT] = {"All", "Music", "Effects", "Ambient"};
}

Module::Module() : ::Module("SoundModule") {
  m_volume[ALL] = 1.0f;
  m_volume[MUSIC] = s_defaultMusicVolume;
  m_volume[EFFECTS] = s_defaultEffectsVolume;
  m_volume[AMBIENT] = s_defaultAmbientVolume;
  for (bool& m : m_mute) m = false;
  if (!g_snd) g_snd = this;
}

Module::~Module() {
  for (Handle* h : m_managed) h->destroy();
  m_managed.clear();
  if (g_snd == this) g_snd = nullptr;
}

bool Module::_execute(float seconds) {
  // Done handles go after the walk, so an update never meets a freed one.
  std::vector<Handle*> done;
  for (Handle* h : m_managed)
    if (h->_update(seconds)) done.push_back(h);
  for (Handle* h : done) {
    m_managed.erase(std::find(m_managed.begin(), m_managed.end(), h));
    h->destroy();
  }
  return true;
}

void Module::manageHandle(Handle* handle) {
  if (!handle || std::find(m_managed.begin(), m_managed.end(), handle) != m_managed.end()) return;
  m_managed.push_back(handle);
}

void Module::setHandleGroupVol(int group, float volume, float) {
  if (group < 0 || group >= GROUP_COUNT) return;
  m_volume[group] = s_clampVolume(volume);
}

float Module::getHandleGroupVol(int group) const {
  return group >= 0 && group < GROUP_COUNT ? m_volume[group] : 0.0f;
}

void Module::setHandleGroupMute(int group, bool mute) {
  if (group >= 0 && group < GROUP_COUNT) m_mute[group] = mute;
}

bool Module::getHandleGroupMute(int group) const { return group >= 0 && group < GROUP_COUNT && m_mute[group]; }

void Module::setHandleGroupPaused(int group, bool paused) {
  if (group >= 0 && group < GROUP_COUNT) m_paused[group] = paused;
}

bool Module::getHandleGroupPaused(int group) const { return group >= 0 && group < GROUP_COUNT && m_paused[group]; }

int Module::s_getHandleGroup(const char* name) {
  if (!name) return -1;
  for (int i = 0; i < GROUP_COUNT; ++i)
    if (strcasecmp(name, kGroupNames[i]) == 0) return i;
  return -1;
}

}  // namespace snd
