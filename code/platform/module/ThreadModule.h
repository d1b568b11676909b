// A module whose owner drives its execution each frame; with multi-threading
// switched on it runs on a worker thread of its own.
#pragma once

#include <atomic>

#include "platform/module/Module.h"
#include "platform_linux/Mutex.h"
#include "platform_linux/Thread.h"

// Whether thread modules run on worker threads. False at start; the
// application only ever clears it.
extern bool g_mtEnabled;

class ThreadModule : public Module, public Thread {
  HX_CLASS(ThreadModule)
public:
  ThreadModule() {}
  explicit ThreadModule(const char* name) : Module(name) {}
  ~ThreadModule() override {}

  bool _isLogging() const override { return true; }
  bool _doExecute() const override { return false; }
  bool _execute(float) override { return true; }
  // Loads the settings, then starts the worker only when g_mtEnabled is true.
  bool _initialize() override;
  // Stops and joins the worker, if any, then destroys the node.
  void destroy() override;

  // Waits until the work signalled last has finished; true.
  virtual bool _waitFinished();

  // Owner side with a worker: hands the next frame's time step to it.
  void _signalWork(float seconds);
  // Owner side: the hand-over of a frame. With a worker, a module stopped
  // (its worker's _execute failed) answers false, else the step is handed to
  // the worker and the answer is true at once; without one, _execute runs
  // here, its failure stopping the module.
  bool _startFrame(float seconds);
  // Owner side: stops the module and wakes its worker, which ends after the
  // frame it may be running (joined by destroy).
  void _stopWorker();
  // Owner side: stops the module (the negation of _execute's result).
  void setStop(bool stop) { m_stop = stop; }
  bool getStop() const { return m_stop; }
  bool hasWorker() const { return hasHandle(); }

  int m_coreId = 0;  // processor core; the platform maps every id to core 0

private:
  static int _workerBody(void* self);

  Cond m_workReady;
  Mutex m_workMutex;
  Cond m_workFinished;
  Mutex m_finishedMutex;
  bool m_finished = true;
  bool m_pending = false;
  std::atomic<bool> m_stop{false};
  float m_timeStep = 0.0f;
};
