// The zone layer: slope rules of zoning, the count invariant and undo order
// of the preview mode, the terrain's sending flag around zoning, crooked
// cells, rectangles past the map edge, and the saved zone blocks.
#include <gtest/gtest.h>

#include "game/city/CityTestSupport.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "platform/gv/gvFileIter.h"

using namespace Tarnwick;

namespace {

class ZoneLayerTest : public citytest::CityTest {
protected:
  void SetUp() override {
    CityTest::SetUp();
    start();
    giveFunds();
    terrain = city->GetTerrainLayer();
    zones = city->GetZoneLayer();
    terrain->SetGlobalSeaLevel(0);  // dry flat land at the new city's height
  }
  static cTW3CityBounds cells(int x0, int z0, int x1, int z1) {
    return cTW3CityBounds(cTW3CityCoord::FromCell(x0, z0), cTW3CityCoord::FromCell(x1, z1));
  }
  uint8_t at(uint32_t x, uint32_t z) const {
    uint8_t v = 0;
    zones->GetValue(x, z, v);
    return v;
  }
  // mZoneCount against a count of the grid.
  void expectCountsMatchGrid() const {
    uint32_t counted[goZoneLayer::kZoneTypeCount] = {};
    for (uint32_t x = 0; x < zones->CellCountX(); ++x)
      for (uint32_t z = 0; z < zones->CellCountZ(); ++z) ++counted[at(x, z)];
    for (int t = 0; t < goZoneLayer::kZoneTypeCount; ++t) EXPECT_EQ(zones->GetZoneCount(t), counted[t]) << "type " << t;
  }

  goTerrainLayer* terrain = nullptr;
  goZoneLayer* zones = nullptr;
};

// Counts the zone layer's change events.
class ChangeLog : public Object {
public:
  explicit ChangeLog(goZoneLayer* z) : m_zones(z) {
    z->addListener<&ChangeLog::onCell>(this);
    z->addListener<&ChangeLog::onCells>(this);
  }
  ~ChangeLog() override { m_zones->removeListeners(this); }
  e_evResult onCell(const ICityChangeSender::geCellChanged*) { return ++events, EV_RESULT_HANDLED; }
  e_evResult onCells(const ICityChangeSender::geCellsChanged*) { return ++events, EV_RESULT_HANDLED; }
  int events = 0;

private:
  goZoneLayer* m_zones;
};

TEST_F(ZoneLayerTest, SlopedOneCellIsRefusedAndLargerRectanglesDezoneTheirSlopedCells) {
  // Vertex (10, 12) on the block's edge tilts cells (9..10, 11..12); the zone
  // smoothing leaves edge vertices alone.
  terrain->SetVertexAltitude(10, 12, 140);
  uint32_t cost = 0;
  EXPECT_FALSE(zones->CanZone(1, cells(10, 12, 10, 12), cost));
  EXPECT_EQ(zones->GetLastZoneRefusal(), goZoneLayer::kZoneSlope);
  EXPECT_TRUE(zones->CanZone(1, cells(10, 10, 19, 19), cost));
  EXPECT_EQ(zones->GetLastZoneRefusal(), goZoneLayer::kZoneClear);
  ASSERT_TRUE(zones->PlaceZone(1, cells(10, 10, 19, 19), cost));
  EXPECT_EQ(at(10, 11), 0);
  EXPECT_EQ(at(10, 12), 0);
  EXPECT_EQ(at(11, 12), 1);
  EXPECT_EQ(zones->GetZoneCount(1), 98u);
  expectCountsMatchGrid();
  // Zoning the same block again finds nothing to do.
  EXPECT_FALSE(zones->CanZone(1, cells(11, 13, 19, 19), cost));
  EXPECT_EQ(zones->GetLastZoneRefusal(), goZoneLayer::kZoneSame);
}

TEST_F(ZoneLayerTest, ARefusedRectangleSaysWhatKeptTheMostOfItsCells) {
  uint32_t cost = 0;
  ASSERT_TRUE(zones->PlaceZone(1, cells(0, 0, 9, 9), cost));
  // Under a sea over the map: a column of water alone is refused as water,
  // fifty zoned cells beside ten of water as zoned so already.
  terrain->SetGlobalSeaLevel(200);
  EXPECT_FALSE(zones->CanZone(1, cells(10, 0, 10, 9), cost));
  EXPECT_EQ(zones->GetLastZoneRefusal(), goZoneLayer::kZoneWater);
  EXPECT_FALSE(zones->CanZone(1, cells(5, 0, 10, 9), cost));
  EXPECT_EQ(zones->GetLastZoneRefusal(), goZoneLayer::kZoneSame);
  terrain->SetGlobalSeaLevel(0);
  giveFunds(0);
  EXPECT_FALSE(zones->CanZone(1, cells(20, 20, 29, 29), cost));
  EXPECT_EQ(zones->GetLastZoneRefusal(), goZoneLayer::kZoneFunds);
  EXPECT_GT(cost, 0u);
}

TEST_F(ZoneLayerTest, PreviewUndoesNewestFirstSilentlyAndKeepsTheCountInvariant) {
  uint32_t cost = 0;
  ASSERT_TRUE(zones->PlaceZone(5, cells(0, 0, 3, 3), cost));
  ChangeLog log(zones);
  city->BeginTemporaryMode();
  zones->SetValue(1, 1, uint8_t(2));
  zones->SetValue(1, 1, uint8_t(3));  // the same cell twice
  zones->SetValue(0, 0, 3, 0, uint8_t(9));
  expectCountsMatchGrid();
  EXPECT_FALSE(zones->SetAllCells(uint8_t(0)));  // refused in preview
  city->EndTemporaryMode();
  EXPECT_EQ(at(1, 1), 5);
  EXPECT_EQ(at(2, 0), 5);
  EXPECT_EQ(zones->GetZoneCount(5), 16u);
  EXPECT_EQ(log.events, 0);
  expectCountsMatchGrid();
  // Sending is back on after the preview.
  zones->SetValue(5, 5, uint8_t(1));
  EXPECT_EQ(log.events, 1);
}

TEST_F(ZoneLayerTest, ZoningPutsTheTerrainSendingFlagBackAsItWas) {
  uint32_t cost = 0;
  for (bool before : {false, true}) {
    SCOPED_TRACE(before);
    terrain->SetSendingCityChanges(before);
    ASSERT_TRUE(zones->PlaceZone(before ? 1 : 5, cells(20, 20, 25, 25), cost));
    EXPECT_EQ(terrain->IsSendingCityChanges(), before);
  }
}

TEST_F(ZoneLayerTest, RectanglesPastTheMapEdgeAreClipped) {
  uint32_t cost = 0;
  ASSERT_TRUE(zones->PlaceZone(1, cTW3CityBounds(cTW3CityCoord(-5 * 256, 70 * 256, 0), cTW3CityCoord(2 * 256, 60 * 256, 0)),
                               cost));
  EXPECT_EQ(zones->GetZoneCount(1), 3u * 4u);  // x 0..2, z 60..63
  EXPECT_FALSE(zones->CanZone(1, cells(70, 70, 80, 80), cost));
  EXPECT_EQ(zones->GetLastZoneRefusal(), goZoneLayer::kZoneOffMap);
  expectCountsMatchGrid();
}

TEST_F(ZoneLayerTest, CellsOffTheGridAndAShutDownLayerReadAsNoZone) {
  uint32_t cost = 0;
  ASSERT_TRUE(zones->PlaceZone(1, cTW3CityBounds(cTW3CityCoord(0, 0, 0), cTW3CityCoord(2 * 256, 2 * 256, 0)), cost));
  uint8_t v = 9;
  EXPECT_TRUE(zones->GetValue(1, 1, v));
  EXPECT_EQ(v, 1);
  const uint32_t w = zones->CellCountX(), h = zones->CellCountZ();
  for (const auto& [x, z] : {std::pair{w, 0u}, std::pair{0u, h}, std::pair{~0u, ~0u}}) {
    SCOPED_TRACE(testing::Message() << x << "," << z);
    v = 9;
    EXPECT_FALSE(zones->GetValue(x, z, v));
    EXPECT_EQ(v, 0);
  }
  // A view refreshed while the city ends still asks the shut-down layer.
  ASSERT_TRUE(zones->Shutdown());
  int32_t s = 9;
  EXPECT_FALSE(zones->GetValueSint32(1, 1, s));
  EXPECT_EQ(s, 0);
}

TEST_F(ZoneLayerTest, CrookedBuildingLeavesEveryLevel) {
  uint32_t cost = 0;
  ASSERT_TRUE(zones->PlaceZone(1, cells(4, 4, 6, 6), cost));
  goBuilding* b = new goBuilding;
  const HX_FILE_REF file = dataFile(1, 1, "SurfaceLayer = true; PipeLayer = true;");
  ASSERT_TRUE(b->Init(file, city));
  b->SetLocationInCellCoords(5, 5);
  goOccupantManager* surface = city->GetOccupantManager(0);
  goOccupantManager* pipes = city->GetOccupantManager(1);
  ASSERT_TRUE(surface->InsertOccupant(b));
  ASSERT_TRUE(pipes->InsertOccupant(b));
  terrain->SetVertexAltitude(6, 6, 150);  // cell (5, 5) is crooked now
  ASSERT_TRUE(zones->SimulationBegin());
  EXPECT_EQ(at(5, 5), 0);
  EXPECT_FALSE(surface->DoesOccupantExistAtLocation(5, 5));
  EXPECT_FALSE(pipes->DoesOccupantExistAtLocation(5, 5));
  EXPECT_FALSE(b->IsInCity());
  expectCountsMatchGrid();
}

// The zone blocks written by the layer, read back into a fresh document.
class ZoneBlocksTest : public ZoneLayerTest {
protected:
  // Saves the layer's blocks into a document and returns its bytes.
  std::string save() {
    gvFileIter w(GV_WRITE);
    EXPECT_EQ(w.createGroup("Zone"), GV_WRITE);
    EXPECT_TRUE(zones->_postSaveObject(&w, nullptr, false));
    uint8_t* data = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(w.save(true, &data, &size, MEM_TEMP), GV_WRITE);
    std::string out(reinterpret_cast<char*>(data), size);
    MemoryManager::Free(MEM_TEMP, data);
    return out;
  }
  bool load(const std::string& bytes) {
    gvFileIter r(GV_READ);
    if (r.load(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size())) != GV_READ) return false;
    if (r.getChild() != GV_READ) return false;
    return zones->_postLoadObject(&r, false);
  }
  // A document with the given values in a "Zone" group.
  template <class Fn>
  static std::string craft(Fn fill) {
    gvFileIter w(GV_WRITE);
    w.createGroup("Zone");
    fill(w);
    uint8_t* data = nullptr;
    uint32_t size = 0;
    w.save(true, &data, &size, MEM_TEMP);
    std::string out(reinterpret_cast<char*>(data), size);
    MemoryManager::Free(MEM_TEMP, data);
    return out;
  }
};

TEST_F(ZoneBlocksTest, BlocksRoundTrip) {
  uint32_t cost = 0;
  ASSERT_TRUE(zones->PlaceZone(3, cells(1, 2, 5, 9), cost));
  const std::string bytes = save();
  ASSERT_TRUE(zones->PlaceZone(0, cells(0, 0, 63, 63), cost));
  ASSERT_TRUE(load(bytes));
  EXPECT_EQ(at(1, 2), 3);
  EXPECT_EQ(at(5, 9), 3);
  EXPECT_EQ(at(6, 9), 0);
  EXPECT_EQ(save(), bytes);
}

TEST_F(ZoneBlocksTest, BlocksThatDoNotFitTheCityAreACorruptSave) {
  std::vector<uint8_t> small(32 * 32), odd(100), keys(8), data(4);
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"grid of another city size", craft([&](gvFileIter& w) { w.updateValue("CellMap", static_cast<void*>(small.data()), uint32_t(small.size())); })},
      {"grid not square", craft([&](gvFileIter& w) { w.updateValue("CellMap", static_cast<void*>(odd.data()), uint32_t(odd.size())); })},
      {"keys shorter than the count", craft([&](gvFileIter& w) {
         uint32_t n = 2;
         w.updateValue("DevResultMap_Count", &n, 0u);
         w.updateValue("DevResultMap_Keys", static_cast<void*>(keys.data()), uint32_t(keys.size()));
         w.updateValue("DevResultMap_Data", static_cast<void*>(data.data()), uint32_t(data.size()));
       })},
      {"count without buffers", craft([&](gvFileIter& w) {
         uint32_t n = 1;
         w.updateValue("FilledDemand_Count", &n, 0u);
       })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gvtest::LogCapture log;
    EXPECT_FALSE(load(c.bytes));
  }
}

}  // namespace
