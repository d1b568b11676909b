// POSIX side of the engine's locks: recursive mutexes, condition variables
// on the monotonic clock and thread-specific keys.
#include "platform_linux/Mutex.h"

#include <cerrno>
#include <ctime>

// Wraps pthread objects so that construction creates them and destruction destroys them. Cond
// works on the pthread mutex that Mutex::native hands out; the caller holds it, and a wait gives
// it up while blocked. ThreadLocalStorage remembers whether its key was created: without one, get
// answers null and set answers false.
Mutex::Mutex() {
  pthread_mutexattr_init(&m_attr);
  pthread_mutexattr_settype(&m_attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&m_mutex, &m_attr);
}

Mutex::~Mutex() {
  pthread_mutex_destroy(&m_mutex);
  pthread_mutexattr_destroy(&m_attr);
}

Cond::Cond() {
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  pthread_cond_init(&m_cond, &attr);
  pthread_condattr_destroy(&attr);
}

Cond::~Cond() { pthread_cond_destroy(&m_cond); }

void Cond::wait(Mutex& m) { pthread_cond_wait(&m_cond, m.native()); }

bool Cond::waitFor(Mutex& m, unsigned long long microseconds) {
  timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  // Below two billion, so at most one second carries: 1500000 microseconds at tv_nsec 700000000
  // make ns 1200000000, which adds 1 + 1 seconds and leaves 200000000.
  unsigned long long ns = static_cast<unsigned long long>(deadline.tv_nsec) + (microseconds % 1000000ull) * 1000ull;
  deadline.tv_sec += static_cast<time_t>(microseconds / 1000000ull + ns / 1000000000ull);
  deadline.tv_nsec = static_cast<long>(ns % 1000000000ull);
  int rc;
  // The deadline is absolute, so waiting again does not lengthen the total.
  do {
    rc = pthread_cond_timedwait(&m_cond, m.native(), &deadline);
  } while (rc == EINTR);
  // True can also be a spurious wake-up, so callers recheck their condition.
  return rc != ETIMEDOUT;
}

void Cond::signal() { pthread_cond_signal(&m_cond); }

void Cond::broadcast() { pthread_cond_broadcast(&m_cond); }

ThreadLocalStorage::ThreadLocalStorage() : ThreadLocalStorage(nullptr) {}

ThreadLocalStorage::ThreadLocalStorage(void (*destructor)(void*)) : m_key(), m_valid(false) {
  if (pthread_key_create(&m_key, destructor) == 0) {
    m_valid = true;
  } else {
    m_key = static_cast<pthread_key_t>(-1);
  }
}

ThreadLocalStorage::~ThreadLocalStorage() {
  if (m_valid) pthread_key_delete(m_key);
}

void* ThreadLocalStorage::get() const { return m_valid ? pthread_getspecific(m_key) : nullptr; }

bool ThreadLocalStorage::set(void* value) { return m_valid && pthread_setspecific(m_key, value) == 0; }
