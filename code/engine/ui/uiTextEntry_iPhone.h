// The touch-screen text entry: a tap opens the device's native keyboard,
// the characters it reports arrive on "iPhone.TextEntry", and return or a
// touch beginning outside the entry closes it. "KeyboardActive" plays while
// the keyboard is up.
#pragma once

#include "engine/ui/uiTextEntry.h"

class ieChar;
class ieTouchScreen;

class uiTextEntry_iPhone : public uiTextEntry {
  HX_CLASS(uiTextEntry_iPhone)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
  HX_INPUT_CONTEXT(inp_control)
  HX_INPUT_CONTEXT(inp_cursor)
public:
  uiTextEntry_iPhone() {}

  // Characters of the native field: 10 ends the entry, 8 is a backspace.
  e_evResult _inp_GetChars(const ieChar* event);
  e_evResult _inp_TouchScreen(const ieTouchScreen* event);

  // The native field's whole text on return, as the player typed it: a
  // read-only entry ignores it, characters the entry refuses are dropped,
  // and a text that differs leaves the entry modified.
  void _setFieldText(const unsigned short* text);

  void _onControlFocusGain() override;
  void _onControlFocusLose() override;

private:
  // Lowers the keyboard, releases the lock and gives the focus back.
  void _endEntry();
};
