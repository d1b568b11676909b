// The terrain generator: determinism for a seed, the height range, the water
// share, shores, rivers, forests, and a failed start reported to the poll.
#include <gtest/gtest.h>

#include <cstring>

#include "game/land/tarnwick_terraingenerator.h"
#include "game/land/tarnwick_terrainpreview.h"
#include "support/LogCapture.h"

using namespace Tarnwick;

namespace {

using WS = TerrainGenerator;

// Runs one generation in the constructor and keeps the result for the test to inspect. Tests check
// ok before they trust the maps. The destructor destroys g, so pass a Gen by reference: a copy
// would destroy the same generator twice.
struct Gen {
  Gen(uint32_t cells, uint32_t seed, uint32_t structure, int water = 64, int flora = 64) : g(new TerrainGenerator) {
    // The settings go in before Generate so that this run uses them.
    g->m_waterStructure = structure;
    g->m_waterLevelSetting = water;
    g->m_floraLevel = flora;
    ok = g->Generate(cells, cells, seed);
  }
  ~Gen() { g->destroy(); }
  // Counts the vertices that pass the test, not the cells: a 64-cell map has 65 * 65 = 4225. The
  // test is a plain function pointer, so its lambda can capture nothing; that is why the water
  // level is handed in as W.
  uint32_t count(bool (*test)(uint8_t dirt, uint8_t water, uint8_t flora, bool salt, uint8_t W)) const {
    uint32_t n = 0;
    for (uint32_t x = 0; x < g->VertexCountX(); ++x)
      for (uint32_t z = 0; z < g->VertexCountZ(); ++z)
        n += test(g->DirtMap().At(x, z), g->WaterMap().At(x, z), g->FloraMap().At(x, z), g->SaltMap().At(x, z),
                  g->GetWaterLevel());
    return n;
  }
  bool same(const Gen& o) const {
    // Sizes are compared first, so memcmp never reads past the end of a smaller map.
    auto eq = [](const auto& a, const auto& b) { return a.ByteSize() == b.ByteSize() && !std::memcmp(a.Data(), b.Data(), a.ByteSize()); };
    return g->GetWaterLevel() == o.g->GetWaterLevel() && eq(g->DirtMap(), o.g->DirtMap()) &&
           eq(g->WaterMap(), o.g->WaterMap()) && eq(g->FloraMap(), o.g->FloraMap()) && eq(g->SaltMap(), o.g->SaltMap());
  }
  TerrainGenerator* g;
  bool ok;
};

TEST(GeneratorTest, TheSameSeedGivesTheSameLand) {
  for (uint32_t cells : {64u, 128u, 256u}) {
    SCOPED_TRACE(cells);
    // a and b are separate generators, so a match comes from the seed and settings and not from
    // state kept in one object.
    Gen a(cells, 1234, WS::kDefaultWaterStructure), b(cells, 1234, WS::kDefaultWaterStructure),
        c(cells, 1235, WS::kDefaultWaterStructure);
    ASSERT_TRUE(a.ok && b.ok && c.ok);
    EXPECT_TRUE(a.same(b));
    // One differing byte in one map, or another water level, is enough here.
    EXPECT_FALSE(a.same(c));
    EXPECT_EQ(TerrainPreviewPixels(*a.g), TerrainPreviewPixels(*b.g));
    // Land, water, salt and trees all appear.
    EXPECT_GT(a.count([](uint8_t d, uint8_t w, uint8_t, bool, uint8_t) { return w >= d; }), cells);
    // Water equal to the dirt counts as wet, so dry means strictly below. At 64 cells more than
    // 2048 of the 4225 vertices must be dry.
    EXPECT_GT(a.count([](uint8_t d, uint8_t w, uint8_t, bool, uint8_t) { return w < d; }), cells * cells / 2);
    EXPECT_GT(a.count([](uint8_t, uint8_t, uint8_t, bool s, uint8_t) { return s; }), 0u);
    EXPECT_GT(a.count([](uint8_t, uint8_t, uint8_t f, bool, uint8_t) { return f >= 32; }), 0u);
  }
}

TEST(GeneratorTest, WithoutShoresEveryHeightStaysInRangeAndTheWaterShareIsMet) {
  for (uint32_t seed : {1u, 99u, 4000u}) {
    SCOPED_TRACE(seed);
    Gen gen(64, seed, 0);
    ASSERT_TRUE(gen.ok);
    // Both ends, 16 and 240, are allowed heights.
    EXPECT_EQ(gen.count([](uint8_t d, uint8_t, uint8_t, bool, uint8_t) { return d < 16 || d > 240; }), 0u);
    // target = 65 * 65 * 1 * 64 / 1536 = 176 vertices at or below W, fewer below it.
    EXPECT_GE(gen.count([](uint8_t d, uint8_t, uint8_t, bool, uint8_t W) { return d <= W; }), 176u);
    // With the check above, this pins W as the lowest height at which the count reaches the
    // target.
    EXPECT_LT(gen.count([](uint8_t d, uint8_t, uint8_t, bool, uint8_t W) { return d < W; }), 176u);
    // The water map holds W under dry land too, so only comparison with the dirt tells wet from
    // dry.
    EXPECT_EQ(gen.count([](uint8_t, uint8_t w, uint8_t, bool, uint8_t W) { return w != W; }), 0u);
    EXPECT_EQ(gen.count([](uint8_t, uint8_t, uint8_t, bool s, uint8_t) { return s; }), 0u);  // no shore, no salt
  }
}

TEST(GeneratorTest, AHighWaterLevelFloodsNineTenths) {
  // The casts give the braced list a single element type, which the loop needs to deduce it.
  for (uint32_t structure : {0u, uint32_t(WS::kDefaultWaterStructure), uint32_t(WS::kFlagLake | WS::kFlagShoreNW)}) {
    SCOPED_TRACE(structure);
    Gen gen(64, 7, structure, 200);
    ASSERT_TRUE(gen.ok);
    // Integer arithmetic: 4225 * 9 / 10 gives 3802 vertices.
    EXPECT_GE(gen.count([](uint8_t d, uint8_t w, uint8_t, bool, uint8_t) { return d <= w; }), 65u * 65u * 9 / 10);
  }
}

TEST(GeneratorTest, ShoresDescendToTheSeaAndRiversCrossTheMap) {
  Gen shore(64, 3, WS::kFlagShoreNW | WS::kFlagShoreSE);
  ASSERT_TRUE(shore.ok);
  const uint8_t W = shore.g->GetWaterLevel();
  for (uint32_t x = 0; x <= 64; ++x) {
    EXPECT_LE(shore.g->DirtMap().At(x, 0), W + 2) << x;  // the shore edges end at most at W + 2
    EXPECT_LE(shore.g->DirtMap().At(x, 64), W + 2) << x;
  }

  // With both river flags only the river between the x edges is cut.
  for (uint32_t seed : {5u, 6u, 7u}) {
    Gen river(64, seed, WS::kFlagRiverSENW | WS::kFlagRiverSWNE, 64, 0);
    ASSERT_TRUE(river.ok);
    const uint8_t Wr = river.g->GetWaterLevel();
    bool nearEdge = false, farEdge = false;
    for (uint32_t z = 0; z <= 64; ++z) {
      // One vertex strictly below the water level on each x edge is enough.
      nearEdge |= river.g->DirtMap().At(0, z) < Wr;
      farEdge |= river.g->DirtMap().At(64, z) < Wr;
    }
    EXPECT_TRUE(nearEdge && farEdge) << seed;
  }
}

TEST(GeneratorTest, NoForestWithoutFloraOrOnASmallMap) {
  struct Case {
    uint32_t cells;
    int flora;
  };
  // Each case has one cause for the missing trees: no flora on a large enough map, then normal
  // flora on a small one.
  for (const Case& c : {Case{64, 0}, Case{16, 64}}) {
    Gen gen(c.cells, 11, WS::kDefaultWaterStructure, 64, c.flora);
    ASSERT_TRUE(gen.ok);
    EXPECT_EQ(gen.count([](uint8_t, uint8_t, uint8_t f, bool, uint8_t) { return f != 0; }), 0u);
  }
  // Trees grow only on dry land.
  Gen forest(128, 11, WS::kDefaultWaterStructure, 64, 127);
  EXPECT_EQ(forest.count([](uint8_t d, uint8_t w, uint8_t f, bool, uint8_t) { return f != 0 && w >= d; }), 0u);
}

TEST(GeneratorTest, AStartThatCannotRunIsReportedToThePoll) {
  twtest::LogCapture quiet;
  TerrainGenerator* g = new TerrainGenerator;  // under no terrain layer: no city to generate
  EXPECT_FALSE(g->startThread());
  bool failed = false;
  // True means the poll has an outcome, not that it succeeded; failed carries that, and starts
  // false so the poll itself must set it.
  EXPECT_TRUE(g->isThreadReady(failed));
  EXPECT_TRUE(failed);
  g->destroy();
}

}  // namespace
