// Worker threads of the physics module: hand-over, run and collection.
#include "phy/phyWorkerThread.h"

#include "phy/phyScene.h"
#include "platform/module/ThreadModule.h"

// Hands work across in three steps: post stores the item in plain members, then raises the posted
// flag under the request lock; the thread lowers the flag, runs the item with neither lock held
// and raises the done flag under the done lock. The item members have no lock of their own, so the
// owner leaves them alone until isDone or waitDone reports the end, then calls collect to free the
// worker for another post.
HX_CLASS_IMPL_EX(phy::WorkerThread, "WorkerThread", &phy::s_typeInfo, &objNode::s_typeInfo, HX_NO_ALLOC,
                 CLASS_FLAG_NOT_SAVED) {}

namespace phy {

WorkerThread::WorkerThread(int core)
    : m_core(core), m_posted(false), m_quit(false), m_done(false), m_scene(nullptr), m_type(0) {}

WorkerThread::~WorkerThread() { _stopThread(); }

void WorkerThread::_stopThread() {
  if (!m_thread.hasHandle()) return;
  {
    MutexLock lock(m_requestMutex);
    m_quit = true;
    // The thread sleeps until m_posted is set, so m_quit alone would leave it waiting and the join
    // would not return.
    m_posted = true;
    m_request.signal();
  }
  m_thread.join();
}

bool WorkerThread::_onNewParent() {
  // The core claim does nothing on this platform; the core is kept for the log.
  if (g_mtEnabled && !m_thread.hasHandle()) m_thread.start(&WorkerThread::__s_threadCb, this);
  return objNode::_onNewParent();
}

void WorkerThread::destroy() {
  _stopThread();
  objNode::destroy();
}

int WorkerThread::__s_threadCb(void* self) {
  WorkerThread* w = static_cast<WorkerThread*>(self);
  Thread::setName("PhyWorkerThread");
  for (;;) {
    bool quit;
    {
      MutexLock lock(w->m_requestMutex);
      while (!w->m_posted) w->m_request.wait(w->m_requestMutex);
      w->m_posted = false;
      quit = w->m_quit;
    }
    if (!quit && !w->_doWork()) {
      MutexLock lock(w->m_requestMutex);
      // Set before done is signalled, so an owner woken by a failed item already finds isQuitting
      // true and post refuses further work.
      w->m_quit = true;
      quit = true;
    }
    {
      MutexLock lock(w->m_doneMutex);
      w->m_done = true;
      w->m_doneCond.signal();
    }
    if (quit) break;
  }
  return 1;
}

bool WorkerThread::_doWork() { return m_scene && m_scene->_doWork(m_type, &m_narrow); }

bool WorkerThread::isQuitting() {
  MutexLock lock(m_requestMutex);
  return m_quit;
}

bool WorkerThread::post(Scene* scene, int type, PruningPairList* list) {
  if (m_scene || isQuitting()) return false;
  m_scene = scene;
  m_type = type;
  m_narrow.list = list;
  if (m_thread.hasHandle()) {
    {
      // Cleared before the request goes out; clearing it afterwards could wipe out the completion
      // of a quick item and leave waitDone blocked.
      MutexLock lock(m_doneMutex);
      m_done = false;
    }
    MutexLock lock(m_requestMutex);
    m_posted = true;
    m_request.signal();
    return true;
  }
  const bool ok = _doWork();
  if (!ok) {
    MutexLock lock(m_requestMutex);
    m_quit = true;
  }
  MutexLock lock(m_doneMutex);
  m_done = true;
  return true;
}

bool WorkerThread::isDone() {
  MutexLock lock(m_doneMutex);
  return m_done;
}

void WorkerThread::waitDone() {
  MutexLock lock(m_doneMutex);
  while (!m_done) m_doneCond.wait(m_doneMutex);
}

void WorkerThread::collect(Scene*& scene, int& type) {
  {
    MutexLock lock(m_doneMutex);
    m_done = false;
  }
  scene = m_scene;
  type = m_type;
  m_scene = nullptr;
  m_type = 0;
}

}  // namespace phy
