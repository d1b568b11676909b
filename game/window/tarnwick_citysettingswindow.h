// The settings of a city about to be founded: on/off labels that follow
// their switches, the description of the chosen difficulty, automatic power
// lines switched on for the easy difficulty, the size choice hidden on a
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
  bool _showDifficulty(int difficulty);

  uiSlider* m_powerLine = nullptr;
  uiFrame* m_easyText = nullptr;
  uiFrame* m_mediumText = nullptr;
  uiFrame* m_hardText = nullptr;
};

}  // namespace Tarnwick
