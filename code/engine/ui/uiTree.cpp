// Trees: the top-level chain of tree items, moves in visible order, anchored
// range selection and the expansion of a selected item's ancestors.
#include "engine/ui/uiTree.h"

#include "engine/ui/uiTreeItem.h"
#include "engine/ui/uiWindow.h"

// Moves the selection through nested tree items and keeps the top-level items linked as siblings.
// The walks use the links between tree items rather than the object tree, so _addChild must keep
// the chain in the same order as the children. Key moves start at the tree item of the newest
// selected item, find their target with _next, _prev or a direct link, and select that target's
// item part. Ranges use the same two walks, from the oldest selected item to the one clicked.
// _addSelection opens collapsed ancestors, so a selected item does not stay hidden inside them.
HX_CLASS_IMPL(uiTree, uiSelect) {
  REG_CHILD_FILTER("uiTreeItem", CHILD_FILTER_ALLOW);
}

HX_INPUT_CONTEXT_IMPL(uiTree, inp_control, "NULL")

void uiTree::s_setupContext_inp_control(inpContext* c) {
  // Each move is a template argument of _key. Calling through a pointer to a virtual member still
  // dispatches virtually, so a derived tree's override is what the key runs.
  c->addItem("MoveUp", &uiTree::_key<&uiTree::_movePrev>);
  c->addItemBinding("Keyboard.Up", 3, 2);
  c->addItem("MoveDown", &uiTree::_key<&uiTree::_moveNext>);
  c->addItemBinding("Keyboard.Down", 3, 2);
  c->addItem("MoveLeft", &uiTree::_key<&uiTree::_moveOut>);
  c->addItemBinding("Keyboard.Left", 3, 2);
  c->addItem("MoveRight", &uiTree::_key<&uiTree::_moveIn>);
  c->addItemBinding("Keyboard.Right", 3, 2);
  c->addItem("MoveFirst", &uiTree::_key<&uiTree::_moveFirst>);
  c->addItemBinding("Keyboard.Home", 1, 2);
  c->addItem("MoveLast", &uiTree::_key<&uiTree::_moveLast>);
  c->addItemBinding("Keyboard.End", 1, 2);
  c->addItem("ClearSelection", &uiTree::_key<&uiTree::_clearForKey>);
  c->addItemBinding("Keyboard.Escape", 1, 2);
}

// --- the item tree ----------------------------------------------------------------------

bool uiTree::_addChild(objNode* child, objNode* after) {
  if (!uiSelect::_addChild(child, after)) return false;
  if (!uiTreeItem::isItem(child)) return true;
  uiTreeItem* item = static_cast<uiTreeItem*>(child);
  // A null parent item marks the top level and ends the climbs in _next and _addSelection.
  item->m_parentItem = nullptr;
  item->m_prevSibling = item->m_nextSibling = nullptr;
  // The nearest tree item before the child becomes its left neighbour; children of other classes
  // are stepped over.
  for (objNode* n = child->getPrev(); n; n = n->getPrev()) {
    if (!uiTreeItem::isItem(n)) continue;
    uiTreeItem* prev = static_cast<uiTreeItem*>(n);
    item->m_prevSibling = prev;
    item->m_nextSibling = prev->m_nextSibling;
    if (prev->m_nextSibling) prev->m_nextSibling->m_prevSibling = item;
    prev->m_nextSibling = item;
    return true;
  }
  // No tree item stands before the child, so it heads the chain. The search also returns nested
  // items: for a new X with a child x placed before A, it finds x first, and the loop goes on
  // until it reaches A, whose parent is this tree.
  if (objNode* n = uiWindow::_nextOfClass(this, child, &uiTreeItem::s_typeInfo)) {
    // The next tree item after the child's subtree, in tree order.
    while (n && n->getParent() != this) n = uiWindow::_nextOfClass(this, n, &uiTreeItem::s_typeInfo);
    if (n) {
      uiTreeItem* next = static_cast<uiTreeItem*>(n);
      item->m_nextSibling = next;
      item->m_prevSibling = next->m_prevSibling;
      next->m_prevSibling = item;
    }
  }
  return true;
}

uiTreeItem* uiTree::_next(const uiTreeItem* item) {
  if (!item) return nullptr;
  if (item->m_firstChild && item->isExpanded()) return item->m_firstChild;
  // Climbs until some level has a following sibling. With A expanded over a1 and a2, and B after
  // A, the order is A, a1, a2, B: from a2 the climb reaches A and returns B.
  for (const uiTreeItem* t = item; t; t = t->m_parentItem)
    if (t->m_nextSibling) return t->m_nextSibling;
  return nullptr;
}

uiTreeItem* uiTree::_prev(const uiTreeItem* item) {
  if (!item) return nullptr;
  // The mirror of _next: from B it goes to A and down to a2, the last visible item inside A; from
  // a1, which has no previous sibling, it goes to A.
  uiTreeItem* p = item->m_prevSibling;
  if (!p) return item->m_parentItem;
  while (p->m_firstChild && p->isExpanded()) p = p->getLastChild();
  return p;
}

uiTreeItem* uiTree::_treeItemOf(const uiSelectItem* item) {
  return item && uiTreeItem::isItem(item->getParent()) ? static_cast<uiTreeItem*>(item->getParent()) : nullptr;
}

// Null when nothing is selected. The up, down, left and right moves then do nothing, while the
// first and last moves do not need a current item.
uiTreeItem* uiTree::_current() const { return _treeItemOf(getNewestSelected()); }

void uiTree::_selectTreeItem(uiTreeItem* item, const User* user) {
  // The item part is null once a tree item has begun its destroy.
  if (item && item->getItem()) _selectItem(item->getItem(), user);
}

void uiTree::_addSelection(uiSelectItem* item) {
  uiSelect::_addSelection(item);
  if (uiTreeItem* tree = _treeItemOf(item))
    for (uiTreeItem* p = tree->m_parentItem; p; p = p->m_parentItem)
      if (!p->isExpanded()) p->setExpanded(true, nullptr);
}

// --- moves ---------------------------------------------------------------------------------

void uiTree::_moveNext(const User* user) {
  if (uiTreeItem* next = _next(_current())) _selectTreeItem(next, user);
}

void uiTree::_movePrev(const User* user) {
  if (uiTreeItem* prev = _prev(_current())) _selectTreeItem(prev, user);
}

void uiTree::_moveIn(const User* user) {
  uiTreeItem* t = _current();
  // Going in takes two steps on a collapsed item: the first call expands it and the next one
  // selects its first child.
  if (!t || !t->m_firstChild) return;
  if (t->isExpanded()) _selectTreeItem(t->m_firstChild, user);
  else t->setExpanded(true, user);
}

void uiTree::_moveOut(const User* user) {
  uiTreeItem* t = _current();
  if (!t) return;
  // Going out likewise collapses an expanded item first and moves to the parent on a later call.
  if (t->isExpanded()) t->setExpanded(false, user);
  else if (t->m_parentItem) _selectTreeItem(t->m_parentItem, user);
}

void uiTree::_moveFirst(const User* user) {
  _selectTreeItem(static_cast<uiTreeItem*>(uiWindow::_nextOfClass(this, nullptr, &uiTreeItem::s_typeInfo)), user);
}

void uiTree::_moveLast(const User* user) {
  uiTreeItem* last = nullptr;
  // The search goes through the whole subtree and keeps the latest hit; an empty tree leaves last
  // null and selects nothing.
  for (objNode* n = uiWindow::_nextOfClass(this, nullptr, &uiTreeItem::s_typeInfo); n;
       n = uiWindow::_nextOfClass(this, n, &uiTreeItem::s_typeInfo))
    last = static_cast<uiTreeItem*>(n);
  if (!last) return;
  while (last->m_nextSibling) last = last->m_nextSibling;
  while (last->m_firstChild && last->isExpanded()) last = last->getLastChild();
  _selectTreeItem(last, user);
}

// --- ranges ----------------------------------------------------------------------------------

bool uiTree::_addRange(uiTreeItem* from, uiTreeItem* to, uiTreeItem* (*step)(const uiTreeItem*)) {
  // A trial walk comes first, so a target that cannot be reached in this direction leaves the
  // selection untouched and the caller can try the other one.
  uiTreeItem* t = from;
  while (t && t != to) t = step(t);
  if (!t) return false;
  for (t = from;; t = step(t)) {
    _addSelection(t->getItem());
    if (t == to) return true;
  }
}

e_evResult uiTree::_itemSelectRange(const ceSelectRange* event) {
  uiSelectItem* item = event && hxNodeIsA(event->source, &uiSelectItem::s_typeInfo)
                           ? static_cast<uiSelectItem*>(event->source)
                           : nullptr;
  if (!item) return EV_RESULT_NONE;
  const User* user = event->user;
  // Ranges need a selection to start from and the limits 0 and -1, since the range code adds items
  // without counting them. Otherwise the item is selected in the ordinary way.
  if (getSelectionCount() == 0 || m_minSelection != 0 || m_maxSelection != -1) {
    _selectItem(item, user);
    return EV_RESULT_HANDLED;
  }
  // Read before the clear, which would leave no oldest item to ask for.
  uiSelectItem* anchor = getOldestSelected();
  clearSelection();
  if (anchor == item) {
    _selectItem(item, user);
    return EV_RESULT_HANDLED;
  }
  uiTreeItem* from = _treeItemOf(anchor);
  uiTreeItem* to = _treeItemOf(item);
  // With the anchor at D and a click on B, _next runs off the end and adds nothing, then _prev
  // adds D, C and B. The anchor goes in first either way, and the change is reported once for the
  // whole range.
  if (from && to && (_addRange(from, to, &uiTree::_next) || _addRange(from, to, &uiTree::_prev)))
    _onSelectionChange(user);
  return EV_RESULT_HANDLED;
}
