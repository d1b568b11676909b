// Buttons: press and release by touch, mouse and control keys, the "Pressed"
// effect on the button and on the hierarchy's cursor, and ceHeldDown while held.
#include "engine/ui/uiButton.h"

#include "platform/input/InputEvent.h"
#include "platform/input/inpDevice.h"

// The button events come first, then the button and its contexts.
HX_CLASS_IMPL(ceHeldDown, ControlEvent) {}
HX_CLASS_IMPL(cePressed, ControlEvent) {}
HX_CLASS_IMPL(ceReleased, ControlEvent) {}
HX_CLASS_IMPL(ceAltSelected, ControlEvent) {}

HX_CLASS_IMPL(uiButton, uiTrigger) {}

HX_INPUT_CONTEXT_IMPL(uiButton, inp_cursor, "NULL")
HX_INPUT_CONTEXT_IMPL(uiButton, inp_control, "NULL")

void uiButton::s_setupContext_inp_cursor(inpContext* context) {
  // Bindings carry no item name, so each must stay after the addItem it serves; moving the left
  // mouse line below AltSelect would tie it to another handler.
  context->addItem("Select", &uiButton::_cursorSelect);
  context->addItemBinding("Mouse.ButtonLeft", 1, 0xffff);
  context->addItem("AltSelect", &uiButton::_cursorAltSelect);
  context->addItemBinding("Mouse.ButtonRight", 1, 0xffff);
  context->addItem("TouchScreen", &uiButton::_touchScreen);
  context->addItemBinding("iPhone.Screen", 1, 0xffff);
}

// uiControl::canFocus looks for a context of this name, and isSelectable depends on it. The three
// bindings share one item and so one press and release path.
void uiButton::s_setupContext_inp_control(inpContext* context) {
  context->addItem("Select", &uiButton::_controlSelect);
  context->addItemBinding("Keyboard.Enter", 1, 0xffff);
  context->addItemBinding("x360Controller.A", 1, 0xffff);
  context->addItemBinding("x360Controller.Start", 1, 0xffff);
}

namespace {
// _cursorSelect and _controlSelect pair this with !isPressed(), so another press action during a
// hold does not send cePressed again.
bool isPress(int action) { return action == INP_ACTION_PRESS || action == INP_ACTION_ALT_PRESS; }
}  // namespace

// The cursor is looked up on each call and no pointer to it is kept; without one nothing is shown.
void uiButton::_setCursorPressed(bool on) {
  uiElement* cursor = find<uiElement>("Cursor>");
  if (!cursor) return;
  if (on) cursor->addEffect("Pressed");
  else cursor->removeEffect("Pressed");
}

// Callers run this before _onPressed or _onReleased, so listeners find isPressed and the focus
// lock already in their new state. A release passes a null user, which is why callers keep the
// event's user in a local for the events that follow.
void uiButton::_hold(bool pressed, const User* user, bool cursorLock) {
  _setPressed(pressed);
  m_pressingUser = user;
  if (cursorLock) _setLockCursorFocus(pressed);
  else _setLockControlFocus(pressed);
}

// Queuing gets _update running, and _keepUpdating holds it there while the button is pressed,
// which is what repeats ceHeldDown.
void uiButton::_onPressed(const User* user) {
  _addToWindowUpdateList();
  addEffect("Pressed", "Button");
  cePressed event;
  _dispatchControlEvent(&event, user);
}

void uiButton::_onReleased(const User* user) {
  removeEffect("Pressed", "Button");
  ceReleased event;
  _dispatchControlEvent(&event, user);
}

// Every press and release path holds a weak reference to the button while
// listeners run: a listener may destroy it, and nothing is done on it then.
// A button that is not enabled never sends ceSelected.
e_evResult uiButton::_touchScreen(const ieTouchScreen* event) {
  if (!event || event->handled) return EV_RESULT_NONE;
  const inpTouch* touch = event->getPrimaryTouch();
  if (!touch) return EV_RESULT_NONE;
  const User* user = event->user;
  ClassPtr<uiButton> alive(this);
  if (touch->m_phase == INP_TOUCH_BEGAN) {
    // A touch that begins during a hold, or with tap count 0, is consumed without a new press.
    if (isPressed() || touch->m_tapCount == 0) return EV_RESULT_HANDLED;
    _hold(true, user, true);
    _onPressed(user);
    if (!alive.get()) return EV_RESULT_HANDLED;
    _setCursorPressed(true);
    select();
    return EV_RESULT_HANDLED;
  }
  if (touch->m_phase == INP_TOUCH_ENDED) {
    // The lock decides here, not isPressed: a touch that ends after the button was disabled, or
    // that never pressed it, is consumed with no event.
    if (!isCursorFocusLocked()) return EV_RESULT_HANDLED;
    _hold(false, nullptr, true);
    _onReleased(user);
    if (!alive.get()) return EV_RESULT_HANDLED;
    // This is tested after ceReleased has gone out, so a listener that disables the button there
    // still cancels the selection.
    if (hasState(STATE_CURSOR_INSIDE) && isEnabled()) {
      ceSelected selected;
      _dispatchControlEvent(&selected, user);
      if (!alive.get()) return EV_RESULT_HANDLED;
    }
    _setCursorPressed(false);
    return EV_RESULT_HANDLED;
  }
  return EV_RESULT_NONE;
}

e_evResult uiButton::_cursorSelect(const ieButton* event) {
  if (!event) return EV_RESULT_HANDLED;
  const User* user = event->user;
  ClassPtr<uiButton> alive(this);
  if (isPress(event->action) && !isPressed()) {
    _hold(true, user, true);
    _setCursorPressed(true);
    select();
    if (alive.get()) _onPressed(user);
  } else if (event->action == INP_ACTION_RELEASE && isCursorFocusLocked()) {
    // For a button held by Enter only the control lock is set, so a mouse release does not get
    // here and the hold goes on.
    _hold(false, nullptr, true);
    _setCursorPressed(false);
    _onReleased(user);
    if (alive.get() && hasState(STATE_CURSOR_INSIDE) && isEnabled()) {
      ceSelected selected;
      _dispatchControlEvent(&selected, user);
    }
  }
  return EV_RESULT_HANDLED;
}

e_evResult uiButton::_cursorAltSelect(const ieButton* event) {
  if (event && isPress(event->action)) {
    // This leaves the press, the locks and the effects alone. Nothing touches the button after the
    // dispatch, so no weak reference is needed.
    ceAltSelected alt;
    _dispatchControlEvent(&alt, event->user);
  }
  return EV_RESULT_HANDLED;
}

// Keys have no position, so no inside test is made, and ceSelected goes out before ceReleased, the
// reverse of the cursor paths. The locks keep the inputs apart: with the mouse holding the button,
// pressing and releasing Enter changes nothing, because the control lock was never set.
e_evResult uiButton::_controlSelect(const ieButton* event) {
  if (!event) return EV_RESULT_HANDLED;
  const User* user = event->user;
  ClassPtr<uiButton> alive(this);
  if (isPress(event->action) && !isPressed()) {
    _hold(true, user, false);
    _onPressed(user);
  } else if (event->action == INP_ACTION_RELEASE && isControlFocusLocked()) {
    _hold(false, nullptr, false);
    if (isEnabled()) {
      ceSelected selected;
      _dispatchControlEvent(&selected, user);
    }
    if (alive.get()) _onReleased(user);
  }
  return EV_RESULT_HANDLED;
}

bool uiButton::_update(float seconds) {
  // A hold by cursor pauses ceHeldDown while the cursor is outside; a hold by key goes on wherever
  // the cursor is.
  if (isPressed() && (hasState(STATE_CURSOR_INSIDE) || isControlFocusLocked())) {
    ClassPtr<uiButton> alive(this);
    ceHeldDown held;
    _dispatchControlEvent(&held, m_pressingUser);
    if (!alive.get()) return false;
  }
  return uiTrigger::_update(seconds);
}

bool uiButton::_keepUpdating() const { return uiTrigger::_keepUpdating() || isPressed(); }

void uiButton::_onCursorEnter() {
  uiElement::_onCursorEnter();
  // Coming back onto a held button restores only the look; no second cePressed is sent, since the
  // press never ended.
  if (isPressed() && isCursorFocusLocked()) {
    addEffect("Pressed", "Button");
    _setCursorPressed(true);
  }
}

void uiButton::_onCursorLeave() {
  // The flag, the user and the lock stay, so a release outside still takes the normal path and
  // sends ceReleased.
  if (isPressed() && isCursorFocusLocked()) {
    removeEffect("Pressed", "Button");
    _setCursorPressed(false);
  }
  uiElement::_onCursorLeave();
}

// A button disabled while pressed is released at once, and its pressing user
// and focus lock go with the press, so a later release selects nothing.
void uiButton::_onDisable() {
  uiTrigger::_onDisable();
  if (!isPressed()) return;
  // The press is cleared before _onReleased, so its listeners see isPressed answer false. They get
  // a null user, as no input event caused this release.
  _setPressed(false);
  m_pressingUser = nullptr;
  if (isCursorFocusLocked()) {
    _setLockCursorFocus(false);
    _setCursorPressed(false);
  }
  if (isControlFocusLocked()) _setLockControlFocus(false);
  _onReleased(nullptr);
}
