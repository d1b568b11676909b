// Root of the portable window layer: the "wx" namespace, the window-message
// records (opaque to the portable half), the base of every window, the window
// events and the menu.
#pragma once

#include "platform/event/Event.h"
#include "platform/file/File.h"
#include "platform/object/objNamedNode.h"
#include "platform/reflect/Register.h"

HX_NAMESPACE_DECLARE(wx)

// HX_CLASS for classes below wx::Base: inside them the plain name "Base"
// means wx::Base, so the allocator is declared with the root ::Base.
#define WX_CLASS(X)                                                   \
public:                                                               \
  static Class s_typeInfo;                                            \
  static ::Base* s_allocClass();                                      \
  static void s_initType();                                           \
  const Class* getClass() const override { return &s_typeInfo; }      \
  typedef X hxThisClass;                                              \
private:

namespace wx {

// Platform message records; a platform with native windows defines them.
struct EventActivate_t;
struct EventClose_t;
struct EventCommand_t;
struct EventContextMenu_t;
struct EventCreate_t;
struct EventDisplayChange_t;
struct EventDestroy_t;
struct EventInitDialog_t;
struct EventInitMenu_t;
struct EventNotify_t;
struct EventMove_t;
struct EventSize_t;
struct EventMouseState_t;
struct EventKeyState_t;
struct EventUnicodeChar_t;
struct EventDropFiles_t;

// The base of every window: the state queries, the window commands, the flag
// setters and the message hooks, all inert here (windows override them).
class Base : public objNamedTree {
  WX_CLASS(Base)
public:
  Base() : m_nativeObject(nullptr) {}

  virtual bool isMaximized() const { return false; }
  virtual bool isMinimized() const { return false; }
  virtual bool isFullscreen() const { return false; }
  virtual bool isVisible() const { return false; }
  virtual bool isRealized() const { return false; }
  virtual void activate() {}
  virtual void restore() {}
  virtual void maximize() {}
  virtual void minimize() {}
  virtual void fullscreen() {}
  virtual void _setActiveFlag(bool) {}
  virtual void _setMinimizedFlag(bool) {}
  virtual void _setMaximizedFlag(bool) {}
  virtual void _setFullscreenFlag(bool) {}
  virtual void _setMoveLockFlag(bool) {}
  virtual void _setResizeLockFlag(bool) {}
  virtual bool _isMoveLockSet() const { return false; }
  virtual bool _isResizeLockSet() const { return false; }

  // Message hooks: true when handled. Only code of the program calls them
  // here; no platform message arrives.
  virtual bool _onActivate(EventActivate_t*) { return false; }
  virtual bool _onClose(EventClose_t*) { return false; }
  virtual bool _onCommand(EventCommand_t*) { return false; }
  virtual bool _onContextMenu(EventContextMenu_t*) { return false; }
  virtual bool _onCreate(EventCreate_t*) { return false; }
  virtual bool _onDisplayChange(EventDisplayChange_t*) { return false; }
  virtual bool _onDestroy(EventDestroy_t*) { return false; }
  virtual bool _onInitDialog(EventInitDialog_t*) { return false; }
  virtual bool _onInitMenu(EventInitMenu_t*) { return false; }
  virtual bool _onNotify(EventNotify_t*, int* result) { (void)result; return false; }
  virtual bool _onMaximize() { return false; }
  virtual bool _onMinimize() { return false; }
  virtual bool _onMove(EventMove_t*) { return false; }
  virtual bool _onRestore() { return false; }
  virtual bool _onScreenSave() { return false; }
  virtual bool _onSize(EventSize_t*) { return false; }
  virtual bool _onMouseState(EventMouseState_t*) { return false; }
  virtual bool _onKeyState(EventKeyState_t*) { return false; }
  virtual bool _onUnicodeCharState(EventUnicodeChar_t*) { return false; }
  virtual bool _onDropFiles(EventDropFiles_t*) { return false; }
  virtual const char* _getClassName() const { return ""; }

  void* getNativeObject() const { return m_nativeObject; }

protected:
  void* m_nativeObject;  // never set on this platform
};

// Base of the events about windows (none is posted on this platform).
class WindowEvent : public Event {
  HX_CLASS(WindowEvent)
public:
  WindowEvent() {}
};

// A file dropped on a window.
class DropFile : public WindowEvent {
  HX_CLASS(DropFile)
public:
  DropFile() : m_file(-1) {}
  HX_FILE_REF m_file;
};

// A menu: a named tree with no behaviour of its own.
class Menu : public objNamedTree {
  HX_CLASS(Menu)
public:
  Menu() {}
};

}  // namespace wx
