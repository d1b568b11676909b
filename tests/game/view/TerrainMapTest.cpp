// The terrain map on the hand-made city in both memory modes: tile kinds and
// altitudes, dirty rectangles through the rotation, corners of a cell in four
// rotations, the season recolouring against a full refresh, data colour
// marking, 16-bit tile columns and the tile allocator.
#include <algorithm>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "ViewTestSupport.h"
#include "game/shell/tarnwick_game.h"
#include "game/sim/tarnwick_gopollutionlayer.h"

namespace {

using namespace viewtest;

TEST_P(ViewCityModeTest, TilesTakeKindAndSurfaceFromTheLayer) {
  map = new TerrainMap();
  EXPECT_EQ(map->isDetailed(), GetParam());
  ASSERT_TRUE(map->initialize(layer));
  EXPECT_TRUE(map->isTerrainDirty());
  EXPECT_EQ(map->getTerrainDirtyRect(), (Recti{0, 0, 64, 64}));
  EXPECT_EQ(map->getColumnCount(), 65);
  map->refreshTiles(false);
  struct Case {
    int r, c;
    int kind;
    int surface0, surface1;
  };
  const Case cases[] = {
      {5, 5, 0, 140, 140},    // land
      {12, 12, 0, 160, 160},  // hill top
      {45, 45, 2, 130, 130},  // lake
      {45, 39, 1, 140, 140},  // shore west of the lake: its own vertex is dry
      {45, 40, 2, 130, 130},  // the lake's first column of vertices
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "tile " << k.r << "," << k.c);
    const TerrainTile_Core* t = map->getTile(k.r, k.c);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->kind, k.kind);
    EXPECT_EQ(t->altitude, k.surface0);
    EXPECT_EQ(t->altitude1, k.surface1);
    EXPECT_EQ(t->x, k.c);
    EXPECT_EQ(t->z, k.r);
    EXPECT_EQ(t->gridColour[0], TerrainMap::kGridColour);
    Vec2f p;
    Game::getVertexCoordinate((float)k.c, (float)k.r, (float)k.surface0, p);
    EXPECT_EQ(t->position[0][0], p.x);
    EXPECT_EQ(t->position[0][1], p.y);
  }
  EXPECT_EQ(map->getMaximumAltitude(), 160);
  EXPECT_EQ(map->getMinimumAltitude(), 130);
  if (GetParam()) {
    // The ground under the lake lies at the land altitude.
    const TerrainTile_Extra* e = map->getExtraTile(45, 45);
    Vec2f p;
    Game::getVertexCoordinate(45.0f, 45.0f, 120.0f, p);
    EXPECT_EQ(e->landPosition[0][1], p.y);
  }
}

// A changed simulation cell names the render tiles that show it, in every
// rotation: after the layer rises by 10 under cell (5, 7), its four corners
// move up by 10 and the cell beside it stays where it was.
TEST_F(ViewCityTest, DirtyCellsReachTheTilesThatShowThemInEveryRotation) {
  makeMap();
  for (int q = 0; q < 4; ++q) {
    SCOPED_TRACE(testing::Message() << "rotation " << q);
    layer->SetVertexAltitude(0, 0, 64, 64, 140);
    rotate(q);
    Vec3f before[4], after[4], beside[4], besideAfter[4];
    map->getCellVerts(5, 7, before[0], before[1], before[2], before[3]);
    map->getCellVerts(8, 7, beside[0], beside[1], beside[2], beside[3]);
    layer->SetVertexAltitude(5, 7, 6, 8, 150);
    layer->SetVertexAltitude(8, 7, 9, 8, 150);  // not marked: must not be read
    map->refreshTerrain(nullptr, nullptr, nullptr, 0);  // empties the dirty rectangle
    map->setDirtyTerrainVertex(5, 7);
    map->refreshTiles(false);
    map->getCellVerts(5, 7, after[0], after[1], after[2], after[3]);
    map->getCellVerts(8, 7, besideAfter[0], besideAfter[1], besideAfter[2], besideAfter[3]);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(after[i].y, before[i].y - 10.0f) << i;
      EXPECT_EQ(besideAfter[i].y, beside[i].y) << i;
    }
  }
  sg::mCurrentRotation = sg::kRotation0;
  map->refreshTerrain(nullptr, nullptr, nullptr, 0);
  map->setDirtyTerrainVertex(5, 7);
  EXPECT_EQ(map->getTerrainDirtyRect(), (Recti{5, 7, 6, 8}));
  ASSERT_TRUE(map->refreshEdges(nullptr, 0));
  map->refreshTiles(false);
  EXPECT_FALSE(map->isEdgesDirty());
  map->setDirtyTerrainVertex(63, 10);
  map->refreshTiles(false);
  EXPECT_TRUE(map->isEdgesDirty());
}

TEST_F(ViewCityTest, CellCornersFollowTheRotationRowFirst) {
  makeMap();
  struct Case {
    int q;
    int r, c;  // the render cell that shows simulation cell (0, 0)
  };
  const Case cases[] = {{0, 0, 0}, {1, 63, 0}, {2, 63, 63}, {3, 0, 63}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "rotation " << k.q);
    rotate(k.q);
    Vec3f p[4];
    map->getCellVerts(0, 0, p[0], p[1], p[2], p[3]);
    const TerrainTile_Core* a = map->getTile(k.r, k.c);
    const TerrainTile_Core* b = map->getTile(k.r, k.c + 1);
    const float* expected[4] = {a->position[0], a->position[1], b->position[0], b->position[1]};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(p[i].x, expected[i][0]) << i;
      EXPECT_EQ(p[i].y, expected[i][1]) << i;
      EXPECT_EQ(p[i].z, 0.0f);
    }
    int sx = -1, sz = -1;
    sg::RenderTileToSimTile(k.c, k.r, sx, sz);
    EXPECT_EQ(sx, 0);
    EXPECT_EQ(sz, 0);
  }
}

// A 256-cell city has 257 tile columns: the last column and row are tiles of
// their own (not column 0 again), so the corner cells of the map show their
// own corner vertices in every rotation.
class BigViewCityTest : public ViewCityTest {
protected:
  void SetUp() override {
    setenv("TARNWICK_LOW_MEMORY", "0", 1);
    sg::mCurrentRotation = sg::kRotation0;
    occtest::OccupantTest::SetUp();
    city = new goCity;
    city->m_cellCountX = city->m_cellCountZ = 256;
    ASSERT_TRUE(city->CreateMembers());
    addStartData(city);
    start();
    loadPalettes();
    layer = city->GetTerrainLayer();
    layer->SetGlobalSeaLevel(0);
    layer->SetWaterTable(0, 0, 256, 256, 0);
    layer->SetVertexAltitude(0, 0, 256, 256, 140);
  }
};

TEST_F(BigViewCityTest, CornerCellsOfA256CityShowTheirOwnCorners) {
  makeMap();
  for (int q = 0; q < 4; ++q) {
    rotate(q);
    for (const Vec2i cell : {Vec2i{0, 0}, Vec2i{255, 0}, Vec2i{0, 255}, Vec2i{255, 255}}) {
      SCOPED_TRACE(testing::Message() << "rotation " << q << " cell " << cell.x << "," << cell.y);
      Vec3f p[4];
      map->getCellVerts(cell.x, cell.y, p[0], p[1], p[2], p[3]);
      int c = 0, r = 0;
      sg::SimTileToRenderTile(cell.x, cell.y, c, r);
      // The rendered cell's corners, flat at 140, in any order.
      std::vector<std::pair<float, float>> expected, got;
      for (int dz = 0; dz < 2; ++dz)
        for (int dx = 0; dx < 2; ++dx) {
          Vec2f v;
          Game::getVertexCoordinate(float(c + dx), float(r + dz), 140.0f, v);
          expected.push_back({v.x, v.y});
          got.push_back({p[2 * dz + dx].x, p[2 * dz + dx].y});
        }
      std::sort(expected.begin(), expected.end());
      std::sort(got.begin(), got.end());
      EXPECT_EQ(got, expected);
    }
  }
}

// The fast season path and a full refresh colour every vertex alike, in both
// modes and every season, under water too (depth 240 salt water included).
TEST_P(ViewCityModeTest, SeasonRecolouringEqualsAFullRefresh) {
  layer->SetVertexAltitude(20, 20, 22, 22, 2);
  layer->SetWaterTable(20, 20, 22, 22, 242);
  city->m_pollutionLayer->SetIsSaltWater(20, 20, true);
  makeMap();
  for (int day = 0; day < 4; ++day) {
    SCOPED_TRACE(testing::Message() << "season " << (int)city->GetSeason());
    map->refreshAllTiles(false);
    map->refreshTiles(false);
    std::vector<uint32_t> full;
    for (int r = 0; r < 64; ++r)
      for (int c = 0; c <= 64; ++c) {
        const TerrainTile_Core* t = map->getTile(r, c);
        full.insert(full.end(), {t->colour[0], t->colour[1]});
        if (map->isDetailed()) full.insert(full.end(), {map->getExtraTile(r, c)->landColour[0], map->getExtraTile(r, c)->landColour[1]});
      }
    ASSERT_TRUE(map->refreshTerrainColor(nullptr, nullptr, nullptr, 0, true));
    size_t i = 0;
    for (int r = 0; r < 64; ++r)
      for (int c = 0; c <= 64; ++c) {
        const TerrainTile_Core* t = map->getTile(r, c);
        ASSERT_EQ(t->colour[0], full[i++]) << r << "," << c;
        ASSERT_EQ(t->colour[1], full[i++]) << r << "," << c;
        if (map->isDetailed()) {
          ASSERT_EQ(map->getExtraTile(r, c)->landColour[0], full[i++]) << r << "," << c;
          ASSERT_EQ(map->getExtraTile(r, c)->landColour[1], full[i++]) << r << "," << c;
        }
      }
    city->SetSimDate(city->GetSimDate().DayNumber() + 92);
    city->_updateSeason(true);
  }
  // Salt water of depth 240 takes the deepest row of the water palette.
  sg::mCurrentRotation = sg::kRotation0;
  map->refreshAllTiles(false);
  map->refreshTiles(false);
  const TerrainTile_Core* deep = map->getTile(21, 21);
  ASSERT_EQ(deep->kind, 2);
  RGBAf expected;
  city->getColorFromPalette((uint8_t)(9 + city->GetSeason()), 255, 0, expected);
  if (city->GetSeasonTransition() <= 0.0f) {
    const uint32_t packed = (uint32_t)(uint8_t)(expected.r * 255.0f) | (uint32_t)(uint8_t)(expected.g * 255.0f) << 8 |
                            (uint32_t)(uint8_t)(expected.b * 255.0f) << 16 | (uint32_t)(uint8_t)(expected.a * 255.0f) << 24;
    EXPECT_EQ(deep->colour[1], packed);
  }
}

TEST_F(ViewCityTest, ColourCodesMarkOnlyWhatChanged) {
  makeMap();
  map->refreshColor(nullptr, 0);
  map->refreshDataColor(nullptr, 0);
  map->setTileColor(3, 4, 0xFFFF);  // the stored code
  EXPECT_FALSE(map->isColorDirty());
  map->setTileColor(3, 4, 0x1A);
  EXPECT_TRUE(map->isColorDirty());
  EXPECT_EQ(map->getColorDirtyRect(), (Recti{3, 4, 4, 5}));
  EXPECT_EQ(map->getTileColor(3, 4), 0x1A);

  const uint16_t codes[6] = {1, 2, 3, 4, 5, 6};
  const Recti rect{10, 20, 13, 22};
  map->setTileDataColors(1, codes, rect);
  map->refreshDataColor(nullptr, 0);
  map->setTileDataColors(1, codes, rect);
  EXPECT_TRUE(map->isDataColorDirty());
  EXPECT_EQ(map->getDataDirtyRect().x1, INT32_MIN);  // nothing marked
  map->refreshDataColor(nullptr, 0);
  map->setTileDataColors(2, codes, rect);  // a new palette marks the rectangle
  EXPECT_EQ(map->getDataDirtyRect(), (Recti{10, 20, 13, 22}));
  EXPECT_EQ(map->getTileDataColor(12, 21), 6);
  EXPECT_EQ(map->getDataPalette(), 2);
  map->setTileDataColors(2, nullptr, rect);
  EXPECT_FALSE(map->areDataColorsShown());
}

// The altitude range the view's cell rectangles are computed from is never
// the empty 255..0: a new map knows it before its first refresh, a whole
// refresh keeps it until the tiles are derived again, which measure it
// anew (a hill taken down narrows it); a changed cell only widens it; a
// tool's choice measures it from the tiles as they stand.
TEST_F(ViewCityTest, AltitudeRangeIsKeptUntilTheTilesMeasureItAgain) {
  map = new TerrainMap();
  ASSERT_TRUE(map->initialize(layer));
  EXPECT_EQ(map->getMinimumAltitude(), 130);
  EXPECT_EQ(map->getMaximumAltitude(), 160);
  map->refreshTiles(false);
  map->refreshTerrain(nullptr, nullptr, nullptr, 0);

  layer->SetVertexAltitude(10, 10, 14, 14, 140);  // the hill taken down
  map->refreshAllTiles(false);
  EXPECT_EQ(map->getMinimumAltitude(), 130);
  EXPECT_EQ(map->getMaximumAltitude(), 160);
  map->refreshTiles(false);
  EXPECT_EQ(map->getMinimumAltitude(), 130);
  EXPECT_EQ(map->getMaximumAltitude(), 140);
  map->refreshTerrain(nullptr, nullptr, nullptr, 0);

  layer->SetVertexAltitude(20, 20, 21, 21, 170);
  map->setDirtyTerrainVertex(20, 20);
  map->refreshTiles(false);
  EXPECT_EQ(map->getMaximumAltitude(), 170);
  map->refreshTerrain(nullptr, nullptr, nullptr, 0);
  layer->SetVertexAltitude(20, 20, 21, 21, 140);
  map->setDirtyTerrainVertex(20, 20);
  map->refreshTiles(false);
  EXPECT_EQ(map->getMaximumAltitude(), 170);  // only widened by a change
  map->setTileCursorColor(3, 4, 35);
  map->clearCursorColorsAndMeasure();
  EXPECT_EQ(map->getMaximumAltitude(), 140);
  EXPECT_EQ(map->getMinimumAltitude(), 130);
  EXPECT_EQ(map->getTileCursorColor(3, 4), 0xFFFF);
}

TEST(TileAllocatorTest, TakesTheLowestFreeSlotAndGrowsByBlocks) {
  TileAllocator a(sizeof(TerrainTile_Core), 40);
  void* s[41];
  for (void*& p : s) p = a.allocate();
  EXPECT_EQ(a.getBlockCount(), 2u);
  EXPECT_EQ(static_cast<char*>(s[1]) - static_cast<char*>(s[0]), (long)sizeof(TerrainTile_Core));
  a.release(s[7]);
  a.release(s[3]);
  for (int i = 0; i < 39; ++i) EXPECT_NE(a.allocate(), nullptr);  // the rest of the current block
  EXPECT_EQ(a.getBlockCount(), 2u);
  EXPECT_EQ(a.allocate(), s[3]);  // the first block again, lowest slot first
  EXPECT_EQ(a.allocate(), s[7]);
  EXPECT_NE(a.allocate(), nullptr);
  EXPECT_EQ(a.getBlockCount(), 3u);
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Modes, ViewCityModeTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Detailed" : "LowMemory"; });
