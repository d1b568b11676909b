// Loads an object tree from a data file on a background thread ("Loader").
// The main thread starts the load, polls the running mark once a frame, joins
// the thread and takes the result; nothing is shared while the thread runs.
// A file that fails to load is logged once and may be retried after a
// growing back-off, never once a frame.
#pragma once

#include <pthread.h>
#include <sched.h>

#include "platform/app/Application.h"
#include "platform/file/File.h"
#include "platform/log/logServer.h"
#include "platform/object/objSerial.h"
#include "platform/system/TimeFrame.h"
#include "platform_linux/Platform.h"
#include "platform_linux/Thread.h"

template <class T>
class objLoader {
public:
  enum : unsigned int { FLAG_LOADING = 1, FLAG_THREAD = 2 };
  // Retry policy: at most kMaxAttempts loads of one file; the wait before
  // attempt n + 1 is kFirstBackoff * 2^(n - 1) seconds, at most kMaxBackoff.
  static constexpr int kMaxAttempts = 4;
  static constexpr float kFirstBackoff = 0.25f;
  static constexpr float kMaxBackoff = 4.0f;

  objLoader()
      : m_file(-1), m_flags(0), m_priority(1), m_result(nullptr), m_failures(0), m_retryWait(0.0f),
        m_logged(false) {}
  // Joins a running thread and destroys a result that was never taken.
  ~objLoader() {
    m_thread.join();
    if (m_result) m_result->destroy();
  }
  objLoader(const objLoader&) = delete;
  objLoader& operator=(const objLoader&) = delete;

  // Starts loading file on a new thread at the priority setting (0, 1 or 2).
  // False when a load is already running or the thread could not be created
  // (the loader is then idle again).
  bool start(HX_FILE_REF file, int priority) {
    if (m_flags & FLAG_LOADING) return false;
    if (m_result) {
      m_result->destroy();
      m_result = nullptr;
    }
    m_thread.join();
    m_file = file;
    m_priority = priority;
    m_flags = FLAG_LOADING | FLAG_THREAD;
    m_startFrame = g_systemFrame.frameCount;
    (void)Platform::GetCoreFromId(CORE_ID_3);  // the handheld pinned loaders to core 3; no affinity here
    if (m_thread.startLoad(&objLoader::_threadCb, this) != 0) {
      m_flags &= ~FLAG_LOADING;
      TW_LOG_ERROR("cannot start the loader thread for '^Y%s^^'\f",
                            _fileName());
      return false;
    }
    return true;
  }

  bool isBusy() const { return (m_flags & FLAG_LOADING) != 0; }
  bool isOnThread() const { return (m_flags & FLAG_THREAD) != 0; }
  // True while the thread runs, and, where the frames wait for the loads,
  // through the frame that started it (its result is taken at the next
  // frame however fast it ran).
  bool isThreadRunning() const {
    return m_thread.isRunning() || (Thread::framesWaitForLoads() && m_startFrame == g_systemFrame.frameCount);
  }

  // Polls a started load without blocking: false while the thread still
  // runs; otherwise joins it, ends the load and answers true.
  bool poll() {
    if (!(m_flags & FLAG_LOADING)) return true;
    if (m_flags & FLAG_THREAD) {
      if (isThreadRunning()) return false;
      m_thread.join();
    }
    m_flags &= ~FLAG_LOADING;
    return true;
  }

  // The loaded tree (the caller owns it now), or null.
  T* take() {
    T* result = m_result;
    m_result = nullptr;
    if (result) {
      m_failures = 0;
      m_retryWait = 0.0f;
    }
    return result;
  }

  // Records a failed load: logs the first failure of this loader only, and
  // answers whether another attempt is allowed (then after getRetryWait()).
  bool noteFailure() {
    if (m_failures < kMaxAttempts) ++m_failures;
    if (!m_logged) {
      m_logged = true;
      TW_LOG_ERROR("'^Y%s^^' failed to load; retrying up to %d times with back-off\f",
                            _fileName(), kMaxAttempts - 1);
    }
    if (m_failures >= kMaxAttempts) return false;
    float wait = kFirstBackoff;
    for (int i = 1; i < m_failures && wait < kMaxBackoff; ++i) wait *= 2.0f;
    m_retryWait = wait < kMaxBackoff ? wait : kMaxBackoff;
    return true;
  }
  // Counts the back-off down by a step; true once the next attempt is due.
  bool waitRetry(float step) {
    if (step > 0.0f) m_retryWait -= step;
    return m_retryWait <= 0.0f;
  }
  int getFailures() const { return m_failures; }
  float getRetryWait() const { return m_retryWait; }
  HX_FILE_REF getFile() const { return m_file; }
  int getPriority() const { return m_priority; }

  // Thread body: names the thread, sets its priority, loads the file as a T
  // tree into the result and releases the thread's state. 1 when loaded.
  static int _threadCb(void* userData) {
    objLoader* self = static_cast<objLoader*>(userData);
    Thread::setName("Loader");
    _setPriority(self->m_priority);
    self->m_result = nullptr;
    objSerial* loaded = objSerial::_load(self->m_file, &T::s_typeInfo);
    self->m_result = static_cast<T*>(loaded);
    ::Application::unregThread();
    return loaded ? 1 : 0;
  }

private:
  // Priority setting 0 -> 0, 1 -> 15, 2 -> 31, else 15, kept within what
  // the thread's current policy allows.
  static void _setPriority(int setting) {
    int wanted = setting == 0 ? 0 : setting == 2 ? 31 : 15;
    int policy = 0;
    sched_param param;
    if (pthread_getschedparam(pthread_self(), &policy, &param) != 0) return;
    const int lo = sched_get_priority_min(policy), hi = sched_get_priority_max(policy);
    if (wanted < lo) wanted = lo;
    if (wanted > hi) wanted = hi;
    param.sched_priority = wanted;
    pthread_setschedparam(pthread_self(), policy, &param);
  }
  const char* _fileName() const {
    const char* name = File::getFilename(m_file);
    return name ? name : "(none)";
  }

  HX_FILE_REF m_file;
  unsigned int m_flags;
  Thread m_thread;
  int m_priority;
  T* m_result;
  int m_failures;
  float m_retryWait;
  bool m_logged;
  uint64_t m_startFrame = 0;  // the frame the last load started in
};
