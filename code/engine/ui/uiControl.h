// A control: a command handler that the player can operate. It inherits its
// enabled state level by level from the enclosing control, holds control
// focus through its window's focus stack, and sends control events to the
// listeners registered on it.
#pragma once

#include "engine/ui/uiCommandHandler.h"
#include "engine/ui/uiControlEvent.h"

class User;
class inpDevice;
class uiWindow;

class uiControl : public uiCommandHandler {
  HX_CLASS(uiControl)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  // Control state bits.
  enum : unsigned char {
    CONTROL_ENABLED_SETTING = 1 << 0,
    CONTROL_EFFECTIVE_ENABLED = 1 << 1,
    CONTROL_REPORTED_ENABLED = 1 << 2,
    CONTROL_FOCUS = 1 << 3,
    CONTROL_FOCUS_LOCKED = 1 << 4,
    CONTROL_DEVICE_SHOWS_FOCUS = 1 << 5,
    CONTROL_ENABLED_UPDATE_PENDING = 1 << 6,
  };

  uiControl();
  ~uiControl() override;

  // Stores the setting and runs the enabled update at once when it changes.
  void setEnabled(bool enabled);
  bool setTabStop(bool on);
  bool setInputIgnoreChildren(bool on);
  bool getTabStop() const { return m_tabStop; }
  bool getInputIgnoreChildren() const { return m_inputIgnoreChildren; }
  const char* getCursorStyleName() const { return m_cursorStyle; }
  void _setLockControlFocus(bool lock) { _setControlState(CONTROL_FOCUS_LOCKED, lock); }

  unsigned char getControlState() const { return m_controlState; }
  bool hasControlState(unsigned char bits) const { return (m_controlState & bits) != 0; }
  bool hasControlFocus() const { return hasControlState(CONTROL_FOCUS); }
  bool isControlFocusLocked() const { return hasControlState(CONTROL_FOCUS_LOCKED); }
  void _setControlState(unsigned char bits, bool on) {
    m_controlState = on ? (unsigned char)(m_controlState | bits) : (unsigned char)(m_controlState & ~bits);
  }

  // The nearest window's selectControl(this); false without a window.
  bool select();
  // Gives the control focus back to the window.
  void deselect();
  void showTooltips();
  void hideTooltips();
  // The nearest window above the control (not the control itself).
  uiWindow* getOwnerWindow() const;
  // The nearest uiControl ancestor, or null.
  uiControl* getParentControl() const;

  // --- control operations --------------------------------------------------
  virtual bool isEnabled() const { return hasControlState(CONTROL_EFFECTIVE_ENABLED); }
  virtual bool canFocus() const;
  virtual bool isSelectable() const;
  virtual e_evResult _dispatchControlEvent(ControlEvent* event, const User* user);
  virtual bool _focusOnSelected() const { return m_tabStop; }
  virtual bool _getEnabled() const { return hasControlState(CONTROL_ENABLED_SETTING); }
  virtual bool _moveLeft(const User* user);
  virtual bool _moveRight(const User* user);
  virtual bool _moveUp(const User* user);
  virtual bool _moveDown(const User* user);
  virtual void _onEnable();
  virtual void _onDisable();
  virtual void _setInputDevice(const inpDevice* device);
  virtual void _focus() { _addControlFocus(this); }
  virtual void _addControlFocus(uiControl* control);
  virtual void _removeControlFocus(uiControl* control);
  virtual void _pushControlFocus(uiControl* control);
  virtual void _onControlFocusGain();
  virtual void _onControlFocusLose();

  // --- overrides -----------------------------------------------------------
  bool _onNewAncestor(objNode* ancestor) override;
  void _onLeaveAncestor(objNode* ancestor) override;
  void _onRealize() override;
  void _onHide() override;
  void _onHidden() override;
  bool _update(float seconds) override;
  bool canCursorFocus() const override { return isEnabled(); }
  bool _keepUpdating() const override;
  void _onCursorFocusGain() override;
  void _onCursorFocusLose() override;
  void _onInputDisabled() override;
  void _onInputDeviceChanged(const inpDevice* device) override;
  uiElement* _trace(const Vec2f& p, ::ObjectFilter<uiElement>* filter) const override;

  // Runs the enabled update (run by setEnabled and by a pending update).
  void __updateEnabled();

  char* m_cursorStyle;  // owned (category 0)
  bool m_tabStop;
  bool m_inputIgnoreChildren;
  unsigned char m_controlState;

private:
  // Passes a move to the nearest control ancestor unless that is a window.
  uiControl* _moveTarget() const;
};
