// Thread handle embedded in its users, and the per-thread name slot under
// which each thread's log lines appear.
#pragma once

#include <pthread.h>

#include <atomic>

#include "platform_linux/Mutex.h"

// Per thread, a pointer to a constant name text (never copied). Built before
// any other static object so that static initialisers may log.
extern ThreadLocalStorage s_threadNameTls;

class Thread {
public:
  typedef int (*Callback)(void* userData);

  Thread();
  // Joins the thread when one is still attached (blocks until its body ends).
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Starts the body on a new thread with default attributes. Answers 0, or the
  // creation error code (the thread is then not running and has no handle).
  int start(Callback callback, void* userData);
  // The same for a load: a body that reads or builds something the frames
  // take once it has ended. Loads are counted while their bodies run.
  int startLoad(Callback callback, void* userData);
  // The loads whose bodies are running now (any thread may ask).
  static int loadsRunning();
  // Set by a host whose frames each start only once the running loads have
  // ended (fixed steps): the frames then take a load's result no earlier
  // than the frame after the one that started it, so the frame that takes it
  // does not depend on how fast its thread ran.
  static void setFramesWaitForLoads(bool wait);
  static bool framesWaitForLoads();
  // Waits for the body to end; true when the handle was joined (or none was set).
  bool join();

  bool isRunning() const { return m_running.load(std::memory_order_acquire); }
  bool hasHandle() const { return m_hasHandle; }

  // Start routine of every engine thread: runs the callback, releases the
  // thread's per-thread state (unregThread), then clears running.
  static void* s_threadStarter(void* thread);

  // Releases the calling thread's file state (through the installed release)
  // and its log buffer. Every thread calls it before it ends; the starter
  // does so for the threads it runs.
  static void unregThread();
  // The file layer sits above this one and installs the release of a
  // thread's file state when it starts up; null removes it.
  typedef void (*FileStateRelease)();
  static void setFileStateRelease(FileStateRelease fn);
  static FileStateRelease getFileStateRelease();

  // Names the calling thread: the text is kept by pointer in s_threadNameTls
  // (it must outlive the thread) and given to the system (15 characters at most).
  static void setName(const char* name);
  // Name of the calling thread: the stored text, else its id as "%08x"
  // (formatted into a buffer of the calling thread).
  static const char* getName();
  // Id of the calling thread as the system numbers it.
  static unsigned int currentId();

private:
  pthread_t m_handle;
  bool m_hasHandle;
  Callback m_callback;
  void* m_userData;
  std::atomic<bool> m_running;
  bool m_load = false;
  int m_result;

public:
  // The body's answer once it has ended.
  int result() const { return m_result; }
};
