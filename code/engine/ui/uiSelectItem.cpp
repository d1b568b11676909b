// Select items: membership of a select, the selected state and its effect,
// and selection by touch, cursor and control keys.
#include "engine/ui/uiSelectItem.h"

#include <strings.h>

#include "platform/effect/EffectTarget.h"
#include "platform/input/inpDevice.h"

// Turns touch, mouse and keyboard input on an item into selection events, and shows the selected
// state. The input handlers leave the selected flag alone: they dispatch ceSelected,
// ceAddSelection, ceDeselected or ceSelectRange, and the flag changes through _setSelected, which
// runs the hook that adds or removes the effect. With dragging allowed, a press selects the item
// and starts the select's drag, and the release ends the drag before it selects. Hiding an item,
// or switching it off by its own setting, also deselects it, and destroying it takes it out of its
// select first.
HX_CLASS_IMPL(ceDeselected, ControlEvent) {}
HX_CLASS_IMPL(ceAddSelection, ceSelected) {}
HX_CLASS_IMPL(ceSelectRange, ceSelected) {}
HX_CLASS_IMPL(uiSelectItem, uiTrigger) {}

HX_INPUT_CONTEXT_IMPL(uiSelectItem, inp_cursor, "NULL")
HX_INPUT_CONTEXT_IMPL(uiSelectItem, inp_control, "NULL")

void uiSelectItem::s_setupContext_inp_cursor(inpContext* c) {
  c->addItem("Select", &uiSelectItem::_cursorSelect);
  c->addItemBinding("Mouse.ButtonLeft", 1, 0xffff);
  c->addItem("ToggleSelect", &uiSelectItem::_cursorToggleSelect);
  c->addItemBinding("Keyboard.Ctrl+Mouse.ButtonLeft", 1, 6);
  c->addItem("SelectRange", &uiSelectItem::_cursorSelectRange);
  c->addItemBinding("Keyboard.Shift+Mouse.ButtonLeft", 1, 6);
  c->addItem("TouchScreen", &uiSelectItem::_touchScreen);
  c->addItemBinding("iPhone.Screen", 1, 0xffff);
}

void uiSelectItem::s_setupContext_inp_control(inpContext* c) {
  c->addItem("Select", &uiSelectItem::_controlSelect);
  c->addItemBinding("Keyboard.Enter", 1, 2);
}

uiSelectItem::uiSelectItem() : m_selectionNode(nullptr), m_itemFlags(ITEM_AVAILABLE | ITEM_SELECTED_EFFECT) {}

uiSelectItem::~uiSelectItem() {
  if (uiSelect* select = getSelect()) select->_removeItem(this);
}

void uiSelectItem::destroy() {
  if (uiSelect* select = getSelect()) select->_removeItem(this);
  uiTrigger::destroy();
}

// The flag is stored before the enabled state is recomputed, because _getEnabled reads it.
void uiSelectItem::_setAvailable(bool available) {
  if (available == isAvailable()) return;
  _setItemFlag(ITEM_AVAILABLE, available);
  __updateEnabled();
}

void uiSelectItem::_addToSelect(uiSelect* select) {
  if (select) select->_addItem(this);
}

// A select other than the item's own is ignored, so a late call from a former select cannot remove
// the item from its present one.
void uiSelectItem::_removeFromSelect(uiSelect* select) {
  if (select && getSelect() == select) select->_removeItem(this);
}

e_evResult uiSelectItem::_selectItem(const User* user) { return _send<ceSelected>(user); }

void uiSelectItem::_setSelected(bool selected) {
  // Setting the same state again stops here, so the effect is not added twice and the item is not
  // scrolled into view again.
  if (selected == isSelected()) return;
  _setItemFlag(ITEM_SELECTED, selected);
  if (selected) _onSelected();
  else _onDeselected();
}

namespace {
// Whether an effect map of that name is a child of the item (as the effect
// would be looked up), without parsing it as a path: most items have none.
bool hasEffectMap(const objNode* item, const char* name) {
  // Looks at direct children only and ignores case, so a map named "selected" counts as well.
  for (const objNode* c = item->getChildren(); c; c = c->getNext())
    if (hxNodeIsA(c, &EffectMap::s_typeInfo) && strcasecmp(c->getName(), name) == 0) return true;
  return false;
}
}  // namespace

void uiSelectItem::_onSelected() {
  if (hasItemFlag(ITEM_SELECTED_EFFECT) && hasEffectMap(this, "Selected")) addEffect("Selected", "SelectItem");
  // Scrolling into view does not depend on the effect flag or on the item having an effect map.
  ensureVisibility();
}

void uiSelectItem::_onDeselected() {
  if (hasItemFlag(ITEM_SELECTED_EFFECT) && getFirstEffect()) removeEffect("Selected", "SelectItem");
}

bool uiSelectItem::_getEnabled() const { return isAvailable() && uiTrigger::_getEnabled(); }

void uiSelectItem::_onHide() {
  // Sent while the item is still selected and before the base class hides it; the null user marks
  // a change that no user made.
  if (isSelected()) _send<ceDeselected>(nullptr);
  uiTrigger::_onHide();
}

void uiSelectItem::_onDisable() {
  // An item whose own enabled setting is still on keeps its selection when it gets disabled for
  // another reason.
  if (isSelected() && !hasControlState(CONTROL_ENABLED_SETTING)) _send<ceDeselected>(nullptr);
  uiTrigger::_onDisable();
}

void uiSelectItem::_onCursorLeave() {
  removeEffect("Pressed", "SelectItem");
  uiTrigger::_onCursorLeave();
}

// --- input ----------------------------------------------------------------------------
// Every path holds a weak reference to the item: a listener of the events it
// dispatches may destroy it, and nothing more is done on it then.

bool uiSelectItem::_startDrag(const User* user) {
  uiSelect* select = getSelect();
  // True here means that the press goes on without a drag; false is kept for an item destroyed by
  // the selection event.
  if (!select || !select->getAllowDragging()) return true;
  ClassPtr<uiSelectItem> alive(this);
  ClassPtr<uiSelect> owner(select);
  if (!isSelected()) _send<ceSelected>(user);
  if (!alive) return false;
  if (owner) owner->_drag(this);
  return true;
}

e_evResult uiSelectItem::_touchScreen(const ieTouchScreen* event) {
  if (!event || event->handled) return EV_RESULT_NONE;
  const inpTouch* touch = event->getPrimaryTouch();
  if (!touch) return EV_RESULT_NONE;
  ClassPtr<uiSelectItem> alive(this);
  if (touch->m_phase == INP_TOUCH_BEGAN) {
    // A touch with a tap count of 0 is consumed without locking the focus.
    if (touch->m_tapCount == 0 || !_startDrag(event->user)) return EV_RESULT_HANDLED;
    _setLockCursorFocus(true);
    addEffect("Pressed", "SelectItem");
    if (touch->m_tapCount == 2) _onDoubleClicked();
    return EV_RESULT_HANDLED;
  }
  if (touch->m_phase == INP_TOUCH_ENDED) {
    // The focus lock taken when the touch began marks it as this item's; without the lock, the end
    // of a touch changes nothing.
    if (!isCursorFocusLocked()) return EV_RESULT_HANDLED;
    _setLockCursorFocus(false);
    if (isDragged())
      if (uiSelect* select = getSelect()) select->_drag(nullptr);
    if (!alive) return EV_RESULT_HANDLED;
    removeEffect("Pressed", "SelectItem");
    // A finger that slid off the item before lifting does not select it. The drag, the lock and
    // the effect have been undone by then in either case.
    if (hasState(STATE_CURSOR_INSIDE)) _send<ceSelected>(event->user);
    return EV_RESULT_HANDLED;
  }
  return EV_RESULT_NONE;
}

e_evResult uiSelectItem::_cursorSelect(const ieButton* event) {
  if (!event) return EV_RESULT_NONE;
  ClassPtr<uiSelectItem> alive(this);
  if (event->action == INP_ACTION_PRESS) {
    if (!_startDrag(event->user)) return EV_RESULT_HANDLED;
    addEffect("Pressed", "SelectItem");
  } else if (event->action == INP_ACTION_ALT_PRESS) {
    _onDoubleClicked();
  } else if (event->action == INP_ACTION_RELEASE) {
    // The drag ends before the selection is sent. Ending it can destroy the item, hence the check
    // that follows.
    if (isDragged())
      if (uiSelect* select = getSelect()) select->_drag(nullptr);
    if (!alive) return EV_RESULT_HANDLED;
    removeEffect("Pressed", "SelectItem");
    _send<ceSelected>(event->user);
  }
  return EV_RESULT_HANDLED;
}

e_evResult uiSelectItem::_cursorToggleSelect(const ieButton* event) {
  if (!event) return EV_RESULT_NONE;
  // Adding uses ceAddSelection rather than ceSelected, which lets the select tell a Ctrl click
  // from a plain one.
  if (isSelected()) _send<ceDeselected>(event->user);
  else _send<ceAddSelection>(event->user);
  return EV_RESULT_HANDLED;
}

e_evResult uiSelectItem::_cursorSelectRange(const ieButton* event) {
  // Passes on the dispatch's own result, whereas the toggle and the Enter key report the input as
  // handled whatever the dispatch returned.
  return event ? _send<ceSelectRange>(event->user) : EV_RESULT_NONE;
}

e_evResult uiSelectItem::_controlSelect(const ieButton* event) {
  if (!event) return EV_RESULT_NONE;
  _send<ceSelected>(event->user);
  return EV_RESULT_HANDLED;
}
