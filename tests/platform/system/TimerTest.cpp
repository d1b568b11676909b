// The microsecond stopwatch.
#include <gtest/gtest.h>

#include <string>

#include "platform/log/logClient_Capture.h"
#include "platform/log/logServer.h"
#include "platform/system/Timer.h"
#include "platform_linux/Platform.h"
#include "support/LogCapture.h"

namespace {

// Checks how Timer formats, measures and logs elapsed microseconds. Formatting is tested on values
// written straight into m_elapsed; measuring uses real sleeps, so those checks set lower bounds or
// compare the timer's own fields. The logging tests capture the output and set the log level, as
// timer lines appear only at the information level. This helper returns a string copied while its
// 64-byte buffer is still alive, so size must not exceed 64.
std::string printed(int64_t elapsed, unsigned long size = 64) {
  Timer t;
  t.m_elapsed = elapsed;
  char buffer[64];
  return t.print(buffer, size);
}

TEST(TimerTest, PrintGroupsDigitsAndAppendsTheUnit) {
  struct Case {
    int64_t elapsed;
    const char* text;
  };
  // Digits are grouped from the right with at most three commas, so the leading group may be
  // longer than three digits, as in 1234,567,890,123. INT64_MIN is listed because its magnitude
  // does not fit in int64_t.
  static const Case kCases[] = {
      {0, "0 \xC2\xB5s"},
      {999, "999 \xC2\xB5s"},
      {1000, "1,000 \xC2\xB5s"},
      {100000, "100,000 \xC2\xB5s"},
      {1000000, "1,000,000 \xC2\xB5s"},
      {-100000, "-100,000 \xC2\xB5s"},
      {1234567890123LL, "1234,567,890,123 \xC2\xB5s"},
      {INT64_MIN, "-9223372036,854,775,808 \xC2\xB5s"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.elapsed);
    EXPECT_EQ(printed(c.elapsed), c.text);
  }
  // Cut to size - 1 characters, before and after the unit.
  EXPECT_EQ(printed(1000000, 4), "1,0");
  // Five bytes leave room for three digits, the space and the terminator. A size of 1 holds the
  // terminator alone.
  EXPECT_EQ(printed(999, 5), "999 ");
  EXPECT_EQ(printed(999, 1), "");
}

TEST(TimerTest, NewTimerIsZeroAndBeginEndAddMeasure) {
  Timer t;
  EXPECT_EQ(t.m_start, 0u);
  EXPECT_EQ(t.m_end, 0u);
  EXPECT_EQ(t.m_elapsed, 0);
  EXPECT_EQ(t.m_label, nullptr);

  t.begin("first");
  Platform::msSleep(2);
  t.end();
  // A sleep may last longer than asked, so only the lower bound is fixed.
  EXPECT_GE(t.m_elapsed, 2000);
  EXPECT_EQ(t.m_elapsed, static_cast<int64_t>(t.m_end - t.m_start));
  t.begin(nullptr);  // keeps the label
  EXPECT_STREQ(t.m_label, "first");

  // Read after begin, so the check measures just what add puts on top.
  const int64_t before = t.m_elapsed;
  Platform::msSleep(2);
  t.add();
  EXPECT_GE(t.m_elapsed, before + 2000);
}

TEST(TimerTest, LogsOnlyAtTheInformationLevel) {
  logClient_Capture capture;
  twtest::LogLevel level(logServer::LEVEL_WARNING);  // the default
  Timer t;
  t.begin("quiet");
  t.log();
  EXPECT_EQ(capture.text().find("TIMER"), std::string::npos) << capture.text();
}

TEST(TimerTest, LogMeasuresARunningTimerAndRestarts) {
  logClient_Capture capture;
  twtest::LogLevel level(logServer::LEVEL_INFORMATION);  // timer lines come at this level
  Timer t;
  t.begin("load");
  Platform::msSleep(2);
  t.log();
  EXPECT_GE(t.m_elapsed, 2000);
  EXPECT_GE(t.m_start, t.m_end);  // running again
  char expected[64];
  t.print(expected, sizeof expected);
  // The duration differs from run to run, so the expected line is built from the timer's own
  // elapsed value.
  EXPECT_NE(capture.text().find(std::string("[TIMER] load: ") + expected + "\n"), std::string::npos);
  EXPECT_EQ(capture.types(), std::vector<logServer::e_LogTypes>{logServer::LOG_INFORMATION});

  // Logged again at once: the time since the first log, under the new label.
  const uint64_t restartedAt = t.m_start;
  t.log("again");
  EXPECT_EQ(t.m_elapsed, static_cast<int64_t>(t.m_end - restartedAt));
  EXPECT_STREQ(t.m_label, "again");

  Timer fresh;
  // A timer that was never begun logs 0, and a null label becomes an empty one.
  fresh.log(nullptr);
  EXPECT_STREQ(fresh.m_label, "");
  EXPECT_NE(capture.text().find("[TIMER] : 0 \xC2\xB5s"), std::string::npos);
}

}  // namespace
