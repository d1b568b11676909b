// The window manager: brings windows in, updates them, closes them all.
#include "platform/wx/WindowMgr.h"

#include "platform/wx/TopLevel.h"

HX_CLASS_IMPL_EX(wx::WindowMgr, "WindowMgr", &wx::s_typeInfo, &Module::s_typeInfo, HX_ALLOC, 0) {
  REG_CHILD_FILTER("wx::TopLevel", CHILD_FILTER_ALLOW);
}

namespace wx {

WindowMgr::WindowMgr() : Module("WindowManager") {}

bool WindowMgr::manage(TopLevel* window, bool show) {
  if (!window || !_addChild(window, nullptr)) return false;
  window->loadSettings();
  if (show) window->realize();
  return true;
}

void WindowMgr::closeAllWindows() {
  TopLevel* window = findChild<TopLevel>();
  while (window) {
    // Find the next one first: a close may remove the window at once.
    TopLevel* next = findChild<TopLevel>(window);
    window->close();
    window = next;
  }
}

void WindowMgr::_removeChild(objNode* child) {
  if (child && child->getParent() == this) child->saveSettings();
  Module::_removeChild(child);
}

bool WindowMgr::_execute(float) {
  TopLevel* window = findChild<TopLevel>();
  if (!window) return false;
  while (window) {
    TopLevel* next = findChild<TopLevel>(window);
    window->update();
    window = next;
  }
  return true;
}

}  // namespace wx
