// Toggles: triggers with an on/off state that each selection flips, shown with
// "Toggled" on "Toggle" and reported as a bool value change.
#pragma once

#include "engine/ui/uiTrigger.h"
#include "platform/input/inpContext.h"

class User;
class ieButton;
class ieTouchScreen;

class uiToggle : public uiTrigger {
  HX_CLASS(uiToggle)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
  HX_INPUT_CONTEXT(inp_cursor)
  HX_INPUT_CONTEXT(inp_control)
public:
  uiToggle() : m_pressed(false), m_toggled(false) {}

  // Sets the state; a change plays or stops "Toggled" and runs _onToggled.
  void setToggled(bool on, const User* user);
  bool isToggled() const { return m_toggled; }
  bool isPressed() const { return m_pressed; }

  // The state changed: reports it as a value change.
  virtual void _onToggled(const User* user);
  // Whether a selection flips the state.
  virtual bool _isUserToggleEnabled() const { return true; }

  e_evResult _touchScreen(const ieTouchScreen* event);
  e_evResult _cursorSelect(const ieButton* event);
  e_evResult _controlSelect(const ieButton* event);

  void _onCursorEnter() override;
  void _onCursorLeave() override;
  bool setValue(const Value* value, unsigned int index) override;
  bool _updateValue() override;
  void _setupDefaultValue() override;
  void _onSelected(const User* user) override;
  // A layout's value is taken before the toggle's effect maps are loaded:
  // "Toggled" is played once they are.
  bool _postLoadObject(gvFileIter* it, bool settings) override;

  bool m_pressed;
  bool m_toggled;

protected:
  // Plays or stops "Toggled" on "Toggle" to match the state.
  void _showToggled();
  // Presses the toggle, locking the cursor or the control focus.
  void _press(bool cursorLock);
  // Releases a press: clears it, unlocks, stops "Pressed"; false when the
  // toggle was destroyed by a listener of the selection.
  bool _release(bool cursorLock, bool select, const User* user);
};
