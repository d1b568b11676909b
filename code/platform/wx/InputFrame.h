// A frame that owns an input event manager: contexts are bound for objects
// through it, it forwards every input event to its own listeners, picks the
// device's default input, becomes the host's active input when activated and
// selects its cursor while the screen is touched.
#pragma once

#include "platform/event/EventHandler.h"
#include "platform/wx/TopLevel.h"

class User;
class inpContext;
class inpDevice;
class inpEventMgr;
class inpModule;

namespace wx {

class InputFrame : public Frame {
  WX_CLASS(InputFrame)
public:
  enum { kCursorSize = 512 };

  // Sets up the input with the window application's input module when the
  // global application is one.
  InputFrame();
  // Releases the event manager; stops being the host's active input.
  ~InputFrame() override;

  // Takes an event manager of the module (null kept), listens to it, binds
  // the frame's own context and picks the default device; true.
  bool setupInput(inpModule* module);
  // False without a context or event manager; otherwise the manager's answer.
  bool bindContext(const inpContext* context, Object* object, const User* user, int priority, bool flag);
  bool unbindContext(const inpContext* context, Object* object, const User* user);
  // The manager's active device; null without a manager.
  const inpDevice* getActiveDevice() const;
  // Runs the event manager once (true when it does not execute); false
  // without a manager.
  bool updateInput(float seconds);
  inpEventMgr* getEventManager() const { return m_eventMgr; }

  void setShowCursor(bool show) { _setMouseHide(!show); }
  bool _setMouseHide(bool hide) {
    m_hide = hide;
    return true;
  }
  bool isMouseHidden() const { return m_hide; }
  // Null empties the name; at most 511 characters are kept.
  void setCursor(const char* name);
  const char* getCursor() const { return m_cursor; }
  void setCursorPosition(Vec2f) {}
  int getTouchWord() const { return m_touch; }

  // The event function "toggleFullscreen"; always handled.
  e_evResult toggleFullscreen(const Event* event);
  // Every event of the manager goes on through the frame's own handler.
  e_evResult _eventPassthrough(const Event* event);

  // Becomes the host's active input.
  void activate() override;
  bool _onActivate(EventActivate_t*) override { return true; }
  bool _onMouseState(EventMouseState_t*) override { return false; }
  bool _onKeyState(EventKeyState_t*) override { return false; }
  bool _onUnicodeCharState(EventUnicodeChar_t*) override { return false; }
  // Sleeps 5 ms while inactive or minimised, reads the touches, selects the
  // cursor while touched, then the close protocol.
  bool update() override;

  void _setupDefaultDevice();
  void _updateMouse();

  // The frame's own input context "input" (no items).
  static inpContext input;
  static void s_setupContext_input(inpContext* context);

protected:
  inpEventMgr* m_eventMgr;
  char m_cursor[kCursorSize];
  int m_touch;
  bool m_hide;
};

}  // namespace wx
