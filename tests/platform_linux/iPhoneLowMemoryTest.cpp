// The low-memory answer: the "MemAvailable" line of a meminfo text against
// the threshold, and "not low" whenever the file cannot tell.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/log/logClient_Capture.h"
#include "platform_linux/iPhoneLowMemory.h"
#include "support/TestEnv.h"

namespace {

TEST(LowMemory, ParsesTheAvailableLine) {
  struct Case {
    const char* text;
    bool ok;
    uint64_t kib;
  };
  const Case kCases[] = {
      {"MemTotal:       16000000 kB\nMemFree:  100 kB\nMemAvailable:    262143 kB\n", true, 262143},
      {"MemAvailable:1 kB", true, 1},
      {"MemTotal: 5 kB\nMemFree: 5 kB\n", false, 0},                    // an old kernel without the line
      {"MemAvailable:   kB\n", false, 0},                               // no digits
      {"MemAvailable: 99999999999999999999999 kB\n", false, 0},        // does not fit
      {"XMemAvailable: 5 kB\n", false, 0},                             // only at a line's start
      {"", false, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    uint64_t kib = 0;
    EXPECT_EQ(iphone_parseMemAvailable(c.text, &kib), c.ok);
    if (c.ok) {
      EXPECT_EQ(kib, c.kib);
    }
  }
  uint64_t kib = 0;
  EXPECT_FALSE(iphone_parseMemAvailable(nullptr, &kib));
}

TEST(LowMemory, ComparesWithTheThresholdAndAnswersNotLowWhenUnreadable) {
  const std::string dir = twtest::freshDir("low_memory");
  struct Case {
    const char* name;
    const char* text;  // null: no file
    bool low;
  };
  const std::string below = "MemAvailable: " + std::to_string(IPHONE_LOW_MEMORY_KIB - 1) + " kB\n";
  const std::string at = "MemAvailable: " + std::to_string(IPHONE_LOW_MEMORY_KIB) + " kB\n";
  const Case kCases[] = {
      {"below", below.c_str(), true},
      {"at", at.c_str(), false},
      {"without_line", "MemTotal: 1 kB\n", false},
      {"missing", nullptr, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/" + c.name;
    if (c.text) std::ofstream(path, std::ios::binary) << c.text;
    ASSERT_TRUE(iphone_setMemInfoPath(path.c_str()));
    EXPECT_EQ(iphone_isLowMemory(), c.low);
  }
  EXPECT_FALSE(iphone_setMemInfoPath(std::string(600, 'x').c_str()));  // too long: back to the kernel's file
  EXPECT_TRUE(iphone_setMemInfoPath(nullptr));
}

// TARNWICK_LOW_MEMORY answers for the kernel's file in both directions; a
// value other than 1 or 0 is ignored with one warning.
TEST(LowMemory, TheEnvironmentOverridesTheFile) {
  const std::string dir = twtest::freshDir("low_memory_env");
  struct Case {
    const char* env;  // null: unset
    const char* meminfo;
    bool low;
  };
  const Case kCases[] = {
      {"1", "MemAvailable: 99999999 kB\n", true},  {"0", "MemAvailable: 1 kB\n", false},
      {"yes", "MemAvailable: 1 kB\n", true},        {"10", "MemAvailable: 99999999 kB\n", false},
      {"", "MemAvailable: 1 kB\n", true},           {nullptr, "MemAvailable: 1 kB\n", true},
  };
  logClient_Capture log;
  const int level = logServer::s_getLogLevel();
  logServer::s_setLogLevel(logServer::LEVEL_WARNING);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.env ? c.env : "(unset)");
    const std::string path = dir + "/meminfo";
    std::ofstream(path, std::ios::binary) << c.meminfo;
    ASSERT_TRUE(iphone_setMemInfoPath(path.c_str()));
    if (c.env) setenv("TARNWICK_LOW_MEMORY", c.env, 1);
    else unsetenv("TARNWICK_LOW_MEMORY");
    EXPECT_EQ(iphone_isLowMemory(), c.low);
  }
  logServer::s_setLogLevel(level);
  unsetenv("TARNWICK_LOW_MEMORY");
  EXPECT_TRUE(iphone_setMemInfoPath(nullptr));
  const std::string text = log.text();
  EXPECT_NE(text.find("TARNWICK_LOW_MEMORY must be 1 or 0"), std::string::npos) << text;
  EXPECT_EQ(text.find("TARNWICK_LOW_MEMORY"), text.rfind("TARNWICK_LOW_MEMORY")) << "logged once: " << text;
}

}  // namespace
