// Highway strips: two cells wide, level across (middle line included), at
// most 2 units per cell along, the land around kept within 4 units; and the
// selections the outline refuses.
#include <gtest/gtest.h>

#include <vector>

#include "game/land/TerrainTestSupport.h"
#include "game/land/tarnwick_goterrainlayer.h"

namespace {

using namespace Tarnwick;

cTW3CityCoord cell(int x, int z, int alt = 0) { return cTW3CityCoord(x * 256, z * 256, alt * 256); }

// Pairs across the strip: cell (x, z) and its partner at (x + ox, z + oz),
// stepping (sx, sz) per pair; the ends carry their altitudes (0: none).
std::vector<cTW3CityCoord> pairs(int x, int z, int sx, int sz, int ox, int oz, int count, int startAlt = 0,
                                 int endAlt = 0) {
  std::vector<cTW3CityCoord> out;
  for (int k = 0; k < count; ++k) {
    const int alt = k == 0 ? startAlt : k == count - 1 ? endAlt : 0;
    out.push_back(cell(x + k * sx, z + k * sz, alt));
    out.push_back(cell(x + k * sx + ox, z + k * sz + oz, alt));
  }
  return out;
}

class TerrainHighwayTest : public terraintest::TerrainTest {
protected:
  void SetUp() override {
    TerrainTest::SetUp();
    t->SetVertexAltitude(0, 0, 64, 64, 100);
  }
};

// Ends 2 per cell apart along x or z, the partner on either side: a steady
// slope of 2 on all three vertex lines, the check matching the edit.
TEST_F(TerrainHighwayTest, SlopesStraightAndLevelAcross) {
  struct Case {
    const char* name;
    int x, z, sx, sz, ox, oz;
    int lineX, lineZ;  // the strip's first vertex line across (the other axis: along)
  } cases[] = {
      {"along +x, partner above", 10, 20, 1, 0, 0, 1, -1, 20},
      {"along +x, partner below", 10, 21, 1, 0, 0, -1, -1, 20},
      {"along +z, partner right", 30, 10, 0, 1, 1, 0, 30, -1},
      {"along -z, partner left", 31, 15, 0, -1, -1, 0, 30, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    t->SetVertexAltitude(0, 0, 64, 64, 100);
    // Six pairs; the end heights given, so the walk spans the four between.
    const bool down = c.sx + c.sz < 0;
    const auto hw = pairs(c.x, c.z, c.sx, c.sz, c.ox, c.oz, 6, down ? 108 : 100, down ? 100 : 108);
    cTW3CityBounds checked, region;
    uint32_t checkCost = 0, cost = 0;
    ASSERT_TRUE(t->CanPrepareForHighway(hw.data(), (uint32_t)hw.size(), checked, checkCost));
    ASSERT_TRUE(t->PrepareForHighway(hw.data(), (uint32_t)hw.size(), region, cost, false));
    EXPECT_EQ(region, checked);
    EXPECT_EQ(cost, checkCost);
    EXPECT_GT(cost, 0u);
    const int first = (c.sx ? std::min(c.x, c.x + 5 * c.sx) : std::min(c.z, c.z + 5 * c.sz)) + 1;
    for (int v = first; v <= first + 4; ++v)
      for (int across = 0; across <= 2; ++across) {
        const int x = c.lineX < 0 ? v : c.lineX + across, z = c.lineX < 0 ? c.lineZ + across : v;
        EXPECT_EQ(dirt((uint32_t)x, (uint32_t)z), 100 + 2 * (v - first)) << x << "," << z;
      }
    EXPECT_EQ(steepStep(), "");
  }
}

// Selections the outline cannot make fail, the check and the edit alike,
// leaving the land as it was; too many coordinates succeed and change nothing.
TEST_F(TerrainHighwayTest, RefusedSelections) {
  std::vector<cTW3CityCoord> tooSteep = pairs(10, 20, 1, 0, 0, 1, 6, 100, 111);
  std::vector<cTW3CityCoord> apart = pairs(10, 20, 1, 0, 0, 2, 4);  // partners two cells apart
  std::vector<cTW3CityCoord> diagonal = pairs(10, 20, 1, 1, 0, 1, 4);
  std::vector<cTW3CityCoord> odd = pairs(10, 20, 1, 0, 0, 1, 4);
  odd.pop_back();
  std::vector<cTW3CityCoord> lastFlipped = pairs(10, 20, 1, 0, 0, 1, 4);
  std::swap(lastFlipped[6], lastFlipped[7]);
  std::vector<cTW3CityCoord> offMap = pairs(63, 20, 0, 1, 1, 0, 3);  // the partner off the map
  struct Case {
    const char* name;
    const std::vector<cTW3CityCoord>& cells;
    bool ok;
  } cases[] = {
      {"ends more than 2 per cell apart", tooSteep, false},
      {"first pair not neighbours across", apart, false},
      {"not straight", diagonal, false},
      {"a lone coordinate", odd, false},
      {"last pair across the other way", lastFlipped, false},
      {"partly off the map", offMap, false},
  };
  t->SetVertexAltitude(13, 21, 90);  // some relief for the strips to change
  const std::vector<uint8_t> before = dirtMap();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cTW3CityBounds region;
    uint32_t cost = 0;
    EXPECT_EQ(t->CanPrepareForHighway(c.cells.data(), (uint32_t)c.cells.size(), region, cost), c.ok);
    EXPECT_EQ(t->PrepareForHighway(c.cells.data(), (uint32_t)c.cells.size(), region, cost, false), c.ok);
    EXPECT_EQ(dirtMap(), before);
    EXPECT_TRUE(t->IsSendingCityChanges());
  }
  const std::vector<cTW3CityCoord> tooMany(1024, cell(3, 3));
  cTW3CityBounds region;
  uint32_t cost = 1;
  EXPECT_TRUE(t->PrepareForHighway(tooMany.data(), 1024, region, cost, false));
  EXPECT_EQ(cost, 0u);
  EXPECT_EQ(dirtMap(), before);
}

// Over level dirt the highway holds the height it has instead of following
// the dirt (a road follows it at once); it climbs only where the end needs.
TEST_F(TerrainHighwayTest, HoldsItsHeightOverLevelGround) {
  t->SetVertexAltitude(0, 18, 64, 24, 104);
  const auto hw = pairs(10, 20, 1, 0, 0, 1, 9, 100, 104);
  cTW3CityBounds region;
  uint32_t cost = 0;
  ASSERT_TRUE(t->PrepareForHighway(hw.data(), (uint32_t)hw.size(), region, cost, true));
  const int expected[] = {100, 100, 100, 100, 100, 100, 102, 104};  // vertices 11..18
  for (int v = 11; v <= 18; ++v)
    for (uint32_t z = 20; z <= 22; ++z) EXPECT_EQ(dirt((uint32_t)v, z), expected[v - 11]) << v << "," << z;
  EXPECT_EQ(steepStep(), "");
}

// A preview of a highway over rough land returns every vertex, the middle
// line and the fixing rings included.
TEST_F(TerrainHighwayTest, PreviewRestoresEveryVertex) {
  for (uint32_t x = 0; x <= 64; ++x)
    for (uint32_t z = 0; z <= 64; ++z) t->SetVertexAltitude(x, z, (uint8_t)(100 + (x * 3 + z * 5) % 5));
  const std::vector<uint8_t> before = dirtMap();
  city->BeginTemporaryMode();
  const auto hw = pairs(20, 30, 0, 1, 1, 0, 12, 90, 0);
  cTW3CityBounds region;
  uint32_t cost = 0;
  ASSERT_TRUE(t->PrepareForHighway(hw.data(), (uint32_t)hw.size(), region, cost, true));
  EXPECT_NE(dirtMap(), before);
  EXPECT_EQ(steepStep(), "");
  city->EndTemporaryMode();
  EXPECT_EQ(dirtMap(), before);
}

}  // namespace
