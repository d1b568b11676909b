// The terrain layer: a new city's flooded map, light, single-vertex edits and
// their events, previews, saved-game blobs and the start of generation.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/city/CityTestSupport.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/sim/tarnwick_gopollutionlayer.h"
#include "platform/gv/gvFileIter.h"
#include "platform/memory/MemoryManager.h"

namespace {

using namespace Tarnwick;

// Records the cell events the terrain posts.
class CellEvents : public Object {
public:
  // Both listeners are removed in the destructor through m_t, so the terrain layer must outlive
  // this recorder.
  explicit CellEvents(goTerrainLayer* t) : m_t(t) {
    t->addListener<&CellEvents::onCell>(this);
    t->addListener<&CellEvents::onCells>(this);
  }
  ~CellEvents() override { m_t->removeListeners(this); }
  e_evResult onCell(const ICityChangeSender::geCellChanged* e) {
    cells.push_back({e->x, e->z});
    return EV_RESULT_HANDLED;
  }
  e_evResult onCells(const ICityChangeSender::geCellsChanged* e) {
    rects.push_back({e->x0, e->z0, e->x1, e->z1});
    return EV_RESULT_HANDLED;
  }
  // One entry per event, in the order posted: {x, z} for a single cell, {x0, z0, x1, z1} for a
  // rectangle whose far corner is included.
  std::vector<std::vector<uint32_t>> cells, rects;

private:
  goTerrainLayer* m_t;
};

class TerrainLayerTest : public citytest::CityTest {
protected:
  goTerrainLayer* terrain() { return city->GetTerrainLayer(); }
  uint8_t dirt(uint32_t x, uint32_t z) {
    uint8_t d = 0;
    terrain()->GetVertexAltitudeDirt(x, z, d);
    return d;
  }
  std::vector<uint8_t> dirtMap() {
    std::vector<uint8_t> out;
    for (uint32_t x = 0; x < terrain()->VertexCountX(); ++x)
      for (uint32_t z = 0; z < terrain()->VertexCountZ(); ++z) out.push_back(dirt(x, z));
    return out;
  }
};

// No start() here: the layer stands outside any city, so these queries must answer before there is
// a map to look into.
TEST_F(TerrainLayerTest, FreshLayerAnswersZeroUntilInitialised) {
  goTerrainLayer fresh;
  EXPECT_EQ(fresh.CellCountX(), 0u);
  EXPECT_EQ(fresh.VertexCountZ(), 0u);
  EXPECT_EQ(fresh.AltitudeScale(), 0.0f);
  EXPECT_FALSE(fresh.InCellBounds(0, 0));
  EXPECT_FALSE(fresh.IsWater(0, 0));
}

TEST_F(TerrainLayerTest, NewCityIsFloodedFlatAndEvenlyLit) {
  start();
  goTerrainLayer* t = terrain();
  ASSERT_EQ(t->CellCountX(), 64u);
  EXPECT_EQ(t->VertexCountX(), 65u);
  // The sea at 246 stands far above the new city's dirt at 127, which is why each sampled cell has
  // all four corners under water.
  EXPECT_EQ(t->GetGlobalSeaLevel(), 246);
  EXPECT_FLOAT_EQ(t->AltitudeScale(), 3.266f);
  for (uint32_t c : {0u, 31u, 63u}) {
    EXPECT_TRUE(t->IsWater(c, c));
    EXPECT_TRUE(t->IsRealWater(c, c));
    EXPECT_EQ(t->CellWaterVertCount(c, c), 4u);
  }
  // Cells run 0 to 63 while vertices run 0 to 64, so 64 is a good vertex index but already off the
  // cell grid.
  EXPECT_FALSE(t->IsWater(64, 0));
  // Dry land: flat ground lights 15, a steep slope approaches 31, a symmetric peak lights as flat.
  t->SetGlobalSeaLevel(0);
  EXPECT_FALSE(t->IsWater(10, 10));
  t->calculateAndSetVertexLight(0, 0, 64, 64);
  EXPECT_EQ(t->GetVertexLight(30, 30), 15);
  // A map corner lacks neighbours on two sides and must still light as flat.
  EXPECT_EQ(t->GetVertexLight(0, 64), 15);
  // The peak rises 73 over ground at 127. The light is then worked out again for the peak and the
  // ring of vertices around it, since those are the ones whose slope changed.
  t->SetVertexAltitude(30, 30, 200);
  t->calculateAndSetVertexLight(29, 29, 31, 31);
  EXPECT_EQ(t->GetVertexLight(30, 30), 15);
  // Both sides of the peak are checked, so the light must depend on how steep the slope is and not
  // on which way it faces.
  EXPECT_GE(t->GetVertexLight(29, 30), 29);
  EXPECT_GE(t->GetVertexLight(31, 30), 29);
}

TEST_F(TerrainLayerTest, VertexEditsMarkAndPostOnlyExistingCells) {
  start();
  goTerrainLayer* t = terrain();
  CellEvents events(t);
  // 127 is the height a new city starts with, so this write changes nothing and must neither post
  // nor mark.
  t->SetVertexAltitude(10, 10, 127);  // the same height: nothing
  EXPECT_TRUE(events.cells.empty());
  EXPECT_FALSE(t->ChangedByLastOperation(9, 9));
  t->SetVertexAltitude(0, 0, 130);  // a corner vertex has one cell
  EXPECT_TRUE(t->ChangedByLastOperation(0, 0));
  ASSERT_EQ(events.cells.size(), 1u);
  EXPECT_EQ(events.cells[0], (std::vector<uint32_t>{0, 0}));
  events.cells.clear();
  t->SetVertexAltitude(64, 20, 130);  // an edge vertex has two
  // Vertex (64, 20) would touch cells x 63..64 and z 19..20; column 64 does not exist, which
  // leaves (63, 19) and (63, 20).
  EXPECT_EQ(events.cells.size(), 2u);
  EXPECT_TRUE(t->ChangedByLastOperation(63, 19));
  EXPECT_TRUE(t->ChangedByLastOperation(63, 20));
  // The sea level is one rectangle over the whole map.
  t->SetGlobalSeaLevel(100);
  // A count of one also shows that the vertex edits above posted no rectangles.
  ASSERT_EQ(events.rects.size(), 1u);
  EXPECT_EQ(events.rects[0], (std::vector<uint32_t>{0, 0, 63, 63}));
  uint8_t w = 0;
  t->GetVertexAltitudeWater(64, 64, w);
  EXPECT_EQ(w, 100);
}

TEST_F(TerrainLayerTest, SaltWaterIsMarkedInThePollutionLayer) {
  start();
  goTerrainLayer* t = terrain();
  goPollutionLayer* pollution = city->m_pollutionLayer;
  ASSERT_NE(pollution, nullptr);
  t->SetGlobalSeaLevel(100);
  // Dirt at 90 under a sea of 100 puts the whole map under water before any of it is marked as
  // salt.
  t->SetVertexAltitude(0, 0, 64, 64, 90);
  // The cells around each vertex that exist; the marks cover squares of 2 x 2 cells.
  t->SetWaterTable(21, 41, 100, true);
  t->SetWaterTable(64, 64, 100, true);
  t->SetWaterTable(0, 10, 100, false);
  // Vertex (21, 41) touches cells 20..21 by 40..41, exactly one 2 x 2 square. Vertex (64, 64) has
  // only cell (63, 63).
  for (auto [x, z] : {std::pair{20u, 40u}, std::pair{21u, 41u}, std::pair{20u, 41u}, std::pair{63u, 63u}})
    EXPECT_TRUE(pollution->IsSaltWater(x, z)) << x << "," << z;
  // The first two lie in the squares next to the marked one, which must not spill over; (0, 10)
  // touches the vertex written with false.
  for (auto [x, z] : {std::pair{18u, 40u}, std::pair{20u, 38u}, std::pair{24u, 42u}, std::pair{0u, 10u}})
    EXPECT_FALSE(pollution->IsSaltWater(x, z)) << x << "," << z;

}

TEST_F(TerrainLayerTest, PreviewRestoresOldestHeightAndNotificationState) {
  start();
  goTerrainLayer* t = terrain();
  // Run with sending on and off, because the end of a preview must put back the earlier state and
  // not simply switch sending on.
  for (bool sendingBefore : {true, false}) {
    SCOPED_TRACE(sendingBefore);
    t->SetSendingCityChanges(sendingBefore);
    t->BeginTemporaryMode();
    EXPECT_FALSE(t->IsSendingCityChanges());
    t->SetVertexAltitude(5, 5, 140);
    // The writes to this vertex replace 127 and then 140. Putting them back in the order written
    // would end on 140, so the newest must be undone first.
    t->SetVertexAltitude(5, 5, 150);  // twice: back to the height from before
    t->SetVertexAltitude(4, 5, 4, 7, 90);
    // Writes are counted, not distinct vertices: two on (5, 5) and three on (4, 5) to (4, 7).
    EXPECT_EQ(t->GetTempModCount(), 5);
    t->EndTemporaryMode();
    EXPECT_EQ(dirt(5, 5), 127);
    EXPECT_EQ(dirt(4, 6), 127);
    EXPECT_EQ(t->GetTempModCount(), 0);
    EXPECT_FALSE(t->ChangedByLastOperation(4, 4));
    EXPECT_EQ(t->IsSendingCityChanges(), sendingBefore);
  }
}

TEST_F(TerrainLayerTest, MissingProfileRefusesGenerationAndKeepsNotifications) {
  start();
  goTerrainLayer* t = terrain();
  // Sending has to be on beforehand, or the last check could not show that the refusal left it
  // alone.
  ASSERT_TRUE(t->IsSendingCityChanges());
  EXPECT_FALSE(t->startTerrainGeneration());  // no game root, no profile
  EXPECT_TRUE(t->IsSendingCityChanges());
}

// ---------------------------------------------------------------------------
// Saved-game blobs

class TerrainBlobTest : public TerrainLayerTest {
protected:
  // The layer's blobs written into a document and read back into a new layer.
  void roundTrip(goTerrainLayer* from, goTerrainLayer* to) {
    // A failed ASSERT in this helper leaves only the helper; the calling test runs on.
    gvFileIter out(GV_WRITE);
    ASSERT_TRUE(from->_postSaveObject(&out, nullptr, false));
    uint8_t* data = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(out.save(true, &data, &size, MEM_TEMP), GV_WRITE);
    gvFileIter in(GV_READ);
    ASSERT_EQ(in.load(data, size), GV_READ);
    // The buffer from save belongs to the caller and goes back to MEM_TEMP, the pool it was
    // requested from.
    MemoryManager::Free(MEM_TEMP, data);
    ASSERT_TRUE(to->_postLoadObject(&in, false));
  }
  // A document holding the given blobs (null: left out).
  void loadBlobs(goTerrainLayer* to, uint32_t vertexBytes, uint32_t waterBytes, uint32_t badBytes) {
    gvFileIter doc(GV_WRITE);
    // Longer than the largest blob asked for, 129 * 129 = 16641 bytes, so no case reads past the
    // end.
    std::vector<uint8_t> bytes(70000, 7);
    if (vertexBytes) doc.updateValue("VertexMap", static_cast<void*>(bytes.data()), vertexBytes);
    if (waterBytes) doc.updateValue("WaterTable", static_cast<void*>(bytes.data()), waterBytes);
    if (badBytes) doc.updateValue("BadWater", static_cast<void*>(bytes.data()), badBytes);
    uint8_t* data = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(doc.save(true, &data, &size, MEM_TEMP), GV_WRITE);
    gvFileIter in(GV_READ);
    ASSERT_EQ(in.load(data, size), GV_READ);
    MemoryManager::Free(MEM_TEMP, data);
    // The result is not checked here because most callers load bad blobs on purpose and judge the
    // outcome themselves.
    to->_postLoadObject(&in, false);
  }
};

TEST_F(TerrainBlobTest, HeightsWaterAndBlockedCellsSurviveARoundTrip) {
  start();
  goTerrainLayer* t = terrain();
  // 7 and 65 share no factor, so the 65 edits hit each x and each z once, with heights 100 to 164.
  // Swapped axes or a shifted row would show up in the comparison.
  for (uint32_t i = 0; i < 65; ++i) t->SetVertexAltitude(i, (i * 7) % 65, (uint8_t)(100 + i));
  t->SetWaterTable(3, 4, 9, 10, 55);
  t->BlockCell(5, 6, true);
  t->BlockCell(63, 63, true);
  goTerrainLayer* loaded = new goTerrainLayer;
  roundTrip(t, loaded);
  char why[160] = "";
  EXPECT_TRUE(loaded->CheckLoadedBlobs(64, 64, why, sizeof why)) << why;
  // A city of 96 cells needs 97 * 97 = 9409 vertex bytes; the loaded map has 65 * 65 = 4225, and
  // the message must name that blob.
  EXPECT_FALSE(loaded->CheckLoadedBlobs(96, 96, why, sizeof why));
  EXPECT_NE(std::strstr(why, "VertexMap"), nullptr);
  // The maps come back byte for byte (the blocked grid is checked before Init clears it).
  for (uint32_t x = 0; x < 65; ++x)
    for (uint32_t z = 0; z < 65; ++z) {
      uint8_t a, b, c, d;
      t->GetVertexAltitudeDirt(x, z, a);
      loaded->GetVertexAltitudeDirt(x, z, b);
      t->GetVertexAltitudeWater(x, z, c);
      loaded->GetVertexAltitudeWater(x, z, d);
      ASSERT_EQ(a, b);
      ASSERT_EQ(c, d);
    }
  loaded->destroy();
}

TEST_F(TerrainBlobTest, BlobsOfTheWrongSizeMakeACorruptSave) {
  start();
  struct Case {
    const char* what;
    // Sizes in bytes; 0 leaves the blob out of the document.
    uint32_t vertex, water, bad;
    bool ok;
  };
  // For 64 x 64 cells the vertex and water maps take 65 * 65 = 4225 bytes, and the blocked grid
  // one bit per cell, 4096 / 8 = 512. The 128 bytes would fit 32 x 32 cells. Only the blocked grid
  // may be missing.
  const Case cases[] = {
      {"matching", 4225, 4225, 512, true},
      {"no blocked grid", 4225, 4225, 0, true},
      {"vertex map one byte short", 4224, 4225, 512, false},
      {"square but for another city", 129 * 129, 4225, 512, false},
      {"no water table", 4225, 0, 512, false},
      {"blocked grid of another city", 4225, 4225, 128, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases load into the same terrain one after another, so a missing water table must count
    // as missing even though the case before supplied one.
    loadBlobs(terrain(), c.vertex, c.water, c.bad);
    char why[160] = "";
    EXPECT_EQ(city->CheckLoadedValues(why, sizeof why), c.ok) << why;
    if (!c.ok) {
      // The message has to name the terrain, and the restore must refuse the same values as the
      // check.
      EXPECT_NE(std::strstr(why, "terrain"), nullptr) << why;
      EXPECT_FALSE(city->_restore());
    }
  }
  // A vertex map that is no square is left absent: a loaded city cannot start.
  loadBlobs(terrain(), 4224, 4225, 0);
  // 4224 lies between 64 * 64 = 4096 and 65 * 65 = 4225, so no side length can be taken from it.
  EXPECT_FALSE(terrain()->_Init(false));
}

}  // namespace
