// Configuration identifiers: the table and the lookup by name.
#include "config/hxConfig.h"

#include <gtest/gtest.h>

TEST(HxConfig, TableAndLookup) {
  struct Case {
    const char* name;
    const char* display;
  };
  // The rows must stand in the order of the identifiers, because the loop uses i both as table
  // index and as the expected id.
  static const Case kTable[] = {
      {"PC_DOWNLOAD", "PC Download"}, {"PC_LIVE", "PC LIVE"},   {"X360_LIVE", "X360 LIVE"},
      {"WEB_TRIAL", "Web Trial"},     {"WEB_FULL", "Web Full"}, {"IPHONE", "iPhone"},
  };
  static_assert(sizeof(hxConfig::Record) == 128);
  // ASSERT rather than EXPECT: with a larger COUNT the loop would read past the six rows of
  // kTable.
  ASSERT_EQ(hxConfig::COUNT, 6);
  for (int i = 0; i < hxConfig::COUNT; ++i) {
    SCOPED_TRACE(kTable[i].name);
    EXPECT_STREQ(hxConfig::Info[i].name, kTable[i].name);
    EXPECT_STREQ(hxConfig::Info[i].displayName, kTable[i].display);
    EXPECT_EQ(hxConfig::GetId(kTable[i].name), i);
  }
}

TEST(HxConfig, GetIdIgnoresCaseOnly) {
  struct Case {
    const char* name;
    int id;
  };
  // Only the full name matches. A prefix, a trailing space, the display name, empty text and null
  // all give -1.
  static const Case kCases[] = {
      {"iphone", hxConfig::IPHONE}, {"Web_Full", hxConfig::WEB_FULL}, {"IPHONE ", -1},
      {"PC", -1},                   {"", -1},                         {"PC Download", -1},
      {nullptr, -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    EXPECT_EQ(hxConfig::GetId(c.name), c.id);
  }
}
