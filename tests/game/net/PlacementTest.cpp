// Network placement on a headless 64 city over flat ground with a river:
// pricing of new and existing cells, refused types, previews undone by the
// temporary mode, batches, and a road bridge with its funds check.
#include <gtest/gtest.h>

#include <string>

#include "game/city/tarnwick_gocity.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/net/tarnwick_gotransitlayer.h"
#include "game/occupant/tarnwick_gonetworkoccupant.h"
#include "game/shell/BundleDataSupport.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/view/tarnwick_cityviewselection.h"
#include "game/net/NetFixture.h"

using namespace Tarnwick;

namespace {

constexpr uint8_t kGround = 60;

class PlacementTest : public shelltest::BundleDataTest {
protected:
  void SetUp() override {
    BundleDataTest::SetUp();
    ASSERT_TRUE(sim.Create(64, kAfricanSwallow, 1)) << sim.error();
    city = sim.GetCity();
    layer = city->m_transitLayer;
    terrain = city->GetTerrainLayer();
    ASSERT_NE(layer, nullptr);
    const uint32_t last = terrain->VertexCountX() - 1;
    terrain->SetWaterTable(0, 0, last, last, 0);
    terrain->SetVertexAltitude(0, 0, last, last, kGround);
    goOccupantManager* surface = city->GetOccupantManager(0);
    for (uint32_t x = 0; x < 64; ++x)
      for (uint32_t z = 0; z < 64; ++z) surface->RemoveOccupantAtCell(x, z);
    city->GetBudgetLayer()->SetFunds(1000000);
  }
  void TearDown() override {
    sim.Destroy();
    BundleDataTest::TearDown();
  }

  // Cells x0..x1 of row z (either direction).
  static void Row(cSLCityViewSelection& sel, int x0, int x1, int z) {
    const int step = x1 >= x0 ? 1 : -1;
    for (int x = x0;; x += step) {
      sel.Append(cTW3CityCoord(x * 256, z * 256, 0));
      if (x == x1) break;
    }
  }
  // A river under vertex columns x0..x1 (water cells x0 - 1 .. x1).
  void River(uint32_t x0, uint32_t x1) {
    terrain->SetVertexAltitude(x0, 0, x1, 64, kGround - 20);
    terrain->SetWaterTable(x0, 0, x1, 64, kGround - 10);
  }
  bool Place(cSLCityViewSelection& sel, goTransitLayer::e_NetworkType type, unsigned& cost, bool preview) {
    cTW3CityBounds changed;
    cTW3CityCoord end(goTransitLayer::kEmpty, goTransitLayer::kEmpty, goTransitLayer::kEmpty);
    if (preview) city->BeginTemporaryMode();
    const bool ok = layer->PlaceNetwork(&sel, type, cost, changed, end);
    if (preview) city->EndTemporaryMode();
    return ok;
  }
  uint32_t Price(const Class* cls) const { return city->GetBudgetLayer()->GetCost(cls); }

  HeadlessCity sim;
  goCity* city = nullptr;
  goTransitLayer* layer = nullptr;
  goTerrainLayer* terrain = nullptr;
};

TEST_F(PlacementTest, RefusedTypesAndEmptySelectionsChangeNothing) {
  cSLCityViewSelection sel;
  Row(sel, 5, 10, 5);
  for (goTransitLayer::e_NetworkType type : {goTransitLayer::kNone, goTransitLayer::kTunn, goTransitLayer::kRamp}) {
    SCOPED_TRACE(int(type));
    unsigned cost = 99;
    cTW3CityBounds changed(cTW3CityCoord(1, 2, 3), cTW3CityCoord(4, 5, 6));
    const cTW3CityBounds before = changed;
    cTW3CityCoord end;
    EXPECT_FALSE(layer->PlaceNetwork(&sel, type, cost, changed, end));
    EXPECT_EQ(cost, 0u);
    EXPECT_EQ(changed, before);
  }
  cSLCityViewSelection empty;
  unsigned cost = 99;
  EXPECT_FALSE(Place(empty, goTransitLayer::kRoad, cost, false));
  EXPECT_EQ(cost, 0u);
}

TEST_F(PlacementTest, ProbeOld) {
  cSLCityViewSelection three;
  Row(three, 10, 12, 10);
  unsigned cost = 0;
  ASSERT_TRUE(Place(three, goTransitLayer::kRoad, cost, false));
  goOccupant* occ = nullptr;
  printf("old: roads %u same %d occ %d\n", layer->RoadCount(), layer == city->findChild<goTransitLayer>(), city->GetOccupantManager(0)->GetOccupantAtCell(11, 10, &occ));
}

TEST_F(PlacementTest, PipeCostsItsCellsWithoutPipe) {
  const uint32_t pipe = Price(&goPipe::s_typeInfo);
  cSLCityViewSelection four;
  Row(four, 3, 6, 3);
  unsigned cost = 0;
  ASSERT_TRUE(Place(four, goTransitLayer::kPipe, cost, false));
  EXPECT_EQ(cost, 4 * pipe);
  cSLCityViewSelection eight;
  Row(eight, 3, 10, 3);
  for (bool preview : {true, false}) {
    SCOPED_TRACE(preview);
    ASSERT_TRUE(Place(eight, goTransitLayer::kPipe, cost, preview));
    EXPECT_EQ(cost, 4 * pipe);
  }
}

TEST_F(PlacementTest, LongDragRunsInBatchesOf1280) {
  // 1281 cells: up and down one row; the second batch holds one cell.
  cSLCityViewSelection sel;
  int placed = 0;
  for (int pass = 0; placed < 1281; ++pass)
    for (int i = 0; i < 64 && placed < 1281; ++i, ++placed) {
      const int x = pass % 2 ? 63 - i : i;
      sel.Append(cTW3CityCoord(x * 256, 10 * 256, 0));
    }
  unsigned cost = 0;
  cTW3CityBounds changed;
  cTW3CityCoord end;
  ASSERT_TRUE(layer->PlaceNetwork(&sel, goTransitLayer::kRoad, cost, changed, end));
  // The last cell is (63 - 0) on pass 20 (even): x = 0; only its edit is reported.
  EXPECT_LE(changed.min.x, 0);
  EXPECT_LT(changed.max.x, 63 * 256);
  EXPECT_EQ(changed.min.altitude, goTransitLayer::kEmpty);
}

TEST_F(PlacementTest, DragStartingOrEndingOnWaterBuildsNoBridge) {
  River(31, 32);
  for (auto [x0, x1] : {std::pair{30, 40}, std::pair{20, 31}}) {
    SCOPED_TRACE(x0);
    cSLCityViewSelection sel;
    Row(sel, x0, x1, 14);
    unsigned cost = 0;
    EXPECT_TRUE(Place(sel, goTransitLayer::kRoad, cost, false));
    goOccupant* occ = nullptr;
    for (uint32_t x = 30; x <= 32; ++x) EXPECT_FALSE(city->GetOccupantManager(0)->GetOccupantAtCell(x, 14, &occ));
  }
}

}  // namespace

namespace nettest {
namespace {

class PlaceProbeTest : public NetFixture {};

TEST_F(PlaceProbeTest, Probe) {
  const uint32_t price = city->GetBudgetLayer()->GetCost(&goRoad::s_typeInfo);
  cSLCityViewSelection three;
  line(three, 10, 10, 12, 10);
  unsigned cost = 0;
  cTW3CityBounds changed;
  cTW3CityCoord end;
  EXPECT_TRUE(transit->PlaceNetwork(&three, goTransitLayer::kRoad, cost, changed, end));
  printf("price %u cost %u roads %u tile %s %s\n", price, cost, transit->RoadCount(), tileAt(surface, 10, 10).c_str(), tileAt(surface, 11, 10).c_str());
  cSLCityViewSelection ten;
  line(ten, 10, 10, 19, 10);
  city->BeginTemporaryMode();
  EXPECT_TRUE(transit->PlaceNetwork(&ten, goTransitLayer::kRoad, cost, changed, end));
  city->EndTemporaryMode();
  printf("cost10 %u = %u prices\n", cost, cost / price);
  cSLCityViewSelection five;
  line(five, 8, 10, 12, 10);
  city->BeginTemporaryMode();
  EXPECT_TRUE(transit->PlaceNetwork(&five, goTransitLayer::kRoad, cost, changed, end));
  city->EndTemporaryMode();
  printf("cost5 %u = %u prices\n", cost, cost / price);
}

}  // namespace
}  // namespace nettest
