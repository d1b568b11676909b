// Window test support: the logging control, the event listener and the fixture.
#include "WindowTestSupport.h"

namespace wintest {

std::string g_log;

HX_CLASS_IMPL(WinControl, uiControl) {}
HX_INPUT_CONTEXT_IMPL(WinControl, inp_control, "NULL")
void WinControl::s_setupContext_inp_control(inpContext*) {}

void WinControl::_onControlFocusGain() {
  // Logged before the base call, so a nested push reads outermost first, as in "+a +b1 ".
  g_log += "+" + std::string(getName()) + " ";
  uiControl::_onControlFocusGain();
}

void WinControl::_onControlFocusLose() {
  g_log += "-" + std::string(getName()) + " ";
  uiControl::_onControlFocusLose();
}

bool WinControl::_moveDown(const User* user) { return takesMoveDown || uiControl::_moveDown(user); }

HX_CLASS_IMPL(WinCommandControl, WinControl) { REG_COMMAND_FUNC("Ping", Command, &WinCommandControl::onPing); }
// The window registers Close but not Ping, so Ping is supported only once a control that has it is
// focused.
HX_CLASS_IMPL(WinCommandWindow, uiWindow) { REG_COMMAND_FUNC("Close", Command, &WinCommandWindow::onClose); }

HX_CLASS_IMPL(WinElement, uiFrame) {}
bool WinElement::logging = false;
void (*WinElement::onPass)(WinElement*, char) = nullptr;

// The entry is written before the hook runs, so an element that destroys its neighbour is logged
// first: "u:a " and then no "u:b ".
void WinElement::pass(char walk) {
  if (logging) g_log += std::string(1, walk) + ":" + getName() + " ";
  if (onPass) onPass(this, walk);
}

bool WinElement::_update(float seconds) {
  pass('u');
  return uiFrame::_update(seconds);
}

void WinElement::_postUpdate(float seconds) {
  pass('p');
  uiFrame::_postUpdate(seconds);
}

void WinElement::_updateWs() {
  pass('w');
  uiFrame::_updateWs();
}

HX_CLASS_IMPL(WinEventLog, Object) {}

e_evResult WinEventLog::onEvent(const ControlEvent* event) {
  g_log += std::string(event->getClass()->getScopedName()) + ":" + event->source->getName() + " ";
  // Read during the event, since the focus may have moved on by the time a test looks; without an
  // owner window the earlier value stays.
  if (uiWindow* w = event->source->getOwnerWindow()) focusedAtEvent = w->getFocusedControl();
  return EV_RESULT_NONE;
}

void WindowFixture::SetUp() {
  ASSERT_TRUE(Namespace::initialize());
  // The input module names class contexts when it starts; no module runs here.
  if (!WinControl::inp_control.isInitialized()) {
    ASSERT_TRUE(WinControl::inp_control.initialize());
  }
  // These are globals too: a hook or log text left by a test that stopped early would otherwise
  // leak into the next.
  g_log.clear();
  WinElement::logging = false;
  WinElement::onPass = nullptr;
  root = new uiFrame;
  window = new WinCommandWindow;
  window->_setName("win");
  ASSERT_TRUE(root->_addChild(window, nullptr));
  window->_setActive(true);
}

void WindowFixture::TearDown() { root->destroy(); }

std::string WindowFixture::stack() const {
  std::string s;
  // Follows the stack's own iteration order, top first. With a above the window this gives "a win
  // ", and "a~ win~ " once deactivation has taken the focus from both.
  for (uiControl* c : window->getControlFocusStack()) s += std::string(c->getName()) + (c->hasControlFocus() ? "" : "~") + " ";
  return s;
}

const char* WindowFixture::focused() const {
  uiControl* c = window->getFocusedControl();
  // A fixed word replaces null, so the result can be compared or printed as a string.
  return c ? c->getName() : "(none)";
}

}  // namespace wintest
