// The seaport distance map: the word-wise passes against the naive passes,
// the distances of straight channels, cell classification and the path walk.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "SeaportNaive.h"
#include "game/city/tarnwick_gocity.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/land/tarnwick_seaport.h"
#include "game/shell/BundleDataSupport.h"
#include "game/shell/tarnwick_headlesscity.h"

using namespace Tarnwick;
using namespace seaporttest;

namespace {

struct Grid {
  explicit Grid(uint32_t side) : n(side), water(size_t(n) * n, 0), deep(size_t(n) * n, 0) {}
  void set(uint32_t x, uint32_t z, bool isDeep) {
    water[x + size_t(n) * z] = 1;
    deep[x + size_t(n) * z] = isDeep;
  }
  std::vector<uint16_t> compute() {
    std::vector<uint32_t> W = PackBits(water, n), D = PackBits(deep, n), S(W.size());
    std::vector<uint16_t> map(size_t(n) * n);
    Seaport_Recompute(map.data(), S.data(), W.data(), D.data(), n);
    return map;
  }
  uint32_t n;
  std::vector<uint8_t> water, deep;
};

TEST(SeaportTest, MatchesTheNaivePassesOnRandomMaps) {
  struct Case {
    uint32_t n;
    double water, deep;
  };
  const Case kCases[] = {{32, 0.6, 0.3}, {32, 0.9, 0.8}, {64, 0.55, 0.5}, {64, 0.7, 0.1}, {128, 0.62, 0.6},
                         {256, 0.6, 0.4}};
  std::mt19937 rng(7);
  for (const Case& c : kCases) {
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(testing::Message() << "n " << c.n << " water " << c.water << " round " << round);
      Grid g(c.n);
      std::bernoulli_distribution isWater(c.water), isDeep(c.deep);
      for (uint32_t z = 0; z < c.n; ++z)
        for (uint32_t x = 0; x < c.n; ++x)
          if (isWater(rng)) g.set(x, z, isDeep(rng));
      EXPECT_EQ(g.compute(), NaiveSeaport(g.water, g.deep, c.n));
    }
  }
}

TEST(SeaportTest, ChannelsGrowByFourShallowAndTwoDeep) {
  for (bool deep : {false, true}) {
    SCOPED_TRACE(deep ? "deep" : "shallow");
    Grid g(64);
    for (uint32_t x = 0; x < 20; ++x) g.set(x, 30, deep);      // along x from the x = 0 border
    for (uint32_t z = 0; z < 20; ++z) g.set(40, z, deep);      // along z from the z = 0 border
    const std::vector<uint16_t> map = g.compute();
    EXPECT_EQ(map[0 + 64 * 30], 1);
    EXPECT_EQ(map[40 + 64 * 0], 1);
    for (uint32_t k = 1; k < 20; ++k) {
      EXPECT_EQ(map[k + 64 * 30], deep ? 2 * k : 4 * k - 2) << k;
      EXPECT_EQ(map[40 + 64 * k], deep ? 2 * k + 1 : 4 * k - 1) << k;
    }
    EXPECT_EQ(map, NaiveSeaport(g.water, g.deep, 64));
  }
}

TEST(SeaportTest, UnreachableWaterAndBothSideColumnsOfARow) {
  Grid g(32);
  for (uint32_t x = 10; x < 15; ++x) g.set(x, 10, false);  // an inland lake
  g.set(31, 5, false);                                       // far column, one word per row
  g.set(30, 5, false);
  g.set(0, 6, false);
  const std::vector<uint16_t> map = g.compute();
  for (uint32_t x = 10; x < 15; ++x) EXPECT_EQ(map[x + 32 * 10], kSeaportUnreachable);
  EXPECT_EQ(map[31 + 32 * 5], 1);
  EXPECT_EQ(map[0 + 32 * 6], 1);
  EXPECT_EQ(map[30 + 32 * 5], 2);
  EXPECT_EQ(DistanceToEdge(map.data(), 32, 12, 10), -1);
  EXPECT_EQ(DistanceToEdge(map.data(), 32, 30, 5), 2);

  Grid dry(32);
  const std::vector<uint16_t> none = dry.compute();
  for (uint16_t d : none) EXPECT_EQ(d, kSeaportUnreachable);
  sIGZPointXZUint32 points[4];
  uint32_t count = 7;
  EXPECT_FALSE(SeaportGetWaterPath(none.data(), 32, 3, 3, 4, points, count));
  EXPECT_EQ(count, 0u);
}

TEST(SeaportTest, CellsAreWaterOnlyWhenAllFourCornersAreWet) {
  // 32 cells, 33 by 33 vertices, x-major; sea level 20.
  const uint32_t n = 32, v = 33;
  std::vector<uint8_t> dirt(size_t(v) * v, 30), water(size_t(v) * v, 20);
  auto corners = [&](uint32_t x, uint32_t z, uint8_t d, uint8_t w) {
    for (uint32_t cx = x; cx <= x + 1; ++cx)
      for (uint32_t cz = z; cz <= z + 1; ++cz) dirt[cx * v + cz] = d, water[cx * v + cz] = w;
  };
  corners(2, 2, 20, 20);  // at the sea level: water
  corners(6, 2, 25, 25);  // water equal to dirt above the sea level: not water
  corners(10, 2, 5, 20);  // 15 deep: deep water
  corners(14, 2, 15, 20); // 5 deep: shallow
  std::vector<uint32_t> W(n * n / 32), D(n * n / 32), blocked(n * n / 32, 0);
  blocked[(n * 2 + 14) / 32] |= 1u << 14;  // blocked cells are neither
  Seaport_BuildWaterGrids(dirt.data(), water.data(), v, 20, nullptr, W.data(), D.data(), n);
  auto bit = [&](const std::vector<uint32_t>& g, uint32_t x, uint32_t z) { return (g[(n * z + x) / 32] >> (x & 31)) & 1; };
  EXPECT_EQ(bit(W, 2, 2), 1u);
  EXPECT_EQ(bit(W, 6, 2), 0u);
  EXPECT_EQ(bit(W, 10, 2), 1u);
  EXPECT_EQ(bit(D, 10, 2), 1u);
  EXPECT_EQ(bit(W, 14, 2), 1u);
  EXPECT_EQ(bit(D, 14, 2), 0u);
  EXPECT_EQ(bit(W, 3, 2), 0u);  // shares only two corners with the wet cell
  Seaport_BuildWaterGrids(dirt.data(), water.data(), v, 20, blocked.data(), W.data(), D.data(), n);
  EXPECT_EQ(bit(W, 14, 2), 0u);
}

TEST(SeaportTest, PathsFallToTheBorderAndLongOnesAreCut) {
  Grid g(256);
  for (uint32_t x = 0; x < 200; ++x) g.set(x, 100, false);
  const std::vector<uint16_t> map = g.compute();
  ASSERT_EQ(map[151 + 256 * 100], 602);

  std::vector<uint32_t> path(602);
  const int length = SeaportFindPath(map.data(), 256, path.data(), 0, 151, 100);
  ASSERT_EQ(length, 152);
  EXPECT_EQ(path[0], 100u | (151u << 16));
  EXPECT_EQ(path[151], 100u | (0u << 16));
  for (int i = 1; i < length; ++i)
    EXPECT_LT(map[(path[i] >> 16) + 256 * (path[i] & 0xFFFF)], map[(path[i - 1] >> 16) + 256 * (path[i - 1] & 0xFFFF)]);

  std::vector<sIGZPointXZUint32> points(256);
  uint32_t count = 0;
  ASSERT_TRUE(SeaportGetWaterPath(map.data(), 256, 151, 100, 256, points.data(), count));
  EXPECT_EQ(count, 152u);
  EXPECT_EQ(points[0].x, 151u);
  EXPECT_EQ(points[151].x, 0u);
  ASSERT_TRUE(SeaportGetWaterPath(map.data(), 256, 151, 100, 10, points.data(), count));
  EXPECT_EQ(count, 10u);
  EXPECT_EQ(points[9].x, 142u);

  // A border cell: a path of one cell.
  ASSERT_TRUE(SeaportGetWaterPath(map.data(), 256, 0, 100, 256, points.data(), count));
  EXPECT_EQ(count, 1u);
}

// The terrain layer's map on a city: a deep channel from the x = 0 edge,
// built on the first question, rebuilt only on request.
class SeaportLayerTest : public shelltest::BundleDataTest {
protected:
  void TearDown() override {
    sim.Destroy();
    BundleDataTest::TearDown();
  }
  HeadlessCity sim;
};

TEST_F(SeaportLayerTest, DistancesAndPathsOfTheTerrain) {
  ASSERT_TRUE(sim.Create(64, kAfricanSwallow, 1)) << sim.error();
  goTerrainLayer* terrain = sim.GetCity()->GetTerrainLayer();
  terrain->SetGlobalSeaLevel(20);
  terrain->SetVertexAltitude(0, 0, 64, 64, 22);
  terrain->SetVertexAltitude(0, 30, 10, 31, 10);  // cells x 0..9 of row 30, 10 deep
  terrain->SetVertexAltitude(40, 40, 41, 41, 20);  // an inland cell at the sea level

  uint32_t d = 0;
  ASSERT_TRUE(terrain->Distance(0, 30, d));
  EXPECT_EQ(d, 1u);
  ASSERT_TRUE(terrain->Distance(5, 30, d));
  EXPECT_EQ(d, 10u);
  EXPECT_FALSE(terrain->Distance(40, 40, d));  // water, but no way to the edge
  EXPECT_FALSE(terrain->Distance(20, 20, d));  // land
  sIGZPointXZUint32 points[16];
  uint32_t count = 0;
  ASSERT_TRUE(terrain->GetWaterPath(9, 30, 16, points, count));
  EXPECT_EQ(count, 10u);
  EXPECT_EQ(points[9].x, 0u);
  EXPECT_EQ(points[9].z, 30u);

  // A blocked cell cuts the channel once the map is rebuilt.
  terrain->BlockCell(3, 30, true);
  ASSERT_TRUE(terrain->Distance(5, 30, d));  // the old map answers until then
  terrain->RecomputeSeaportMap();
  EXPECT_FALSE(terrain->Distance(5, 30, d));
  EXPECT_FALSE(terrain->GetWaterPath(5, 30, 16, points, count));
  EXPECT_TRUE(terrain->Distance(2, 30, d));
}

}  // namespace
