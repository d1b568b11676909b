// The new city's settings screen and its confirmation dialog.
#include "game/window/tarnwick_citysettingswindow.h"

#include "engine/ui/uiContainer.h"
#include "engine/ui/uiRadioToggle.h"
#include "engine/ui/uiSlider.h"
#include "game/core/Tarnwick.h"
#include "game/core/tarnwick_constants.h"
#include "game/shell/tarnwick_profiledata.h"
#include "game/shell/tarnwick_telemetry.h"
#include "game/window/tarnwick_frontend.h"
#include "game/window/tarnwick_gamewindow.h"
#include "game/window/tarnwick_switchtap.h"
#include "platform/object/objVariable.h"
#include "platform_linux/iPhoneLowMemory.h"

namespace Tarnwick {

// Keeps a new city's settings screen in step with the player's choices. Init finds the switches,
// the difficulty texts and the radio buttons, hooks their listeners and shows the text for the
// profile's stored difficulty; later radio selections reach _showDifficulty through the starting
// funds in the button's Amount variable. _showDifficulty also moves the power-line switch, and
// m_easyPowerLine remembers when easy turned it on, so leaving easy undoes just that change.
// m_settingPowerLine lets the switch's listener tell the window's own moves from the player's.
HX_CLASS_IMPL_EX(CitySettingsWindow, "CitySettingsWindow", &Tarnwick::s_typeInfo, &uiWindow::s_typeInfo, HX_ALLOC,
                 0) {
  REG_EVENT_FUNC("Init", StateEvent, &CitySettingsWindow::Init);
  REG_EVENT_FUNC("InitConfirm", StateEvent, &CitySettingsWindow::InitConfirm);
  REG_EVENT_FUNC("CancelConfirm", StateEvent, &CitySettingsWindow::CancelConfirm);
}

namespace {

const char* const kSwitches[] = {"...Slider_Disasters", "...Slider_AutoBudget", "...Slider_Seasons",
                                 "...Slider_PowerLine"};
const char* const kDifficulties[] = {"...RG.Easy", "...RG.Medium", "...RG.Hard"};

void hide(uiElement* e) {
  if (e) e->setRender(false, false);
}

}  // namespace

bool CitySettingsWindow::_showDifficulty(int difficulty) {
  if (!m_easyText || !m_mediumText || !m_hardText) return false;
  hide(m_easyText);
  hide(m_mediumText);
  hide(m_hardText);
  // A value that is neither easy nor hard falls through to the medium text.
  uiFrame* shown = difficulty == DIFF_EASY ? m_easyText : difficulty == DIFF_HARD ? m_hardText : m_mediumText;
  shown->setRender(true, false);
  if (m_powerLine) {
    const bool on = SwitchTap::s_isOn(m_powerLine);
    // With the switch off, easy turns it on and sets the flag; medium then turns it off and clears
    // the flag. If it was already on, the flag stays false and leaving easy keeps it on.
    if (difficulty == DIFF_EASY && !on) {
      _setPowerLine(true);
      m_easyPowerLine = true;
    } else if (difficulty != DIFF_EASY && m_easyPowerLine) {
      // Easy turned automatic power lines on and the player left them so:
      // leaving easy turns them off again.
      if (on) _setPowerLine(false);
      m_easyPowerLine = false;
    }
  }
  return true;
}

void CitySettingsWindow::_setPowerLine(bool on) {
  // Raised around the call so that a change event sent during it is not taken for the player's own
  // choice, which would clear m_easyPowerLine.
  m_settingPowerLine = true;
  SwitchTap::s_rest(m_powerLine, on);
  m_settingPowerLine = false;
}

e_evResult CitySettingsWindow::Init(const StateEvent* ev) {
  for (const char* path : kSwitches) {
    uiSlider* slider = GameWindow::find<uiSlider>(this, path);
    GameWindow::listenOnce<&CitySettingsWindow::_onSliderToggleChanged>(slider, this);
    Frontend::crossFadeSwitch(slider);
  }
  m_powerLine = GameWindow::find<uiSlider>(this, "...Slider_PowerLine");
  m_easyPowerLine = false;

  m_easyText = GameWindow::find<uiFrame>(this, "...EasyText");
  m_mediumText = GameWindow::find<uiFrame>(this, "...MediumText");
  m_hardText = GameWindow::find<uiFrame>(this, "...HardText");
  if (m_easyText && m_mediumText && m_hardText) {
    hide(m_easyText);
    hide(m_mediumText);
    hide(m_hardText);
    ProfileData* profile = Frontend::userProfileData(ev);
    ProfileData::GameMode_Tarnwick* mode =
        profile ? GameWindow::find<ProfileData::GameMode_Tarnwick>(profile, "...GameMode_Tarnwick") : nullptr;
    if (mode) _showDifficulty(mode->m_difficulty);
  }

  for (const char* path : kDifficulties) {
    uiRadioToggle* toggle = GameWindow::find<uiRadioToggle>(this, path);
    GameWindow::listenOnce<&CitySettingsWindow::_onRadioSelected>(toggle, this);
  }

  uiContainer* size = GameWindow::find<uiContainer>(this, "...CitySize");
  if (size && iphone_isLowMemory()) hide(size);
  return EV_RESULT_HANDLED;
}

e_evResult CitySettingsWindow::_onSliderToggleChanged(const ceValueChanged* ev) {
  uiSlider* slider = Frontend::eventSlider(ev);
  // The player's own choice of power lines stands when the difficulty changes.
  if (slider && slider == m_powerLine && !m_settingPowerLine) m_easyPowerLine = false;
  Frontend::crossFadeSwitch(slider);
  return EV_RESULT_HANDLED;
}

e_evResult CitySettingsWindow::_onRadioSelected(const ceSelected* ev) {
  uiRadioToggle* toggle = ev ? hxCast<uiRadioToggle>(ev->source) : nullptr;
  objVariable* amount = toggle ? GameWindow::find<objVariable>(toggle, "...Amount") : nullptr;
  // Without an amount or one of the texts, the description on screen stays as it is.
  if (!amount || !m_easyText || !m_mediumText || !m_hardText) return EV_RESULT_HANDLED;
  long long funds = 0;
  const Value& v = amount->value();
  // The 64-bit amount is read through a pointer, the 32-bit ones from the value itself; other
  // types end the handler.
  if (v.getType() == VAL_INT64 && v.data.data.i64p) funds = *v.data.data.i64p;
  else if (v.getType() == VAL_INT32) funds = v.data.data.i32;
  else if (v.getType() == VAL_UINT32) funds = v.data.data.u32;
  else return EV_RESULT_HANDLED;
  // The button carries no difficulty, so it is derived from the money: an amount matching neither
  // the easy nor the hard starting funds counts as medium.
  const int difficulty = funds == Constants::fStartingFunds[DIFF_EASY]   ? DIFF_EASY
                         : funds == Constants::fStartingFunds[DIFF_HARD] ? DIFF_HARD
                                                                          : DIFF_MEDIUM;
  _showDifficulty(difficulty);
  return EV_RESULT_HANDLED;
}

e_evResult CitySettingsWindow::InitConfirm(const StateEvent* ev) { return Frontend::initConfirmHeader(ev); }

e_evResult CitySettingsWindow::CancelConfirm(const StateEvent*) {
  TW_MTXTelemetry_EventSkipTutorial();
  return EV_RESULT_HANDLED;
}

}  // namespace Tarnwick
