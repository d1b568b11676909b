// Pull-down menus: value controls that show their current choice and, when
// the expand button or the shown choice is selected, open a menu (a menu of
// the window by name, or a fresh copy of their own menu child) below
// themselves, kept inside the window; the chosen item's value becomes theirs.
#pragma once

#include "engine/ui/uiValueControl.h"
#include "platform/object/ClassRef.h"

class ceSelected;
class uiButton;
class uiMenu;
class uiSelectItem;

class uiPulldownMenu : public uiValueControl {
  HX_CLASS(uiPulldownMenu)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  enum : unsigned char {
    PULLDOWN_MENU_OPEN = 1 << 0,
    PULLDOWN_SIZE_PENDING = 1 << 1,     // the current frame is to be sized to the menu's items
    PULLDOWN_CURRENT_PENDING = 1 << 2,  // the current frame is to be filled from the selection
  };

  uiPulldownMenu();
  ~uiPulldownMenu() override;
  // Destroys a closed copy and an open copy of the template with the pull-down.
  void destroy() override;

  // The window's menu of the name, else the template; null without either.
  uiMenu* getSourceMenu() const;
  uiMenu* getActiveMenu() const { return m_activeMenu.get(); }
  uiSelectItem* getCurrentCopy() const { return m_currentCopy; }
  bool isMenuOpen() const { return hasPulldownFlag(PULLDOWN_MENU_OPEN); }
  bool hasPulldownFlag(unsigned char bits) const { return (m_pulldownFlags & bits) != 0; }

  // The child map's notification for "Expand".
  void _addExpand(uiButton* button);
  // Opens the menu, or closes the open one (the expand button or the shown
  // choice was selected). Answers 1.
  e_evResult _onExpandSelected(const ceSelected* event);
  e_evResult _onMenuSelectionChanged(const ceSelectionChanged* event);
  // Shows a copy of the menu's sole selected item in "Current".
  void _updateCurrent(uiMenu* menu);

  // Setters of "Menu" and "MenuPos" (a non-finite pair is refused, logged).
  bool _setMenuName(const char* name);
  bool _setMenuPosValue(const float* v);

  bool _onNewAncestor(objNode* ancestor) override;
  bool _update(float seconds) override;
  bool _keepUpdating() const override;
  // Takes the value only when the source menu has an item of it (selected
  // alone); without a source menu, always.
  bool setValue(const Value* value, unsigned int index) override;
  bool _updateValue() override;
  void _setupDefaultValue() override;

  char* m_menuName;  // owned (category 0)
  bool m_moveMenu;
  bool m_sizeCurrent;
  float m_menuPos[2];
  uiMenu* m_menuTemplate;   // child, not owned
  uiFrame* m_current;       // child, not owned
  uiButton* m_expandButton; // child, not owned
  ClassPtr<uiMenu> m_activeMenu;
  ClassPtr<uiMenu> m_closingMenu;
  uiSelectItem* m_currentCopy;  // owned, a child of the current frame
  unsigned char m_pulldownFlags;

private:
  void _setPulldownFlag(unsigned char bits, bool on) {
    m_pulldownFlags = on ? (unsigned char)(m_pulldownFlags | bits) : (unsigned char)(m_pulldownFlags & ~bits);
  }
  void _closeActive();
  void _openMenu();
  // Places the menu at the anchor point, shifted to stay inside the window.
  void _placeMenu(uiMenu* menu, uiWindow* window);
  void _destroyCurrentCopy();
};
