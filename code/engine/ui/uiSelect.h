// Selects: controls that own selectable items and keep which of them are
// selected, in the order they were added, between a minimum and a maximum
// count; the selected items can be dragged when the select allows it.
#pragma once

#include "common/LinkedList.h"
#include "engine/ui/uiControl.h"
#include "math/Vec2f.h"
#include "platform/input/inpContext.h"
#include "platform/object/ClassRef.h"

class Command;
class uiSelectItem;

class uiSelect : public uiControl {
  HX_CLASS(uiSelect)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
  HX_INPUT_CONTEXT(inp_cursor)
public:
  uiSelect();
  // Frees the selection's nodes (the items are not touched).
  ~uiSelect() override;

  // --- values ----------------------------------------------------------------
  // A "MinSelection" below 0 or a "MaxSelection" below -1 is refused
  // (logged); a minimum above a finite maximum counts as that maximum.
  bool setMinSelection(int count);
  bool setMaxSelection(int count);
  bool setAllowDragging(bool on) {
    m_allowDragging = on;
    return true;
  }
  int getMinSelection() const { return m_minSelection; }
  // The minimum the selection keeps: at most a finite maximum.
  int _minimum() const { return m_maxSelection != -1 && m_minSelection > m_maxSelection ? m_maxSelection : m_minSelection; }
  int getMaxSelection() const { return m_maxSelection; }
  bool getAllowDragging() const { return m_allowDragging; }

  // --- selection ---------------------------------------------------------------
  // Appends the selected items, oldest first, to the caller's list (which is
  // not emptied first); the caller owns the new nodes.
  void getSelection(LinkedList<uiSelectItem*, MEM_MAIN>* out) const;
  int getSelectionCount() const { return m_selectionCount; }
  uiSelectItem* getOldestSelected() const { return m_selHead ? m_selHead->item : nullptr; }
  uiSelectItem* getNewestSelected() const { return m_selTail ? m_selTail->item : nullptr; }
  // Trims the selection to the minimum, newest first, then reports it (no
  // user); nothing (no event) when nothing is selected.
  void clearSelection();
  // Selects alone the first member item, in tree order, whose value equals
  // the given one; no event. False without a value, without a match, or when
  // the limits allow no single selection.
  bool setSelection(const Value* value);
  // Gives the item the control focus; selecting also dispatches its ceSelected.
  void _focusItem(uiSelectItem* item);
  e_evResult _selectItem(uiSelectItem* item, const User* user);
  void _onSelectionChange(const User* user);
  // Trims the selection to the minimum without reporting it.
  void _clearSelection();
  // Starts (item) or ends (null) dragging the selection.
  void _drag(uiSelectItem* item);
  uiSelectItem* getDragItem() const { return m_dragItem.get(); }
  // The next member item below the select after `after` (null: the first), in
  // tree order.
  uiSelectItem* _nextMember(const uiSelectItem* after) const;

  // --- select operations -------------------------------------------------------
  virtual e_evResult _itemSelected(const ceSelected* event);
  virtual e_evResult _itemDeselected(const ceDeselected* event);
  virtual e_evResult _itemSelectRange(const ceSelectRange* event);
  virtual e_evResult _selectAll(const Command* command);
  virtual void _addSelection(uiSelectItem* item);
  virtual void _removeSelection(uiSelectItem* item);
  virtual void _addItem(uiSelectItem* item);
  virtual void _removeItem(uiSelectItem* item);
  virtual void _updateDrag(const Vec2f& point) { (void)point; }
  virtual void _releaseDrag(const Vec2f& point) { (void)point; }
  virtual void _onStartDragging();
  virtual void _onStopDragging();
  virtual e_evResult _cursorMove(const ieAnalogAxes* event);
  virtual e_evResult _cursorRelease(const ieButton* event);

  bool _update(float seconds) override;
  bool _keepUpdating() const override;
  bool _isCommandSupported(const char* name) override;

  // A selected item and the next one, in the order they were added.
  struct SelectionNode {
    HX_MEMORY_CATEGORY(MEM_MAIN)
  public:
    uiSelectItem* item;
    SelectionNode* prev;
    SelectionNode* next;
  };

  int m_minSelection;
  int m_maxSelection;  // -1: no maximum
  bool m_allowDragging;
  bool m_dragOutside;
  bool m_limitsLogged;
  Vec2f m_dragPoint;

private:
  // Whether "SelectAll" may run: "TabStop" on and no maximum.
  bool _canSelectAll() const { return m_tabStop && m_maxSelection == -1; }
  // Removes the newest selected item.
  void _removeNewest() { _removeSelection(m_selTail->item); }

  // Selection nodes come in blocks, kept until the select goes: selections
  // of hundreds of items come and go, and their nodes then lie together.
  struct NodeBlock;
  SelectionNode* _takeNode();

  SelectionNode* m_selHead;
  SelectionNode* m_selTail;
  SelectionNode* m_spareNodes;  // free nodes (next links)
  NodeBlock* m_nodeBlocks;
  int m_selectionCount;
  ClassPtr<uiSelectItem> m_dragItem;
};
