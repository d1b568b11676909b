// The settings window (opened from the running city) and the options window
// (opened from the menus): volume sliders that publish whole percentages,
// on/off switches whose labels cross-fade, the switch between the game's
// music and the player's own, the game-saved flag the state machine branches
// on, and the vibration switch that vibrates once when it reaches on.
#pragma once

#include "engine/ui/uiControlEvent.h"
#include "engine/ui/uiWindow.h"
#include "platform/state/State.h"

namespace Tarnwick {

// What both windows share (a C++ base only: both windows register
// `uiWindow` as their parent).
class SettingsWindowBase : public uiWindow {
public:
  e_evResult InitMusicConfirm(const StateEvent* ev);
  e_evResult MusicConfirm(const StateEvent* ev);
  e_evResult MusicCancel(const StateEvent* ev);

  // A volume slider: its value × 100, the fraction dropped, clamped to 0 to
  // 100, into its "...Value" variable as an int32; the music and effects
  // sliders set their group's volume as they move.
  e_evResult _onSliderChanged(const ceValueChanged* ev);
  e_evResult _onSliderToggleChanged(const ceValueChanged* ev);

  // The volume stored for a slider value (0 to 100).
  static int s_volumePercent(float value);

protected:
  // Steps shared by both Init functions: the own-music frame, the volume
  // sliders' listeners.
  void _initVolumes();
  // The music picker button hides on a device without one.
  void _initMusicPicker();
};

class SettingsWindow : public SettingsWindowBase {
  HX_CLASS(SettingsWindow)
public:
  e_evResult Init(const StateEvent* ev);
  e_evResult InitConfirm(const StateEvent* ev);
  e_evResult GameSaved(const StateEvent* ev);
  e_evResult TestGameSaved(const StateEvent* ev);

  bool isGameSaved() const { return m_gameSaved; }

private:
  bool m_gameSaved = false;
};

class OptionsWindow : public SettingsWindowBase {
  HX_CLASS(OptionsWindow)
public:
  e_evResult Init(const StateEvent* ev);
  e_evResult _onVibrateToggleChanged(const ceValueChanged* ev);

  bool isVibrationOn() const { return m_vibrationOn; }

private:
  bool m_vibrationOn = true;
};

}  // namespace Tarnwick
