// The user-interface hierarchy: its state machine, the active window and the
// frame update of machine and elements.
#include "engine/ui/uiHierarchy.h"

#include "engine/context/enContext.h"
#include "engine/ui/uiWindow.h"
#include "platform/log/logServer.h"
#include "platform/state/StateMachine.h"

HX_CLASS_IMPL(uiHierarchy, uiCommandHandler) {
  REG_CHILD_FILTER("StateMachine", CHILD_FILTER_ALLOW);
}

bool uiHierarchy::setStateMachine(HX_FILE_REF file) {
  objSerial* loaded = objSerial::_load(file, &StateMachine::s_typeInfo);
  if (!loaded) return false;
  StateMachine* machine = static_cast<StateMachine*>(loaded);
  if (!machine->initialize()) {
    logServer::s_logError("uiHierarchy::setStateMachine(): '^Y%s^^' did not initialise\f", File::getFilename(file));
    machine->destroy();
    return false;
  }
  return _setStateMachine(machine);
}

bool uiHierarchy::_setStateMachine(StateMachine* machine) {
  if (!machine) return false;
  if (m_stateMachine == machine) return true;
  if (m_stateMachine) m_stateMachine->destroy();  // _removeChild clears the member
  if (!_addChild(machine, nullptr)) {
    machine->destroy();
    return false;
  }
  m_stateMachine = machine;
  machine->addStateListener(this);
  return true;
}

void uiHierarchy::_removeChild(objNode* child) {
  if (child == m_stateMachine) m_stateMachine = nullptr;
  if (child == m_activeWindow.get()) setActiveWindow(nullptr);
  uiCommandHandler::_removeChild(child);
}

void uiHierarchy::addStateListener(Object* listener) {
  if (m_stateMachine) m_stateMachine->addStateListener(listener);
}

void uiHierarchy::removeStateListener(Object* listener) {
  if (m_stateMachine) m_stateMachine->removeStateListener(listener);
}

uiWindow* uiHierarchy::getActiveWindow() const { return static_cast<uiWindow*>(m_activeWindow.get()); }

void uiHierarchy::setActiveWindow(uiWindow* window) {
  uiWindow* old = getActiveWindow();
  if (old == window) return;
  if (old) old->setWindowFlag(uiWindow::WINDOW_ACTIVE, false);
  m_activeWindow.set(window);
  if (window) window->setWindowFlag(uiWindow::WINDOW_ACTIVE, true);
}

bool uiHierarchy::update(const DeltaTime& dt) {
  if (m_stateMachine && !m_stateMachine->update()) return true;  // the machine retries next frame
  for (objNode* child = getChildren(); child;) {
    objNode* next = child->getNext();
    if (hxNodeIsA(child, &uiWindow::s_typeInfo) && static_cast<uiWindow*>(child)->isRemoved()) child->destroy();
    child = next;
  }
  return uiCommandHandler::update(dt);
}

bool uiHierarchy::isRootHierarchy() const {
  objNode* p = getParent();
  return p && hxNodeIsA(p, &enContext::s_typeInfo);
}
