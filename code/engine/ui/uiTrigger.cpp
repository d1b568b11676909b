// Triggers: the command fired on the window that holds the control.
#include "engine/ui/uiTrigger.h"

#include "engine/ui/uiWindow.h"
#include "platform/event/Event.h"

// name        member      default
HX_CLASS_IMPL(uiTrigger, uiControl) {
  REG_VALUE("Command", m_command);
}

uiTrigger::~uiTrigger() { MemoryManager::Free(MEM_MAIN, m_command); }

bool uiTrigger::trigger(const User* user) {
  if (!m_command || !*m_command) return false;
  uiWindow* window = static_cast<uiWindow*>(_findAncestor(nullptr, &uiWindow::s_typeInfo));
  if (!window) return false;
  UserCommand command(m_command, user);
  return window->processCommand(&command);
}
