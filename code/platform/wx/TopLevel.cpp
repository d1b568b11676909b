// Top-level windows: states, caption, activation commands and the deferred
// close; frames and dialogs.
#include "platform/wx/TopLevel.h"

#include <cstring>

#include "platform/memory/MemoryManager.h"

// Keeps the state flags and caption of frames and dialogs and runs their close in two steps.
// close() reaches _onClose, which posts a "Close" command with a result record; the window lives
// on until update() finds the record processed and either keeps or destroys the window.
// Minimising, maximising and restoring set the flag first and call the platform hook second, so
// the hook sees the new state.
HX_CLASS_IMPL_EX(wx::TopLevel, "TopLevel", &wx::s_typeInfo, &wx::Window::s_typeInfo, HX_ALLOC, 0) {
  // name          member         set function                     default
  REG_VALUE_SET("Resizable", m_resizable, &wx::TopLevel::setResizable,  false);
  REG_VALUE_SET("Minimized", m_minimized, &wx::TopLevel::_setMinimized, false);
  REG_VALUE_SET("Maximized", m_maximized, &wx::TopLevel::_setMaximized, false);
  REG_FLAGS(VALUE_FLAG_SETTING);
  REG_VALUE_FLAG("Position", VALUE_FLAG_SETTING, true);
  REG_VALUE_FLAG("Dimensions", VALUE_FLAG_SETTING, true);
}

HX_CLASS_IMPL_EX(wx::Frame, "Frame", &wx::s_typeInfo, &wx::TopLevel::s_typeInfo, HX_ALLOC, 0) {
  REG_VALUE_SET("FullscreenCapable", m_fullscreenCapable, &wx::Frame::setFullscreenCapable, false);
}

HX_CLASS_IMPL_EX(wx::Dialog, "Dialog", &wx::s_typeInfo, &wx::TopLevel::s_typeInfo, HX_ALLOC, 0) {}

namespace wx {

TopLevel::TopLevel()
    : EventHandler(this),
      m_active(true),
      m_closeRequest(nullptr),
      m_resizable(false),
      m_minimized(false),
      m_maximized(false),
      m_caption(nullptr) {}

TopLevel::~TopLevel() {
  MemoryManager::Free(MEM_MAIN, m_caption);
  m_caption = nullptr;
  if (m_closeRequest) {
    // The record was built by placement new in MemoryManager memory, so it needs an explicit
    // destructor call and Free instead of delete.
    m_closeRequest->~evResult();
    MemoryManager::Free(MEM_MAIN, m_closeRequest);
    m_closeRequest = nullptr;
  }
  // The handler part drops every listener when it is destroyed.
}

void TopLevel::_setActiveFlag(bool on) {
  // m_active starts true, so the first activation of a new window posts nothing.
  if (on == m_active) return;
  if (on && isMinimized()) return;
  m_active = on;
  Command* command = new Command(on ? "Activate" : "Deactivate");
  if (command) _postEvent(this, command, nullptr);
}

void TopLevel::maximize() {
  if (m_maximized) return;
  _setMaximizedFlag(true);
  _maximize();
}

void TopLevel::minimize() {
  if (m_minimized) return;
  _setMinimizedFlag(true);
  _minimize();
}

void TopLevel::restore() {
  // One state is undone per call: a window both minimised and maximised comes back maximised, and
  // a second restore() clears that.
  if (m_minimized) {
    _setMinimizedFlag(false);
    _restore();
  } else if (m_maximized) {
    _setMaximizedFlag(false);
    _restore();
  }
}

bool TopLevel::_setMinimized(bool on) {
  if (on == m_minimized) return true;
  if (on) minimize();
  else restore();
  return true;
}

bool TopLevel::_setMaximized(bool on) {
  if (on == m_maximized) return true;
  if (on) maximize();
  else restore();
  return true;
}

bool TopLevel::setResizable(bool on) {
  if (m_realized) _setResizable(on);
  m_resizable = on;
  return true;
}

bool TopLevel::setWindowCaption(const char* caption) {
  if (m_realized) _setWindowCaption(caption);
  // The copy is made before the old caption is freed, so a failed allocation keeps the stored one
  // and getWindowCaption() may itself be passed in.
  char* copy = nullptr;
  if (caption) {
    const size_t n = std::strlen(caption) + 1;
    copy = static_cast<char*>(MemoryManager::Alloc(MEM_MAIN, n));
    if (!copy) return false;
    std::memcpy(copy, caption, n);
  }
  MemoryManager::Free(MEM_MAIN, m_caption);
  m_caption = copy;
  return true;
}

const char* TopLevel::_getWindowText() const { return m_caption ? m_caption : getName(); }

bool TopLevel::close() { return _onClose(nullptr); }

bool TopLevel::_onClose(EventClose_t*) {
  if (m_closeRequest) return false;
  // Both allocations come before the post, so a failure leaves no pending request and a later
  // close() can try again.
  void* slot = MemoryManager::Alloc(MEM_MAIN, sizeof(evResult));
  if (!slot) return false;
  Command* command = new Command("Close");
  if (!command) {
    MemoryManager::Free(MEM_MAIN, slot);
    return false;
  }
  m_closeRequest = new (slot) evResult();
  _postEvent(this, command, m_closeRequest);
  return false;
}

bool TopLevel::update() {
  if (!m_closeRequest || !m_closeRequest->processed) return true;
  // A handled answer keeps the window; dropping the record lets a later close() ask again.
  if (m_closeRequest->result == EV_RESULT_HANDLED) {
    m_closeRequest->~evResult();
    MemoryManager::Free(MEM_MAIN, m_closeRequest);
    m_closeRequest = nullptr;
    return true;
  }
  destroy();
  return false;
}

bool TopLevel::_onDestroy(EventDestroy_t*) {
  destroy();
  return true;  // the window part's answer; the window is gone now
}

bool TopLevel::_postRealize() {
  if (!Window::_postRealize()) return false;
  // The hooks are called directly because maximize() and minimize() return early when their flag
  // is set. Minimising comes last, so it wins when both are set.
  if (m_maximized) _maximize();
  if (m_minimized) _minimize();
  return true;
}

bool Frame::setFullscreenCapable(bool on) {
  if (m_realized) _setFullscreenCapable(on);
  m_fullscreenCapable = on;
  return true;
}

bool Dialog::addControl(Control* control) {
  if (!control || !_addChild(control, nullptr)) return false;
  if (isRealized()) control->realize();
  return true;
}

}  // namespace wx
