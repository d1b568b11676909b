// The headless user-interface harness: a context, a hierarchy from a layout,
// scripted input and the recorder.
#include "support/UiHarness.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "engine/ui/uiControl.h"
#include "engine/ui/uiWindow.h"
#include "platform/effect/DeltaTime.h"
#include "platform/file/File.h"
#include "platform/gv/gvFile.h"
#include "platform/gv/gvFileFactory.h"
#include "gfx/gfxWindow.h"
#include "platform/input/InputEvent.h"
#include "platform_linux/host/iPhoneHooks.h"
#include "platform/input/device/iPhoneInput.h"
#include "platform/input/inpDevice.h"
#include "platform/log/logClient_Capture.h"
#include "platform/reflect/Register.h"
#include "platform/serial/gvObjSerial.h"
#include "platform/state/StateMachine.h"

namespace twui {

namespace {
Recorder* s_recorder = nullptr;  // the running harness's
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
    const size_t hash = raw.find('#');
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
    : m_context(nullptr), m_hierarchy(nullptr), m_recorder(new Recorder), m_device(nullptr), m_files(nullptr), m_frame(0) {
  Namespace::initialize();
  File::initialize(false);
  gvFile::Initialize();
  gvObjSerial::install();
  ValueData::setFileNameFunc(&File::getFilename);
  if (!g_gvFileFactory) m_files = new gvFileFactory();
  m_context = new HarnessContext;
  s_recorder = m_recorder;
  // The input module names the class contexts at start-up; the harness has none.
  for (inpContext* c : {&TestControl::inp_control, &uiHierarchy::inp_cursor})
    if (!c->isInitialized()) c->initialize();
  // The handheld's touch screen is the active device: a cursor device.
  m_device = new iPhoneInput;
}

Harness::~Harness() {
  if (m_hierarchy) {
    m_hierarchy->removeStateListener(m_recorder);
    m_hierarchy->destroy();
    m_context->dropHierarchy();
  }
  m_context->setGfx(nullptr);
  m_context->destroy();
  m_device->destroy();
  // Static contexts must not hold items when the program's statics go (the
  // class records they would ask may be gone by then).
  for (inpContext* c : {&TestControl::inp_control, &uiHierarchy::inp_cursor})
    c->destroy();  // a static context only drops its items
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

bool Harness::_place(uiHierarchy* hierarchy, std::string& error) {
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
    if (!m_hierarchy || !m_hierarchy->update(DeltaTime(kStep))) return false;
  }
  return true;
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

bool Harness::replay(const ScriptLine& line) {
  if (line.kind == "touch") {
    const int phase = line.detail == "began" ? INP_TOUCH_BEGAN : (line.detail == "moved" ? INP_TOUCH_MOVED : INP_TOUCH_ENDED);
    touch(phase, line.point, line.taps);
    return true;
  }
  if (line.kind == "axes") {
    cursorMove(line.point);
    return true;
  }
  return false;  // keys and the wheel need the stand-in devices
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
