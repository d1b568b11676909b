// Top-level windows (frames and dialogs): the minimised, maximised and active
// states, the caption, the activation commands and the deferred, cancellable
// close request that the window manager completes each frame.
#pragma once

#include "platform/event/EventHandler.h"
#include "platform/wx/Window.h"

namespace wx {

class Control;

class TopLevel : public Window, public EventHandler {
  WX_CLASS(TopLevel)
public:
  TopLevel();
  // Frees the caption and a pending close record; the handler drops every listener.
  ~TopLevel() override;

  bool isActive() const override { return m_active; }
  bool isMinimized() const override { return m_minimized; }
  bool isMaximized() const override { return m_maximized; }
  virtual bool isResizable() const { return m_resizable; }
  const char* getWindowCaption() const { return m_caption; }
  bool hasPendingClose() const { return m_closeRequest != nullptr; }

  void _setMinimizedFlag(bool on) override { m_minimized = on; }
  void _setMaximizedFlag(bool on) override { m_maximized = on; }
  // On a change only: becoming active (refused while minimised) posts
  // "Activate", becoming inactive posts "Deactivate" to the own handler.
  void _setActiveFlag(bool on) override;

  void maximize() override;
  void minimize() override;
  // Clears the minimised state first, else the maximised one.
  void restore() override;
  // Set functions of "Minimized" and "Maximized": go through minimize,
  // maximize or restore on a change; true.
  bool _setMinimized(bool on);
  bool _setMaximized(bool on);
  bool setResizable(bool on);
  // Forwards once realised, then keeps its own copy (category 0).
  bool setWindowCaption(const char* caption);
  const char* _getWindowText() const override;

  // Requests the close (see _onClose); answers its hook's answer.
  virtual bool close();
  // Completes a dispatched close request: answered 1 (handled) the window
  // stays, any other answer destroys it. Answers false when the window
  // destroyed itself (it must not be touched afterwards).
  virtual bool update();
  // Posts a "Close" command with a result record unless one is pending; false.
  bool _onClose(EventClose_t*) override;
  // destroy(), then handled.
  bool _onDestroy(EventDestroy_t*) override;
  bool _onDropFiles(EventDropFiles_t*) override { return false; }
  // The window part, then the maximised and minimised states.
  bool _postRealize() override;
  virtual void _setResizable(bool) {}
  virtual void _setWindowCaption(const char*) {}

protected:
  bool m_active;
  evResult* m_closeRequest;
  bool m_resizable;
  bool m_minimized;
  bool m_maximized;
  char* m_caption;
};

class Frame : public TopLevel {
  WX_CLASS(Frame)
public:
  Frame() : m_fullscreenCapable(false) {}
  virtual bool isFullscreenCapable() const { return m_fullscreenCapable; }
  bool setFullscreenCapable(bool on);
  virtual void _setFullscreenCapable(bool) {}
  void fullscreen() override {}

protected:
  bool m_fullscreenCapable;
};

class Dialog : public TopLevel {
  WX_CLASS(Dialog)
public:
  Dialog() {}
  // Adds the control as the last child, realising it at once when the dialog
  // is realised; false when the tree refuses it.
  bool addControl(Control* control);
};

}  // namespace wx
