// The frame state machine of the root module.
#include "platform/module/sysModule.h"

HX_CLASS_IMPL_EX(sysModule, "sysModule", nullptr, &Module::s_typeInfo, HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {}

void sysModule::setFrameState(int state) {
  MutexLock lock(m_mutex);
  m_frameState = state;
  m_stateChanged = true;
}

int sysModule::getFrameState() {
  MutexLock lock(m_mutex);
  return m_frameState;
}

void sysModule::_runState(int state) {
  if (state == FRAME_INITIALIZE) {
    if (!_initStep()) {
      setFrameState(FRAME_TERMINATE);
      return;
    }
    MutexLock lock(m_mutex);
    if (m_stateChanged) return;  // _initialize chose the state itself
    m_frameState = FRAME_RUN;
    m_stateChanged = true;
  } else if (state == FRAME_RUN) {
    if (!_execute(0.0f)) setFrameState(FRAME_TERMINATE);
  }
}

bool sysModule::singleFrame(bool& done) {
  done = false;
  int state;
  {
    MutexLock lock(m_mutex);
    state = m_frameState;
    m_stateChanged = false;
  }
  if (state == FRAME_TERMINATE) {
    if (!_termStep()) return false;
    done = true;
    return true;
  }
  _runState(state);
  return true;
}

int sysModule::start() {
  for (;;) {
    int state;
    {
      MutexLock lock(m_mutex);
      state = m_frameState;
      m_stateChanged = false;
    }
    if (state == FRAME_TERMINATE) break;
    _runState(state);
  }
  return _termStep() ? 0 : 1;
}

int sysModule::_threadBody(void* self) {
  sysModule* m = static_cast<sysModule*>(self);
  m->m_loopThreadId = Thread::currentId();
  Thread::setName(m->getModuleName());
  return m->start();  // the starter releases the thread's state when it ends
}

int sysModule::startThread() { return Thread::start(&sysModule::_threadBody, this); }

void sysModule::destroy() {
  setFrameState(FRAME_TERMINATE);
  Thread::unregThread();
  // The loop thread ends once it sees the terminate state; never join from
  // the loop thread itself.
  if (hasHandle() && !(isRunning() && Thread::currentId() == m_loopThreadId)) join();
  Module::destroy();
}
