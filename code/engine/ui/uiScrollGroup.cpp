// Scroll groups: item order, selection by walk, name and value, the scroll
// buttons, the slide of the item frame, swipes and the stick.
#include "engine/ui/uiScrollGroup.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <strings.h>

#include "engine/ui/uiButton.h"
#include "engine/ui/uiContainer.h"
#include "engine/ui/uiHierarchy.h"
#include "engine/ui/uiScrollGroupItem.h"
#include "engine/ui/uiWindow.h"
#include "platform/input/InputEvent.h"
#include "platform/input/inpDevice.h"

// name              member             set function / child-map function
HX_CLASS_IMPL(uiScrollGroup, uiValueControl) {
  // Both setters act at once when a property changes: setLoop re-evaluates the scroll buttons and
  // showSingleItem redraws the items.
  REG_VALUE_SET("Loop",           m_loop,           &uiScrollGroup::setLoop,        false);
  REG_VALUE_SET("ShowSingleItem", m_showSingleItem, &uiScrollGroup::showSingleItem, true);
  REG_CHILD_MAP_SET("ScrollLeft",  m_scrollLeftButton,  &uiScrollGroup::_addScrollButton);
  REG_CHILD_MAP_SET("ScrollRight", m_scrollRightButton, &uiScrollGroup::_addScrollButton);
  REG_CHILD_MAP("SelectArea", m_selectArea);
}

HX_INPUT_CONTEXT_IMPL(uiScrollGroup, inp_control, "NULL")
HX_INPUT_CONTEXT_IMPL(uiScrollGroup, inp_cursor, "NULL")

namespace {
// The node counts as below itself, and a null node is below nothing.
bool isBelow(const objNode* node, const objNode* ancestor) {
  for (const objNode* n = node; n; n = n->getParent())
    if (n == ancestor) return true;
  return false;
}

}  // namespace

void uiScrollGroup::s_setupContext_inp_control(inpContext* c) {
  // The ieButton template argument picks the input overload of _scrollLeft rather than the one
  // taking a user and an effects flag.
  c->addItem<uiScrollGroup, ieButton>("ScrollLeft", &uiScrollGroup::_scrollLeft);
  c->addItemBinding("Keyboard.Left", 3, 2);
  c->addItemBinding("x360Controller.DPadLeft", 1, 2);
  c->addItem<uiScrollGroup, ieButton>("ScrollRight", &uiScrollGroup::_scrollRight);
  c->addItemBinding("Keyboard.Right", 3, 2);
  c->addItemBinding("x360Controller.DPadRight", 1, 2);
  c->addItem("ScrollAnalog", &uiScrollGroup::_scrollAnalog);
  c->addItemBinding("x360Controller.LeftStick", 1, 0xffff);
}

void uiScrollGroup::s_setupContext_inp_cursor(inpContext* c) {
  c->addItem("TouchScreen", &uiScrollGroup::_inp_TouchScreen);
  c->addItemBinding("iPhone.Screen", 1, 0xffff);
}

// FLT_MAX in m_slideElapsed exceeds any slide duration, so _update moves no frame until
// _moveToSelected has set up a slide.
uiScrollGroup::uiScrollGroup()
    : m_scrollLeftButton(nullptr),
      m_scrollRightButton(nullptr),
      m_selectArea(nullptr),
      m_slideStart{0.0f, 0.0f, 0.0f},
      m_slideOffset{0.0f, 0.0f},
      m_slideElapsed(FLT_MAX),
      m_cursorFrameTime(0.0f),
      m_groupFlags(GROUP_FIRST_MOVE),
      m_loop(false),
      m_showSingleItem(true) {}

uiScrollGroup::~uiScrollGroup() {
  m_selection = nullptr;
  m_movingFrame = nullptr;
}

uiScrollGroupItem* uiScrollGroup::getSelection() const { return m_selection.get(); }

objNode* uiScrollGroup::findNamedRoot(const char* name) const {
  // With nothing selected this answers null and does not fall back to the base lookup.
  if (name && strcasecmp(name, "Selection") == 0) return m_selection.get();
  return uiValueControl::findNamedRoot(name);
}

// --- items ----------------------------------------------------------------------

uiScrollGroupItem* uiScrollGroup::_nextItem(const uiScrollGroupItem* after) const {
  // The walk filters by class only, so an item that belongs to another group can come up; callers
  // that care test getGroup() or _qualifies().
  return static_cast<uiScrollGroupItem*>(uiWindow::_nextOfClass(this, after, &uiScrollGroupItem::s_typeInfo));
}

// A null item, an item that joined another group or none, and a disabled item all fail, so callers
// can pass any pointer from the walk.
bool uiScrollGroup::_qualifies(const uiScrollGroupItem* item) const {
  return item && item->getGroup() == this && item->isEnabled();
}

int uiScrollGroup::_getItemIndex(const uiScrollGroupItem* item) const {
  int index = 0;
  for (uiScrollGroupItem* i = _nextItem(nullptr); i; i = _nextItem(i)) {
    // Items of other groups do not use up an index: for A, a foreign item and B, the index of B is
    // 1.
    if (i->getGroup() != this) continue;
    if (i == item) return index;
    ++index;
  }
  return -1;
}

void uiScrollGroup::_addScrollGroupItem(uiScrollGroupItem* item) {
  if (!item) return;
  item->addUniqueListener<&uiScrollGroup::_onItemEnabled>(this);
  item->addUniqueListener<&uiScrollGroup::_onItemDisabled>(this);
  // An item added after the selection may lie beyond it.
  _refreshScrollButtons();
}

void uiScrollGroup::_removeScrollGroupItem(uiScrollGroupItem* item) {
  if (item) item->removeListeners(this);
}

// Nothing is selected here; if the group has no selection, its next _update finds the newly
// enabled item by itself.
e_evResult uiScrollGroup::_onItemEnabled(const ceEnabled*) { return EV_RESULT_HANDLED; }

e_evResult uiScrollGroup::_onItemDisabled(const ceDisabled* event) {
  uiScrollGroupItem* selected = m_selection.get();
  // Only the loss of the selected item matters, and only while the group itself is enabled; a
  // disabled group keeps its selection. After the reset the next _update looks for a replacement.
  if (event && selected && event->source == selected && isEnabled()) {
    if (m_showSingleItem) selected->setRender(false, true);
    _setSelected(nullptr, nullptr);
  }
  return EV_RESULT_HANDLED;
}

// --- selection --------------------------------------------------------------------

void uiScrollGroup::_setSelected(uiScrollGroupItem* item, const User* user) {
  // The selection is stored first because _refreshScrollButtons and the later slide read
  // m_selection. Nothing is drawn or hidden here; callers handle that around this call. A null
  // item reports index -1 and leaves m_value as it was.
  m_selection = item;
  int index = -1;
  if (item) {
    index = _getItemIndex(item);
    // Copying only a differing value keeps _onValueChanged silent when the new item carries the
    // value the group already holds, as after a match in _update.
    if (item->getValue().compare(&m_value, (unsigned int)-1) != 0) {
      m_value.copy(&item->getValue(), MEM_OBJECT);
      _onValueChanged(user);
    }
  }
  _onNewSelection(index);
  _refreshScrollButtons();
  // The slide is not computed here but left to _update, so several selections within one frame
  // produce one slide, to the last of them.
  _setFlag(GROUP_MOVE_PENDING, true);
  _onNamedRootChanged();
}

void uiScrollGroup::selectScrollGroupItem(const char* name, const User* user) {
  if (!name) return;
  for (uiScrollGroupItem* i = _nextItem(nullptr); i; i = _nextItem(i)) {
    // Names compare without regard to case, and the first match ends the search, so a later item
    // with the same name cannot be reached this way.
    if (!_qualifies(i) || !i->getName() || strcasecmp(i->getName(), name) != 0) continue;
    if (i != m_selection.get()) _setSelected(i, user);
    return;
  }
}

void uiScrollGroup::_scrollRight(const User* user, bool effects) {
  uiScrollGroupItem* selected = m_selection.get();
  // The walk starts at the selected item, so that item must still be in the tree below this group.
  if (!selected || !isBelow(selected, this)) return;
  uiScrollGroupItem* found = nullptr;
  bool wrapped = false;
  for (uiScrollGroupItem* i = _nextItem(selected);; i = _nextItem(i)) {
    if (!i) {
      // With A, B (disabled) and C, a step from A reaches C. A further step finds the end: without
      // "Loop" nothing changes, with it the walk restarts at the front and takes A.
      if (!m_loop || wrapped) break;  // a looped walk ends after one full pass
      wrapped = true;
      // A restart that finds no item at all must stop here, or the loop would go on with a null
      // item.
      if (!(i = _nextItem(nullptr))) break;
    }
    if (_qualifies(i)) {
      found = i;
      break;
    }
    // Reached only when the selected item no longer qualifies itself, since otherwise it would
    // have been taken above; it stops a wrapped walk where it began.
    if (wrapped && i == selected) break;
  }
  if (!found) return;
  // The old item leaves to the left before the selection changes, and the new one enters from the
  // right after it. _scrollLeft mirrors this.
  if (m_showSingleItem) selected->hideLeft(effects);
  _setSelected(found, user);
  if (m_showSingleItem) found->showRight(effects);
}

// There is no backward walk, so this one runs from the front and remembers the last qualifying
// item before the selection. For A, B, C with C selected it remembers A, then B, meets C and
// selects B. With A selected and no "Loop" nothing is remembered and nothing changes.
void uiScrollGroup::_scrollLeft(const User* user, bool effects) {
  uiScrollGroupItem* selected = m_selection.get();
  if (!selected) return;
  uiScrollGroupItem* remembered = nullptr;
  bool compare = !m_loop, wrapped = false, met = false;
  for (uiScrollGroupItem* i = _nextItem(nullptr);; i = _nextItem(i)) {
    if (!i) {
      if (!m_loop || wrapped) break;  // a looped walk ends after one full pass
      wrapped = true;
      if (!(i = _nextItem(nullptr))) break;
    }
    if (!_qualifies(i)) continue;
    if (!compare) {
      // With "Loop" the first qualifying item is taken without comparing, so
      // that the walk from the first item wraps to the last.
      compare = true;
      remembered = i;
      continue;
    }
    if (i == selected) {
      met = true;
      break;
    }
    remembered = i;
  }
  // Without "Loop" a selection that never qualifies takes the last item seen;
  // with it, a walk that never met the selection changes nothing.
  uiScrollGroupItem* found = m_loop && !met ? nullptr : remembered;
  if (!found) return;
  if (m_showSingleItem) selected->hideRight(effects);
  _setSelected(found, user);
  if (m_showSingleItem) found->showLeft(effects);
}

bool uiScrollGroup::setLoop(bool loop) {
  m_loop = loop;
  _refreshScrollButtons();
  return true;
}

bool uiScrollGroup::showSingleItem(bool single) {
  m_showSingleItem = single;
  // With no selection, single mode hides every item; _update shows one again as soon as it selects
  // it.
  for (uiScrollGroupItem* i = _nextItem(nullptr); i; i = _nextItem(i))
    i->setRender(!single || i == m_selection.get(), true);
  return true;
}

// --- scroll buttons ---------------------------------------------------------------------

void uiScrollGroup::_addScrollButton(uiButton* button) {
  if (!button) return;
  button->addUniqueListener<&uiScrollGroup::_selectScroll>(this);
  // Scroll buttons are kept out of the tab order and start disabled; _refreshScrollButtons decides
  // from then on.
  button->setTabStop(false);
  button->setEnabled(false);
}

e_evResult uiScrollGroup::_selectScroll(const ceSelected* event) {
  select();
  if (event && event->source) {
    // The source pointer alone decides the direction. Any other source selects the group but
    // scrolls nothing.
    if (event->source == m_scrollLeftButton) _scrollLeft(event->user, true);
    else if (event->source == m_scrollRightButton) _scrollRight(event->user, true);
  }
  return EV_RESULT_HANDLED;
}

void uiScrollGroup::_refreshScrollButtons() {
  // A looped walk has no ends, so both buttons stay on.
  if (m_loop) {
    if (m_scrollLeftButton) m_scrollLeftButton->setEnabled(true);
    if (m_scrollRightButton) m_scrollRightButton->setEnabled(true);
    return;
  }
  const uiScrollGroupItem* selected = m_selection.get();
  const uiScrollGroupItem* first = _nextItem(nullptr);
  // With A, B, C and A selected, left is off and right is on. With nothing selected, right is on
  // as soon as there is an item.
  if (m_scrollLeftButton) m_scrollLeftButton->setEnabled(!(first && first == selected));
  if (m_scrollRightButton)
    m_scrollRightButton->setEnabled(selected ? isBelow(selected, this) && _nextItem(selected) != nullptr : first != nullptr);
}

// --- value ---------------------------------------------------------------------------------

bool uiScrollGroup::setValue(const Value* value, unsigned int index) {
  // The flag makes the next _update search for the item, so a value can be set before the items
  // have joined.
  _setFlag(GROUP_VALUE_PENDING, true);
  return uiValueControl::setValue(value, index);
}

void uiScrollGroup::clearValue() {
  if (uiScrollGroupItem* selected = m_selection.get()) {
    if (m_showSingleItem) selected->setRender(false, true);
    // _setSelected leaves m_value alone when given null, so the base call that follows does the
    // clearing. An item that qualifies is selected again at the next _update.
    _setSelected(nullptr, nullptr);
  }
  uiValueControl::clearValue();
}

bool uiScrollGroup::_updateValue() {
  if (const uiScrollGroupItem* selected = m_selection.get()) m_value.copy(&selected->getValue(), MEM_OBJECT);
  else m_value.reset(MEM_OBJECT);
  return true;
}

// --- update ----------------------------------------------------------------------------------

bool uiScrollGroup::_update(float seconds) {
  // Without a match the flag stays set. If an item qualifies, the fallback below selects the first
  // one, whose value replaces the wanted one and is matched at the next update; if none does, the
  // value is kept and the search repeats.
  if (m_groupFlags & GROUP_VALUE_PENDING) {
    if (uiScrollGroupItem* selected = m_selection.get())
      if (m_showSingleItem) selected->setRender(false, true);
    uiScrollGroupItem* match = nullptr;
    for (uiScrollGroupItem* i = _nextItem(nullptr); i && !match; i = _nextItem(i))
      if (_qualifies(i) && i->getValue().compare(&m_value, (unsigned int)-1) == 0) match = i;
    _setSelected(match, nullptr);
    if (match) {
      if (m_showSingleItem) match->setRender(true, true);
      _setFlag(GROUP_VALUE_PENDING, false);
    }
  }
  // This covers the start, a cleared value and a disabled selection: the group does not stay
  // without a selection while an item qualifies.
  if (!m_selection.get()) {
    uiScrollGroupItem* first = _nextItem(nullptr);
    while (first && !_qualifies(first)) first = _nextItem(first);
    if (first) {
      _setSelected(first, nullptr);
      if (m_showSingleItem) first->setRender(true, true);
    }
  }
  const float duration = m_showSingleItem ? 0.0f : kSlideTime;
  uiFrame* frame = m_movingFrame.get();
  // The test includes equality because a first slide starts with the elapsed time already at
  // kSlideTime and still needs one step to place the frame.
  if (m_slideElapsed <= duration && frame) {
    m_slideElapsed = std::fmin(m_slideElapsed + seconds, duration);
    const float t = duration != 0.0f ? m_slideElapsed / duration : 0.0f;
    // The position is computed from the stored start, not added up, so frame times leave no drift.
    // With kSlideTime 0.1 and an offset of -200, the frame is 100 units left of its start after
    // 0.05 seconds.
    frame->setPosition({m_slideStart.x + t * m_slideOffset.x, m_slideStart.y + t * m_slideOffset.y, m_slideStart.z});
    if (m_slideElapsed >= duration) m_slideElapsed = FLT_MAX;
  }
  // Set up after the slide step, a new slide is first advanced by the next update.
  if (m_groupFlags & GROUP_MOVE_PENDING) _moveToSelected();
  // Kept for the swipe test, which divides the touch movement by this frame time.
  if (hasState(STATE_CURSOR_INSIDE)) m_cursorFrameTime = seconds;
  return uiValueControl::_update(seconds);
}

void uiScrollGroup::_moveToSelected() {
  uiScrollGroupItem* item = m_selection.get();
  uiContainer* area = m_selectArea;
  // Each early return leaves GROUP_MOVE_PENDING set, so the setup is tried again at every update
  // until the area, the item and their rectangles are ready.
  if (!item || !area || !isBelow(item, area)) return;
  objNode* parent = item->getParent();
  // What moves is the item's direct parent, which has to be a frame strictly below the select
  // area.
  if (!parent || parent == area || !hxNodeIsA(parent, &uiFrame::s_typeInfo)) return;
  uiFrame* frame = static_cast<uiFrame*>(parent);
  if (!area->getTotalRect().isValid() || !item->getTotalRect().isValid()) return;
  Rectf a, i;
  area->getXformedRect(a, area->getWsXform());
  item->getXformedRect(i, item->getWsXform());
  // This is the distance between the two centres. An area at 100 with width 200 and an item at 300
  // with width 50 give -200 + 75 = -125, which moves the item's centre from 325 to 200.
  const Vec2f world = {(a.x0 - i.x0) + (a.width() - i.width()) * 0.5f, (a.y0 - i.y0) + (a.height() - i.height()) * 0.5f};
  area->transformWsVector(m_slideOffset, world);
  // Reading the current position lets a new slide take over from a running one without a jump
  // back.
  m_slideStart = frame->getPosition();
  // An item already centred starts no slide and leaves GROUP_FIRST_MOVE for the first offset that
  // is not zero.
  if (m_slideOffset != Vec2f::Zero) {
    m_movingFrame = frame;
    if (m_groupFlags & GROUP_FIRST_MOVE) {
      _setFlag(GROUP_FIRST_MOVE, false);
      // The first slide completes at the next update: the frame jumps into place.
      m_slideElapsed = m_showSingleItem ? 0.0f : kSlideTime;
    } else {
      m_slideElapsed = 0.0f;
    }
  }
  _setFlag(GROUP_MOVE_PENDING, false);
}

// --- input ---------------------------------------------------------------------------------

void uiScrollGroup::_onCursorEnter() {
  _setFlag(GROUP_SWIPE_DONE, false);
  // Zero makes the touch handler ignore movement until an update with the cursor inside has
  // supplied a frame time.
  m_cursorFrameTime = 0.0f;
  uiValueControl::_onCursorEnter();
}

e_evResult uiScrollGroup::_scrollLeft(const ieButton* event) {
  _scrollLeft(event ? event->user : nullptr, true);
  return EV_RESULT_NONE;
}

e_evResult uiScrollGroup::_scrollRight(const ieButton* event) {
  _scrollRight(event ? event->user : nullptr, true);
  return EV_RESULT_NONE;
}

e_evResult uiScrollGroup::_scrollAnalog(const ieAnalogAxes* event) {
  if (!event) return EV_RESULT_NONE;
  const Vec2f v = event->value;
  // One push of the stick gives one step. At x = 0.85 the group scrolls and latches, 0.78 is still
  // ignored, and 0.7 releases the latch. The gap between 0.8 and 0.75 keeps a trembling stick from
  // stepping repeatedly, and both axes must fall back.
  if (m_groupFlags & GROUP_ANALOG_LATCH) {
    if (std::fabs(v.x) > 0.75f || std::fabs(v.y) > 0.75f) return EV_RESULT_NONE;
    _setFlag(GROUP_ANALOG_LATCH, false);
    return EV_RESULT_HANDLED;
  }
  if (v.x < -0.8f) {
    _setFlag(GROUP_ANALOG_LATCH, true);
    _scrollLeft(event->user, true);
    return EV_RESULT_HANDLED;
  }
  if (v.x > 0.8f) {
    _setFlag(GROUP_ANALOG_LATCH, true);
    _scrollRight(event->user, true);
    return EV_RESULT_HANDLED;
  }
  return EV_RESULT_NONE;
}

e_evResult uiScrollGroup::_inp_TouchScreen(const ieTouchScreen* event) {
  if (!event || event->handled) return EV_RESULT_NONE;
  const inpTouch* touch = event->getPrimaryTouch();
  if (!touch) return EV_RESULT_NONE;
  // A positive frame time is required because the speed below is divided by it.
  if ((m_groupFlags & GROUP_SWIPE_DONE) || (touch->m_phase != INP_TOUCH_MOVED && touch->m_phase != INP_TOUCH_ENDED) ||
      !(m_cursorFrameTime > 0.0f))
    return EV_RESULT_NONE;
  Vec2f now, before;
  transformDvPoint(now, touch->m_location);
  transformDvPoint(before, touch->m_prevLocation);
  const float dx = now.x - before.x, dy = now.y - before.y;
  const uiHierarchy* root = getRootHierarchy();
  // Only a mainly horizontal movement counts, measured in the control's own space, so a rotated
  // control is swiped along its own x axis.
  if (std::fabs(dx) > std::fabs(dy) && root) {
    const Mat4x4f& m = m_wsXform;
    auto toWorld = [&m](float x) {
      Vec2f out = {x * m[0] + m[12], x * m[1] + m[13]};
      // Dividing by 1 would change nothing, and by 0 would fail.
      if (m[15] != 1.0f && m[15] != 0.0f) out /= m[15];
      return out;
    };
    Vec2f d0, d1;
    // The movement goes through world space back to device units, so the control's scale does not
    // affect the speed needed; subtracting the two points removes the translation. At 0.016
    // seconds, 10 units give 625 and scroll, while 7 give 437.5 and do not.
    if (root->transformWsPoint(d0, toWorld(0.0f)) && root->transformWsPoint(d1, toWorld(dx)) &&
        (d1 - d0).length() / m_cursorFrameTime > kSwipeSpeed) {
      // The content follows the finger: a swipe to the left brings in the next item.
      if (dx < 0.0f) _scrollRight(event->user, true);
      else _scrollLeft(event->user, true);
      // Further movement scrolls nothing until the cursor enters again.
      _setFlag(GROUP_SWIPE_DONE, true);
    }
  }
  // Using up the frame time limits the measurement to one touch event per update.
  m_cursorFrameTime = 0.0f;
  return EV_RESULT_HANDLED;
}
