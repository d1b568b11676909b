// Trees: selects over nested tree items, moved through in visible order by
// the arrow keys, selecting anchored ranges, and expanding the ancestors of
// whatever they select.
#pragma once

#include "engine/ui/uiSelect.h"
#include "platform/input/InputEvent.h"

class uiTreeItem;

class uiTree : public uiSelect {
  HX_CLASS(uiTree)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
  HX_INPUT_CONTEXT(inp_control)
public:
  uiTree() {}

  // Visible order: the next and previous items reached through expanded
  // items (an item without a toggle counts as expanded); null at the ends.
  static uiTreeItem* _next(const uiTreeItem* item);
  static uiTreeItem* _prev(const uiTreeItem* item);
  // The tree item of a select item (its parent), or null.
  static uiTreeItem* _treeItemOf(const uiSelectItem* item);
  // Selects the item part of a tree item.
  void _selectTreeItem(uiTreeItem* item, const User* user);

  // --- tree operations -----------------------------------------------------------------
  virtual void _movePrev(const User* user);
  virtual void _moveNext(const User* user);
  virtual void _moveOut(const User* user);
  virtual void _moveIn(const User* user);
  virtual void _moveFirst(const User* user);
  virtual void _moveLast(const User* user);

  bool _addChild(objNode* child, objNode* after) override;
  e_evResult _itemSelectRange(const ceSelectRange* event) override;
  // Also expands every collapsed tree item above the item.
  void _addSelection(uiSelectItem* item) override;

  // An item of "inp_control": the move for the event's user; answers 1.
  template <void (uiTree::*Move)(const User*)>
  e_evResult _key(const ieButton* event) {
    (this->*Move)(event ? static_cast<const User*>(event->user) : nullptr);
    return EV_RESULT_HANDLED;
  }
  // Clears the selection for the "ClearSelection" item.
  void _clearForKey(const User* user) {
    (void)user;
    clearSelection();
  }

private:
  // The tree item of the newest selected item, or null.
  uiTreeItem* _current() const;
  // Adds the items from `from` to `to` (both included) walking by step.
  bool _addRange(uiTreeItem* from, uiTreeItem* to, uiTreeItem* (*step)(const uiTreeItem*));
};
