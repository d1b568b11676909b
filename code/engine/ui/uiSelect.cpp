// Selects: the selection kept between its limits, the selection events of the
// member items, "SelectAll", the refill of a short selection and dragging.
#include "engine/ui/uiSelect.h"

#include <strings.h>

#include "engine/ui/uiHierarchy.h"
#include "engine/ui/uiSelectItem.h"
#include "engine/ui/uiWindow.h"
#include "platform/event/Event.h"
#include "platform/log/logServer.h"

// Keeps a list of selected items, oldest at the head and newest at the tail, within a minimum and
// a maximum. Items attached through _addItem report to the select, whose handlers change the list
// through _addSelection and _removeSelection and then send one ceSelectionChanged. A list that
// falls short is not repaired on the spot but queued for _update, which refills it. Each listed
// item points back to its node, and that pointer also marks it as listed. Dragging uses the same
// list for its effects.
HX_CLASS_IMPL(ceSelectionChanged, ControlEvent) {}

// name             member            setter                      default
HX_CLASS_IMPL(uiSelect, uiControl) {
  REG_VALUE_SET("MinSelection",  m_minSelection,  &uiSelect::setMinSelection,  1);
  REG_VALUE_SET("MaxSelection",  m_maxSelection,  &uiSelect::setMaxSelection,  1);
  REG_VALUE_SET("AllowDragging", m_allowDragging, &uiSelect::setAllowDragging, false);
  REG_EVENT_FUNC("_selectAll", Command, &uiSelect::_selectAll);
  REG_COMMAND_FUNC("SelectAll", Command, &uiSelect::_selectAll);
}

HX_INPUT_CONTEXT_IMPL(uiSelect, inp_cursor, "NULL")

void uiSelect::s_setupContext_inp_cursor(inpContext* c) {
  c->addItem("Move", &uiSelect::_cursorMove);
  c->addItemBinding("Mouse.Axes", 1, 0xffff);
  c->addItem("Release", &uiSelect::_cursorRelease);
  c->addItemBinding("Mouse.ButtonLeft", 1, 1);
}

uiSelect::uiSelect()
    : m_minSelection(1),
      m_maxSelection(1),
      m_allowDragging(false),
      m_dragOutside(false),
      m_limitsLogged(false),
      m_dragPoint{0.0f, 0.0f},
      m_selHead(nullptr),
      m_selTail(nullptr),
      m_spareNodes(nullptr),
      m_nodeBlocks(nullptr),
      m_selectionCount(0) {}

struct uiSelect::NodeBlock {
  HX_MEMORY_CATEGORY(MEM_MAIN)
public:
  // Nodes come 32 at a time and return to a spare list, so ordinary selecting does not allocate.
  // The blocks stay until the destructor, which keeps the nodes' addresses stable for the items
  // pointing at them.
  static constexpr int kNodes = 32;
  NodeBlock* next;
  SelectionNode nodes[kNodes];
};

uiSelect::~uiSelect() {
  // Items can outlive the select, so their back pointers are cleared first, while the nodes being
  // walked still exist.
  for (SelectionNode* n = m_selHead; n; n = n->next)
    if (n->item) n->item->m_selectionNode = nullptr;
  while (NodeBlock* b = m_nodeBlocks) {
    m_nodeBlocks = b->next;
    delete b;
  }
  m_selHead = m_selTail = m_spareNodes = nullptr;
  m_selectionCount = 0;
}

uiSelect::SelectionNode* uiSelect::_takeNode() {
  if (!m_spareNodes) {
    NodeBlock* b = new NodeBlock;
    if (!b) return nullptr;
    b->next = m_nodeBlocks;
    m_nodeBlocks = b;
    // Linking from the last node to the first puts nodes[0] at the head of the spare list.
    for (int i = NodeBlock::kNodes - 1; i >= 0; --i) {
      b->nodes[i].next = m_spareNodes;
      m_spareNodes = &b->nodes[i];
    }
  }
  SelectionNode* n = m_spareNodes;
  m_spareNodes = n->next;
  return n;
}

bool uiSelect::setMinSelection(int count) {
  if (count < 0) {
    TW_LOG_ERROR("^R[ ^Y%s^^ ] refused MinSelection %d^^\f", getName(), count);
    return false;
  }
  m_minSelection = count;
  m_limitsLogged = false;
  // Raising the minimum above the current count asks for an update, which does the refill.
  if (m_selectionCount < _minimum()) _addToWindowUpdateList();
  return true;
}

bool uiSelect::setMaxSelection(int count) {
  // -1 stands for no upper limit. A refused value leaves the old one in place.
  if (count < -1) {
    TW_LOG_ERROR("^R[ ^Y%s^^ ] refused MaxSelection %d^^\f", getName(), count);
    return false;
  }
  m_maxSelection = count;
  // Either setter re-arms the warning about conflicting limits in _update.
  m_limitsLogged = false;
  return true;
}

// --- the selection --------------------------------------------------------------

void uiSelect::getSelection(LinkedList<uiSelectItem*, MEM_MAIN>* out) const {
  if (!out) return;
  // Items are appended oldest first; whatever the caller's list already holds stays in it.
  for (const SelectionNode* n = m_selHead; n; n = n->next) out->append(n->item);
}

void uiSelect::_addSelection(uiSelectItem* item) {
  if (!item || item->m_selectionNode) return;  // an item is listed once
  SelectionNode* n = _takeNode();
  if (!n) return;
  *n = {item, m_selTail, nullptr};
  if (m_selTail) m_selTail->next = n;
  else m_selHead = n;
  m_selTail = n;
  // The list, the back pointer and the count all agree before the item is told, so code run by
  // _setSelected sees a complete state.
  item->m_selectionNode = n;
  ++m_selectionCount;
  item->_setSelected(true);
}

void uiSelect::_removeSelection(uiSelectItem* item) {
  if (!item) return;
  // The back pointer makes the removal direct, without a search. At either end of the list, the
  // head or tail pointer is changed in place of a neighbour's link.
  if (SelectionNode* n = item->m_selectionNode) {
    (n->prev ? n->prev->next : m_selHead) = n->next;
    (n->next ? n->next->prev : m_selTail) = n->prev;
    item->m_selectionNode = nullptr;
    n->next = m_spareNodes;
    m_spareNodes = n;
    // With a minimum of 1, removing the sole item brings the count to 0 and queues a refill.
    if (--m_selectionCount < _minimum()) _addToWindowUpdateList();
  }
  item->_setSelected(false);
}

void uiSelect::_clearSelection() {
  while (m_selTail && m_selectionCount > _minimum()) _removeNewest();
}

void uiSelect::clearSelection() {
  if (m_selectionCount == 0) return;
  // With a minimum of 1 and three items selected, one stays selected.
  _clearSelection();
  _onSelectionChange(nullptr);
}

uiSelectItem* uiSelect::_nextMember(const uiSelectItem* after) const {
  for (objNode* n = uiWindow::_nextOfClass(this, after, &uiSelectItem::s_typeInfo); n;
       n = uiWindow::_nextOfClass(this, n, &uiSelectItem::s_typeInfo))
    if (static_cast<uiSelectItem*>(n)->getSelect() == this) return static_cast<uiSelectItem*>(n);
  return nullptr;
}

bool uiSelect::setSelection(const Value* value) {
  if (!value) return false;
  const int minimum = _minimum();
  // One value can select only one item, so a minimum above 1 or a maximum of 0 refuses the call.
  if (minimum > 1 || (m_maxSelection != -1 && m_maxSelection < 1)) return false;
  uiSelectItem* match = nullptr;
  for (uiSelectItem* i = _nextMember(nullptr); i && !match; i = _nextMember(i))
    if (i->getValue().compare(value, (unsigned int)-1) == 0) match = i;
  // The search comes before any change, so an unknown value leaves the selection untouched. No
  // change event is sent on success either.
  if (!match) return false;
  for (SelectionNode* n = m_selTail; n;) {
    // The previous node is read first because _removeSelection puts this one on the spare list.
    SelectionNode* prev = n->prev;
    if (n->item != match) _removeSelection(n->item);
    n = prev;
  }
  if (!match->isSelected()) _addSelection(match);
  return true;
}

void uiSelect::_focusItem(uiSelectItem* item) {
  if (item) item->_focus();
}

e_evResult uiSelect::_selectItem(uiSelectItem* item, const User* user) {
  if (!item) return EV_RESULT_NONE;
  // Taking the focus can run other code; the reference shows whether the item survived it.
  ClassPtr<uiSelectItem> alive(item);
  _focusItem(item);
  return alive ? item->_selectItem(user) : EV_RESULT_NONE;
}

void uiSelect::_onSelectionChange(const User* user) {
  ceSelectionChanged event;
  _dispatchControlEvent(&event, user);
}

// --- items --------------------------------------------------------------------------

void uiSelect::_addItem(uiSelectItem* item) {
  if (!item) return;
  // Leaving the old select first drops its listeners and its node there, so no item is listed in
  // two selects.
  if (uiSelect* old = item->getSelect(); old && old != this) old->_removeItem(item);
  item->m_select = this;
  item->addUniqueListener<&uiSelect::_itemSelected>(this);
  item->addUniqueListener<&uiSelect::_itemDeselected>(this);
  item->addUniqueListener<&uiSelect::_itemSelectRange>(this);
}

void uiSelect::_removeItem(uiSelectItem* item) {
  if (!item) return;
  // The node and the drag are released while the item still belongs here, so neither outlasts its
  // membership.
  if (item->m_selectionNode) _removeSelection(item);
  if (m_dragItem.get() == item) _drag(nullptr);
  item->removeListener<&uiSelect::_itemSelected>(this);
  item->removeListener<&uiSelect::_itemDeselected>(this);
  item->removeListener<&uiSelect::_itemSelectRange>(this);
  if (item->getSelect() == this) item->m_select = nullptr;
}

namespace {
// Events can come from other kinds of nodes, so the type is tested before the cast.
uiSelectItem* sourceItem(const ControlEvent* event) {
  return event && hxNodeIsA(event->source, &uiSelectItem::s_typeInfo) ? static_cast<uiSelectItem*>(event->source)
                                                                      : nullptr;
}
}  // namespace

e_evResult uiSelect::_itemSelected(const ceSelected* event) {
  uiSelectItem* item = sourceItem(event);
  if (!item) return EV_RESULT_NONE;
  // Selecting and deselecting can run code that destroys the select or the item, hence the two
  // references and the user read up front.
  ClassPtr<uiSelect> self(this);
  ClassPtr<uiSelectItem> alive(item);
  const User* user = event->user;
  select();
  if (!self || !alive) return EV_RESULT_HANDLED;
  // An added selection keeps the others but makes room first: with a maximum of 3 and three
  // selected, one goes before the new item joins. A maximum of 0 adds nothing.
  if (hxNodeIsA(event, &ceAddSelection::s_typeInfo)) {
    while (m_maxSelection != -1 && m_selTail && m_selectionCount >= m_maxSelection) _removeNewest();
    if (m_maxSelection != 0) _addSelection(item);
    if (alive) item->select();
    if (self) _onSelectionChange(user);
    return EV_RESULT_HANDLED;
  }
  if (item->_toggleSelection() && item->isSelected()) {
    // A toggled item goes only while the count is above the minimum; with a minimum of 1, the sole
    // item stays selected.
    if (m_selectionCount > _minimum()) _removeSelection(item);
    if (self) _onSelectionChange(user);
    return EV_RESULT_HANDLED;
  }
  // False only when the item is already the sole selection, so selecting it again sends no event.
  const bool changed = !(m_selHead && m_selHead->item == item && m_selTail->item == item);
  // The list is cut to one below the minimum so that the new item fills the gap: with a minimum of
  // 2 and three selected, one stays and the new one makes two. With a minimum of 0 the list is
  // emptied first.
  const int minimum = _minimum();
  while (m_selTail && m_selectionCount >= minimum) _removeNewest();
  if (!self || !alive) return EV_RESULT_HANDLED;
  _addSelection(item);
  if (alive && !item->isSelected()) item->select();
  // Beyond the maximum the oldest items go first, so the new item at the tail is the last to be
  // dropped.
  if (!self) return EV_RESULT_HANDLED;
  while (m_maxSelection != -1 && m_selHead && m_selectionCount > m_maxSelection) _removeSelection(m_selHead->item);
  if (changed) _onSelectionChange(user);
  return EV_RESULT_HANDLED;
}

e_evResult uiSelect::_itemDeselected(const ceDeselected* event) {
  uiSelectItem* item = sourceItem(event);
  if (!item) return EV_RESULT_NONE;
  ClassPtr<uiSelect> self(this);
  if (event->user) select();
  // With the count at the minimum the item stays selected, yet the event still counts as handled.
  if (!self || m_selectionCount == _minimum() || !item->isSelected()) return EV_RESULT_HANDLED;
  _removeSelection(item);
  if (self) _onSelectionChange(event->user);
  return EV_RESULT_HANDLED;
}

e_evResult uiSelect::_itemSelectRange(const ceSelectRange* event) {
  (void)event;
  return EV_RESULT_NONE;
}

e_evResult uiSelect::_selectAll(const Command* command) {
  (void)command;
  if (!_canSelectAll()) return EV_RESULT_NONE;
  _clearSelection();
  // Items kept by the minimum stay at the head of the list; the rest follow in walk order.
  // _addSelection sends no change event, so the single one below covers them all.
  for (uiSelectItem* i = _nextMember(nullptr); i; i = _nextMember(i))
    if (!i->isSelected()) _addSelection(i);
  _onSelectionChange(nullptr);
  return EV_RESULT_HANDLED;
}

bool uiSelect::_isCommandSupported(const char* name) {
  if (name && strcasecmp(name, "SelectAll") == 0) return _canSelectAll();
  return uiControl::_isCommandSupported(name);
}

// --- updates -------------------------------------------------------------------------

bool uiSelect::_keepUpdating() const { return uiControl::_keepUpdating() || m_selectionCount < _minimum(); }

bool uiSelect::_update(float seconds) {
  if (!m_limitsLogged && m_maxSelection != -1 && m_minSelection > m_maxSelection) {
    m_limitsLogged = true;
    TW_LOG_WARNING("^R[ ^Y%s^^ ] MinSelection %d above MaxSelection %d: the maximum holds^^\f",
                            getName(), m_minSelection, m_maxSelection);
  }
  // A short selection refills, without events, from the member items only:
  // items of a select nested below this one are that select's.
  const int minimum = _minimum();
  // Disabled members and those without input are passed over: with a minimum of 2, A selected and
  // B disabled, C is added. If too few qualify, _keepUpdating stays true and each update tries
  // again.
  for (uiSelectItem* i = m_selectionCount < minimum ? _nextMember(nullptr) : nullptr; i && m_selectionCount < minimum;
       i = _nextMember(i))
    if (i->isEnabled() && i->isInputEnabled() && !i->isSelected()) _addSelection(i);
  return uiControl::_update(seconds);
}

// --- dragging ------------------------------------------------------------------------

void uiSelect::_drag(uiSelectItem* item) {
  if (item) {
    m_dragItem = item;
    item->_setItemFlag(uiSelectItem::ITEM_DRAGGED, true);
    _setLockCursorFocus(true);
    m_dragOutside = false;
    return;
  }
  // The dragged item may already be gone, so its flag is cleared through the reference.
  if (uiSelectItem* old = m_dragItem.get()) old->_setItemFlag(uiSelectItem::ITEM_DRAGGED, false);
  m_dragItem = nullptr;
  _setLockCursorFocus(false);
  m_dragOutside = false;
  _onStopDragging();
}

void uiSelect::_onStartDragging() {
  // The effect goes on every selected item, not only the one under the cursor; _onStopDragging
  // removes it by the same pair of names.
  for (SelectionNode* n = m_selHead; n; n = n->next) n->item->addEffect("Dragging", "SelectItem");
}

void uiSelect::_onStopDragging() {
  for (SelectionNode* n = m_selHead; n; n = n->next) n->item->removeEffect("Dragging", "SelectItem");
}

e_evResult uiSelect::_cursorMove(const ieAnalogAxes* event) {
  uiSelectItem* item = m_dragItem.get();
  if (!item || !event) return EV_RESULT_NONE;
  uiHierarchy* root = getRootHierarchy();
  if (!root || !root->transformDvPoint(m_dragPoint, event->value)) return EV_RESULT_NONE;
  // Effects change only when the point crosses the item's edge, which m_dragOutside remembers.
  // Moves within the item leave the drag without effects, and coming back inside takes them off
  // again.
  if (item->hitTestWsBasis(m_dragPoint, nullptr)) {
    if (m_dragOutside) _onStopDragging();
    m_dragOutside = false;
  } else {
    if (!m_dragOutside) _onStartDragging();
    m_dragOutside = true;
    _updateDrag(m_dragPoint);
  }
  return EV_RESULT_NONE;
}

e_evResult uiSelect::_cursorRelease(const ieButton* event) {
  (void)event;
  if (!m_dragItem) return EV_RESULT_NONE;
  // Ending the drag leaves m_dragPoint alone, so the release gets the last point _cursorMove
  // stored.
  _drag(nullptr);
  _releaseDrag(m_dragPoint);
  return EV_RESULT_HANDLED;
}
