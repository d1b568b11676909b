// Recursive mutexes, condition variables and thread-specific slots: the only
// locking primitives of the engine. Every mutex is recursive.
#pragma once

#include <pthread.h>

class Mutex {
public:
  Mutex();
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock() { pthread_mutex_lock(&m_mutex); }
  void unlock() { pthread_mutex_unlock(&m_mutex); }
  bool tryLock() { return pthread_mutex_trylock(&m_mutex) == 0; }
  pthread_mutex_t* native() { return &m_mutex; }

private:
  pthread_mutex_t m_mutex;
  pthread_mutexattr_t m_attr;
};

// Holds a Mutex for the lifetime of a scope.
class MutexLock {
public:
  explicit MutexLock(Mutex& m) : m_mutex(m) { m_mutex.lock(); }
  ~MutexLock() { m_mutex.unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

private:
  Mutex& m_mutex;
};

// Condition variable; waits are always paired with a Mutex held by the caller.
class Cond {
public:
  Cond();
  ~Cond();
  Cond(const Cond&) = delete;
  Cond& operator=(const Cond&) = delete;

  void wait(Mutex& m);
  // Waits at most the given microseconds; false on time-out.
  bool waitFor(Mutex& m, unsigned long long microseconds);
  void signal();
  void broadcast();

private:
  pthread_cond_t m_cond;
};

// One pointer per thread. The key reads -1 when it could not be created.
class ThreadLocalStorage {
public:
  ThreadLocalStorage();
  // The destructor runs at the exit of every thread whose slot is not null.
  explicit ThreadLocalStorage(void (*destructor)(void*));
  ~ThreadLocalStorage();
  ThreadLocalStorage(const ThreadLocalStorage&) = delete;
  ThreadLocalStorage& operator=(const ThreadLocalStorage&) = delete;

  bool valid() const { return m_valid; }
  void* get() const;
  bool set(void* value);

private:
  pthread_key_t m_key;
  bool m_valid;
};
