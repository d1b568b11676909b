// Lists: selects whose items are their uiListItem children, moved through by
// keys and pads, reporting movement past their ends (ceListPageUp,
// ceListPageDown), filled and emptied by game windows.
#pragma once

#include "engine/ui/uiSelect.h"

class uiListItem;

class uiList : public uiSelect {
  HX_CLASS(uiList)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
  HX_INPUT_CONTEXT(inp_control)
public:
  uiList() {}
  // Removes and destroys every uiListItem below the list; other children stay.
  void removeAllItems();
  // Adds the item as the last child, where it joins the selection's items;
  // false for null or a refused item (which the caller still owns).
  bool addItem(uiListItem* item);

  // Whether an item may be moved to: visible, enabled and taking input.
  static bool _qualifies(const uiControl* item);
  // The first or last qualifying element of the class below the list, in tree order.
  uiSelectItem* _firstQualifying(const Class* cls) const;
  uiSelectItem* _lastQualifying(const Class* cls) const;
  // The nearest earlier qualifying sibling of the class, or null.
  static uiSelectItem* _prevQualifyingSibling(const objNode* from, const Class* cls);

  // --- list operations ---------------------------------------------------------------
  virtual void _movePrev(const User* user);
  virtual void _moveNext(const User* user);
  virtual void _moveFirst(const User* user);
  virtual void _moveLast(const User* user);
  // The "MoveFirst" and "MoveLast" items (Home, End).
  e_evResult _moveFirst(const ieButton* event);
  e_evResult _moveLast(const ieButton* event);

  bool _moveLeft(const User* user) override;
  bool _moveRight(const User* user) override;
  bool _moveUp(const User* user) override;
  bool _moveDown(const User* user) override;

private:
  // The direction of the first flow layout below the list: 0 horizontal, 1
  // vertical, -1 none.
  int _flowDirection() const;
};
