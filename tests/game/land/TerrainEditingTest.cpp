// Terrain editing: rings grown around the edited rectangle (heights, region
// and cost worked by hand), the 4-unit slope limit under seeded random edits
// that move nothing outside their region, exact restores after previews,
// clipping of rectangles, checks and road strips.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <random>
#include <vector>

#include "game/land/TerrainTestSupport.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/sim/tarnwick_gobudgetlayer.h"

namespace {

using namespace Tarnwick;

cTW3CityBounds vertices(int x1, int z1, int x2, int z2) {
  return cTW3CityBounds(cTW3CityCoord(x1 * 256, z1 * 256, 0), cTW3CityCoord(x2 * 256, z2 * 256, 0));
}

class TerrainEditingTest : public terraintest::TerrainTest {
protected:
  // A rough map whose 4-neighbours differ by at most 4.
  void roughen(std::mt19937& rng) {
    const uint32_t n = t->VertexCountX();
    for (uint32_t x = 0; x < n; ++x)
      for (uint32_t z = 0; z < n; ++z) {
        int lo = 0, hi = 255;
        if (x > 0) lo = std::max(lo, dirt(x - 1, z) - 4), hi = std::min(hi, dirt(x - 1, z) + 4);
        if (z > 0) lo = std::max(lo, dirt(x, z - 1) - 4), hi = std::min(hi, dirt(x, z - 1) + 4);
        if (x == 0 && z == 0) lo = 120, hi = 136;
        t->SetVertexAltitude(x, z, (uint8_t)std::uniform_int_distribution<int>(lo, hi)(rng));
      }
  }
};

// Every vertex outside the region's cells stayed as it was.
std::string movedOutside(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after, int n,
                         const cTW3CityBounds& region) {
  const int rx1 = region.min.x >> 8, rz1 = region.min.z >> 8, rx2 = (region.max.x >> 8) + 1,
            rz2 = (region.max.z >> 8) + 1;
  for (int x = 0; x < n; ++x)
    for (int z = 0; z < n; ++z)
      if ((x < rx1 || x > rx2 || z < rz1 || z > rz2) && after[(size_t)x * n + z] != before[(size_t)x * n + z])
        return std::to_string(x) + "," + std::to_string(z);
  return "";
}

// Seeded random edits of every kind, at corners and edges, on rough land:
// the rectangle takes its targets, no step exceeds 4 afterwards and nothing
// outside the reported region moved.
TEST_F(TerrainEditingTest, RandomEditsKeepNeighboursWithinFourUnitsInsideTheirRegion) {
  const int n = (int)t->VertexCountX();
  for (unsigned seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    roughen(rng);
    ASSERT_EQ(steepStep(), "");
    // Rectangles from small to large, often at or over the map's edges and corners.
    std::uniform_int_distribution<int> coord(-6, n + 4), size(0, 12), op(0, 3), level(60, 200), limit(110, 150);
    for (int round = 0; round < 150; ++round) {
      int x = coord(rng), z = coord(rng);
      const int w = size(rng) * (round % 10 == 9 ? 4 : 1), h = size(rng) * (round % 10 == 9 ? 4 : 1);
      const int kind = op(rng), lvl = level(rng);
      const int lim = round % 3 ? limit(rng) : kind == 0 ? 255 : 0;  // the tools' limits, or none
      SCOPED_TRACE("round " + std::to_string(round) + " op " + std::to_string(kind) + " at " + std::to_string(x) +
                   "," + std::to_string(z) + " size " + std::to_string(w) + "x" + std::to_string(h));
      const cTW3CityBounds b = vertices(x, z, x + w, z + h);
      const std::vector<uint8_t> before = dirtMap();
      cTW3CityBounds region, checked;
      uint32_t cost = 0;
      if (kind == 3) {
        // A road strip, or a highway two cells wide (in pairs across it),
        // along x or z with the land around it fixed the same way.
        std::vector<cTW3CityCoord> road;
        const int cx = std::clamp(x, 0, n - 3), cz = std::clamp(z, 0, n - 3), len = 1 + size(rng);
        const bool highway = (round / 2) % 2 == 1;
        for (int k = 0; k < len; ++k) {
          const int ax = round % 2 ? std::min(cx + k, n - 2) : cx, az = round % 2 ? cz : std::min(cz + k, n - 2);
          road.push_back(cTW3CityCoord::FromCell(ax, az));
          if (highway) road.push_back(round % 2 ? cTW3CityCoord::FromCell(ax, az + 1) : cTW3CityCoord::FromCell(ax + 1, az));
        }
        if (highway && round % 4 == 2)  // the partner on the lower side
          for (size_t k = 0; k + 1 < road.size(); k += 2) std::swap(road[k], road[k + 1]);
        const bool can = highway ? t->CanPrepareForHighway(road.data(), (uint32_t)road.size(), checked, cost)
                                 : t->CanPrepareForRoad(road.data(), (uint32_t)road.size(), checked, cost);
        ASSERT_EQ(dirtMap(), before);
        ASSERT_EQ(highway ? t->PrepareForHighway(road.data(), (uint32_t)road.size(), region, cost, false)
                          : t->PrepareForRoad(road.data(), (uint32_t)road.size(), region, cost, false),
                  can);
        if (can) {
          EXPECT_EQ(region, checked);
        }
        ASSERT_EQ(steepStep(), "");
        ASSERT_EQ(movedOutside(before, dirtMap(), n, region), "");
        continue;
      }
      const bool can = kind == 0   ? t->CanRaiseTerrain(b, checked, cost)
                       : kind == 1 ? t->CanLowerTerrain(b, checked, cost)
                                   : t->CanLevelTerrain(b, (uint8_t)lvl, checked, cost);
      ASSERT_EQ(dirtMap(), before);
      bool done = false;
      if (kind == 0) done = t->RaiseTerrain(b, region, cost, false, (uint8_t)lim);
      if (kind == 1) done = t->LowerTerrain(b, region, cost, false, (uint8_t)lim);
      if (kind == 2) done = t->LevelTerrain(b, (uint8_t)lvl, region, cost, false);
      const int x1 = std::max(x, 0), z1 = std::max(z, 0), x2 = std::min(x + w, n - 1), z2 = std::min(z + h, n - 1);
      if (x1 > x2 || z1 > z2) {
        EXPECT_FALSE(done);
        ASSERT_EQ(dirtMap(), before);
        continue;
      }
      ASSERT_TRUE(done);
      ASSERT_EQ(steepStep(), "");
      auto target = [&](int d) {
        if (kind == 0) return d < lim ? d + 1 : d;
        if (kind == 1) return d > lim ? d - 1 : d;
        return lvl;
      };
      const std::vector<uint8_t> after = dirtMap();
      for (int vx = x1; vx <= x2; ++vx)
        for (int vz = z1; vz <= z2; ++vz)
          ASSERT_EQ(after[(size_t)vx * n + vz], target(before[(size_t)vx * n + vz])) << vx << "," << vz;
      ASSERT_EQ(movedOutside(before, after, n, region), "");
      // The check walks the same land as a raise or lower without a limit.
      if (can && (kind == 2 || (kind == 0 && lim == 255) || (kind == 1 && lim == 0))) {
        EXPECT_EQ(region, checked);
      }
    }
  }
}

TEST_F(TerrainEditingTest, PreviewOfEditsRestoresTheMapExactly) {
  std::mt19937 rng(7);
  roughen(rng);
  const std::vector<uint8_t> before = dirtMap();
  city->BeginTemporaryMode();
  cTW3CityBounds region;
  uint32_t cost = 0;
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(t->RaiseTerrain(vertices(20, 20, 24, 22), region, cost, false, 255));
  ASSERT_TRUE(t->LevelTerrain(vertices(10, 40, 18, 50), 30, region, cost, false));
  ASSERT_TRUE(t->LowerTerrain(vertices(0, 0, 3, 3), region, cost, false, 0));
  EXPECT_NE(dirtMap(), before);
  EXPECT_FALSE(t->IsSendingCityChanges());
  city->EndTemporaryMode();
  EXPECT_EQ(dirtMap(), before);
  EXPECT_TRUE(t->IsSendingCityChanges());
}

TEST_F(TerrainEditingTest, RaisingOneCellOnFlatLand) {
  t->SetVertexAltitude(0, 0, 64, 64, 100);
  cTW3CityBounds region;
  uint32_t cost = 1;
  ASSERT_TRUE(t->RaiseTerrain(vertices(10, 10, 11, 11), region, cost, false, 255));
  EXPECT_EQ(dirt(10, 10), 101);
  EXPECT_EQ(dirt(11, 11), 101);
  EXPECT_EQ(dirt(9, 10), 100);
  EXPECT_EQ(cost, 10u);  // the price of raising terrain
  EXPECT_EQ(region, vertices(9, 9, 11, 11));
  // Raised again and again, the land around follows so that no step exceeds 4.
  for (int i = 0; i < 9; ++i) t->RaiseTerrain(vertices(10, 10, 11, 11), region, cost, false, 255);
  EXPECT_EQ(dirt(10, 10), 110);
  EXPECT_EQ(dirt(9, 10), 106);
  EXPECT_EQ(dirt(8, 10), 102);
  EXPECT_EQ(dirt(7, 10), 100);
  EXPECT_EQ(steepStep(), "");
}

// Edits on flat land and on a hillside, worked by hand from the walk: each
// ring goes around the last one, corners included (an outer corner offers
// the vertices beside, across and ahead of it), so the land falls in square
// rings of 4 per ring until a ring finds the land within its band; a map edge
// clips the rings; a hillside whose diagonals were already 6 apart keeps them.
TEST_F(TerrainEditingTest, RingsGoAroundTheEditedRectangle) {
  enum Kind { kRaise, kLower, kLevel };
  struct Case {
    const char* name;
    int slope;  // the land before: 100, or 20 + slope * (x + z) up to 250
    Kind kind;
    int x1, z1, x2, z2, value, repeats;
    std::vector<int> rings;  // heights of the rings 1, 2, ... around the rectangle
    cTW3CityBounds region;
  };
  const Case cases[] = {
      {"level a square", 0, kLevel, 10, 10, 12, 12, 110, 1, {106, 102}, vertices(7, 7, 14, 14)},
      {"level at the map's corner", 0, kLevel, 0, 0, 1, 1, 90, 1, {94, 98}, vertices(0, 0, 3, 3)},
      {"level at the map's edge", 0, kLevel, 63, 20, 64, 21, 110, 1, {106, 102}, vertices(60, 17, 63, 23)},
      {"lower a lone vertex ten times", 0, kLower, 30, 30, 30, 30, 0, 10, {94, 98}, vertices(27, 27, 32, 32)},
      {"raise a lone vertex ten times", 0, kRaise, 30, 30, 30, 30, 255, 10, {106, 102}, vertices(27, 27, 32, 32)},
      {"raise a cell on a hillside", 3, kRaise, 10, 10, 11, 11, 255, 1, {}, vertices(9, 9, 11, 11)},
  };
  const int n = (int)t->VertexCountX();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int x = 0; x < n; ++x)
      for (int z = 0; z < n; ++z)
        t->SetVertexAltitude((uint32_t)x, (uint32_t)z, (uint8_t)(c.slope ? std::min(250, 20 + c.slope * (x + z)) : 100));
    const std::vector<uint8_t> before = dirtMap();
    const cTW3CityBounds b = vertices(c.x1, c.z1, c.x2, c.z2);
    cTW3CityBounds region, checked;
    uint32_t cost = 0, checkedCost = 0;
    for (int k = 0; k < c.repeats; ++k) {
      if (c.kind == kLevel) {
        ASSERT_TRUE(t->CanLevelTerrain(b, (uint8_t)c.value, checked, checkedCost));
        ASSERT_TRUE(t->LevelTerrain(b, (uint8_t)c.value, region, cost, false));
      } else if (c.kind == kRaise) {
        ASSERT_TRUE(t->CanRaiseTerrain(b, checked, checkedCost));
        ASSERT_TRUE(t->RaiseTerrain(b, region, cost, false, (uint8_t)c.value));
      } else {
        ASSERT_TRUE(t->CanLowerTerrain(b, checked, checkedCost));
        ASSERT_TRUE(t->LowerTerrain(b, region, cost, false, (uint8_t)c.value));
      }
    }
    EXPECT_EQ(region, c.region);
    EXPECT_EQ(checked, region);
    EXPECT_EQ(checkedCost, cost);
    const int target = c.kind == kLevel ? c.value : c.kind == kRaise ? 100 + c.repeats : 100 - c.repeats;
    for (int x = 0; x < n; ++x)
      for (int z = 0; z < n; ++z) {
        const int d = std::max({c.x1 - x, x - c.x2, c.z1 - z, z - c.z2, 0});
        const int was = before[(size_t)x * n + z];
        const int want = d == 0 ? (c.slope ? was + 1 : target) : d <= (int)c.rings.size() ? c.rings[d - 1] : was;
        ASSERT_EQ(dirt((uint32_t)x, (uint32_t)z), want) << x << "," << z;
      }
    EXPECT_EQ(steepStep(), "");
  }
  // The price of the square: 16 vertices raised 6 in the first ring, 24
  // raised 2 in the second, 9 levelled by 10, each batch divided by 4.
  t->SetVertexAltitude(0, 0, 64, 64, 100);
  const Tarnwick::goBudgetLayer* budget = city->GetBudgetLayer();
  const uint32_t raise = budget->GetCost(9), level = budget->GetCost(8);
  cTW3CityBounds region;
  uint32_t cost = 0;
  ASSERT_TRUE(t->LevelTerrain(vertices(10, 10, 12, 12), 110, region, cost, false));
  EXPECT_EQ(cost, raise * 16 * 6 / 4 + raise * 24 * 2 / 4 + level * 9 * 10 / 4);
}

TEST_F(TerrainEditingTest, ChecksRefuseSteepBoundariesButEditsDoNot) {
  t->SetVertexAltitude(0, 0, 64, 64, 100);
  t->SetVertexAltitude(12, 10, 106);  // a step of 6 along the boundary
  const std::vector<uint8_t> before = dirtMap();
  cTW3CityBounds region;
  uint32_t cost = 0;
  EXPECT_FALSE(t->CanRaiseTerrain(vertices(10, 10, 14, 14), region, cost));
  EXPECT_EQ(dirtMap(), before);
  EXPECT_TRUE(t->RaiseTerrain(vertices(10, 10, 14, 14), region, cost, false, 255));
  // Checks change nothing, and levelling to the height already there moves no land.
  t->SetVertexAltitude(0, 0, 64, 64, 100);
  ASSERT_TRUE(t->CanRaiseTerrain(vertices(10, 10, 14, 14), region, cost));
  EXPECT_TRUE(t->ChangedByLastOperation(10, 10));
  ASSERT_TRUE(t->CanLevelTerrain(vertices(3, 3, 8, 8), 100, region, cost));
  EXPECT_FALSE(t->ChangedByLastOperation(4, 4));
  EXPECT_EQ(dirt(12, 12), 100);
}

TEST_F(TerrainEditingTest, OptimalLevelIsTheRoundedBoundaryMean) {
  t->SetVertexAltitude(0, 0, 64, 64, 100);
  t->SetVertexAltitude(5, 5, 101);
  t->SetVertexAltitude(6, 5, 102);
  cTW3CityBounds region;
  uint32_t cost = 0;
  uint8_t level = 0;
  EXPECT_FALSE(t->GetOptimalLevel(vertices(5, 5, 5, 5), level, region, cost));
  ASSERT_TRUE(t->GetOptimalLevel(vertices(5, 5, 6, 6), level, region, cost));
  EXPECT_EQ(level, 101);  // (101 + 102 + 100 + 100 + 2) / 4
}

TEST_F(TerrainEditingTest, RectanglesAreClippedToTheMap) {
  t->SetVertexAltitude(0, 0, 64, 64, 100);
  cTW3CityBounds region;
  uint32_t cost = 0;
  // Partly outside on every side: the inside part is edited.
  ASSERT_TRUE(t->RaiseTerrain(vertices(-5, -5, 2, 2), region, cost, false, 255));
  EXPECT_EQ(dirt(0, 0), 101);
  ASSERT_TRUE(t->LevelTerrain(vertices(60, 60, 90, 90), 103, region, cost, false));
  EXPECT_EQ(dirt(64, 64), 103);
  ASSERT_TRUE(t->CanLowerTerrain(vertices(70, -3, 63, 1), region, cost));  // corners in either order
  // Wholly outside: refused, nothing changes.
  const std::vector<uint8_t> before = dirtMap();
  EXPECT_FALSE(t->RaiseTerrain(vertices(-9, -9, -1, -1), region, cost, false, 255));
  EXPECT_FALSE(t->LowerTerrain(vertices(65, 0, 70, 3), region, cost, false, 0));
  EXPECT_FALSE(t->CanLevelTerrain(vertices(0, 80, 3, 90), 5, region, cost));
  EXPECT_EQ(dirtMap(), before);
  EXPECT_EQ(steepStep(), "");
}

TEST_F(TerrainEditingTest, RoadStrips) {
  t->SetVertexAltitude(0, 0, 64, 64, 100);
  cTW3CityBounds region;
  uint32_t cost = 0;
  auto cell = [](int x, int z, int alt = 0) { return cTW3CityCoord(x * 256, z * 256, alt * 256); };
  // A diagonal selection fails.
  const cTW3CityCoord diagonal[] = {cell(1, 1), cell(2, 2), cell(3, 3)};
  EXPECT_FALSE(t->CanPrepareForRoad(diagonal, 3, region, cost));
  // Ends 2 per cell apart give a steady slope of 2; one more unit fails.
  std::vector<cTW3CityCoord> road;
  for (int x = 10; x <= 15; ++x) road.push_back(cell(x, 20));
  road.front() = cell(10, 20, 100);
  road.back() = cell(15, 20, 108);
  ASSERT_TRUE(t->PrepareForRoad(road.data(), (uint32_t)road.size(), region, cost, false));
  for (int x = 11; x <= 15; ++x) {
    EXPECT_EQ(dirt(x, 20), 100 + 2 * (x - 11)) << x;
    EXPECT_EQ(dirt(x, 21), dirt(x, 20)) << x;
  }
  EXPECT_EQ(steepStep(), "");
  road.back() = cell(15, 20, 110);
  EXPECT_FALSE(t->CanPrepareForRoad(road.data(), (uint32_t)road.size(), region, cost));
  // 511 cells or more: success, nothing changes.
  std::vector<cTW3CityCoord> longRoad(511, cell(3, 3));
  const std::vector<uint8_t> before = dirtMap();
  EXPECT_TRUE(t->PrepareForRoad(longRoad.data(), 511, region, cost, false));
  EXPECT_EQ(dirtMap(), before);
}

}  // namespace
