// The root module and its frame state machine (initialise, run, terminate),
// driven one step per host tick, by a blocking loop or on its own thread.
#pragma once

#include <atomic>

#include "platform/module/Module.h"
#include "platform_linux/Mutex.h"
#include "platform_linux/Thread.h"

class sysModule : public Module, public Thread {
  HX_CLASS(sysModule)
public:
  // Frame states.
  enum e_FrameState { FRAME_INITIALIZE = 0, FRAME_TERMINATE = 1, FRAME_RUN = 2 };

  sysModule() : m_frameState(FRAME_INITIALIZE), m_stateChanged(false) {}
  explicit sysModule(const char* name) : Module(name), m_frameState(FRAME_INITIALIZE), m_stateChanged(false) {}
  // Joins the loop thread if it is still attached (Thread's destructor).
  ~sysModule() override {}

  bool _isLogging() const override { return true; }
  bool _doExecute() const override { return true; }
  bool _execute(float) override { return true; }

  // One step: the first call initialises, later calls run one frame each;
  // after a failed initialisation or frame the next call terminates and sets
  // done. False only when termination failed (it is retried on the next call).
  virtual bool singleFrame(bool& done);
  // Runs the machine to its end on this thread: 0 when termination succeeded, else 1.
  virtual int start();
  // Runs start() on a new thread named after the module: 0, or the error code.
  virtual int startThread();

  // Asks a running loop to end: the state becomes terminate. Joins the loop
  // thread (unless called on it), then destroys the node.
  void destroy() override;

  // Sets the frame state (and the changed mark), e.g. from within _initialize.
  void setFrameState(int state);
  int getFrameState();

private:
  // Steps 0 (initialise) and 2 (run) of the machine for a state read.
  void _runState(int state);
  static int _threadBody(void* self);

  int m_frameState;
  bool m_stateChanged;
  Mutex m_mutex;
  std::atomic<unsigned int> m_loopThreadId{0};  // id of the thread running start() through startThread
};
