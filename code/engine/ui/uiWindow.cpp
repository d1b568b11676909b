// Top-level windows: activation through the hierarchy and commands handed to
// the hierarchy's state machine.
#include "engine/ui/uiWindow.h"

#include "engine/ui/uiHierarchy.h"
#include "platform/state/StateMachine.h"

HX_CLASS_IMPL(uiWindow, uiControl) {}

uiHierarchy* uiWindow::getHierarchy() const {
  return static_cast<uiHierarchy*>(_findAncestor(nullptr, &uiHierarchy::s_typeInfo));
}

void uiWindow::setActive(bool active) {
  uiHierarchy* hierarchy = getHierarchy();
  if (!hierarchy) {
    setWindowFlag(WINDOW_ACTIVE, active);
    return;
  }
  if (active) hierarchy->setActiveWindow(this);
  else if (hierarchy->getActiveWindow() == this) hierarchy->setActiveWindow(nullptr);
}

bool uiWindow::isCommandSupported(const char* name) {
  if (!m_commandsEnabled || !name || !*name) return false;
  if (uiControl::_isCommandSupported(name)) return true;
  uiHierarchy* hierarchy = getHierarchy();
  StateMachine* machine = hierarchy ? hierarchy->getStateMachine() : nullptr;
  return machine && machine->isCommandSupported(name);
}

bool uiWindow::processCommand(const Command* command) {
  if (!command || !m_commandsEnabled) return false;
  if (uiControl::processCommand(command)) return true;
  uiHierarchy* hierarchy = getHierarchy();
  StateMachine* machine = hierarchy ? hierarchy->getStateMachine() : nullptr;
  return machine && machine->processCommand(command);
}
