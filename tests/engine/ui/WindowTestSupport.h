// Window and control tests: a control class with its own "inp_control"
// context that logs its focus changes, a listener that logs control events,
// and a fixture with one window under a plain root frame.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/ui/uiContainer.h"

#include "engine/ui/uiWindow.h"
#include "platform/effect/DeltaTime.h"
#include "platform/reflect/Namespace.h"

namespace wintest {

// Everything the test controls and listeners note, in order.
extern std::string g_log;

class WinControl : public uiControl {
  HX_CLASS(WinControl)
  HX_INPUT_CONTEXT(inp_control)
public:
  void _onControlFocusGain() override;
  void _onControlFocusLose() override;
  bool _moveDown(const User* user) override;
  bool takesMoveDown = false;
};

// A control with the command "Ping" (counted) and a window with "Close".
class WinCommandControl : public WinControl {
  HX_CLASS(WinCommandControl)
public:
  e_evResult onPing(const Command*) {
    ++pings;
    return EV_RESULT_HANDLED;
  }
  int pings = 0;
};

class WinCommandWindow : public uiWindow {
  HX_CLASS(WinCommandWindow)
public:
  e_evResult onClose(const Command*) { return EV_RESULT_HANDLED; }
};

// An element that logs its passes ('u' update, 'p' post-update, 'w'
// world-space) while `logging` is on, runs `onPass` in each, and asks to keep
// updating while `busy`.
class WinElement : public uiFrame {
  HX_CLASS(WinElement)
public:
  bool _update(float seconds) override;
  void _postUpdate(float seconds) override;
  void _updateWs() override;
  bool _keepUpdating() const override { return busy || uiFrame::_keepUpdating(); }
  bool _keepUpdatingWs() const override { return busy || uiFrame::_keepUpdatingWs(); }
  void pass(char walk);
  bool busy = false;
  static bool logging;
  static void (*onPass)(WinElement* e, char walk);
};

class WinEventLog : public Object {
  HX_CLASS(WinEventLog)
public:
  e_evResult onEvent(const ControlEvent* event);
  // What the window had focused when the listener ran.
  uiControl* focusedAtEvent = nullptr;
};

class WindowFixture : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // A control of class T (a frame when T is uiFrame) named name under parent
  // (null: the window), at (x, y) with size (w, h).
  template <class T = WinControl>
  T* add(const char* name, uiElement* parent = nullptr, float x = 0, float y = 0, float w = 10, float h = 10) {
    T* e = new T;
    e->_setName(name);
    e->setWidth(w);
    e->setHeight(h);
    e->setPosition({x, y, 0.0f});
    EXPECT_TRUE((parent ? parent : window)->_addChild(e, nullptr));
    return e;
  }
  void frames(int n = 3) {
    for (int i = 0; i < n; ++i) ASSERT_TRUE(window->update(DeltaTime(1.0f / 30.0f)));
  }
  // The names of the focus stack, top first.
  std::string stack() const;
  const char* focused() const;

  uiFrame* root = nullptr;
  uiWindow* window = nullptr;
};

}  // namespace wintest
