// Menus: lists shown as pop-ups, opened by an opener (a sub-menu item or a
// pull-down menu) on their window's menu stack, moving the control focus
// through their items with wrap-around; and sub-menus, list items that open
// the window's menu of a given name next to themselves.
#pragma once

#include "engine/ui/uiList.h"
#include "engine/ui/uiListItem.h"
#include "platform/object/ClassRef.h"

class uiMenu : public uiList {
  HX_CLASS(uiMenu)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
  HX_INPUT_CONTEXT(inp_control)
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
  // Places the menu's origin at a world point, in whole units (halves away
  // from zero); nothing when the parent is not an element or the point is
  // not finite.
  void setWsPosition(const Vec2f& point);
  // The point at a fraction of an element's rectangle, in world units.
  static Vec2f _wsPointAt(const uiElement* element, const Vec2f& fraction);

  // The "Close" item (Escape).
  e_evResult _closeMenu(const ieButton* event);

  using uiList::_moveFirst;
  using uiList::_moveLast;
  void _movePrev(const User* user) override;
  void _moveNext(const User* user) override;
  void _moveFirst(const User* user) override;
  void _moveLast(const User* user) override;
  void _focus() override { _pushControlFocus(this); }
  void _onControlFocusLose() override;

  bool m_popup;

private:
  // Trims the selection, then selects the item when the menu had a selection
  // before the move, else only focuses it.
  void _moveTo(uiSelectItem* item, bool hadSelection, const User* user);
  // The first list item below the menu holding the control focus, else the
  // newest selected item when it is a list item.
  uiSelectItem* _anchor() const;

  ClassRef m_opener;
};

class uiSubMenu : public uiListItem {
  HX_CLASS(uiSubMenu)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
  HX_INPUT_CONTEXT(inp_control)
public:
  uiSubMenu();
  ~uiSubMenu() override;

  // Stores a copy of the name; the item is available only with a non-empty one.
  bool setMenuName(const char* name);
  const char* getMenuName() const { return m_menuName; }
  uiMenu* getMenu() const { return m_menu.get(); }
  bool isOpen() const { return m_open; }
  // The setter of "MenuPos": a non-finite pair is refused (logged).
  bool _setMenuPosValue(const float* v);

  e_evResult _expandLeft(const ieButton* event) { return _expand(event, 0, -1.0f); }
  e_evResult _expandRight(const ieButton* event) { return _expand(event, 0, 1.0f); }
  e_evResult _expandUp(const ieButton* event) { return _expand(event, 1, -1.0f); }
  e_evResult _expandDown(const ieButton* event) { return _expand(event, 1, 1.0f); }

  bool _update(float seconds) override;
  bool _keepUpdating() const override;
  void _onSelected() override;
  void _onDeselected() override;
  using uiListItem::_onSelected;
  e_evResult _cursorSelect(const ieButton* event) override;
  bool _toggleSelection() override { return true; }

  char* m_menuName;  // owned (category 0)
  float m_menuPos[2];
  bool m_moveMenu;
  bool m_open;
  ClassPtr<uiMenu> m_menu;

private:
  // Closes the open menu and leaves the selection.
  void _closeMenu();
  // A key along an axis (0 x, 1 y) in a direction; see the .cpp.
  e_evResult _expand(const ieButton* event, int axis, float direction);
};
