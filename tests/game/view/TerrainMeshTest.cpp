// The terrain map's chunk builders written into plain memory: strips with
// runs and joins, grid lines (the sloped chunk that overruns four vertices a
// cell stays inside its buffer), water alpha, cursor and tile colours, data
// colours drawn where their simulation cell is shown, and textured vertices.
#include <cstring>
#include <vector>

#include "ViewTestSupport.h"
#include "game/view/tarnwick_geomterrain.h"

namespace {

using namespace viewtest;

struct Vertex {
  float x, y;
  uint32_t colour;
};

// A list that writes into a vector followed by a guard word.
struct Sink {
  explicit Sink(uint32_t capacity, bool textured = false) : bytes(capacity * (textured ? 20 : 12) + 4, 0xAB) {
    list.setTextured(textured);
    list.m_write = bytes.data();
    list.m_capacity = capacity;
    list.m_written = 0;
  }
  ~Sink() { list.m_write = nullptr; }
  Vertex at(uint32_t i) const {
    Vertex v;
    std::memcpy(&v, bytes.data() + (size_t)i * list.getVertexSize(), sizeof v);
    return v;
  }
  bool guardIntact() const { return bytes[bytes.size() - 1] == 0xAB && bytes[bytes.size() - 4] == 0xAB; }
  std::vector<uint8_t> bytes;
  geomTerrain list;
};

bool samePlace(const Vertex& v, const float* p) { return v.x == p[0] && v.y == p[1]; }

class TerrainMeshTest : public ViewCityTest {};
class TerrainMeshModeTest : public ViewCityModeTest {};

TEST_P(TerrainMeshModeTest, FlatRowsEmitTheirEndsAndJoin) {
  makeMap();
  const Recti chunk{0, 0, 5, 3};  // flat land
  Sink sink(TerrainMap::terrainCapacity(chunk));
  map->_buildStrips(&sink.list, chunk, false);
  // Per row the first and last tile (2 vertices each), then 2 joining.
  ASSERT_EQ(sink.list.getWrittenCount(), 3u * 4u + 2u * 2u);
  const TerrainTile_Core* t00 = map->getTile(0, 0);
  const TerrainTile_Core* t05 = map->getTile(0, 5);
  const TerrainTile_Core* t10 = map->getTile(1, 0);
  EXPECT_TRUE(samePlace(sink.at(0), t00->position[0]));
  EXPECT_TRUE(samePlace(sink.at(1), t00->position[1]));
  EXPECT_TRUE(samePlace(sink.at(2), t05->position[0]));
  EXPECT_TRUE(samePlace(sink.at(3), t05->position[1]));
  EXPECT_TRUE(samePlace(sink.at(4), t05->position[1]));  // join: last second vertex
  EXPECT_TRUE(samePlace(sink.at(5), t10->position[0]));  // then the next row's first
  EXPECT_EQ(sink.at(0).colour, t00->colour[0]);
}

TEST_P(TerrainMeshModeTest, ARunEndsWithItsLastTileBeforeTheChange) {
  makeMap();
  // Row 0, tiles 0..6 of one colour: 0..3 flat, 4..6 one step higher.
  for (int c = 0; c <= 6; ++c) {
    TerrainTile_Core* t = map->getTile(0, c);
    const uint8_t a = c < 4 ? 140 : 141;
    t->altitude = t->altitude1 = t->land[0] = t->land[1] = a;
    t->colour[0] = t->colour[1] = 0xFF336699u;
  }
  const Recti chunk{0, 0, 6, 1};
  Sink sink(TerrainMap::terrainCapacity(chunk));
  map->_buildStrips(&sink.list, chunk, false);
  const int order[] = {0, 3, 4, 6};
  ASSERT_EQ(sink.list.getWrittenCount(), 8u);
  for (int i = 0; i < 4; ++i) {
    const TerrainTile_Core* t = map->getTile(0, order[i]);
    const float* p = GetParam() ? map->getExtraTile(0, order[i])->landPosition[0] : t->position[0];
    EXPECT_TRUE(samePlace(sink.at(2 * i), p)) << i;
  }
}

TEST_F(TerrainMeshTest, GridRowsDuplicateAtAltitudeChangesAndSkipFlatColumns) {
  // Row 30, vertices 0..6 at 0 0 1 1 1 0 0 above the flat land.
  const uint8_t alt[7] = {140, 140, 141, 141, 141, 140, 140};
  for (uint32_t x = 0; x < 7; ++x) layer->SetVertexAltitude(x, 30, alt[x]);
  makeMap();
  const Recti chunk{0, 30, 6, 31};
  Sink sink(TerrainMap::gridCapacity(chunk));
  map->_buildGrid(&sink.list, chunk);
  const int rowOrder[] = {0, 1, 1, 2, 2, 4, 4, 5, 5, 6};
  for (int i = 0; i < 10; ++i)
    EXPECT_TRUE(samePlace(sink.at(i), map->getTile(30, rowOrder[i])->position[0])) << i;
  // Column lines of a one-row chunk: first and second vertex of each column.
  ASSERT_EQ(sink.list.getWrittenCount(), 10u + 6u * 2u);
  EXPECT_TRUE(samePlace(sink.at(10), map->getTile(30, 0)->position[0]));
  EXPECT_TRUE(samePlace(sink.at(11), map->getTile(30, 0)->position[1]));
  EXPECT_EQ(sink.at(0).colour, TerrainMap::kGridColour);
}

// Every edge of a chequered chunk slopes: the grid needs far more than four
// vertices a cell, and the buffer sized for the worst case holds them all;
// a buffer too small refuses the overrun instead of writing past its end.
TEST_F(TerrainMeshTest, SlopedGridFitsItsBufferAndNeverWritesPastOne) {
  for (uint32_t x = 0; x <= 32; ++x)
    for (uint32_t z = 0; z <= 32; ++z) layer->SetVertexAltitude(x, z, (uint8_t)(140 + ((x + z) & 1) * 2));
  makeMap();
  const Recti chunk{0, 0, 32, 32};
  Sink fits(TerrainMap::gridCapacity(chunk));
  map->_buildGrid(&fits.list, chunk);
  EXPECT_GT(fits.list.getWrittenCount(), 4u * 32u * 32u);
  EXPECT_FALSE(fits.list.isOverrun());
  EXPECT_TRUE(fits.guardIntact());
  Sink small(4u * 32u * 32u);
  map->_buildGrid(&small.list, chunk);
  EXPECT_TRUE(small.list.isOverrun());
  EXPECT_TRUE(small.guardIntact());
}

TEST_F(TerrainMeshTest, WaterAlphaGrowsWithDepthAndDryVerticesAreClear) {
  layer->SetVertexAltitude(20, 20, 21, 21, 120);
  layer->SetWaterTable(20, 20, 21, 20, 132);  // 12 deep
  layer->SetWaterTable(20, 21, 21, 21, 125);  // 5 deep
  makeMap();
  const Recti chunk{20, 20, 20, 21};  // the one tile (20, 20)
  Sink sink(TerrainMap::terrainCapacity(chunk));
  map->_buildStrips(&sink.list, chunk, true);
  ASSERT_EQ(sink.list.getWrittenCount(), 2u);
  EXPECT_EQ(sink.at(0).colour >> 24, 255u);  // 12 * 12 + 128 capped
  EXPECT_EQ(sink.at(1).colour >> 24, 153u);  // 5 * 5 + 128
  Sink dry(TerrainMap::terrainCapacity(Recti{5, 5, 5, 6}));
  map->_buildStrips(&dry.list, Recti{5, 5, 5, 6}, true);
  EXPECT_EQ(dry.at(0).colour, 0u);
}

TEST_F(TerrainMeshTest, CursorColourWinsOverTheTileColourUntilCleared) {
  makeMap();
  const Recti chunk{0, 0, 32, 32};
  auto colourOf = [&]() {
    Sink sink(TerrainMap::colorCapacity(chunk));
    map->_buildColors(&sink.list, chunk, false);
    return sink.list.getWrittenCount() ? sink.at(0).colour : 0u;
  };
  EXPECT_EQ(colourOf(), 0u);  // nothing painted: nothing drawn
  map->setTileColor(3, 4, 0x1A);
  const uint32_t tile = colourOf();
  map->setTileCursorColor(3, 4, 35);
  const uint32_t cursor = colourOf();
  EXPECT_NE(cursor, tile);
  RGBAf c;
  city->getColorFromPalette(0, 35, 0, c);
  EXPECT_EQ(cursor & 0xFF, (uint32_t)(uint8_t)(c.r * 255.0f));
  map->setTileCursorColor(3, 4, 0xFFFF);
  EXPECT_EQ(colourOf(), tile);
}

// Data and cell colours share one frame: a chunk is read as simulation cells
// and drawn at the render cells that show them, in every rotation.
TEST_F(TerrainMeshTest, DataColoursAreDrawnWhereTheirCellIsShown) {
  makeMap();
  const uint16_t code = 7;
  map->setTileDataColors(1, &code, Recti{5, 7, 6, 8});
  map->setTileColor(5, 7, 0x1A);
  for (int q = 0; q < 4; ++q) {
    SCOPED_TRACE(testing::Message() << "rotation " << q);
    rotate(q);
    Vec3f p[4];
    map->getCellVerts(5, 7, p[0], p[1], p[2], p[3]);
    for (bool data : {true, false}) {
      Sink sink(TerrainMap::colorCapacity(Recti{0, 0, 32, 32}));
      map->_buildColors(&sink.list, Recti{0, 0, 32, 32}, data);
      ASSERT_EQ(sink.list.getWrittenCount(), 6u) << data;
      const float a[2] = {p[0].x, p[0].y};
      EXPECT_TRUE(samePlace(sink.at(0), a));
    }
  }
}

TEST(GeomTerrainTest, TexturedVerticesCarryTheirCellScaled) {
  std::vector<uint8_t> bytes(40);
  geomTerrain list;
  list.setTextured(true);
  list.m_write = bytes.data();
  list.m_capacity = 2;
  ASSERT_TRUE(list.setCurrentVertex(Vec2i{3, 7}, Vec2f{1.0f, 2.0f}, 0x11223344u));
  float uv[2];
  std::memcpy(uv, bytes.data() + 12, 8);
  EXPECT_FLOAT_EQ(uv[0], 0.3f);
  EXPECT_FLOAT_EQ(uv[1], 0.7f);
  list.m_write = nullptr;
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Modes, TerrainMeshModeTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Detailed" : "LowMemory"; });
