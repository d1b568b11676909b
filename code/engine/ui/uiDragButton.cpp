// Drag buttons: a press starts a drag at the press point, movement reports
// ceDrag (held back until the finger is past the grab point), release ends it.
#include "engine/ui/uiDragButton.h"

#include "engine/ui/uiHierarchy.h"
#include "platform/input/InputEvent.h"
#include "platform/input/inpDevice.h"

// name                    member               setter                        default
HX_CLASS_IMPL(uiDragButton, uiButton) {
  REG_VALUE_SET("HideCursor",        m_hideCursor,        &uiDragButton::setHideCursor, false);
  REG_VALUE    ("TrackDragStartPos", m_trackDragStartPos, true);
}

HX_INPUT_CONTEXT_IMPL(uiDragButton, inp_cursor, "uiButton::inp_cursor")

void uiDragButton::s_setupContext_inp_cursor(inpContext* context) {
  context->addItem("Move", &uiDragButton::_cursorMove);
  context->addItemBinding("Mouse.Axes", 3, 0xffff);
}

// The grab point is stored in the button's own coordinates, so carrying it through the current
// world matrix follows a button that moves with its drag, as a title bar does.
Vec2f uiDragButton::_grabPointInHierarchy() const {
  const Mat4x4f& m = getWsXform();
  Vec2f g = {m[0] * m_grabPoint.x + m[4] * m_grabPoint.y + m[12], m[1] * m_grabPoint.x + m[5] * m_grabPoint.y + m[13]};
  if (m[15] != 1.0f && m[15] != 0.0f) g = {g.x / m[15], g.y / m[15]};
  return g;
}

namespace {
// A delta along one axis stands only while the point lies on its side of the
// grab point: a positive one right of (below) it, any other left of (above) it.
float heldBack(float delta, float p, float grab) {
  // With the grab point at 100, a delta of 5 that reaches 90 gives 0, while one that reaches 104
  // passes whole.
  if (delta > 0.0f) return p > grab ? delta : 0.0f;
  return p < grab ? delta : 0.0f;
}
}  // namespace

void uiDragButton::_updateDrag(const Vec2f& point, const User* user) {
  uiHierarchy* root = getRootHierarchy();
  if (!root) return;
  // Handled before the point is converted, so a point that can't be converted still ends the drag.
  if (!isPressed()) {
    if (isDragging()) {
      _setDragging(false);
      ceDragStop stop;
      _dispatchControlEvent(&stop, user);
    }
    return;
  }
  Vec2f p;
  if (!root->transformDvPoint(p, point)) return;
  if (!isDragging()) {
    transformWsPoint(m_grabPoint, p);
    _setDragging(true);
    ceDragStart start;
    start.point = p;
    // A listener may destroy the button, so m_lastPos is written after the dispatch only while
    // this pointer still holds it.
    ClassPtr<uiDragButton> alive(this);
    _dispatchControlEvent(&start, user);
    if (alive.get()) m_lastPos = p;
    return;
  }
  if (p.x == m_lastPos.x && p.y == m_lastPos.y) return;
  if (m_hideCursor) {
    // The cursor is put back on the grab point and the delta is measured from there: grab point
    // (100, 50) and cursor (103, 50) give (3, 0).
    m_lastPos = _grabPointInHierarchy();
    Vec2f device;
    if (root->transformWsPoint(device, m_lastPos)) root->setCursorPosition(device);
  }
  ceDrag drag;
  drag.delta = {p.x - m_lastPos.x, p.y - m_lastPos.y};
  drag.point = p;
  if (!m_hideCursor && m_trackDragStartPos) {
    const Vec2f g = _grabPointInHierarchy();
    drag.delta = {heldBack(drag.delta.x, p.x, g.x), heldBack(drag.delta.y, p.y, g.y)};
  }
  ClassPtr<uiDragButton> alive(this);
  _dispatchControlEvent(&drag, user);
  if (alive.get()) m_lastPos = p;
}

e_evResult uiDragButton::_touchScreen(const ieTouchScreen* event) {
  if (!event || event->handled) return EV_RESULT_NONE;
  ClassPtr<uiDragButton> alive(this);
  // Runs first, because _updateDrag decides by isPressed() and must see any change the button
  // makes to it.
  uiButton::_touchScreen(event);
  if (!alive.get()) return EV_RESULT_HANDLED;
  if (const inpTouch* touch = event->getPrimaryTouch()) _updateDrag(touch->m_location, event->user);
  return EV_RESULT_HANDLED;
}

e_evResult uiDragButton::_cursorMove(const ieAnalogAxes* event) {
  if (event) _updateDrag(event->value, event->user);
  return EV_RESULT_NONE;
}

void uiDragButton::_onReleased(const User* user) {
  ClassPtr<uiDragButton> alive(this);
  uiButton::_onReleased(user);
  // If a stop was already sent, the flag is clear and no second one follows.
  if (!alive.get() || !isDragging()) return;
  _setDragging(false);
  ceDragStop stop;
  _dispatchControlEvent(&stop, user);
}

// Drops the flag without a ceDragStop; a point that arrives while the button is pressed then
// starts a new drag.
void uiDragButton::_onCursorFocusGain() { _setDragging(false); }

// Goes past uiButton straight to uiElement, as the leave handler below does, so only the Hover
// effect is handled.
void uiDragButton::_onCursorEnter() { uiElement::_onCursorEnter(); }

void uiDragButton::_onCursorLeave() { uiElement::_onCursorLeave(); }
