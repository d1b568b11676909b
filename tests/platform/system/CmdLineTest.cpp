// Matching the command line against the option table.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/system/CmdLine.h"

namespace {

// Runs argument vectors through CmdLine and checks which options were found, at which argv index
// and with how many optional arguments. Options go into a table first; init then scans the vector,
// and find, isSet and getArg read the result out of that table. The table-driven test gives each
// row its own table, and the later tests cover argument access, an empty option table and refused
// options.
struct Expect {
  const char* option;
  bool found;
  int position;
  int optionalCount;
};

// argv includes the program name at index 0, so positions in expect start at 1. Only the options
// listed in expect are checked for a row.
struct Case {
  const char* title;
  std::vector<const char*> argv;
  std::vector<Expect> expect;
};

// -map: 1 mandatory, 1 optional; -log: 0 mandatory, 2 optional;
// -size: 2 mandatory; +fast: none.
void fillTable(CmdLine& cl) {
  // ASSERT_TRUE returns from the function it stands in, so this helper has to be void, and a
  // failure here does not stop the calling test.
  ASSERT_TRUE(cl.addOption("-map", 1, 1));
  ASSERT_TRUE(cl.addOption("-log", 0, 2));
  ASSERT_TRUE(cl.addOption("-size", 2, 0));
  ASSERT_TRUE(cl.addOption("+fast", 0, 0));
}

TEST(CmdLineTest, OptionsMatchTheirArguments) {
  // In the first row -map takes a as its mandatory argument and b as its one optional argument,
  // and c is left over. Where +fast follows -map, the mandatory argument is missing: -map stays
  // unfound, and +fast is matched itself at index 2.
  const std::vector<Case> cases = {
      {"mandatory and one optional at the end", {"prog", "-map", "a", "b", "c"}, {{"-map", true, 1, 1}}},
      {"optional stops at an option", {"prog", "-log", "x", "-map", "m"}, {{"-log", true, 1, 1}, {"-map", true, 3, 0}}},
      {"optional maximum", {"prog", "-log", "x", "y", "z"}, {{"-log", true, 1, 2}}},
      {"mandatory missing at the end", {"prog", "-size", "1"}, {{"-size", false, 0, 0}}},
      {"mandatory begins with +: scanning goes on there",
       {"prog", "-map", "+fast", "-log"},
       {{"-map", false, 0, 0}, {"+fast", true, 2, 0}, {"-log", true, 3, 0}}},
      {"named twice matches once", {"prog", "-log", "-log", "q"}, {{"-log", true, 1, 0}}},
      {"case-sensitive", {"prog", "-MAP", "a"}, {{"-map", false, 0, 0}}},
      {"the program name is not an option", {"-log", "a"}, {{"-log", false, 0, 0}}},
      {"arguments of a taken option are not options", {"prog", "-size", "2", "3", "+fast"},
       {{"-size", true, 1, 0}, {"+fast", true, 4, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // A fresh zeroed table for each row keeps matches of one row from showing up in the next.
    CmdArg table[CmdLine::MAX_OPTIONS] = {};
    CmdLine cl(table, CmdLine::MAX_OPTIONS);
    fillTable(cl);
    // data() of a const vector points to const elements, while init takes const char**, hence the
    // cast. The vector has no null entry at its end, so the count alone bounds the scan.
    cl.init(static_cast<int>(c.argv.size()), const_cast<const char**>(c.argv.data()));
    EXPECT_EQ(cl.argc(), static_cast<int>(c.argv.size()));
    for (const Expect& e : c.expect) {
      SCOPED_TRACE(e.option);
      const CmdArg* a = cl.find(e.option);
      // Stops the test before a null result would be dereferenced.
      ASSERT_NE(a, nullptr);
      EXPECT_EQ(a->found, e.found);
      EXPECT_EQ(a->position, e.position);
      EXPECT_EQ(a->optionalCount, e.optionalCount);
    }
  }
}

TEST(CmdLineTest, ArgumentsOfAMatchedOption) {
  CmdArg table[CmdLine::MAX_OPTIONS] = {};
  CmdLine cl(table, CmdLine::MAX_OPTIONS);
  fillTable(cl);
  // Argument numbers run on from mandatory to optional: city is 0, north is 1, and rest goes
  // beyond what -map may take, so number 2 gives null.
  const char* argv[] = {"prog", "-map", "city", "north", "rest"};
  cl.init(5, argv);
  EXPECT_TRUE(cl.isSet("-map"));
  EXPECT_FALSE(cl.isSet("-log"));
  EXPECT_STREQ(cl.getArg("-map", 0), "city");
  EXPECT_STREQ(cl.getArg("-map", 1), "north");
  EXPECT_EQ(cl.getArg("-map", 2), nullptr);
  EXPECT_EQ(cl.getArg("-log", 0), nullptr);
  EXPECT_EQ(cl.find("-unknown"), nullptr);
}

TEST(CmdLineTest, EmptyTableOnlyRecordsTheVector) {
  CmdLine cl;
  const char* argv[] = {"prog", "-anything", "x"};
  CmdArg before[CmdLine::MAX_OPTIONS];
  // Snapshot of the static table, compared after init to show that a CmdLine without options
  // writes nothing there.
  std::memcpy(before, CmdLine::s_cmdArgs, sizeof before);
  cl.init(3, argv);
  EXPECT_EQ(cl.argc(), 3);
  EXPECT_EQ(cl.argv(), argv);
  EXPECT_EQ(std::memcmp(before, CmdLine::s_cmdArgs, sizeof before), 0);
  EXPECT_EQ(cl.find("-anything"), nullptr);
}

TEST(CmdLineTest, TableRefusesBadAndExtraOptions) {
  CmdArg table[2] = {};
  CmdLine cl(table, 2);
  EXPECT_FALSE(cl.addOption(nullptr, 0, 0));
  EXPECT_FALSE(cl.addOption("", 0, 0));
  EXPECT_FALSE(cl.addOption("-a-name-of-thirty-three-characters", 0, 0));
  EXPECT_TRUE(cl.addOption("-a-name-of-exactly-32-characters", 0, 0));
  // One of the two slots is still free here, so it is the repeated name that is refused, not a
  // full table.
  EXPECT_FALSE(cl.addOption("-a-name-of-exactly-32-characters", 0, 0));
  // Negative counts are accepted and act as zero: below, -b takes no argument although x follows
  // it, and the scan still reaches the option at index 3.
  EXPECT_TRUE(cl.addOption("-b", -4, -1));
  EXPECT_FALSE(cl.addOption("-c", 0, 0));  // full
  const char* argv[] = {"prog", "-b", "x", "-a-name-of-exactly-32-characters"};
  cl.init(4, argv);
  EXPECT_TRUE(cl.isSet("-b"));
  EXPECT_EQ(cl.find("-b")->optionalCount, 0);
  EXPECT_TRUE(cl.isSet("-a-name-of-exactly-32-characters"));
  EXPECT_EQ(cl.find("-a-name-of-exactly-32-characters")->position, 3);
}

}  // namespace
