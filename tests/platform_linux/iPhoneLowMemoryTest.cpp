// The low-memory answer: the "MemAvailable" line of a meminfo text against
// the threshold, and "not low" whenever the file cannot tell.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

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

}  // namespace
