// Clock, sleeping, cursors, clipboard and device facts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/log/logClient_Capture.h"
#include "platform/log/logServer.h"
#include "platform/system/TimeFrame.h"
#include "platform_linux/Clipboard.h"
#include "platform_linux/Platform.h"
#include "platform_linux/SystemClock.h"
#include "platform_linux/iPhone_Detection.h"

namespace {

// Takes a plain function pointer, which a lambda without captures converts to. The result is in
// the clock's microseconds.
unsigned long long elapsedOf(void (*sleep)()) {
  unsigned long long t0 = SystemClock::Current();
  sleep();
  return SystemClock::Current() - t0;
}

// Only lower bounds: a loaded machine may always sleep longer.
TEST(PlatformTest, SleepsLastAtLeastTheirDuration) {
  // Sleep takes seconds and adds a millisecond: 0.02 s is 20000 microseconds, and the bound is
  // 21000. A negative time counts as zero and leaves that one millisecond. msSleep and usSleep are
  // held to their plain duration.
  EXPECT_GE(elapsedOf([] { Platform::Sleep(0.0f); }), 1000u);
  EXPECT_GE(elapsedOf([] { Platform::Sleep(0.02f); }), 21000u);
  EXPECT_GE(elapsedOf([] { Platform::Sleep(-3.0f); }), 1000u);
  EXPECT_GE(elapsedOf([] { Platform::msSleep(5); }), 5000u);
  EXPECT_GE(elapsedOf([] { Platform::usSleep(1500); }), 1500u);
}

TEST(PlatformTest, ClockCountsMicroseconds) {
  unsigned long long a = SystemClock::Current();
  Platform::msSleep(10);
  unsigned long long b = SystemClock::Current();
  EXPECT_GE(b - a, 10000u);
  // The generous upper bound catches a wrong unit, not a slow machine: a clock in nanoseconds
  // would give at least 10000000 for these 10 ms and fail.
  EXPECT_LT(b - a, 10000000u);
}

TEST(PlatformTest, InitializeStartsClockAndFrameClock) {
  EXPECT_TRUE(Platform::Initialize());
  EXPECT_TRUE(SystemClock::usTimer);
  EXPECT_NE(g_systemFrame.frameStart, 0u);
  // Right after the start no time has passed within the frame, so both stamps must be equal.
  EXPECT_EQ(g_systemFrame.now, g_systemFrame.frameStart);
  EXPECT_EQ(g_systemFrame.minimumFrame, 1u);
  Platform::Shutdown();
  EXPECT_EQ(Platform::GetCoreFromId(CORE_ID_3), 0);
}

TEST(PlatformTest, CursorsSelectByNameIgnoringCase) {
  Platform::ClearCursors();
  // The shipped table is empty: any name answers true and selects nothing.
  EXPECT_TRUE(Platform::SetCurrentCursor("Arrow"));
  EXPECT_TRUE(Platform::SetCurrentCursor(nullptr));
  EXPECT_EQ(Platform::GetCurrentCursor(), nullptr);

  EXPECT_TRUE(Platform::AddCursor("Arrow", 3));
  // Names are compared without case, so this is a duplicate of "Arrow" and is refused, as is an
  // empty name.
  EXPECT_FALSE(Platform::AddCursor("ARROW", 4));
  EXPECT_FALSE(Platform::AddCursor("", 4));
  EXPECT_TRUE(Platform::SetCurrentCursor("arrow"));
  ASSERT_NE(Platform::GetCurrentCursor(), nullptr);
  // The answer is the spelling given to AddCursor, not the one used to select it.
  EXPECT_STREQ(Platform::GetCurrentCursor(), "Arrow");
  EXPECT_TRUE(Platform::SetCurrentCursor("ARROW"));
  EXPECT_FALSE(Platform::SetCurrentCursor("Hand"));  // unknown: clears the current one
  EXPECT_EQ(Platform::GetCurrentCursor(), nullptr);
  // The same unknown name now answers true. The table has not changed since the call above, but
  // there is no longer a current cursor to clear.
  EXPECT_TRUE(Platform::SetCurrentCursor("Hand"));
  // The cursor table is global, so it is emptied for the tests that follow.
  Platform::ClearCursors();
}

TEST(PlatformTest, ClipboardIsEmpty) {
  unsigned short* text = nullptr;
  EXPECT_TRUE(Clipboard::Lock());
  // Returns 0 and leaves the caller's pointer untouched, so a caller must set it beforehand, as
  // done here.
  EXPECT_EQ(Clipboard::GetContents(&text, 10), 0);
  EXPECT_EQ(text, nullptr);
  const unsigned short hi[] = {'h', 'i', 0};
  EXPECT_EQ(Clipboard::AddContents(hi), 0);
  Clipboard::Clear();
  Clipboard::Unlock();
}

TEST(DetectionTest, FillsFactsAndReportsThem) {
  logClient_Capture capture;
  // The log level is global. It is saved, set so that information messages get through to the
  // capture, and put back once the detection has run.
  const int level = logServer::s_getLogLevel();
  logServer::s_setLogLevel(logServer::LEVEL_INFORMATION);
  iPhone_Detection::s_enableLogging = true;
  iPhone_Detection::s_detect();
  iPhone_Detection::s_enableLogging = false;
  logServer::s_setLogLevel(level);
  // The other facts depend on the machine, so they are checked for being filled in and not for a
  // particular value.
  EXPECT_STREQ(iPhone_Detection::s_kernelOS_Type, "Linux");
  EXPECT_GT(std::strlen(iPhone_Detection::s_kernelOS_Release), 0u);
  EXPECT_GT(iPhone_Detection::s_hwMachine_NumCPUs, 0u);
  EXPECT_GT(iPhone_Detection::s_hwMemory_PageSize, 0u);
  EXPECT_GT(iPhone_Detection::s_hwMemory_MemSize, 0u);
  const std::string text = capture.text();
  EXPECT_NE(text.find("System Detection:"), std::string::npos);
  EXPECT_NE(text.find("Page Size: "), std::string::npos);
  EXPECT_NE(text.find("End System Detection"), std::string::npos);
}

}  // namespace
