// The list loader thread: records arrive in walk order one at a time, a
// second start stops and joins the first thread and drops its records, and
// the end joins a thread still walking.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "game/window/tarnwick_windowlistloader.h"

namespace {

using Tarnwick::WindowListLoader;

struct Row {
  int value;
  Row* next = nullptr;
  explicit Row(int v) : value(v) {}
};

struct Source {
  WindowListLoader<Row> loader;
  std::atomic<int> first{0};
  std::atomic<int> count{0};
  std::atomic<bool> gate{true};  // the walk waits while false
  std::atomic<int> walked{0};

  static int walk(void* p) {
    Source* s = static_cast<Source*>(p);
    for (int i = 0; i < s->count && !s->loader.stopRequested(); ++i) {
      while (!s->gate.load() && !s->loader.stopRequested()) std::this_thread::yield();
      s->loader.append(new Row(s->first + i));
      s->walked.fetch_add(1);
    }
    return 0;
  }
};

TEST(WindowListLoader, RowsArriveOneAtATimeInWalkOrder) {
  Source s;
  s.count = 5;
  ASSERT_TRUE(s.loader.start(&Source::walk, &s));
  while (!s.loader.joinIfFinished()) std::this_thread::yield();
  EXPECT_FALSE(s.loader.hasThread());
  for (int i = 0; i < 5; ++i) {
    Row* r = s.loader.take();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->value, i);
    delete r;
  }
  EXPECT_EQ(s.loader.take(), nullptr);
  // The queue is usable again after it ran dry.
  s.loader.append(new Row(9));
  EXPECT_FALSE(s.loader.isEmpty());
  s.loader.clear();
  EXPECT_TRUE(s.loader.isEmpty());
}

TEST(WindowListLoader, SecondStartStopsAndJoinsTheFirstAndDropsItsRows) {
  Source s;
  s.count = 1000;
  s.gate = false;
  ASSERT_TRUE(s.loader.start(&Source::walk, &s));
  s.gate = true;
  while (s.walked.load() == 0) std::this_thread::yield();
  // The first walk is still going (or has just stopped); the second replaces it.
  s.first = 5000;
  s.count = 3;
  ASSERT_TRUE(s.loader.start(&Source::walk, &s));
  while (!s.loader.joinIfFinished()) std::this_thread::yield();
  for (int i = 0; i < 3; ++i) {
    Row* r = s.loader.take();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->value, 5000 + i);
    delete r;
  }
  EXPECT_EQ(s.loader.take(), nullptr);
}

TEST(WindowListLoader, EndingWhileTheThreadWalksJoinsIt) {
  auto* s = new Source;
  s->count = 1000000;
  s->gate = false;
  ASSERT_TRUE(s->loader.start(&Source::walk, s));
  EXPECT_TRUE(s->loader.hasThread());
  EXPECT_FALSE(s->loader.joinIfFinished());  // still waiting at the gate
  delete s;  // stop, join, queued rows freed (leak check)
}

}  // namespace
