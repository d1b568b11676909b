// The input frame: its event manager, context bindings, default device,
// active-input hand-over to the host, cursor and touch word.
#include "platform/wx/InputFrame.h"

#include <cstring>

#include "platform/input/inpContext.h"
#include "platform/input/inpDevice.h"
#include "platform/input/inpEventMgr.h"
#include "platform/input/inpModule.h"
#include "platform/wx/Application.h"
#include "platform_linux/Platform.h"
#include "platform_linux/host/iPhoneHooks.h"

// Connects a frame to the input system through one event manager taken from the input module. The
// constructor sets this up when the global application is a window application; without a manager,
// binding and updating input answer false. Events from the manager pass through _eventPassthrough
// to the frame's own listeners. activate hands the frame and its manager to the host, and the
// destructor withdraws them. Each update copies the host's touch word before choosing the cursor.
HX_CLASS_IMPL_EX(wx::InputFrame, "InputFrame", &wx::s_typeInfo, &wx::Frame::s_typeInfo, HX_ALLOC, 0) {
  // name     member    set function                     default
  REG_VALUE_SET("Hide", m_hide, &wx::InputFrame::_setMouseHide, false);
  REG_CHILD_MAP(nullptr, m_eventMgr);
  REG_CHILD_FILTER("inpEventMgr", CHILD_FILTER_ALLOW);
  REG_EVENT_FUNC("toggleFullscreen", Event, &wx::InputFrame::toggleFullscreen);
}

namespace wx {

// One static context shared by all input frames; setupInput binds it with the particular frame as
// its object.
inpContext InputFrame::input("input", "NULL", &InputFrame::s_typeInfo, &InputFrame::s_setupContext_input);

void InputFrame::s_setupContext_input(inpContext*) {}

// The touch word is -1 until the first update reads the host's value.
InputFrame::InputFrame() : m_eventMgr(nullptr), m_cursor{}, m_touch(-1), m_hide(false) {
  if (wx::Application* app = hxCast<wx::Application>(g_platformApp)) setupInput(app->getInputModule());
}

InputFrame::~InputFrame() {
  // The host was given this frame and its manager in activate, so it has to let go of them before
  // the manager is destroyed.
  if (iphone_getActiveInputFrame() == this) iphone_setActiveInput(nullptr, nullptr);
  if (m_eventMgr) {
    inpEventMgr* manager = m_eventMgr;
    // Cleared before the destroy, so a call that reaches the frame meanwhile finds no manager.
    m_eventMgr = nullptr;
    manager->destroy();
  }
  m_hide = false;
}

bool InputFrame::setupInput(inpModule* module) {
  m_eventMgr = module ? module->createEventManager() : nullptr;
  if (m_eventMgr) {
    // Listens before any context is bound, so the frame's listeners are in place first.
    m_eventMgr->addUniqueListener<&InputFrame::_eventPassthrough>(this);
    m_eventMgr->bindContext(&input, this, nullptr, 0, false);
    _setupDefaultDevice();
  }
  return true;
}

bool InputFrame::bindContext(const inpContext* context, Object* object, const User* user, int priority,
                             bool flag) {
  if (!context || !m_eventMgr) return false;
  return m_eventMgr->bindContext(context, object, user, priority, flag);
}

bool InputFrame::unbindContext(const inpContext* context, Object* object, const User* user) {
  if (!context || !m_eventMgr) return false;
  return m_eventMgr->unbindContext(context, object, user);
}

const inpDevice* InputFrame::getActiveDevice() const { return m_eventMgr ? m_eventMgr->getActiveDevice() : nullptr; }

bool InputFrame::updateInput(float seconds) {
  if (!m_eventMgr) return false;
  // A manager that does not want to execute is no failure, unlike a missing one.
  if (!m_eventMgr->_doExecute()) return true;
  return m_eventMgr->_execute(seconds);
}

void InputFrame::setCursor(const char* name) {
  // Null empties the name. Longer names are cut to 511 characters, and the frame's own buffer is
  // left as it is.
  if (!name) {
    m_cursor[0] = 0;
    return;
  }
  if (name == m_cursor) return;
  size_t n = std::strlen(name);
  if (n > kCursorSize - 1) n = kCursorSize - 1;
  std::memmove(m_cursor, name, n);
  m_cursor[n] = 0;
}

e_evResult InputFrame::toggleFullscreen(const Event*) {
  // A frame that cannot go fullscreen still reports the event as handled.
  if (!isFullscreenCapable()) return EV_RESULT_HANDLED;
  if (isFullscreen()) restore();
  else fullscreen();
  return EV_RESULT_HANDLED;
}

// The manager receives the result of the frame's own dispatch.
e_evResult InputFrame::_eventPassthrough(const Event* event) { return _dispatchEvent(event); }

void InputFrame::activate() {
  TopLevel::activate();
  iphone_setActiveInput(this, m_eventMgr);
}

void InputFrame::_setupDefaultDevice() {
  if (!g_inp || !m_eventMgr) return;
  // Looks by name and type under the module first, and asks findDevice only when that gives
  // nothing. The type passed to _find is what makes the cast valid. If both find nothing, the
  // manager's default device is left alone.
  objNode* found = g_inp->_find("iPhone", &inpDevice::s_typeInfo, g_inp, nullptr);
  inpDevice* device = found ? static_cast<inpDevice*>(found) : g_inp->findDevice("iPhone");
  if (device) m_eventMgr->setDefaultDevice(device);
}

void InputFrame::_updateMouse() { m_touch = g_iPhoneHasTouches; }

bool InputFrame::update() {
  // Gives up 5 ms of processor time per pass while the frame is in the background; the rest of the
  // update still runs.
  if (!isActive() || isMinimized()) Platform::msSleep(5);
  // Must come before the test below, which would otherwise use the touch word of the previous
  // pass.
  _updateMouse();
  if (m_touch != 0) Platform::SetCurrentCursor(m_cursor);
  return TopLevel::update();
}

}  // namespace wx
