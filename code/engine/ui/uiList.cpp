// Lists: adding and clearing items, movement through them and paging.
#include "engine/ui/uiList.h"

#include "engine/ui/uiLayout.h"
#include "engine/ui/uiListItem.h"
#include "engine/ui/uiWindow.h"

// Moves the selection through the items of a list and reports a step past either end as a paging
// event instead of wrapping. Arrow moves first ask for the direction of the list's flow layout:
// moves along it become previous or next, the others go to uiSelect. Previous and next start from
// the newest selected item, or from the last or first item when nothing is selected. Items that
// are hidden, disabled or without input are passed over.
HX_CLASS_IMPL(ceListPageUp, ControlEvent) {}
HX_CLASS_IMPL(ceListPageDown, ControlEvent) {}

HX_CLASS_IMPL(uiList, uiSelect) {
  REG_CHILD_FILTER("uiListItem", CHILD_FILTER_ALLOW);
}

HX_INPUT_CONTEXT_IMPL(uiList, inp_control, "NULL")

void uiList::s_setupContext_inp_control(inpContext* c) {
  // The cast picks the overload that takes a button event; _moveFirst also exists with a user
  // argument.
  c->addItem("MoveFirst", static_cast<e_evResult (uiList::*)(const ieButton*)>(&uiList::_moveFirst));
  c->addItemBinding("Keyboard.Home", 1, 2);
  c->addItem("MoveLast", static_cast<e_evResult (uiList::*)(const ieButton*)>(&uiList::_moveLast));
  c->addItemBinding("Keyboard.End", 1, 2);
}

void uiList::removeAllItems() {
  // Each pass takes the first item left: destroying one takes its subtree.
  while (objNode* n = uiWindow::_nextOfClass(this, nullptr, &uiListItem::s_typeInfo)) {
    // The search restarts at the list on each pass, so the item has to be out of the tree before
    // the next one, or it could be found again.
    if (objNode* parent = n->getParent()) parent->_removeChild(n);
    n->destroy();
  }
}

bool uiList::addItem(uiListItem* item) { return item && _addChild(item, nullptr); }

// --- movement -----------------------------------------------------------------------

bool uiList::_qualifies(const uiControl* item) {
  return item && item->isVisible() && item->isEnabled() && item->isInputEnabled();
}

// The cast is unchecked, so cls must be uiSelectItem or a class derived from it.
uiSelectItem* uiList::_firstQualifying(const Class* cls) const {
  for (objNode* n = uiWindow::_nextOfClass(this, nullptr, cls); n; n = uiWindow::_nextOfClass(this, n, cls))
    if (_qualifies(static_cast<uiControl*>(n))) return static_cast<uiSelectItem*>(n);
  return nullptr;
}

// Walks the whole subtree forward and keeps the latest match, so it costs a full pass even when
// the last item qualifies.
uiSelectItem* uiList::_lastQualifying(const Class* cls) const {
  uiSelectItem* last = nullptr;
  for (objNode* n = uiWindow::_nextOfClass(this, nullptr, cls); n; n = uiWindow::_nextOfClass(this, n, cls))
    if (_qualifies(static_cast<uiControl*>(n))) last = static_cast<uiSelectItem*>(n);
  return last;
}

// Looks only at nodes under the same parent, while _moveNext follows tree order through the whole
// list.
uiSelectItem* uiList::_prevQualifyingSibling(const objNode* from, const Class* cls) {
  for (objNode* n = from ? from->getPrev() : nullptr; n; n = n->getPrev())
    if (hxNodeIsA(n, cls) && _qualifies(static_cast<uiControl*>(n))) return static_cast<uiSelectItem*>(n);
  return nullptr;
}

void uiList::_moveNext(const User* user) {
  uiSelectItem* newest = getNewestSelected();
  if (!newest) {
    // A list that allows no selection ignores the step altogether: no item is chosen and no paging
    // event is sent.
    if (m_maxSelection != 0) _moveFirst(user);
    return;
  }
  // With items A, B and C, B disabled and A newest, B is skipped and C selected. A further step
  // finds nothing, so C stays selected and ceListPageDown goes out.
  for (objNode* n = uiWindow::_nextOfClass(this, newest, &uiSelectItem::s_typeInfo); n;
       n = uiWindow::_nextOfClass(this, n, &uiSelectItem::s_typeInfo))
    if (_qualifies(static_cast<uiControl*>(n))) {
      _selectItem(static_cast<uiSelectItem*>(n), user);
      return;
    }
  ceListPageDown event;
  _dispatchControlEvent(&event, user);
}

void uiList::_movePrev(const User* user) {
  uiSelectItem* newest = getNewestSelected();
  if (!newest) {
    if (m_maxSelection != 0) _moveLast(user);
    return;
  }
  if (uiSelectItem* item = _prevQualifyingSibling(newest, &uiSelectItem::s_typeInfo)) {
    _selectItem(item, user);
    return;
  }
  ceListPageUp event;
  _dispatchControlEvent(&event, user);
}

void uiList::_moveFirst(const User* user) {
  if (uiSelectItem* item = _firstQualifying(&uiListItem::s_typeInfo)) _selectItem(item, user);
}

void uiList::_moveLast(const User* user) {
  if (uiSelectItem* item = _lastQualifying(&uiListItem::s_typeInfo)) _selectItem(item, user);
}

e_evResult uiList::_moveFirst(const ieButton* event) {
  _moveFirst(event ? static_cast<const User*>(event->user) : nullptr);
  return EV_RESULT_HANDLED;
}

e_evResult uiList::_moveLast(const ieButton* event) {
  _moveLast(event ? static_cast<const User*>(event->user) : nullptr);
  return EV_RESULT_HANDLED;
}

// Without a flow layout the result is -1, which equals neither direction, so all four arrow moves
// fall through to uiSelect.
int uiList::_flowDirection() const {
  const objNode* layout = _find(&uiFlowLayout::s_typeInfo, this, nullptr);
  return layout ? (int)static_cast<const uiFlowLayout*>(layout)->m_direction : -1;
}

// A move along the flow counts as handled even when it only sent a paging event or found no item.
bool uiList::_moveLeft(const User* user) {
  if (_flowDirection() != uiFlowLayout::HORIZONTAL) return uiSelect::_moveLeft(user);
  _movePrev(user);
  return true;
}

bool uiList::_moveRight(const User* user) {
  if (_flowDirection() != uiFlowLayout::HORIZONTAL) return uiSelect::_moveRight(user);
  _moveNext(user);
  return true;
}

bool uiList::_moveUp(const User* user) {
  if (_flowDirection() != uiFlowLayout::VERTICAL) return uiSelect::_moveUp(user);
  _movePrev(user);
  return true;
}

bool uiList::_moveDown(const User* user) {
  if (_flowDirection() != uiFlowLayout::VERTICAL) return uiSelect::_moveDown(user);
  _moveNext(user);
  return true;
}
