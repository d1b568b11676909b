// POSIX threads of the engine: start, join, names.
#include "platform_linux/Thread.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/log/logServer.h"

// Runs a callback on a pthread and publishes its end through m_running, while a shared counter
// tracks the bodies that run as loads. start joins an earlier thread, stores the callback and
// creates the new thread; s_threadStarter then calls it, releases the per-thread state, stores the
// result and only then clears m_running. A finished thread keeps its handle until join.
__attribute__((init_priority(101))) ThreadLocalStorage s_threadNameTls;

namespace {
// The loads whose bodies run (see Thread::startLoad).
std::atomic<int> s_loadsRunning{0};
// Whether the frames wait for the loads (see Thread::setFramesWaitForLoads).
std::atomic<bool> s_framesWaitForLoads{false};
// Installed by the file layer at start-up; read by every ending thread.
std::atomic<Thread::FileStateRelease> s_fileStateRelease{nullptr};
}  // namespace

Thread::Thread() : m_handle(), m_hasHandle(false), m_callback(nullptr), m_userData(nullptr), m_running(false), m_result(0) {}

Thread::~Thread() { join(); }

int Thread::startLoad(Callback callback, void* userData) {
  // Joined before m_load is set, because an earlier body still running would clear the flag at its
  // end.
  if (m_hasHandle) join();
  m_load = true;
  // Counted before the thread exists, so the load is already visible when startLoad returns; start
  // takes the count back if creation fails.
  s_loadsRunning.fetch_add(1, std::memory_order_acq_rel);
  return start(callback, userData);
}

int Thread::loadsRunning() { return s_loadsRunning.load(std::memory_order_acquire); }

void Thread::setFramesWaitForLoads(bool wait) { s_framesWaitForLoads.store(wait, std::memory_order_release); }

bool Thread::framesWaitForLoads() { return s_framesWaitForLoads.load(std::memory_order_acquire); }

int Thread::start(Callback callback, void* userData) {
  if (m_hasHandle) join();
  m_callback = callback;
  m_userData = userData;
  m_result = 0;
  // Set before creation: a short body may end before pthread_create returns, and a later store
  // would leave the flag true.
  m_running.store(true, std::memory_order_release);
  int rc = pthread_create(&m_handle, nullptr, &Thread::s_threadStarter, this);
  if (rc != 0) {
    if (m_load) s_loadsRunning.fetch_sub(1, std::memory_order_acq_rel);
    m_load = false;
    m_running.store(false, std::memory_order_release);
    m_hasHandle = false;
    return rc;
  }
  m_hasHandle = true;
  return 0;
}

bool Thread::join() {
  if (!m_hasHandle) return true;
  if (pthread_equal(m_handle, pthread_self())) return false;  // a thread cannot join itself
  if (pthread_join(m_handle, nullptr) != 0) return false;
  m_hasHandle = false;
  return true;
}

void* Thread::s_threadStarter(void* thread) {
  Thread* self = static_cast<Thread*>(thread);
  int result = self->m_callback ? self->m_callback(self->m_userData) : 0;
  unregThread();
  self->m_result = result;
  // Copied out, since self is not touched once m_running is clear.
  const bool load = self->m_load;
  self->m_load = false;
  self->m_running.store(false, std::memory_order_release);
  if (load) s_loadsRunning.fetch_sub(1, std::memory_order_acq_rel);
  return reinterpret_cast<void*>(static_cast<intptr_t>(result));
}

void Thread::setName(const char* name) {
  s_threadNameTls.set(const_cast<char*>(name));
  if (name) {
    char shortName[16];
    // Cut to 15 characters and the terminator, as pthread_setname_np refuses longer names.
    std::snprintf(shortName, sizeof shortName, "%s", name);
    pthread_setname_np(pthread_self(), shortName);
  }
}

unsigned int Thread::currentId() { return static_cast<unsigned int>(syscall(SYS_gettid)); }

const char* Thread::getName() {
  const char* name = static_cast<const char*>(s_threadNameTls.get());
  if (name) return name;
  // An unnamed thread is called by its id, which never changes while it
  // runs: formatted once, not on every log line.
  static thread_local char s_tmpName[512];
  // Thread-local storage starts zeroed, so an empty first character means not formatted yet.
  if (!s_tmpName[0]) std::snprintf(s_tmpName, sizeof s_tmpName, "%08x", currentId());
  return s_tmpName;
}

void Thread::unregThread() {
  if (FileStateRelease release = s_fileStateRelease.load(std::memory_order_acquire)) release();
  logServer::s_unregThread();
}

void Thread::setFileStateRelease(FileStateRelease fn) { s_fileStateRelease.store(fn, std::memory_order_release); }

Thread::FileStateRelease Thread::getFileStateRelease() { return s_fileStateRelease.load(std::memory_order_acquire); }
