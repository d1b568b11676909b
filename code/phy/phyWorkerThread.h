// A worker of the physics module: a thread that runs one work item at a time
// handed over under its request lock and reports under its done lock, with
// its own contact pools.
#pragma once

#include "phy/phyContact.h"
#include "platform/object/objNode.h"
#include "platform_linux/Mutex.h"
#include "platform_linux/Thread.h"

namespace phy {

class Scene;

class WorkerThread : public objNode {
  HX_CLASS(WorkerThread)
  HX_MEMORY_CATEGORY(MEM_PHY_SYS)
public:
  explicit WorkerThread(int core = 0);
  ~WorkerThread() override;

  // Starts the thread when the multi-threaded frame is on.
  bool _onNewParent() override;
  // Stops and joins the thread, then destroys the node.
  void destroy() override;

  // Runs the held item on the calling thread; false when the scene work failed.
  bool _doWork();

  // Hands an item over: posted to the thread, or run at once without one
  // (a failure then marks the worker quitting). False when the worker is
  // busy or quitting.
  bool post(Scene* scene, int type, PruningPairList* list);
  // Whether a posted item is finished; wait blocks until it is.
  bool isDone();
  void waitDone();
  // Takes the finished item back and makes the worker idle.
  void collect(Scene*& scene, int& type);

  bool isIdle() const { return m_scene == nullptr; }
  bool isQuitting();
  bool isThreaded() const { return m_thread.hasHandle(); }
  int getCore() const { return m_core; }
  NarrowPhaseData& getNarrowData() { return m_narrow; }

private:
  static int __s_threadCb(void* self);
  // Asks the thread to quit and joins it.
  void _stopThread();

  Thread m_thread;
  int m_core;
  Mutex m_requestMutex;
  Cond m_request;
  bool m_posted;
  bool m_quit;
  Mutex m_doneMutex;
  Cond m_doneCond;
  bool m_done;
  Scene* m_scene;  // held item (null: idle)
  int m_type;
  NarrowPhaseData m_narrow;
};

}  // namespace phy
