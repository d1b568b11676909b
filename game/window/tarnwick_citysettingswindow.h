// The settings of a city about to be founded: on/off labels that follow
// their switches, the description of the chosen difficulty, automatic power
// lines switched on for the easy difficulty (and off again when the player
// leaves easy without touching them), the size choice hidden on a
// device short of memory, and the confirmation dialog that follows.
#pragma once

#include "engine/ui/uiControlEvent.h"
#include "engine/ui/uiWindow.h"
#include "platform/state/State.h"

class uiFrame;
class uiSlider;

namespace Tarnwick {

class CitySettingsWindow : public uiWindow {
  HX_CLASS(CitySettingsWindow)
public:
  CitySettingsWindow() {}

  e_evResult Init(const StateEvent* ev);
  e_evResult InitConfirm(const StateEvent* ev);
  e_evResult CancelConfirm(const StateEvent* ev);

  e_evResult _onSliderToggleChanged(const ceValueChanged* ev);
  e_evResult _onRadioSelected(const ceSelected* ev);

private:
  // Hides the three descriptions and shows one (0 easy, 1 medium, 2 hard);
  // false unless all three exist.
  // For easy, also turns automatic power lines on when they are off; for the
  // others, turns them off again when easy turned them on and the player has
  // not moved the switch since.
  bool _showDifficulty(int difficulty);
  void _setPowerLine(bool on);

  uiSlider* m_powerLine = nullptr;
  uiFrame* m_easyText = nullptr;
  uiFrame* m_mediumText = nullptr;
  uiFrame* m_hardText = nullptr;
  bool m_easyPowerLine = false;     // easy turned the power-line switch on
  bool m_settingPowerLine = false;  // the window moves the switch itself
};

}  // namespace Tarnwick
