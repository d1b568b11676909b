// The sound module as the engine sees it: a module the application owns,
// run once a frame, with the volume and mute of four handle groups (every
// sound, music, effects, ambience). The global g_snd holds it.
#pragma once

#include <vector>

#include "platform/module/Module.h"

namespace snd {

class Handle;

class Module : public ::Module {
  HX_CLASS(Module)
  HX_MEMORY_CATEGORY(MEM_SND)
public:
  enum e_HandleGroup { ALL = 0, MUSIC = 1, EFFECTS = 2, AMBIENT = 3, GROUP_COUNT = 4 };
  static const char* const ALL_NAME;  // "All"

  static float s_defaultMusicVolume;    // 0.75
  static float s_defaultEffectsVolume;  // 0.75
  static float s_defaultAmbientVolume;  // 0.75

  // Named "SoundModule"; becomes g_snd unless another holds it.
  Module();
  ~Module() override;

  bool _isLogging() const override { return true; }
  bool _doExecute() const override { return true; }
  bool _execute(float seconds) override;

  // Volume 0..1 of a group (clamped); the fade time is accepted and the
  // change applies at once. Unknown groups are ignored.
  void setHandleGroupVol(int group, float volume, float time);
  // The group's volume; 0 for an unknown group.
  float getHandleGroupVol(int group) const;
  void setHandleGroupMute(int group, bool mute);
  bool getHandleGroupMute(int group) const;
  // Paused groups keep their sounds and volume but play nothing until they
  // are resumed (the music group pauses while the player's own music plays).
  // Unknown groups are ignored and read as not paused.
  void setHandleGroupPaused(int group, bool paused);
  bool getHandleGroupPaused(int group) const;
  // Whether the program is in the foreground: the host calls setActive(false)
  // as it loses the foreground and setActive(true) as it regains it. The
  // module has no driver to pass it to (sound stays silent): it is recorded.
  // Active from creation.
  void setActive(bool active) { m_active = active; }
  bool isActive() const { return m_active; }
  // The index of a group name (case ignored), or -1.
  static int s_getHandleGroup(const char* name);
  // Takes the handle over: it is updated each frame and released (destroyed)
  // once done. A null or already managed handle is ignored.
  void manageHandle(Handle* handle);
  int getManagedCount() const { return int(m_managed.size()); }
  // A volume limited to 0..1; a value that is not a number gives 0.
  static float s_clampVolume(float volume) { return !(volume > 0.0f) ? 0.0f : (volume > 1.0f ? 1.0f : volume); }

private:
  float m_volume[GROUP_COUNT];
  bool m_mute[GROUP_COUNT];
  bool m_paused[GROUP_COUNT] = {};
  bool m_active = true;
  std::vector<Handle*> m_managed;  // owned
};

}  // namespace snd

HX_NAMESPACE_DECLARE(snd)

// The sound module; null before it is created and after it is gone.
extern snd::Module* g_snd;
