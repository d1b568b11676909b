// The headless user-interface harness shared by the UI tests and `tw-render
// ui`: a context holding a hierarchy loaded from a layout file (its machine
// from the layout's "StateMachine"), a 480 x 320 view, frames of 1/30 s,
// scripted input replayed through the input system's host entry (the input
// module with the handheld and the stand-in "Keyboard", "Mouse" and
// "x360Controller"), and a recorder of control events, commands and state
// functions.
#pragma once

#include <string>
#include <vector>

#include "engine/context/enContext.h"
#include "engine/ui/uiControl.h"
#include "engine/ui/uiHierarchy.h"
#include "engine/ui/uiRenderTargetScene.h"
#include "math/Vec2f.h"
#include "platform/object/objNamedNode.h"
#include "platform/state/State.h"

class gfxInterface;
class gvFileFactory;
class inpDevice;
class inpEventMgr;
class inpModule;
class User;
class ControlEvent;

namespace twui {

constexpr float kWidth = 480.0f, kHeight = 320.0f, kStep = 1.0f / 30.0f;

// The context the harness runs: its hierarchy is set by the harness.
class HarnessContext : public enContext {
  HX_CLASS(HarnessContext)
public:
  bool adoptHierarchy(uiHierarchy* hierarchy);
  void dropHierarchy() { m_hierarchy = nullptr; }
  // The graphics interface is the caller's (a tool's device); not destroyed here.
  void setGfx(gfxInterface* gfx) { m_gfx = gfx; }
};

// A control for fixtures: it handles the command "Ping" itself (recorded as
// "control Ping NAME") while its "TakesPing" value is true, and has an (empty)
// "inp_control" context, so it can take control focus.
class TestControl : public uiControl {
  HX_CLASS(TestControl)
  HX_INPUT_CONTEXT(inp_control)
public:
  e_evResult Ping(const Command* command);
  bool m_takesPing = true;
};

// A render-target scene for fixtures that takes the size "ResizeTo" (width,
// height) in its update number "ResizeAt" (0: never).
class ResizingTarget : public uiRenderTargetScene {
  HX_CLASS(ResizingTarget)
public:
  bool _update(float seconds) override;
  int32_t m_resizeAt = 0;
  float m_resizeTo[2] = {0.0f, 0.0f};
  int32_t m_updates = 0;
};

// An object whose values fixtures bind meters and value frames to.
class TestGauge : public objNamedNode {
  HX_CLASS(TestGauge)
public:
  int32_t m_level = 0;
  bool m_shown = false;
  bool m_flags[3] = {false, false, false};
  HX_FILE_REF m_layout = -1;
};

// Records what reaches the listeners, as text lines: "event ceSelected A.B",
// "command Go", "state Record Go".
class Recorder : public Object {
  HX_CLASS(Recorder)
public:
  e_evResult onControlEvent(const ControlEvent* event);
  // The state function "twRecorder::Record": records its "Name" variable.
  e_evResult Record(const StateEvent* event);
  std::vector<std::string> lines;
};

// One line of an input script: "FRAME touch began|moved|ended X Y [taps N]",
// "FRAME axes DEVICE.INPUT X Y", "FRAME wheel V", "FRAME key DEVICE.INPUT
// press|release" (window pixels), and the device keyboard's "FRAME type
// "TEXT"" (UTF-8 between the first and last double quote), "FRAME
// backspace" and "FRAME return", given to the device's text field.
struct ScriptLine {
  int frame = 0;
  std::string kind;    // touch, axes, wheel, key, type, backspace, return
  std::string detail;  // phase, input name, typed text
  Vec2f point = {0.0f, 0.0f};
  int taps = 1;
  float value = 0.0f;
};
// Parses a script; false with a message naming the line on a bad line.
bool parseScript(const std::string& text, std::vector<ScriptLine>& out, std::string& error);

class Harness {
public:
  Harness();
  ~Harness();
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  // Loads the layout (a uiHierarchy file), gives it a 480 x 320 view when it
  // has none and places it under the context. False with a message.
  bool load(const std::string& path, std::string& error);
  // Gives the context a graphics interface before load (a tool's headless
  // device): the hierarchy then realizes itself, adds its view, binds
  // "inp_cursor" on the interface's window and reads the touches-present flag.
  void setGfx(gfxInterface* gfx) { m_context->setGfx(gfx); }
  // Takes a hierarchy built in code.
  bool adopt(uiHierarchy* hierarchy, std::string& error);

  // Runs n frames of 1/30 s; false when an update fails.
  bool frames(int n = 1);
  int getFrame() const { return m_frame; }

  // Hands a touch (window pixels) straight to the hierarchy's "TouchScreen"
  // item, bypassing the queue: the answer of the item (1 handled), for tests
  // of what the item does with touches the host never reports.
  int touch(int phase, Vec2f p, int taps = 1, bool primary = true);
  int cursorMove(Vec2f p);
  // Replays a parsed line through the host entry: the event is queued on the
  // host's active event manager and dispatched at the start of the next
  // frame, as the device's own input is. False when the line names an input
  // no device has, or the queue refuses the event.
  bool replay(const ScriptLine& line);
  // Dispatches the queued input now (frames() does so first).
  bool dispatchInput();

  // Records control events of every control below the hierarchy.
  void listenToControls();
  // Sends a command from a control as a trigger would (up its handlers).
  bool sendCommand(uiControl* from, const char* name);

  HarnessContext* context() const { return m_context; }
  uiHierarchy* hierarchy() const { return m_hierarchy; }
  Recorder& recorder() { return *m_recorder; }
  template <class T>
  T* find(const char* path) const {
    return m_hierarchy ? static_cast<T*>(m_hierarchy->_find(path, &T::s_typeInfo, m_hierarchy, nullptr)) : nullptr;
  }
  // The path of an element below the hierarchy ("A.B"), "-" for null.
  std::string pathOf(const objNode* node) const;
  // The cursor-focus chain, outermost first, as paths.
  std::vector<std::string> focusChain() const;

private:
  bool _place(uiHierarchy* hierarchy, std::string& error);
  // Gives the context's window (a window of its own when the caller gave no
  // graphics) an event manager and makes it the host's active input.
  bool _setupInput(std::string& error);
  // The instance index and input index of "DEVICE.INPUT"; false when unknown.
  bool _resolve(const std::string& name, int& instance, int& input) const;

  HarnessContext* m_context;
  uiHierarchy* m_hierarchy;
  Recorder* m_recorder;
  inpDevice* m_device;                 // the active device, "iPhone"
  inpModule* m_input;                  // the harness's input module, or null
  gfxInterface* m_inputOnly;           // the window without a device, or null
  User* m_user;                        // the player holding every device instance
  gvFileFactory* m_files;
  int m_frame;
};

}  // namespace twui
