// Thread modules: executed by their owner on the main thread, or by a worker
// thread when multi-threading is switched on.
#include "platform/module/ThreadModule.h"

// Hands frames from an owner thread to a worker through two flags, each with its own mutex and
// condition: m_pending announces work and m_finished its end. Without a worker, _startFrame runs
// _execute directly and waiting returns at once.
bool g_mtEnabled = false;

HX_CLASS_IMPL_EX(ThreadModule, "ThreadModule", nullptr, &Module::s_typeInfo, HX_NO_ALLOC,
                 CLASS_FLAG_NOT_SAVED) {}

bool ThreadModule::_initialize() {
  if (!loadSettings()) return false;
  if (g_mtEnabled && !hasHandle()) {
    m_stop = false;
    if (Thread::start(&ThreadModule::_workerBody, this) != 0) return false;
  }
  return true;
}

int ThreadModule::_workerBody(void* self) {
  ThreadModule* m = static_cast<ThreadModule*>(self);
  Thread::setName(m->getModuleName());
  for (;;) {
    float step;
    {
      MutexLock lock(m->m_workMutex);
      while (!m->m_pending) m->m_workReady.wait(m->m_workMutex);
      m->m_pending = false;
      step = m->m_timeStep;
    }
    if (!m->m_stop && !m->_execute(step)) m->m_stop = true;
    {
      MutexLock lock(m->m_finishedMutex);
      m->m_finished = true;
      m->m_workFinished.broadcast();
    }
    if (m->m_stop) break;
  }
  return 0;  // the starter releases the thread's state when it ends
}

void ThreadModule::_signalWork(float seconds) {
  {
    // Cleared before the work is announced; otherwise _waitFinished could see the previous frame's
    // true and return early.
    MutexLock lock(m_finishedMutex);
    m_finished = false;
  }
  MutexLock lock(m_workMutex);
  m_timeStep = seconds;
  m_pending = true;
  m_workReady.signal();
}

bool ThreadModule::_startFrame(float seconds) {
  if (!hasHandle()) {
    const bool ok = _execute(seconds);
    m_stop = !ok;
    return ok;
  }
  if (m_stop) return false;
  _signalWork(seconds);
  return true;
}

void ThreadModule::_stopWorker() {
  // Set before the wake-up, so an idle worker skips _execute, marks itself finished and leaves its
  // loop.
  m_stop = true;
  if (!hasHandle()) return;
  MutexLock lock(m_workMutex);
  m_pending = true;
  m_workReady.signal();
}

bool ThreadModule::_waitFinished() {
  if (!hasHandle()) return true;
  MutexLock lock(m_finishedMutex);
  while (!m_finished && isRunning()) m_workFinished.waitFor(m_finishedMutex, 10000);
  return true;
}

void ThreadModule::destroy() {
  // The worker uses this object's members, so it is stopped and joined before the node is
  // destroyed.
  _stopWorker();
  Thread::unregThread();
  if (hasHandle()) join();
  Module::destroy();
}
