// Tree items: the item part, the expand toggle and the child frame; the links
// of the item tree kept as items join and leave; the indented layout.
#include "engine/ui/uiTreeItem.h"

#include <algorithm>

#include "engine/ui/uiLayout.h"
#include "engine/ui/uiToggle.h"

// Builds a tree item from an item part, an optional expand toggle and a child frame, and sends
// each added child to the part it belongs to. Nested tree items are children of the frame, not of
// the tree item, so separate parent and sibling links record the logical tree; _addChild writes
// them and _unlink removes them. The toggle holds the expansion state, and the frame's rendering
// has to be brought in step after each change. The item part joins the nearest select above and
// leaves it when that select is no longer an ancestor.
HX_CLASS_IMPL(uiTreeItem, uiFrame) {
  REG_CHILD_FILTER("uiTreeItem", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("uiSelectItem", CHILD_FILTER_ALLOW);
  REG_CONTAINER_MAP(m_item);
  REG_CONTAINER_MAP(m_childFrame);
  REG_CHILD_MAP_SET("Expand", m_expand, &uiTreeItem::_addExpand);
}

void uiTreeItem::Item::_onDoubleClicked() {
  if (!uiTreeItem::isItem(getParent())) return;
  uiTreeItem* tree = static_cast<uiTreeItem*>(getParent());
  uiToggle* toggle = tree->getExpand();
  if (!toggle) return;
  toggle->setToggled(!toggle->isToggled(), nullptr);
  // setToggled changes the toggle itself, so the child frame is updated here.
  tree->_followToggle(true);
}

uiTreeItem::uiTreeItem()
    : m_parentItem(nullptr),
      m_firstChild(nullptr),
      m_prevSibling(nullptr),
      m_nextSibling(nullptr),
      m_expand(nullptr),
      m_item(new Item),
      m_childFrame(nullptr) {
  _addChild(m_item, nullptr);
  // m_childFrame must be assigned before the _addChild call: that method recognises the frame by
  // this pointer and would otherwise put it inside m_item.
  m_childFrame = new uiFrame;
  _addChild(m_childFrame, nullptr);
  // Added to the frame directly, because this item's own _addChild would route the layout into
  // m_item.
  m_childFrame->_addChild(new uiFlowLayout(uiFlowLayout::VERTICAL), nullptr);
}

bool uiTreeItem::isExpanded() const { return !m_expand || m_expand->isToggled(); }

void uiTreeItem::setExpanded(bool expanded, const User* user) {
  if (!m_expand) return;
  m_expand->setToggled(expanded, user);
  // Set even when the toggle already had this state, in which case setToggled returned without
  // doing anything.
  if (m_childFrame) m_childFrame->setRender(expanded, true);
  ensureVisibility();
}

uiTreeItem* uiTreeItem::getLastChild() const {
  uiTreeItem* last = m_firstChild;
  while (last && last->m_nextSibling) last = last->m_nextSibling;
  return last;
}

// Without effects the frame just takes on the state and nothing scrolls, which suits a toggle
// being attached; user actions pass true.
void uiTreeItem::_followToggle(bool withEffects) {
  if (m_childFrame) m_childFrame->setRender(isExpanded(), withEffects);
  if (withEffects) ensureVisibility();
}

void uiTreeItem::_addExpand(uiToggle* toggle) {
  // Without a toggle isExpanded answers true, so the children are shown. This relies on m_expand
  // already holding the new value when the notification runs.
  if (!toggle) {
    _followToggle(false);
    return;
  }
  // An item without children shows no toggle. _addChild turns it on with the first child and
  // _unlink turns it off with the last.
  toggle->setRender(m_firstChild != nullptr, true);
  toggle->addUniqueListener<&uiTreeItem::_expandSelected>(this);
  _followToggle(false);
}

e_evResult uiTreeItem::_expandSelected(const ceSelected* event) {
  (void)event;
  _followToggle(true);
  return EV_RESULT_HANDLED;
}

void uiTreeItem::destroy() {
  if (Item* item = m_item) {
    // Cleared first, so that calls arriving during the teardown, such as _onLeaveAncestor or
    // _buildTotalRect, see no item part. For the same reason the select is left here explicitly.
    m_item = nullptr;
    if (uiSelect* select = item->getSelect()) item->_removeFromSelect(select);
    item->destroy();
  }
  if (uiFrame* frame = m_childFrame) {
    m_childFrame = nullptr;
    frame->destroy();
  }
  uiFrame::destroy();
}

bool uiTreeItem::_addChild(objNode* child, objNode* after) {
  if (!child) return false;
  if (uiTreeItem::isItem(child) && m_childFrame && child != this) {
    uiTreeItem* item = static_cast<uiTreeItem*>(child);
    // Taken out of the old parent before any link is written, since the _unlink run on leaving
    // would wipe the new links. If the old parent keeps the item, the add fails with the chains
    // unchanged.
    if (item->getParent()) item->getParent()->_removeChild(item);
    if (item->getParent()) return false;
    item->m_parentItem = this;
    item->m_prevSibling = item->m_nextSibling = nullptr;
    uiTreeItem* prev = nullptr;
    // Passing this item itself as after means the front. With children a and b, a new X gives X,
    // a, b for this, a, X, b for a, and a, b, X for null or an unrelated node.
    if (after == this) {
      prev = nullptr;
    } else if (uiTreeItem::isItem(after) && after->getParent() == m_childFrame) {
      prev = static_cast<uiTreeItem*>(after);
    } else {
      prev = getLastChild();
    }
    if (prev) {
      item->m_prevSibling = prev;
      item->m_nextSibling = prev->m_nextSibling;
      if (prev->m_nextSibling) prev->m_nextSibling->m_prevSibling = item;
      prev->m_nextSibling = item;
    } else {
      item->m_nextSibling = m_firstChild;
      if (m_firstChild) m_firstChild->m_prevSibling = item;
      m_firstChild = item;
    }
    if (m_expand) m_expand->setRender(true, true);
    // The same place in the frame's terms: the frame itself for the front, the sibling before, or
    // null. The frame's order and the chain must agree, because walks follow the chain.
    objNode* frameAfter = after == this ? static_cast<objNode*>(m_childFrame)
                          : (prev && after == prev) ? after
                                                    : nullptr;
    if (m_childFrame->_addChild(item, frameAfter)) return true;
    item->_unlink();  // refused: the chain forgets it again
    return false;
  }
  // Any other child that is not one of the item's own parts becomes content of the selectable
  // part. An after node counts there if it is already a child of that part.
  if (m_item && child != m_item && child != m_childFrame && !_isMappedChild(child)) {
    objNode* itemAfter = after == this ? static_cast<objNode*>(m_item)
                         : (after && after->getParent() == m_item) ? after
                                                                   : nullptr;
    return m_item->_addChild(child, itemAfter);
  }
  return uiFrame::_addChild(child, after && after->getParent() == this ? after : nullptr);
}

// Safe to repeat: the first call clears all three links, so a second one changes nothing. A
// top-level item has no parent, and just its neighbours are joined.
void uiTreeItem::_unlink() {
  uiTreeItem* parent = m_parentItem;
  if (parent && parent->m_firstChild == this) parent->m_firstChild = m_nextSibling;
  if (m_prevSibling) m_prevSibling->m_nextSibling = m_nextSibling;
  if (m_nextSibling) m_nextSibling->m_prevSibling = m_prevSibling;
  m_prevSibling = m_nextSibling = nullptr;
  m_parentItem = nullptr;
  if (parent && parent->m_expand && !parent->m_firstChild) parent->m_expand->setRender(false, true);
}

void uiTreeItem::_onLeaveParent() {
  _unlink();
  uiFrame::_onLeaveParent();
}

bool uiTreeItem::_onNewAncestor(objNode* ancestor) {
  if (!uiFrame::_onNewAncestor(ancestor)) return false;
  // An item part that already has a select keeps it, so being told of several new ancestors does
  // not add it twice.
  if (m_item && !m_item->getSelect())
    if (uiSelect* select = findAncestor<uiSelect>()) m_item->_addToSelect(select);
  return true;
}

void uiTreeItem::_onLeaveAncestor(objNode* ancestor) {
  if (uiSelect* select = m_item ? m_item->getSelect() : nullptr) {
    bool departs = false;
    // Climbs from the departing ancestor to see whether the select is that node or lies above it.
    // When a whole tree is taken out of its window, the climb starts above the select and misses
    // it, so the selection membership survives.
    for (const objNode* n = ancestor; n && !departs; n = n->getParent()) departs = n == select;
    if (departs) m_item->_removeFromSelect(select);
  }
  uiFrame::_onLeaveAncestor(ancestor);
}

void uiTreeItem::_buildTotalRect() {
  if (!m_item || !m_childFrame) return;
  Rectf toggle = {0.0f, 0.0f, 0.0f, 0.0f};
  if (m_expand) m_expand->getXformedRect(toggle);
  const float toggleWidth = toggle.x1 - toggle.x0, toggleHeight = toggle.y1 - toggle.y0;
  // An inverted toggle rectangle gives a negative width; the item part then keeps its position and
  // the frame starts at x 0.
  if (toggleWidth >= 0.0f) {
    m_item->setPosition({toggleWidth, 0.0f, 0.0f});
    m_item->updateLsXform();
  }
  const Rectf& item = m_item->getTotalRect();
  const float itemHeight = item.y1 >= item.y0 ? item.y1 - item.y0 : 0.0f;
  // A toggle of 16 by 16 beside an item 20 high puts the item at x 16 and the frame at (16, 20).
  // Nested items repeat this inside their parent's frame, so the indent adds up by level.
  m_childFrame->setPosition({toggleWidth >= 0.0f ? toggleWidth : 0.0f, std::max(itemHeight, toggleHeight), 0.0f});
  m_childFrame->updateLsXform();
  // Runs last, after both parts have been moved, so that the total is built from their new
  // positions.
  uiFrame::_buildTotalRect();
}
