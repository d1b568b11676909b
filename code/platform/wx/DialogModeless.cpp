// The modeless dialog: realisation and the update loop on the dialog's own
// thread, and the locked state machine other threads read and write.
#include "platform/wx/DialogModeless.h"

#include <cstring>

#include "platform/app/Application.h"
#include "platform/log/logServer.h"
#include "platform_linux/Platform.h"
#include "platform_linux/SystemClock.h"

HX_CLASS_IMPL_EX(wx::DialogModeless, "DialogModeless", &wx::s_typeInfo, &wx::Dialog::s_typeInfo, HX_ALLOC, 0) {}

namespace wx {

DialogModeless::DialogModeless() : m_updatePeriod(5000), m_state(MODELESS_NOT_STARTED), m_startStamp(0) {}

DialogModeless::~DialogModeless() {
  // A thread still attached is asked to end before the join; the object is
  // going away, so it must not run another pass.
  setModelessState(MODELESS_CLOSE);
  if (m_thread.hasHandle()) m_thread.join();
}

e_ModelessState DialogModeless::getModelessState() {
  MutexLock lock(m_stateLock);
  return m_state;
}

void DialogModeless::setModelessState(e_ModelessState state) {
  MutexLock lock(m_stateLock);
  m_state = state;
}

int DialogModeless::_startDialogThread() { return m_thread.start(&DialogModeless::_s_modelessDialogThreadCb, this); }

bool DialogModeless::realize() {
  if (isRealized()) return true;
  if (getModelessState() == MODELESS_NOT_STARTED) {
    const int error = _startDialogThread();
    if (error != 0) {
      // Nothing would ever leave the not-started state: fail now.
      TW_LOG_ERROR("^Rcannot start the thread of dialog [^G%s^^]: error %d^^\f",
                            getName(), error);
      setModelessState(MODELESS_FAILED);
      return false;
    }
  }
  for (;;) {
    const e_ModelessState state = getModelessState();
    if (state != MODELESS_NOT_STARTED) return state != MODELESS_FAILED;
    // A thread that ended without leaving the first state failed.
    if (!m_thread.isRunning() && getModelessState() == MODELESS_NOT_STARTED) {
      setModelessState(MODELESS_FAILED);
      return false;
    }
    Platform::usSleep(m_updatePeriod);
  }
}

int DialogModeless::_s_modelessDialogThreadCb(void* argument) {
  DialogModeless* dialog = static_cast<DialogModeless*>(argument);
  if (s_threadNameTls.valid()) Thread::setName(dialog->getName());
  int result = 0;
  if (!dialog->Window::realize()) {
    dialog->setModelessState(MODELESS_FAILED);
    result = MODELESS_FAILED;
  } else {
    // A close requested before the start is kept.
    {
      MutexLock lock(dialog->m_stateLock);
      if (dialog->m_state == MODELESS_NOT_STARTED) dialog->m_state = MODELESS_RUNNING;
    }
    for (;;) {
      bool updated;
      {
        MutexLock lock(dialog->m_updateLock);
        updated = dialog->_update();
      }
      if (SystemClock::Current() - dialog->m_startStamp > dialog->m_updatePeriod)
        Platform::usSleep(dialog->m_updatePeriod);
      if (dialog->getModelessState() == MODELESS_CLOSE) {
        dialog->restore();
        result = 0;
        break;
      }
      if (!updated) {
        result = 0;
        break;
      }
    }
  }
  Application::unregThread();
  return result;
}

void DialogModeless::destroy() {
  const e_ModelessState state = getModelessState();
  // A dialog whose thread never started has nothing to close: it goes at once.
  const bool neverStarted = state == MODELESS_NOT_STARTED && !m_thread.hasHandle();
  if (neverStarted || state == MODELESS_CLOSE || state == MODELESS_FAILED) {
    if (m_thread.hasHandle()) m_thread.join();
    Window::destroy();
    return;
  }
  setModelessState(MODELESS_CLOSE);
}

}  // namespace wx
