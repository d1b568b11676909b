// The touch-screen text entry: its input contexts over the text entry's, the
// native field's characters and whole text, and the taps that open and
// close the keyboard.
#include "engine/ui/uiTextEntry_iPhone.h"

#include <cstdlib>
#include <string>

#include "engine/ui/uiHierarchy.h"
#include "engine/ui/uiText.h"
#include "platform/input/device/iPhoneInput.h"
#include "platform/reflect/Register.h"

HX_CLASS_IMPL(uiTextEntry_iPhone, uiTextEntry) {}

HX_INPUT_CONTEXT_IMPL(uiTextEntry_iPhone, inp_control, "uiTextEntry::inp_control")
HX_INPUT_CONTEXT_IMPL(uiTextEntry_iPhone, inp_cursor, "uiTextEntry::inp_cursor")

void uiTextEntry_iPhone::s_setupContext_inp_control(inpContext* c) {
  c->addItem("GetChars", &uiTextEntry_iPhone::_inp_GetChars);
  c->addItemBinding("iPhone.TextEntry", 1, 0xffff);
}

void uiTextEntry_iPhone::s_setupContext_inp_cursor(inpContext* c) {
  c->addItem("TouchScreen", &uiTextEntry_iPhone::_inp_TouchScreen);
  c->addItemBinding("iPhone.Screen", 1, 0xffff);
}

// Reached by the line feed in _inp_GetChars. A touch outside the entry runs the same steps in
// _inp_TouchScreen and removes the effect there as well.
void uiTextEntry_iPhone::_endEntry() {
  iPhoneInput::endTextEntry(this);
  _setLockCursorFocus(false);
  deselect();
}

// Reports the event handled in every case, also for a null event or a read-only entry. Character
// 10 is tested before the read-only check, so a read-only entry can still be closed.
e_evResult uiTextEntry_iPhone::_inp_GetChars(const ieChar* event) {
  if (!event) return EV_RESULT_HANDLED;
  const unsigned short ch = event->character;
  if (ch == 10) {
    _endEntry();
  } else if (!isReadOnly()) {
    if (ch == 8) _backspace(true);
    else _inputChar(ch, true);
  }
  return EV_RESULT_HANDLED;
}

// A tap works in two steps: its beginning takes the cursor focus lock, and its end opens the
// keyboard if the lock is still held.
e_evResult uiTextEntry_iPhone::_inp_TouchScreen(const ieTouchScreen* event) {
  if (!event || event->handled) return EV_RESULT_NONE;
  const inpTouch* touch = event->getPrimaryTouch();
  if (touch && touch->m_phase == INP_TOUCH_BEGAN) {
    if (!hasControlFocus()) {
      _setLockCursorFocus(true);
      return EV_RESULT_HANDLED;
    }
    // The keyboard is up: a touch outside the entry ends the entry.
    uiHierarchy* root = getRootHierarchy();
    Vec2f p;
    const bool mapped = root && root->transformDvPoint(p, touch->m_location);
    // A touch that cannot be mapped into the hierarchy counts as outside and closes the entry.
    if (!mapped || !_trace(p, nullptr)) {
      iPhoneInput::endTextEntry(this);
      removeEffect("KeyboardActive");
      _setLockCursorFocus(false);
      deselect();
    } else {
      _setLockCursorFocus(true);
    }
    return EV_RESULT_HANDLED;
  }
  // Without the lock the touch did not begin as a tap on this entry, so it is left to others.
  if (!isCursorFocusLocked()) return EV_RESULT_NONE;
  if (touch && touch->m_phase == INP_TOUCH_ENDED) {
    iPhoneInput::beginTextEntry(this);
    addEffect("KeyboardActive");
    select();
    _endSelection();
    // The caret goes to the end of the shown slice, not under the finger.
    float right = 0.0f;
    if (m_textElement) {
      const Rectf& r = m_textElement->getTotalRect();
      right = r.x1 - r.x0 < 0.0f ? 0.0f : r.x1;
    }
    m_cursorX = right;
    // The mark opens the scrolling branch of _moveCaretToCursor for this one call. It is cleared
    // at once, since _update would otherwise go on scrolling.
    _setEntryFlag(ENTRY_DRAG_SELECTING, true);
    _moveCaretToCursor(false);
    _setEntryFlag(ENTRY_DRAG_SELECTING, false);
    _beginSelection();
    _endSelection();
  }
  return EV_RESULT_HANDLED;
}

void uiTextEntry_iPhone::_setFieldText(const unsigned short* text) {
  if (isReadOnly() || ValueData::compareText(text, getText()) == 0) return;
  const bool wasModified = isModified();
  // A copy is needed because _setText replaces the buffer that getText returns.
  std::u16string before;
  for (const unsigned short* p = getText(); p && *p; ++p) before += char16_t(*p);
  static const unsigned short kEmpty[1] = {0};
  _setText(kEmpty, false);
  // Typed again one by one: the entry's own checks and max length apply.
  for (const unsigned short* p = text; p && *p; ++p) _insertChar(*p);
  // Compares what was accepted, not what was sent. If "12" is followed by "12x" and the x is
  // refused, the text is still "12" and the mark keeps its earlier state; an edit already pending
  // stays pending.
  const bool differs = ValueData::compareText(reinterpret_cast<const unsigned short*>(before.c_str()), getText()) != 0;
  _setEntryFlag(ENTRY_MODIFIED, wasModified || differs);
  _refreshValue();
}

// Adds the effect for every focus gain, not only for the tap in _inp_TouchScreen, and
// _onControlFocusLose removes it.
void uiTextEntry_iPhone::_onControlFocusGain() {
  addEffect("KeyboardActive");
  uiTextEntry::_onControlFocusGain();
}

void uiTextEntry_iPhone::_onControlFocusLose() {
  removeEffect("KeyboardActive");
  uiTextEntry::_onControlFocusLose();
}
