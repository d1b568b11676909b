// Threads, their names, and the recursive mutex and condition variable.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <cstring>
#include <string>

#include "platform_linux/Mutex.h"
#include "platform_linux/Thread.h"

namespace {

// Filled in by the thread and read by the test after the join, so the plain members need no lock.
// The pointers are set before the thread starts.
struct NameProbe {
  const char* setTo = nullptr;
  std::string seen;
  char systemName[32] = {};
  std::atomic<int>* arrived = nullptr;
  std::atomic<bool>* release = nullptr;
};

int probeName(void* p) {
  NameProbe* probe = static_cast<NameProbe*>(p);
  if (probe->setTo) Thread::setName(probe->setTo);
  // Names are kept per thread, so both the library's and the system's name are read from inside
  // the thread itself.
  probe->seen = Thread::getName();
  pthread_getname_np(pthread_self(), probe->systemName, sizeof probe->systemName);
  // With a counter set, the thread reports in and then stays alive until it is released. Without
  // one it returns at once.
  if (probe->arrived) {
    probe->arrived->fetch_add(1);
    while (!probe->release->load()) sched_yield();
  }
  return 7;
}

bool isHex8(const std::string& s) {
  // Ids are padded to eight digits, so anything shorter, including an empty string, is not one.
  if (s.size() < 8) return false;
  for (char c : s)
    if (!std::strchr("0123456789abcdef", c)) return false;
  return true;
}

TEST(ThreadTest, StartRunsTheBodyAndJoinCollectsIt) {
  static const char name[] = "AVeryLongThreadNameIndeed";
  NameProbe probe;
  probe.setTo = name;
  Thread t;
  EXPECT_FALSE(t.isRunning());
  ASSERT_EQ(t.start(&probeName, &probe), 0);
  // The handle remains until join collects the thread, even if the body has already returned.
  EXPECT_TRUE(t.hasHandle());
  ASSERT_TRUE(t.join());
  EXPECT_FALSE(t.hasHandle());
  EXPECT_FALSE(t.isRunning());
  EXPECT_EQ(t.result(), 7);
  EXPECT_EQ(probe.seen, name);
  // The 25 characters given are cut to 15 here, while Thread::getName still answers the whole
  // name.
  EXPECT_STREQ(probe.systemName, "AVeryLongThread");  // the system keeps 15 characters
}

TEST(ThreadTest, UnnamedThreadsGoByDistinctHexIds) {
  std::atomic<int> arrived{0};
  std::atomic<bool> release{false};
  NameProbe a, b;
  a.arrived = b.arrived = &arrived;
  a.release = b.release = &release;
  {
    // Both threads are held until each has read its name. If one could end before the other
    // started, the system might reuse its id and the names would not have to differ.
    Thread ta, tb;
    ASSERT_EQ(ta.start(&probeName, &a), 0);
    ASSERT_EQ(tb.start(&probeName, &b), 0);
    while (arrived.load() < 2) sched_yield();
    // Must come before the scope ends, because the joining destructors would otherwise wait for
    // threads that never leave their loop.
    release = true;
  }  // the destructors join
  EXPECT_TRUE(isHex8(a.seen)) << a.seen;
  EXPECT_TRUE(isHex8(b.seen)) << b.seen;
  EXPECT_NE(a.seen, b.seen);
  char expected[16];
  std::snprintf(expected, sizeof expected, "%08x", Thread::currentId());
  // An empty slot makes getName fall back to the id. The calling thread's own name is set aside
  // for the check and put back after it.
  const char* saved = static_cast<const char*>(s_threadNameTls.get());
  s_threadNameTls.set(nullptr);
  EXPECT_STREQ(Thread::getName(), expected);
  s_threadNameTls.set(const_cast<char*>(saved));
}

// Answers whether another thread could take the mutex; gives it back at once.
int lockFromOtherThread(void* p) {
  Mutex* m = static_cast<Mutex*>(p);
  // Uses tryLock because a blocking lock would never return while the test holds the mutex and
  // waits in join.
  if (!m->tryLock()) return 0;
  m->unlock();
  return 1;
}

TEST(MutexTest, IsRecursiveAndExcludesOtherThreads) {
  Mutex m;
  Thread t;
  // Each call starts a fresh thread and joins it before answering. The same Thread object can be
  // used again because the join has given up its handle.
  auto otherThreadGetsIt = [&] {
    EXPECT_EQ(t.start(&lockFromOtherThread, &m), 0);
    EXPECT_TRUE(t.join());
    return t.result() == 1;
  };
  // With the tryLock below the mutex is held twice. Other threads are shut out at depth 2 and at
  // depth 1, and get in after the second unlock.
  m.lock();
  EXPECT_TRUE(m.tryLock());  // same thread again
  EXPECT_FALSE(otherThreadGetsIt());
  m.unlock();
  EXPECT_FALSE(otherThreadGetsIt());  // still held once
  m.unlock();
  EXPECT_TRUE(otherThreadGetsIt());
  EXPECT_TRUE(m.tryLock());  // the other thread gave it back
  m.unlock();
}

// ready is guarded by m, and the condition variable just announces that it may have changed.
struct Handoff {
  Mutex m;
  Cond c;
  bool ready = false;
};

int signalReady(void* p) {
  Handoff* h = static_cast<Handoff*>(p);
  // The flag is set and signalled under the mutex, so a waiter cannot check the flag and then miss
  // the signal before it starts to wait.
  MutexLock lock(h->m);
  h->ready = true;
  h->c.signal();
  return 0;
}

TEST(CondTest, WaitForTimesOutAndWakesOnSignal) {
  Handoff h;
  {
    MutexLock lock(h.m);
    // Nobody signals yet, so the wait runs out and answers false. The inner scope then gives the
    // mutex back.
    EXPECT_FALSE(h.c.waitFor(h.m, 2000));
  }
  Thread t;
  // Taken before the thread starts, so signalReady blocks until waitFor releases the mutex. At the
  // end this lock goes first, then t joins, and h is destroyed last, when the thread no longer
  // uses it.
  MutexLock lock(h.m);
  ASSERT_EQ(t.start(&signalReady, &h), 0);
  while (!h.ready) ASSERT_TRUE(h.c.waitFor(h.m, 5000000));
  EXPECT_TRUE(h.ready);
}

TEST(ThreadLocalStorageTest, HoldsOnePointerPerThread) {
  ThreadLocalStorage slot;
  ASSERT_TRUE(slot.valid());
  int mine = 1;
  EXPECT_TRUE(slot.set(&mine));
  Thread t;
  // The new thread answers 1 if it finds the slot empty, although the starting thread has already
  // stored a pointer in it.
  ASSERT_EQ(t.start([](void* s) { return static_cast<ThreadLocalStorage*>(s)->get() == nullptr ? 1 : 0; }, &slot), 0);
  ASSERT_TRUE(t.join());
  EXPECT_EQ(t.result(), 1);
  // The other thread has come and gone without disturbing this thread's value.
  EXPECT_EQ(slot.get(), &mine);
}

}  // namespace
