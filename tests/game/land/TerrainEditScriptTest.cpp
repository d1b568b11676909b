// The script behind "tw-sim terrain edit": bad scripts are refused whole, and
// a script replays its edits on the terrain and prints one line each.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/city/CityTestSupport.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/land/tarnwick_terraineditscript.h"

namespace {

using namespace Tarnwick;

class TerrainEditScriptTest : public citytest::CityTest {
protected:
  void SetUp() override {
    CityTest::SetUp();
    start();
    giveFunds();
    t = city->GetTerrainLayer();
    t->SetGlobalSeaLevel(0);
    t->SetVertexAltitude(0, 0, 64, 64, 100);
  }
  uint8_t dirt(uint32_t x, uint32_t z) {
    uint8_t d = 0;
    t->GetVertexAltitudeDirt(x, z, d);
    return d;
  }
  goTerrainLayer* t = nullptr;
};

TEST_F(TerrainEditScriptTest, BadScriptsAreRefusedWithTheirLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case kCases[] = {
      {"raise 1 1 2 2\ndig 1 1 2 2\n", "line 2: unknown operation 'dig'"},
      {"level 1 1 2 2\n", "line 1: 'level' takes 5 values"},
      {"level 1 1 2 2 256\n", "line 1: bad value '256'"},
      {"raise 1 x 2 2\n", "line 1: bad value 'x'"},
      {"road 1 1 5 1 100\n", "line 1: 'road' takes 4 or 6 values"},
      {"lower 1 1 2 2 0 0 0\n", "line 1: bad value '0'"},
      {"raise 1 1 2 99999\n", "line 1: bad value '99999'"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    TerrainEditScript script;
    EXPECT_FALSE(script.Parse(c.text));
    EXPECT_EQ(script.error(), c.error);
    EXPECT_EQ(script.Count(), 0u);
  }
  TerrainEditScript script;
  std::vector<std::string> out;
  EXPECT_FALSE(script.Run(nullptr, out));
  EXPECT_TRUE(out.empty());
}

TEST_F(TerrainEditScriptTest, ScriptReplaysEditsAndPrintsCostsAndRegions) {
  TerrainEditScript script;
  ASSERT_TRUE(script.Parse("# a hill, checked first\n"
                           "check-raise 10 10 11 11\n"
                           "raise 10 10 11 11\n"
                           "\n"
                           "level 20 20 22 22 112   # 12 up: a ring of slopes around it\n"
                           "lower 30 30 30 30 100   # at the limit already: nothing moves\n"
                           "road 40 5 44 5 100 108\n"
                           "check-road 1 1 3 3\n"
                           "raise -9 -9 -1 -1\n"
                           "road 40 5 44 5 100 106\n"))
      << script.error();
  ASSERT_EQ(script.Count(), 8u);
  std::vector<std::string> out;
  ASSERT_TRUE(script.Run(t, out));
  // The budget prices raising and levelling at 25 a cell (four vertex steps).
  // The level moves vertices two rings out (108, then 104: 18..24), so its
  // region starts at cell 17, the cell left of the first moved vertex. The
  // rings go around the square's corners: 16 vertices raised 8 and 24 raised
  // 4 (560) beside the 9 levelled by 12 (270).
  // A road with both end heights given walks the cells between its ends
  // (41..43, vertices 41..44): 100 to 108 over three steps is more than 2 a
  // step and is refused; 100 to 106 is a steady slope of 2, and the ring
  // around the strip lifts its corners with its sides (100).
  const std::vector<std::string> expected = {
      "2: check-raise 10 10 11 11 ok cost 10 region 9 9 11 11",
      "3: raise 10 10 11 11 ok cost 10 region 9 9 11 11",
      "5: level 20 20 22 22 ok cost 830 region 17 17 24 24",
      "6: lower 30 30 30 30 ok cost 0 region 29 29 30 30",
      "7: road 40 5 44 5 refused cost 0 region 0 0 0 0",
      "8: check-road 1 1 3 3 refused cost 0 region 0 0 0 0",
      "9: raise -9 -9 -1 -1 refused cost 0 region 0 0 0 0",
      "10: road 40 5 44 5 ok cost 100 region 40 3 45 7",
  };
  EXPECT_EQ(out, expected);
  EXPECT_EQ(dirt(10, 10), 101);
  EXPECT_EQ(dirt(21, 21), 112);
  EXPECT_EQ(dirt(19, 21), 108);
  EXPECT_EQ(dirt(17, 21), 100);
  EXPECT_EQ(dirt(30, 30), 100);
  EXPECT_EQ(dirt(41, 5), 100);
  EXPECT_EQ(dirt(42, 6), 102);
  EXPECT_EQ(dirt(44, 6), 106);
  EXPECT_EQ(dirt(45, 6), 102);  // the ring beyond the end comes up to within 4
}

}  // namespace
