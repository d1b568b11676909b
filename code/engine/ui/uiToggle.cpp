// Toggles: the on/off state flipped by selection or set by code, its own
// "Pressed" and "Toggled" effects on "Toggle", and the state as a bool value.
#include "engine/ui/uiToggle.h"

#include "platform/input/InputEvent.h"
#include "platform/input/inpDevice.h"

// Turns mouse, touch, key and pad input into a press and a release, and keeps the on/off state in
// step with its effect and its value. A press sets m_pressed, takes a focus lock and plays
// "Pressed"; the matching release undoes these and may send ceSelected in between. The state is
// flipped by _onSelected or set by setToggled and setValue, and all three call _showToggled. The
// first two also report the change through _onToggled, which setValue does not call.
HX_CLASS_IMPL(uiToggle, uiTrigger) {}

HX_INPUT_CONTEXT_IMPL(uiToggle, inp_cursor, "NULL")
HX_INPUT_CONTEXT_IMPL(uiToggle, inp_control, "NULL")

void uiToggle::s_setupContext_inp_cursor(inpContext* context) {
  context->addItem("Select", &uiToggle::_cursorSelect);
  context->addItemBinding("Mouse.ButtonLeft", 1, 0xffff);
  context->addItem("TouchScreen", &uiToggle::_touchScreen);
  context->addItemBinding("iPhone.Screen", 1, 0xffff);
}

void uiToggle::s_setupContext_inp_control(inpContext* context) {
  context->addItem("Select", &uiToggle::_controlSelect);
  context->addItemBinding("Keyboard.Enter", 1, 0xffff);
  context->addItemBinding("x360Controller.A", 1, 0xffff);
}

namespace {
bool isTogglePress(int action) { return action == INP_ACTION_PRESS || action == INP_ACTION_ALT_PRESS; }
}  // namespace

void uiToggle::_showToggled() {
  if (m_toggled) addEffect("Toggled", "Toggle");
  else removeEffect("Toggled", "Toggle");
}

void uiToggle::setToggled(bool on, const User* user) {
  if (on == m_toggled) return;
  // Stored before the report, so a listener that calls back with the same state returns at the
  // check above instead of recursing.
  m_toggled = on;
  _showToggled();
  _onToggled(user);
}

void uiToggle::_onToggled(const User* user) { _onValueChanged(user); }

bool uiToggle::_postLoadObject(gvFileIter* it, bool settings) {
  if (!uiTrigger::_postLoadObject(it, settings)) return false;
  // The count keeps an effect that is already playing from being started a second time.
  if (m_toggled && !countEffects("Toggled", "Toggle", COUNT_SKIP_STOPPED)) _showToggled();
  return true;
}

void uiToggle::_onSelected(const User* user) {
  if (_isUserToggleEnabled()) {
    ClassPtr<uiToggle> alive(this);
    // The flip comes before the base class handles the selection, so that handling already sees
    // the new state.
    m_toggled = !m_toggled;
    _showToggled();
    _onToggled(user);
    if (!alive.get()) return;  // a listener of the change destroyed it
  }
  uiTrigger::_onSelected(user);
}

// For an array, index 2 makes the third byte the state, and an array without bytes counts as off.
// Index ~0u leaves m_toggled alone and passes the whole array to the base class.
bool uiToggle::setValue(const Value* value, unsigned int index) {
  if (!value || value->getType() != VAL_BOOL) return false;
  if (!value->type.isArray()) {
    m_toggled = value->data.data.b;
  } else if (index != ~0u) {
    // An element past the array is refused rather than read.
    if (index >= value->getCount()) return false;
    const unsigned char* bytes = value->data.data.bytes;
    m_toggled = bytes ? bytes[index] != 0 : false;
  }
  _showToggled();
  return uiValueControl::setValue(value, index);
}

bool uiToggle::_updateValue() {
  // An array, or a value of another type, is left as it is. _setupDefaultValue provides the single
  // bool that this write needs.
  if (m_value.getType() == VAL_BOOL && !m_value.type.isArray()) m_value.data.data.b = m_toggled;
  return true;
}

void uiToggle::_setupDefaultValue() {
  const ValueType single(VAL_BOOL, 1);
  m_value.reset(MEM_OBJECT);
  m_value.setup(&single, MEM_OBJECT);
}

void uiToggle::_onCursorLeave() {
  // m_pressed and the lock outlast the cursor's absence, which lets _onCursorEnter restore the
  // effect. A press held by a key has no cursor lock and keeps its effect.
  if (m_pressed && isCursorFocusLocked()) removeEffect("Pressed", "Toggle");
  uiElement::_onCursorLeave();
}

void uiToggle::_onCursorEnter() {
  uiElement::_onCursorEnter();
  if (m_pressed && isCursorFocusLocked()) addEffect("Pressed", "Toggle");
}

void uiToggle::_press(bool cursorLock) {
  m_pressed = true;
  if (cursorLock) _setLockCursorFocus(true);
  else _setLockControlFocus(true);
  addEffect("Pressed", "Toggle");
  // A press by touch or cursor makes the toggle the window's selected control.
  if (cursorLock) select();
}

// A release selects only an enabled toggle, and nothing more is done on a
// toggle that a listener of its selection destroyed.
bool uiToggle::_release(bool cursorLock, bool select, const User* user) {
  // The flag and the lock are cleared before the event goes out, so listeners find the toggle
  // already released.
  m_pressed = false;
  if (cursorLock) _setLockCursorFocus(false);
  else _setLockControlFocus(false);
  if (select && isEnabled()) {
    ClassPtr<uiToggle> alive(this);
    ceSelected selected;
    _dispatchControlEvent(&selected, user);
    if (!alive.get()) return false;
  }
  removeEffect("Pressed", "Toggle");
  return true;
}

e_evResult uiToggle::_touchScreen(const ieTouchScreen* event) {
  if (!event || event->handled) return EV_RESULT_NONE;
  const inpTouch* touch = event->getPrimaryTouch();
  if (!touch) return EV_RESULT_NONE;
  if (touch->m_phase == INP_TOUCH_BEGAN) {
    // A touch with a tap count of 0 presses nothing, yet is still answered as handled.
    if (!m_pressed && touch->m_tapCount != 0) _press(true);
    return EV_RESULT_HANDLED;
  }
  if (touch->m_phase == INP_TOUCH_ENDED) {
    // A finger that slid off the toggle ends its touch with the cursor outside: the press is
    // cleared without a selection.
    if (m_pressed && isCursorFocusLocked()) _release(true, hasState(STATE_CURSOR_INSIDE), event->user);
    return EV_RESULT_HANDLED;
  }
  return EV_RESULT_NONE;
}

e_evResult uiToggle::_cursorSelect(const ieButton* event) {
  if (!event) return EV_RESULT_HANDLED;
  if (isTogglePress(event->action) && !m_pressed) {
    _press(true);
  } else if (event->action == INP_ACTION_RELEASE && isCursorFocusLocked()) {
    _release(true, hasState(STATE_CURSOR_INSIDE), event->user);
  }
  return EV_RESULT_HANDLED;
}

e_evResult uiToggle::_controlSelect(const ieButton* event) {
  if (!event) return EV_RESULT_HANDLED;
  // If Enter goes down while the mouse holds the toggle, m_pressed blocks a second press; the
  // release of Enter then finds no control lock and leaves the mouse's press intact.
  if (isTogglePress(event->action) && !m_pressed) {
    _press(false);
  } else if (event->action == INP_ACTION_RELEASE && isControlFocusLocked()) {
    _release(false, true, event->user);
  }
  return EV_RESULT_HANDLED;
}
