// The about and legal screen and its usage-sharing question.
#include "game/window/tarnwick_aboutlegalwindow.h"

#include "engine/ui/uiText.h"
#include "game/core/Tarnwick.h"
#include "game/shell/tarnwick_profiledata.h"
#include "game/window/tarnwick_frontend.h"
#include "game/window/tarnwick_gamewindow.h"

namespace Tarnwick {

// Keeps one usage-sharing flag and shows whichever of two texts offers the opposite choice. Init
// takes the flag from the user's profile and keeps the current value, initially true, when there
// is none. InitUsage shows the same choice in a separate dialog without reading the profile again,
// so it depends on what Init or a toggle left in the flag. ToggleEnableUsage changes the flag and
// the profile together but redraws no text itself.
HX_CLASS_IMPL_EX(AboutLegalWindow, "AboutLegalWindow", &Tarnwick::s_typeInfo, &uiWindow::s_typeInfo, HX_ALLOC, 0) {
  REG_EVENT_FUNC("Init", StateEvent, &AboutLegalWindow::Init);
  REG_EVENT_FUNC("InitConfirm", StateEvent, &AboutLegalWindow::InitConfirm);
  REG_EVENT_FUNC("InitUsage", StateEvent, &AboutLegalWindow::InitUsage);
  REG_EVENT_FUNC("ToggleEnableUsage", StateEvent, &AboutLegalWindow::ToggleEnableUsage);
}

namespace {

// Shows `enable` while sharing is off and `disable` while it is on.
void showChoice(uiText* enable, uiText* disable, bool sharing) {
  enable->setRender(!sharing, false);
  disable->setRender(sharing, false);
}

}  // namespace

e_evResult AboutLegalWindow::Init(const StateEvent* ev) {
  uiText* enable = GameWindow::find<uiText>(this, "...Enable_Text");
  uiText* disable = GameWindow::find<uiText>(this, "...Disable_Text");
  if (!enable || !disable) return EV_RESULT_HANDLED;
  if (const ProfileData* profile = Frontend::userProfileData(ev)) m_usageSharing = profile->m_usageSharing;
  showChoice(enable, disable, m_usageSharing);
  return EV_RESULT_HANDLED;
}

e_evResult AboutLegalWindow::InitConfirm(const StateEvent* ev) { return Frontend::initConfirmHeader(ev); }

e_evResult AboutLegalWindow::InitUsage(const StateEvent* ev) {
  // The texts are looked up in the state's own window, not in this one, and their names differ
  // from those Init uses.
  uiWindow* dialog = GameWindow::stateWindow<uiWindow>(ev);
  if (!dialog) return EV_RESULT_NONE;
  uiText* enable = GameWindow::find<uiText>(dialog, "...EnableText");
  uiText* disable = GameWindow::find<uiText>(dialog, "...DisableText");
  if (enable && disable) showChoice(enable, disable, m_usageSharing);
  return EV_RESULT_HANDLED;
}

e_evResult AboutLegalWindow::ToggleEnableUsage(const StateEvent* ev) {
  // The flag flips only when a profile can take the new value, so the window and the profile do
  // not drift apart.
  if (ProfileData* profile = Frontend::userProfileData(ev)) {
    m_usageSharing = !m_usageSharing;
    profile->setUsageSharing(m_usageSharing);
  }
  return EV_RESULT_HANDLED;
}

}  // namespace Tarnwick
