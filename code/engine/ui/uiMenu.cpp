// Menus: a pop-up list opened for an opener on its window's menu stack, and
// the list item that stands for a sub-menu.
#include "engine/ui/uiMenu.h"

#include "engine/ui/uiWindow.h"

// name     member    setter              default
HX_CLASS_IMPL(uiMenu, uiList) {
  REG_VALUE_SET("Popup", m_popup, &uiMenu::setPopup, true);
}

HX_CLASS_IMPL(uiSubMenu, uiListItem) {}

uiMenu::uiMenu() : m_popup(true) { setRender(false, true); }

bool uiMenu::setPopup(bool popup) {
  m_popup = popup;
  setRender(!popup, true);
  return true;
}

bool uiMenu::open(Object* opener) {
  if (!m_popup) return false;
  if (isOpen()) close();
  m_opener = opener;
  setRender(false, false);
  setRender(true, true);
  if (uiWindow* window = getOwnerWindow()) window->_pushMenu(this);
  _pushControlFocus(this);
  return true;
}

void uiMenu::close() {
  for (objNode* n = uiWindow::_nextOfClass(this, nullptr, &uiListItem::s_typeInfo); n;) {
    objNode* next = uiWindow::_nextOfClass(this, n, &uiListItem::s_typeInfo);
    uiListItem* item = static_cast<uiListItem*>(n);
    if (item->hasControlFocus()) item->_removeControlFocus(item);
    n = next;
  }
  if (m_popup) {
    setRender(false, true);
    uiWindow* window = getOwnerWindow();
    if (isOpen() && window) {
      m_opener = nullptr;  // cleared first: popping may close this menu again
      window->_popMenu(this);
    }
  } else if (hasControlFocus()) {
    _removeControlFocus(this);
  }
  m_opener = nullptr;
}

bool uiMenu::closeWhenSelected(uiControl* control) const {
  return hxNodeIsA(control, &uiListItem::s_typeInfo) && !hxNodeIsA(control, &uiSubMenu::s_typeInfo);
}

void uiMenu::_onControlFocusLose() {
  close();
  uiList::_onControlFocusLose();
}
