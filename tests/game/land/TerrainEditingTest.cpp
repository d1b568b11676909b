// Terrain editing: the 4-unit slope limit under seeded random edits, exact
// restores after previews, clipping of rectangles, checks and road strips.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

#include "game/land/TerrainTestSupport.h"
#include "game/land/tarnwick_goterrainlayer.h"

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

// The smallest change that keeps the limit: each vertex outside the edited
// rectangle is clamped into [max(t - 4d), min(t + 4d)] over the rectangle's
// targets t at grid distance d (the rectangle already clipped to the map).
std::vector<uint8_t> expectedEdit(const std::vector<uint8_t>& before, int n, int x1, int z1, int x2, int z2,
                                  const std::function<int(int)>& target) {
  std::vector<uint8_t> out = before;
  // The rectangle's boundary is enough: its targets keep the limit inside it.
  struct Fixed { int x, z, t; };
  std::vector<Fixed> boundary;
  for (int fx = x1; fx <= x2; ++fx)
    for (int fz = z1; fz <= z2; ++fz) {
      const int t = target(before[(size_t)fx * n + fz]);
      out[(size_t)fx * n + fz] = (uint8_t)t;
      if (fx == x1 || fx == x2 || fz == z1 || fz == z2) boundary.push_back(Fixed{fx, fz, t});
    }
  for (int x = 0; x < n; ++x)
    for (int z = 0; z < n; ++z) {
      if (x >= x1 && x <= x2 && z >= z1 && z <= z2) continue;
      int lo = 0, hi = 255;
      for (const Fixed& f : boundary) {
        const int d = std::abs(x - f.x) + std::abs(z - f.z);
        lo = std::max(lo, f.t - 4 * d);
        hi = std::min(hi, f.t + 4 * d);
      }
      out[(size_t)x * n + z] = (uint8_t)std::clamp((int)before[(size_t)x * n + z], lo, hi);
    }
  return out;
}

TEST_F(TerrainEditingTest, RandomEditsMoveTheLeastLandThatKeepsNeighboursWithinFourUnits) {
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
      ASSERT_EQ(dirtMap(), expectedEdit(before, n, x1, z1, x2, z2, target));
      // The check looks at the same land as a raise or lower without a limit.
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
  EXPECT_EQ(cost, 25u);  // the price of raising terrain
  EXPECT_EQ(region, vertices(9, 9, 11, 11));
  // Raised again and again, the land around follows so that no step exceeds 4.
  for (int i = 0; i < 9; ++i) t->RaiseTerrain(vertices(10, 10, 11, 11), region, cost, false, 255);
  EXPECT_EQ(dirt(10, 10), 110);
  EXPECT_EQ(dirt(9, 10), 106);
  EXPECT_EQ(dirt(8, 10), 102);
  EXPECT_EQ(dirt(7, 10), 100);
  EXPECT_EQ(steepStep(), "");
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
