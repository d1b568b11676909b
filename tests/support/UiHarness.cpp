// The headless user-interface harness: a context, a hierarchy from a layout,
// scripted input and the recorder.
#include "support/UiHarness.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>

#include "engine/ui/uiControl.h"
#include "engine/ui/uiTextEntry.h"
#include "engine/ui/uiWindow.h"
#include "platform/effect/DeltaTime.h"
#include "platform/file/File.h"
#include "platform/gv/gvFile.h"
#include "platform/gv/gvFileFactory.h"
#include "gfx/gfxInterface.h"
#include "gfx/gfxWindow.h"
#include "platform/input/InputEvent.h"
#include "platform_linux/host/iPhoneHooks.h"
#include "platform_linux/host/textfield/iPhoneTextField.h"
#include "platform/input/device/iPhoneInput.h"
#include "platform/input/inpDevice.h"
#include "platform/input/inpEventMgr.h"
#include "platform/input/inpModule.h"
#include "support/InputStandIns.h"
#include "platform/log/logClient_Capture.h"
#include "platform/reflect/Register.h"
#include "platform/serial/gvObjSerial.h"
#include "platform/state/StateMachine.h"
#include "platform/system/TimeFrame.h"
#include "platform/user/User.h"

namespace twui {

namespace {
Recorder* s_recorder = nullptr;  // the running harness's

// The finger of replayed touches: one identity from touch-down to lift-off.
void* const kFinger = reinterpret_cast<void*>(static_cast<intptr_t>(1));
// Where the finger was last reported: a report's previous location.
Vec2f s_fingerAt = {0.0f, 0.0f};

// An interface with a window and no device: what the context binds its input
// contexts on when the caller brings no graphics.
class InputOnlyInterface : public gfxInterface {
public:
  InputOnlyInterface() {
    gfxWindow* window = new gfxWindow;
    window->setInterface(this);
    m_window.set(window);
  }
};
}  // namespace

HX_CLASS_IMPL_EX(HarnessContext, "twHarnessContext", nullptr, &enContext::s_typeInfo, HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(Recorder, "twRecorder", nullptr, &Object::s_typeInfo, HX_ALLOC, 0) {
  REG_EVENT_FUNC("Record", StateEvent, &Recorder::Record);
}
HX_CLASS_IMPL_EX(TestControl, "twTestControl", nullptr, &uiControl::s_typeInfo, HX_ALLOC, 0) {
  REG_VALUE("TakesPing", m_takesPing, true);
  REG_COMMAND_FUNC("Ping", Command, &TestControl::Ping);
}

// name        member         default
HX_CLASS_IMPL_EX(ResizingTarget, "twResizingTarget", nullptr, &uiRenderTargetScene::s_typeInfo, HX_ALLOC, 0) {
  REG_VALUE("ResizeAt", m_resizeAt, 0);
  REG_VALUE("ResizeTo", m_resizeTo);
}

bool ResizingTarget::_update(float seconds) {
  if (++m_updates == m_resizeAt) {
    setWidth(m_resizeTo[0]);
    setHeight(m_resizeTo[1]);
  }
  return uiRenderTargetScene::_update(seconds);
}

// name      member    default
HX_CLASS_IMPL_EX(TestGauge, "twTestGauge", nullptr, &objNamedNode::s_typeInfo, HX_ALLOC, 0) {
  REG_VALUE("Level",  m_level, 0);
  REG_VALUE("Shown",  m_shown, false);
  REG_VALUE("Flags",  m_flags);
  REG_FILE ("Layout", m_layout);
}

HX_INPUT_CONTEXT_IMPL(TestControl, inp_control, "NULL")
void TestControl::s_setupContext_inp_control(inpContext*) {}

e_evResult TestControl::Ping(const Command*) {
  if (!m_takesPing) return EV_RESULT_NONE;
  if (s_recorder) s_recorder->lines.push_back(std::string("control Ping ") + getName());
  return EV_RESULT_HANDLED;
}

bool HarnessContext::adoptHierarchy(uiHierarchy* hierarchy) {
  if (!_addChild(hierarchy, nullptr)) return false;
  m_hierarchy = hierarchy;
  return true;
}

e_evResult Recorder::onControlEvent(const ControlEvent* event) {
  std::string path = "-";
  if (event && event->source) {
    path.clear();
    for (const objNode* n = event->source; n && !hxNodeIsA(n, &uiHierarchy::s_typeInfo); n = n->getParent())
      path = std::string(n->getName()) + (path.empty() ? "" : ".") + path;
  }
  lines.push_back(std::string("event ") + (event ? event->getClass()->getScopedName() : "?") + " " + path);
  return EV_RESULT_NONE;
}

e_evResult Recorder::Record(const StateEvent* event) {
  const char* name = event ? event->getString("Name") : nullptr;
  lines.push_back(std::string("state Record ") + (name ? name : (event && event->command ? event->command->getName() : "?")));
  return EV_RESULT_HANDLED;
}

bool parseScript(const std::string& text, std::vector<ScriptLine>& out, std::string& error) {
  std::istringstream in(text);
  std::string raw;
  int number = 0;
  out.clear();
  while (std::getline(in, raw)) {
    ++number;
    // A '#' starts a comment unless it lies inside a typed text's quotes.
    size_t hash = raw.find('#');
    const size_t open = raw.find('"');
    if (open != std::string::npos && open < hash) {
      const size_t close = raw.rfind('"');
      hash = close > open ? raw.find('#', close) : std::string::npos;
    }
    if (hash != std::string::npos) raw.erase(hash);
    std::istringstream words(raw);
    ScriptLine line;
    if (!(words >> line.frame)) {
      std::string rest;
      if (std::istringstream(raw) >> rest) {
        error = "line " + std::to_string(number) + ": no frame number";
        return false;
      }
      continue;  // blank
    }
    bool ok = line.frame >= 0 && line.frame <= 100000 && (words >> line.kind);
    if (ok && line.kind == "touch") {
      ok = (words >> line.detail >> line.point.x >> line.point.y) &&
           (line.detail == "began" || line.detail == "moved" || line.detail == "ended");
      std::string word;
      if (ok && (words >> word)) ok = word == "taps" && (words >> line.taps) && line.taps >= 0;
    } else if (ok && line.kind == "axes") {
      ok = static_cast<bool>(words >> line.detail >> line.point.x >> line.point.y);
    } else if (ok && line.kind == "wheel") {
      ok = static_cast<bool>(words >> line.value);
    } else if (ok && line.kind == "key") {
      ok = (words >> line.detail >> raw) && (raw == "press" || raw == "release");
      line.value = raw == "press" ? 1.0f : 0.0f;
    } else if (ok && line.kind == "type") {
      // The text between the first and the last double quote, as UTF-8.
      const size_t open = raw.find('"'), close = raw.rfind('"');
      ok = open != std::string::npos && close > open;
      if (ok) {
        line.detail = raw.substr(open + 1, close - open - 1);
        words.str(raw.substr(close + 1));
        words.clear();
      }
    } else if (ok && (line.kind == "backspace" || line.kind == "return")) {
    } else {
      ok = false;
    }
    std::string extra;
    if (ok && (words >> extra)) ok = false;
    if (ok && !out.empty() && line.frame < out.back().frame) ok = false;
    if (!ok) {
      error = "line " + std::to_string(number) + ": cannot read '" + raw + "'";
      return false;
    }
    out.push_back(line);
  }
  return true;
}

Harness::Harness()
    : m_context(nullptr), m_hierarchy(nullptr), m_recorder(new Recorder), m_device(nullptr), m_input(nullptr),
      m_inputOnly(nullptr), m_user(nullptr), m_files(nullptr), m_frame(0) {
  Namespace::initialize();
  File::initialize(false);
  gvFile::Initialize();
  gvObjSerial::install();
  ValueData::setFileNameFunc(&File::getFilename);
  if (!g_gvFileFactory) m_files = new gvFileFactory();
  m_context = new HarnessContext;
  s_recorder = m_recorder;
  // The input module: the stand-in devices go first so that the class
  // contexts' "Keyboard", "Mouse" and "x360Controller" bindings map when the
  // module adds the contexts at start-up.
  if (!g_inp) {
    m_input = new inpModule;
    if (!addStandInDevices(m_input) || !m_input->_initialize()) {
      m_input->_terminate();
      m_input->destroy();
      m_input = nullptr;
    }
  }
  // The handheld's touch screen is the active device: a cursor device.
  m_device = g_inp ? g_inp->findDevice("iPhone") : nullptr;
  // Input reaches the bindings only through instances that a user holds: one
  // player holds them all, the handheld active, as the device's user does.
  if (m_input) {
    m_user = new User(0);
    for (const char* device : {"iPhone", "Keyboard", "Mouse", "x360Controller"})
      if (inpDeviceInstance* instance = m_input->acquireDeviceInstance(device))
        if (!m_user->addInputDeviceInstance(instance)) m_input->releaseDeviceInstance(instance);
    m_user->setActiveDevice(g_iPhoneInst.get());
  }
}

Harness::~Harness() {
  if (m_hierarchy) {
    m_hierarchy->removeStateListener(m_recorder);
    m_hierarchy->destroy();
    m_context->dropHierarchy();
  }
  m_context->setGfx(nullptr);
  m_context->destroy();
  // The window's event manager goes with the window, leaving the host's input.
  if (m_inputOnly) m_inputOnly->destroy();
  if (m_user) m_user->destroy();  // hands the instances back to the module
  // Terminating shuts the static contexts down, so they hold no items when
  // the program's statics go.
  if (m_input) {
    m_input->_terminate();
    m_input->destroy();
  }
  if (s_recorder == m_recorder) s_recorder = nullptr;
  delete m_recorder;
  if (m_files) m_files->destroy();
}

bool Harness::load(const std::string& path, std::string& error) {
  objSerial* loaded = nullptr;
  bool syntax = false;
  {
    logClient_Capture capture;
    loaded = objSerial::_load(File::registerFilename(path.c_str(), true), &uiHierarchy::s_typeInfo);
    syntax = capture.text().find("Syntax error") != std::string::npos;
    if (!loaded || syntax) error = path + ": " + (loaded ? "syntax errors" : "holds no uiHierarchy") + "\n" + capture.text();
  }
  if (!loaded || syntax) {
    if (loaded) loaded->destroy();
    return false;
  }
  return _place(static_cast<uiHierarchy*>(loaded), error);
}

bool Harness::adopt(uiHierarchy* hierarchy, std::string& error) { return _place(hierarchy, error); }

bool Harness::_setupInput(std::string& error) {
  if (!g_inp || !m_device) {
    error = "the input module does not start";
    return false;
  }
  if (!m_context->getGfxWindow()) {
    m_inputOnly = new InputOnlyInterface;
    m_context->setGfx(m_inputOnly);
  }
  gfxWindow* window = m_context->getGfxWindow();
  if (!window->getEventManager()) window->setupInput(g_inp);
  if (!window->getEventManager()) {
    error = "the window has no input event manager";
    return false;
  }
  iphone_setActiveInput(window, window->getEventManager());
  return true;
}

bool Harness::_place(uiHierarchy* hierarchy, std::string& error) {
  // Before the hierarchy attaches: it binds "inp_cursor" on the window then.
  if (!_setupInput(error)) {
    hierarchy->destroy();
    return false;
  }
  if (!hierarchy->getOrthoView()) {
    enViewOrthoUI* view = new enViewOrthoUI;
    view->setViewport({0.0f, 0.0f, kWidth, kHeight});
    if (!hierarchy->_addChild(view, nullptr)) {
      view->destroy();
      hierarchy->destroy();
      error = "the hierarchy refused its view";
      return false;
    }
  }
  if (!m_context->adoptHierarchy(hierarchy)) {
    hierarchy->destroy();
    error = "the context refused the hierarchy";
    return false;
  }
  m_hierarchy = hierarchy;
  m_hierarchy->setActiveDevice(m_device);
  // A machine written into the layout starts as the file's set-up left it.
  if (StateMachine* machine = hierarchy->getStateMachine())
    if (!machine->getCurrentState() && !machine->initialize()) {
      error = "the layout's state machine does not initialise";
      return false;
    }
  m_hierarchy->addStateListener(m_recorder);
  return true;
}

bool Harness::frames(int n) {
  for (int i = 0; i < n; ++i) {
    ++m_frame;
    // As the frame clock publishes it: the step of the frame being run.
    g_systemFrame.frameTime = kStep;
    // As the context does: the frame's input first, then the hierarchy.
    if (!dispatchInput() || !m_hierarchy || !m_hierarchy->update(DeltaTime(kStep))) return false;
  }
  return true;
}

bool Harness::dispatchInput() {
  gfxWindow* window = m_context->getGfxWindow();
  return !window || window->updateInput(kStep);
}

int Harness::touch(int phase, Vec2f p, int taps, bool primary) {
  if (!m_hierarchy) return 0;
  inpTouch* t = new inpTouch;
  t->m_phase = phase;
  t->m_primary = primary;
  t->m_tapCount = taps;
  t->m_location = p;
  LinkedList<inpTouch*, MEM_MAIN> touches;
  touches.append(t);
  ieTouchScreen event;
  event.action = phase == INP_TOUCH_BEGAN ? INP_ACTION_PRESS : (phase == INP_TOUCH_ENDED ? INP_ACTION_RELEASE : INP_ACTION_NONE);
  event.touches = &touches;
  // A tap count of 0 is no touch the device reports. As the host does, the
  // touches-present flag follows the finger and the window reads it.
  if (taps > 0) g_iPhoneHasTouches = phase == INP_TOUCH_ENDED ? 0 : 1;
  if (gfxWindow* window = m_context->getGfxWindow()) window->_updateMouse();
  const int answer = taps > 0 ? m_hierarchy->_touchScreen(&event) : 0;
  t->destroy();
  return answer;
}

int Harness::cursorMove(Vec2f p) {
  if (!m_hierarchy) return 0;
  ieAnalogAxes axes;
  axes.value = p;
  return m_hierarchy->_cursorMove(&axes);
}

bool Harness::_resolve(const std::string& name, int& instance, int& input) const {
  const size_t dot = name.find('.');
  if (!g_inp || dot == std::string::npos) return false;
  const std::string deviceName = name.substr(0, dot);
  const inpDevice* device = g_inp->findDevice(deviceName.c_str());
  const inpDevice::Input* in = device ? device->findInput(name.c_str() + dot + 1) : nullptr;
  if (!in) return false;
  for (int i = 0; i < g_inp->getDeviceInstanceSlots(); ++i) {
    const inpDeviceInstance* candidate = g_inp->getDeviceInstance(i);
    if (candidate && candidate->getDevice() == device) {
      instance = candidate->getIndex();
      input = in->getIndex();
      return true;
    }
  }
  return false;
}

bool Harness::replay(const ScriptLine& line) {
  inpEventMgr* host = iphone_getActiveInputManager();
  if (!host) return false;
  if (line.kind == "touch") {
    // A tap count of 0 is no touch the device reports.
    if (line.taps <= 0) return true;
    if (!g_iPhoneInst) return false;
    const bool began = line.detail == "began", ended = line.detail == "ended";
    inpTouch* t = new inpTouch;
    t->m_phase = began ? INP_TOUCH_BEGAN : (ended ? INP_TOUCH_ENDED : INP_TOUCH_MOVED);
    t->m_tapCount = line.taps;
    t->m_location = line.point;
    t->m_prevLocation = began ? line.point : s_fingerAt;
    t->m_platformTouch = kFinger;
    s_fingerAt = line.point;
    inpTouchList* touches = new inpTouchList;
    touches->append(t);
    // As the host does: the touches-present flag follows the finger.
    g_iPhoneHasTouches = ended ? 0 : 1;
    if (gfxWindow* window = m_context->getGfxWindow()) window->_updateMouse();
    const e_inpAction action = began ? INP_ACTION_TOUCH_BEGAN : (ended ? INP_ACTION_TOUCH_ENDED : INP_ACTION_TOUCH_MOVED);
    return host->addInputEvent(g_iPhoneInst->getIndex(), iPhoneInput::INPUT_SCREEN, action, touches);
  }
  // The keyboard's keys reach the device's text field, which sends them on.
  if (line.kind == "type") {
    unsigned short* text = uiTextEntry_fromUtf8(line.detail.c_str(), MEM_TEMP);
    size_t n = 0;
    while (text && text[n]) ++n;
    const bool typed = text && iPhoneTextField::type(text, n) == n;
    MemoryManager::Free(MEM_TEMP, text);
    return typed;
  }
  if (line.kind == "backspace") return iPhoneTextField::backspace();
  if (line.kind == "return") return iPhoneTextField::pressReturn();
  int instance = -1, input = -1;
  if (line.kind == "wheel") return _resolve("Mouse.Wheel", instance, input) && host->addAnalogEvent(instance, input, line.value);
  if (!_resolve(line.detail, instance, input)) return false;
  if (line.kind == "axes") return host->addAxesEvent(instance, input, line.point);
  if (line.kind == "key")
    return host->addButtonEvent(instance, input, line.value != 0.0f ? INP_ACTION_PRESS : INP_ACTION_RELEASE);
  return false;
}

namespace {
void listen(objNode* node, Recorder* recorder) {
  for (objNode* n = node->getChildren(); n; n = n->getNext()) {
    if (hxNodeIsA(n, &uiControl::s_typeInfo))
      static_cast<uiControl*>(n)->addUniqueListener<&Recorder::onControlEvent>(recorder);
    listen(n, recorder);
  }
}
}  // namespace

void Harness::listenToControls() {
  if (m_hierarchy) listen(m_hierarchy, m_recorder);
}

bool Harness::sendCommand(uiControl* from, const char* name) {
  if (!from) return false;
  Command command(name);
  m_recorder->lines.push_back(std::string("command ") + name);
  return from->processCommand(&command);
}

std::string Harness::pathOf(const objNode* node) const {
  if (!node) return "-";
  if (node == m_hierarchy) return "<hierarchy>";
  std::string path;
  for (const objNode* n = node; n && n != m_hierarchy; n = n->getParent())
    path = std::string(n->getName()) + (path.empty() ? "" : ".") + path;
  return path;
}

std::vector<std::string> Harness::focusChain() const {
  std::vector<std::string> chain;
  for (const uiElement* e = m_hierarchy ? m_hierarchy->getCursorFocus() : nullptr; e && e != m_hierarchy;
       e = e->getParentElement())
    chain.push_back(pathOf(e));
  std::reverse(chain.begin(), chain.end());
  return chain;
}

}  // namespace twui
