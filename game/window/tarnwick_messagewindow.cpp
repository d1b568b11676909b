// The alert window of a message from the game's service.
#include "game/window/tarnwick_messagewindow.h"

#include "engine/ui/uiButton.h"
#include "engine/ui/uiMultiValueText.h"
#include "game/core/Tarnwick.h"
#include "game/window/tarnwick_gamewindow.h"
#include "platform/log/logServer.h"
#include "platform_linux/iPhoneUsageHooks.h"

namespace Tarnwick {

// Fills an alert's texts and buttons from the device host's current alert and sends the pressed
// button's index back. Setup needs every text and button to exist, even those it then hides.
HX_CLASS_IMPL_EX(MessageWindow, "MessageWindow", &Tarnwick::s_typeInfo, &uiWindow::s_typeInfo, HX_ALLOC, 0) {
  REG_EVENT_FUNC("Setup", StateEvent, &MessageWindow::Setup);
  REG_EVENT_FUNC("Button1", StateEvent, &MessageWindow::Button1);
  REG_EVENT_FUNC("Button2", StateEvent, &MessageWindow::Button2);
}

e_evResult MessageWindow::Setup(const StateEvent*) {
  // The table below keeps references to this alert's strings, so the local copy has to outlive the
  // loop.
  const iPhoneAlert alert = iphone_getAlert();
  const struct {
    const char* path;
    const std::string& text;
  } texts[] = {{"...Header", alert.title},
               {"...Body", alert.text},
               {"...Button1.Label", alert.buttons[0]},
               {"...Button2.Label", alert.buttons[1]},
               {"...Only.Label", alert.buttons[0]}};
  for (const auto& t : texts) {
    uiMultiValueText* text = GameWindow::find<uiMultiValueText>(this, t.path);
    if (!text) {
      // Adding 3 skips the leading dots of the path, so the log shows "Header" for "...Header".
      TW_LOG_ERROR("Failed to find uiMultiValueText '%s'.\f", t.path + 3);
      return EV_RESULT_NONE;
    }
    GameWindow::setUtf8Text(text, t.text.c_str());
  }
  uiButton* buttons[3] = {GameWindow::find<uiButton>(this, "...Button1"), GameWindow::find<uiButton>(this, "...Button2"),
                          GameWindow::find<uiButton>(this, "...Only")};
  for (uiButton* b : buttons)
    if (!b) {
      TW_LOG_ERROR("Failed to find the buttons.\f");
      return EV_RESULT_NONE;
    }
  // Two buttons show the pair and hide the single one; a count of 1 or less does the reverse.
  const bool pair = alert.buttonCount > 1;
  GameWindow::show(buttons[0], pair, false);
  GameWindow::show(buttons[1], pair, false);
  GameWindow::show(buttons[2], !pair, false);
  return EV_RESULT_HANDLED;
}

e_evResult MessageWindow::Button1(const StateEvent*) {
  // The index matches the label order in Setup: 0 answers for alert.buttons[0], 1 for
  // alert.buttons[1].
  iphone_answerAlert(0);
  return EV_RESULT_HANDLED;
}

e_evResult MessageWindow::Button2(const StateEvent*) {
  iphone_answerAlert(1);
  return EV_RESULT_HANDLED;
}

}  // namespace Tarnwick
