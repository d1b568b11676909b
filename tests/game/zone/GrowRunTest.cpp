// The growth run's script: every verb and its arguments are checked before
// anything runs, and a bad line is named; the picture writer shared by the
// scripted runs refuses what it cannot write.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/shell/tarnwick_headlesscity.h"
#include "game/sim/tarnwick_scriptrun.h"
#include "game/zone/tarnwick_growrun.h"
#include "support/TestEnv.h"

using namespace Tarnwick;

namespace {

// Each script is loaded but never run, so a bad line has to be caught by Load itself. Where a row
// expects success, the return value is the real check, because its empty error text is found in
// any string.
TEST(GrowRun, ScriptsAreCheckedBeforeAnythingRuns) {
  struct Case {
    const char* script;
    bool ok;
    const char* error;  // a part of the error
  };
  const Case cases[] = {
      {"# all verbs\n0 sea 20\n0 terrain 0 0 64 64 30\n0 pond 14 4\n"
       "0 build data/game/buildings/power/coal_power_plant.gvf 4 2\n0 lay road 2 10 61 10\n"
       "0 zone ResLow 3 11 19 19\n5 zone none 3 11 4 12\n9 place goBuilding 30 30 2 2\n",
       true, ""},
      {"0 zone Farm 1 1 2 2\n", false, "line 1"},
      {"0 sea 20\n\n0 zone ResLow 1 1 2\n", false, "line 3"},
      {"0 lay cable 1 1 2 2\n", false, "'lay NETWORK"},
      {"0 terrain 0 0 64 64\n", false, "'terrain X0 Z0 X1 Z1 ALT'"},
      {"0 sea 300\n", false, "0-255"},
      {"0 pond -1 4\n", false, "0-255"},
      {"0 build data/x.gvf 4\n", false, "'build FILE X Z'"},
      {"0 zone ResLow 1 1 300 2\n", false, "off every map"},
      {"0 flood 1 1\n", false, "unknown verb 'flood'"},
      {"x zone ResLow 1 1 2 2\n", false, "line 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // A fresh city and run for each script keep one row's errors and settings out of the next.
    HeadlessCity sim;
    GrowRun run(sim);
    EXPECT_EQ(run.Load(c.script), c.ok) << run.error();
    EXPECT_NE(run.error().find(c.error), std::string::npos) << run.error();
  }
}

TEST(GrowRun, ZoneNamesRoundTrip) {
  for (const char* name : {"ResLow", "ResMed", "ResHigh", "ComLow", "ComMed", "ComHigh", "IndLow", "IndMed", "IndHigh"}) {
    uint8_t zone = 0;
    ASSERT_TRUE(GrowRun::ZoneOf(name, zone)) << name;
    EXPECT_STREQ(GrowRun::ZoneName(zone), name);
  }
  // The 7 shows that "none" really writes 0; starting from 0, an untouched output would pass as
  // well.
  uint8_t zone = 7;
  EXPECT_TRUE(GrowRun::ZoneOf("none", zone));
  EXPECT_EQ(zone, 0);
  EXPECT_FALSE(GrowRun::ZoneOf("Landfill", zone));
}

TEST(ScriptPicture, APictureOfTheWrongSizeIsRefused) {
  std::string error;
  // One byte short of the 48 that a 4 by 4 picture with three bytes a pixel needs.
  const std::vector<uint8_t> rgb(4 * 4 * 3 - 1, 0);
  EXPECT_FALSE(WriteScriptPicture(rgb, 4, "/nonexistent/x.png", error));
  // The path can't be written either, so this text shows that the size is tested before the file
  // is opened.
  EXPECT_EQ(error, "no picture to write");
  // Zero bytes do match a side of 0, so an empty picture needs a refusal of its own.
  EXPECT_FALSE(WriteScriptPicture({}, 0, "x.png", error));
}

TEST(ScriptPicture, WritesByTheEndingOfThePath) {
  const std::string dir = twtest::freshDir("script_picture");
  std::vector<uint8_t> rgb(4 * 4 * 3, 0);
  rgb[0] = 255;
  std::string error;
  EXPECT_TRUE(WriteScriptPicture(rgb, 4, (dir + "/p.png").c_str(), error)) << error;
  // A PNG signature alone takes 8 bytes, so a larger file holds more than the signature.
  EXPECT_TRUE(std::filesystem::file_size(dir + "/p.png") > 8);
  // The same pixels and folder have just worked, which leaves the ending as the only reason to
  // fail.
  EXPECT_FALSE(WriteScriptPicture(rgb, 4, (dir + "/p.nothing").c_str(), error));
  EXPECT_NE(error.find("no image encoder"), std::string::npos) << error;
}

}  // namespace
