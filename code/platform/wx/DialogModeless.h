// A dialog that realises itself and runs its update loop on a thread of its
// own, with a small state machine under a lock: not started, running, close
// requested, failed.
#pragma once

#include <cstdint>

#include "platform/wx/TopLevel.h"
#include "platform_linux/Mutex.h"
#include "platform_linux/Thread.h"

namespace wx {

enum e_ModelessState {
  MODELESS_NOT_STARTED = 0,
  MODELESS_RUNNING = 1,
  MODELESS_CLOSE = 2,
  MODELESS_FAILED = 3
};

class DialogModeless : public Dialog {
  WX_CLASS(DialogModeless)
public:
  DialogModeless();
  // Joins a remaining thread.
  ~DialogModeless() override;

  e_ModelessState getModelessState();
  void setModelessState(e_ModelessState state);

  // Starts the dialog thread and waits until it has realised the window (or
  // failed); true when running. A thread that cannot start fails at once.
  bool realize() override;
  // Never started, closed or failed: joins the thread (when there is one) and
  // destroys the window. Otherwise only requests the close; the caller calls
  // destroy() again to finish.
  void destroy() override;
  // The periodic work, on the dialog thread under the update lock; false ends the loop.
  virtual bool _update() { return true; }

  static int _s_modelessDialogThreadCb(void* dialog);

protected:
  // Starts the dialog thread: 0, or the system's error code.
  virtual int _startDialogThread();

  uint64_t m_updatePeriod;  // microseconds
  e_ModelessState m_state;
  Mutex m_stateLock;
  Thread m_thread;
  Mutex m_updateLock;
  uint64_t m_startStamp;
};

}  // namespace wx
