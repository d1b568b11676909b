// Menus: a list that opens as a pop-up for an opener and sits on its window's
// menu stack while open, and the list item that opens a named menu.
#pragma once

#include "engine/ui/uiList.h"
#include "engine/ui/uiListItem.h"
#include "platform/object/ClassRef.h"

class uiMenu : public uiList {
  HX_CLASS(uiMenu)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  uiMenu();

  // Stores the flag; a pop-up hides, any other menu shows. True.
  bool setPopup(bool popup);
  bool isPopup() const { return m_popup; }
  // Opens a pop-up for the opener: on the window's menu stack, shown anew,
  // with the control focus. False for a menu that is not a pop-up.
  bool open(Object* opener);
  // Drops the focus of its items; a pop-up hides and leaves the menu stack.
  void close();
  // Whether selecting the control closes the menus: a list item that does not
  // open a sub-menu.
  virtual bool closeWhenSelected(uiControl* control) const;
  Object* getOpener() const { return m_opener.get(); }
  bool isOpen() const { return m_opener.get() != nullptr; }

  void _onControlFocusLose() override;

  bool m_popup;

private:
  ClassRef m_opener;
};

class uiSubMenu : public uiListItem {
  HX_CLASS(uiSubMenu)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  uiSubMenu() {}
};
