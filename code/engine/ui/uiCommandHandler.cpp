// Command handlers: command functions by name and the climb to the parent
// handler through the listener each handler registers on itself.
#include "engine/ui/uiCommandHandler.h"

#include "platform/event/Event.h"

// Runs a command through the function found by name on the handler's class and, when that
// declines, through the listeners on the handler. Joining a tree finds the nearest ancestor
// handler and registers its _onCommand here; leaving takes it off again. The parent pointer and
// that listener must change together, since isCommandSupported climbs by the pointer and
// processCommand by the listener.
HX_CLASS_IMPL(uiCommandHandler, uiFrame) {}

// The listener registry's own destructor removes the remaining listeners.
uiCommandHandler::~uiCommandHandler() {}

bool uiCommandHandler::processCommand(const Command* command) {
  if (!command) return false;
  if (_handleCommand(command) != EV_RESULT_NONE) return true;
  return _dispatchEvent(command) != EV_RESULT_NONE;
}

e_evResult uiCommandHandler::_handleCommand(const Command* command) {
  const CommandFunction* fn = getClass()->findCommandFunction(command->getName());
  // The function expects its own event class, so a command with the right name but another class
  // counts as unhandled and climbs on.
  if (!fn || !command->getClass()->isA(fn->eventClass)) return EV_RESULT_NONE;
  return fn->call(this, command) != EV_RESULT_NONE ? EV_RESULT_HANDLED : EV_RESULT_NONE;
}

bool uiCommandHandler::_isCommandSupported(const char* name) {
  return name && getClass()->findCommandFunction(name) != nullptr;
}

bool uiCommandHandler::isCommandSupported(const char* name) {
  if (_isCommandSupported(name)) return true;
  return m_parentHandler && m_parentHandler->isCommandSupported(name);
}

bool uiCommandHandler::_onNewAncestor(objNode* ancestor) {
  if (!m_parentHandler) {
    m_parentHandler = findAncestor<uiCommandHandler>();
    if (m_parentHandler && !findListener<&uiCommandHandler::_onCommand>(m_parentHandler))
      addListener<&uiCommandHandler::_onCommand>(m_parentHandler);
  }
  return uiFrame::_onNewAncestor(ancestor);
}

void uiCommandHandler::_onLeaveAncestor(objNode* ancestor) {
  if (m_parentHandler) {
    bool above = false;
    // The parent is lost only when it is the ancestor being left or lies above it. A parent below
    // that ancestor moves along with this handler and stays registered.
    for (const objNode* n = ancestor; n && !above; n = n->getParent()) above = n == m_parentHandler;
    if (above) {
      removeListener<&uiCommandHandler::_onCommand>(m_parentHandler);
      m_parentHandler = nullptr;
    }
  }
  uiFrame::_onLeaveAncestor(ancestor);
}
