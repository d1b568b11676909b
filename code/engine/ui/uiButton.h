// Buttons: triggers that the player presses and releases by touch, mouse or
// control key; a release over the button selects it, and a held button
// reports ceHeldDown every update.
#pragma once

#include "engine/ui/uiTrigger.h"
#include "platform/input/inpContext.h"

class User;
class ieButton;
class ieTouchScreen;

class uiButton : public uiTrigger {
  HX_CLASS(uiButton)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
  HX_INPUT_CONTEXT(inp_cursor)
  HX_INPUT_CONTEXT(inp_control)
public:
  enum : unsigned char { BUTTON_PRESSED = 1 << 0 };

  uiButton() : m_pressingUser(nullptr), m_buttonFlags(0) {}

  bool isPressed() const { return (m_buttonFlags & BUTTON_PRESSED) != 0; }
  const User* getPressingUser() const { return m_pressingUser; }

  // Queues the button's update, plays "Pressed" on "Button", sends cePressed.
  virtual void _onPressed(const User* user);
  // Stops "Pressed" on "Button", sends ceReleased.
  virtual void _onReleased(const User* user);
  virtual e_evResult _touchScreen(const ieTouchScreen* event);

  e_evResult _cursorSelect(const ieButton* event);
  e_evResult _cursorAltSelect(const ieButton* event);
  e_evResult _controlSelect(const ieButton* event);

  bool _update(float seconds) override;
  bool _keepUpdating() const override;
  void _onCursorEnter() override;
  void _onCursorLeave() override;
  void _onDisable() override;

  void _setPressed(bool on) {
    m_buttonFlags = on ? (unsigned char)(m_buttonFlags | BUTTON_PRESSED) : (unsigned char)(m_buttonFlags & ~BUTTON_PRESSED);
  }

  const User* m_pressingUser;  // not owned
  unsigned char m_buttonFlags;

protected:
  // Sets or clears the press, its user and the cursor or control focus lock.
  void _hold(bool pressed, const User* user, bool cursorLock);
  // "Pressed" on the hierarchy's cursor element ("Cursor>"), when there is one.
  void _setCursorPressed(bool on);
};
