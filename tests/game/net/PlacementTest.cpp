// Network placement on a headless 64 city over flat ground with a river:
// pricing of new and existing cells, refused types, previews undone by the
// temporary mode, batches, and a road bridge with its funds check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/city/tarnwick_gocity.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/net/NetFixture.h"
#include "game/net/tarnwick_netrun.h"
#include "game/net/tarnwick_gotransitlayer.h"
#include "game/occupant/tarnwick_gonetworkoccupant.h"
#include "game/shell/BundleDataSupport.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/view/tarnwick_cityviewselection.h"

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

// The same placement on the shared network fixture: flat land at 30 over a sea at 20.
class PlaceScenarioTest : public NetFixture {
protected:
  bool Place(cSLCityViewSelection& sel, unsigned& cost, bool preview,
             goTransitLayer::e_NetworkType type = goTransitLayer::kRoad) {
    cTW3CityBounds changed;
    cTW3CityCoord end(goTransitLayer::kEmpty, goTransitLayer::kEmpty, goTransitLayer::kEmpty);
    if (preview) city->BeginTemporaryMode();
    const bool ok = transit->PlaceNetwork(&sel, type, cost, changed, end);
    if (preview) city->EndTemporaryMode();
    return ok;
  }
  // A river along z under vertex columns 31 and 32: water cells 30, 31 and 32.
  void River() { terrain->SetVertexAltitude(31, 0, 32, 64, 10); }
  uint32_t Price(const Class* cls) const { return city->GetBudgetLayer()->GetCost(cls); }
};

TEST_F(PlaceScenarioTest, PreviewChargesRebuiltCellsLessTheRoadThatWasThere) {
  const uint32_t road = Price(&goRoad::s_typeInfo);
  ASSERT_GT(road, 0u);
  cSLCityViewSelection three;
  line(three, 10, 10, 12, 10);
  unsigned cost = 99;
  ASSERT_TRUE(Place(three, cost, false));
  EXPECT_EQ(transit->RoadCount(), 3u);
  EXPECT_EQ(tileAt(surface, 11, 10), "roads/road_straight.gvf");
  // Built for real: every cell carries road afterwards, nothing is new.
  EXPECT_EQ(cost, 0u);

  struct Case {
    int x0, x1;
    uint32_t prices;
  };
  // 10 cells receive pieces (the 3 old ones re-tiled) less 3 old: 7 prices;
  // 5 cells of which only 2 receive pieces, 3 old: 2 prices, not below zero.
  for (const Case& c : {Case{10, 19, 7}, Case{8, 12, 2}}) {
    SCOPED_TRACE(c.x0);
    cSLCityViewSelection sel;
    line(sel, c.x0, 10, c.x1, 10);
    ASSERT_TRUE(Place(sel, cost, true));
    EXPECT_EQ(cost, c.prices * road);
    EXPECT_EQ(transit->RoadCount(), 3u);
  }
}

TEST_F(PlaceScenarioTest, PreviewThenEndTemporaryModeLeavesTheCityByteIdentical) {
  River();
  goZoneLayer* zones = city->GetZoneLayer();
  ASSERT_NE(zones, nullptr);
  ASSERT_TRUE(zones->SetValue(20, 12, 44, 20, uint8_t(1)));
  cSLCityViewSelection road;
  line(road, 5, 20, 15, 20);
  unsigned cost = 0;
  ASSERT_TRUE(Place(road, cost, false));
  const int64_t funds = city->GetBudgetLayer()->GetTotalFunds();
  std::string before;
  ASSERT_TRUE(sim.Snapshot(before));

  // A bridge with its banks reshaped, a T into the old road, zones cleared.
  cSLCityViewSelection sel;
  ell(sel, 22, 14, 40, 30);
  line(sel, 40, 20, 10, 20);
  city->BeginTemporaryMode();
  cTW3CityBounds changed;
  cTW3CityCoord end(goTransitLayer::kEmpty, goTransitLayer::kEmpty, goTransitLayer::kEmpty);
  ASSERT_TRUE(transit->PlaceNetwork(&sel, goTransitLayer::kRoad, cost, changed, end));
  EXPECT_EQ(tileAt(surface, 31, 14), "roads/bridge__2.gvf");
  EXPECT_EQ(tileAt(surface, 15, 20), "roads/road_straight.gvf");
  uint8_t zone = 1;
  zones->GetValue(36, 14, zone);
  EXPECT_EQ(zone, 0);
  city->EndTemporaryMode();

  std::string after;
  ASSERT_TRUE(sim.Snapshot(after));
  EXPECT_TRUE(before == after);
  EXPECT_EQ(transit->RoadCount(), 11u);
  EXPECT_EQ(city->GetBudgetLayer()->GetTotalFunds(), funds);
  EXPECT_EQ(tileAt(surface, 31, 14), "");
  EXPECT_FALSE(terrain->IsCellBlocked(31, 14));
}

TEST_F(PlaceScenarioTest, RoadAcrossARiverGetsABridgeAtTheBankHeights) {
  River();
  const uint32_t bridge = Price(&goRoadBridge::s_typeInfo);
  cSLCityViewSelection sel;
  line(sel, 22, 14, 40, 14);

  // One short of three spans: refused before anything is built, priced all the same.
  city->GetBudgetLayer()->SetFunds(int64_t(3 * bridge) - 1);
  unsigned cost = 0;
  for (bool preview : {true, false}) {
    SCOPED_TRACE(preview);
    EXPECT_FALSE(Place(sel, cost, preview));
    EXPECT_GE(cost, 3 * bridge);
    EXPECT_EQ(tileAt(surface, 31, 14), "");
    EXPECT_EQ(tileAt(surface, 29, 14), "");
  }

  city->GetBudgetLayer()->SetFunds(int64_t(3 * bridge));
  // The preview counts every dragged cell that received a piece, the span's too.
  ASSERT_TRUE(Place(sel, cost, true));
  EXPECT_EQ(cost, 3 * bridge + 19 * Price(&goRoad::s_typeInfo));
  ASSERT_TRUE(Place(sel, cost, false));
  EXPECT_EQ(cost, 3 * bridge);

  // Water level W = 20: ramps at W + 5, span at W, bank edges at W + 3,
  // ramp tops at W + 5, approaches 30 clamped to W + 9.
  struct Cell {
    int x;
    const char* tile;
    uint32_t rot;
    int alt;     // the piece's altitude
    int vertex;  // the altitude of the cell's west vertex pair
  };
  const Cell cells[] = {
      {26, "roads/road_straight.gvf", 0, 29, 29}, {27, "roads/road_slope_4.gvf", 0, 29, 29},
      {28, "roads/road_slope_4.gvf", 0, 27, 27},  {29, "roads/bridge_ramp.gvf", 0, 25, 25},
      {30, "roads/bridge.gvf", 0, 20, 23},        {31, "roads/bridge__2.gvf", 0, 20, 20},
      {32, "roads/bridge_extension.gvf", 2, 20, 20}, {33, "roads/bridge_ramp.gvf", 2, 25, 23},
      {34, "roads/road_slope_6.gvf", 0, 25, 25},  {35, "roads/road_slope_6.gvf", 0, 27, 27},
      {36, "roads/road_straight.gvf", 0, 29, 29}, {37, "roads/road_slope_2.gvf", 0, 29, 29},
  };
  for (const Cell& c : cells) {
    SCOPED_TRACE(c.x);
    uint32_t rot = 9;
    EXPECT_EQ(tileAt(surface, c.x, 14, &rot), c.tile);
    EXPECT_EQ(rot, c.rot);
    goOccupant* occ = nullptr;
    ASSERT_TRUE(surface->GetOccupantAtCell(uint32_t(c.x), 14, &occ) && occ);
    EXPECT_EQ(int(occ->GetAlt()), c.alt);
    for (uint32_t z : {14u, 15u}) {
      uint8_t v = 0;
      terrain->GetVertexAltitude(uint32_t(c.x), z, v);
      EXPECT_EQ(int(v), c.vertex);
    }
  }
}

// Banks high above the river (40 for a road, 36 for a power line: the rings
// that shape an approach lift the land around its corners too, so lower
// banks are shaped and bridged): the bridge's approach ramps end below the land,
// and the cells between cannot be shaped to carry a piece. The preview lists
// those cells on each side as bad, and the drag is refused: nothing is built and
// nothing charged. Banks at the usual height build a bridge that connects.
TEST_F(PlaceScenarioTest, BridgeWhoseApproachCannotBeShapedIsRefused) {
  struct Case {
    goTransitLayer::e_NetworkType type;
    uint8_t land;
    bool built;
  };
  const Case cases[] = {{goTransitLayer::kRoad, 40, false},
                        {goTransitLayer::kPowr, 36, false},
                        {goTransitLayer::kRoad, kLand, true},
                        {goTransitLayer::kPowr, kLand, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.type)) + " over land " + std::to_string(c.land));
    for (uint32_t x = 0; x < 64; ++x)
      for (uint32_t z = 0; z < 64; ++z) surface->RemoveOccupantAtCell(x, z);
    terrain->SetVertexAltitude(0, 0, 64, 64, c.land);
    River();
    std::vector<cTW3CityCoord> drag;
    for (int x = 22; x <= 40; ++x) drag.push_back(cell(x, 14));
    const int64_t funds = city->GetBudgetLayer()->GetTotalFunds();
    NetRun run(city);
    NetRun::LayResult r;
    EXPECT_EQ(run.Lay(c.type, drag, false, r), c.built);
    int pieces = 0;
    for (int x = 22; x <= 40; ++x) pieces += !tileAt(surface, x, 14).empty();
    if (c.built) {
      EXPECT_EQ(pieces, 19);
      EXPECT_EQ(r.bad, 0u);
      EXPECT_EQ(city->GetBudgetLayer()->GetTotalFunds(), funds - int64_t(r.cost));
      continue;
    }
    EXPECT_EQ(pieces, 0);
    EXPECT_EQ(city->GetBudgetLayer()->GetTotalFunds(), funds);
    std::vector<int> bad;
    for (const cTW3CityBounds& b : transit->BadAreas()) bad.push_back((b.min.x >> 8) * 100 + (b.min.z >> 8));
    EXPECT_EQ(bad, (std::vector<int>{2614, 2514, 2414, 2314, 3614, 3714, 3814, 3914}));
    // Placed for good without a preview, the drag is refused the same way.
    cSLCityViewSelection sel;
    line(sel, 22, 14, 40, 14);
    unsigned cost = 0;
    EXPECT_FALSE(Place(sel, cost, false, c.type));
    pieces = 0;
    for (int x = 22; x <= 40; ++x) pieces += !tileAt(surface, x, 14).empty();
    EXPECT_EQ(pieces, 0);
  }
}

TEST_F(PlaceScenarioTest, LaterEditsKeepTheCrossings) {
  using T = goTransitLayer;
  struct Case {
    T::e_NetworkType under, across;
    const char* crossing;
    T::e_NetworkType later;
    int x0, z0, x1, z1;  // the later drag
  };
  // A road along x = 15 crossed by the other network along z = 12; then a
  // drag over the crossing, beside it, or ending on it.
  const Case cases[] = {
      {T::kRoad, T::kRail, "combined/road_rail.gvf", T::kRoad, 15, 8, 15, 16},
      {T::kRoad, T::kRail, "combined/road_rail.gvf", T::kRoad, 16, 9, 16, 15},
      {T::kRoad, T::kRail, "combined/road_rail.gvf", T::kRail, 10, 12, 20, 12},
      {T::kRoad, T::kPowr, "combined/power_road.gvf", T::kRoad, 15, 12, 19, 12},
      {T::kRoad, T::kPowr, "combined/power_road.gvf", T::kPowr, 12, 12, 18, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x0 * 100 + c.z0);
    for (int x = 0; x < 64; ++x)
      for (int z = 0; z < 64; ++z) surface->RemoveOccupantAtCell(uint32_t(x), uint32_t(z));
    unsigned cost = 0;
    cSLCityViewSelection road, other, later;
    line(road, 15, 5, 15, 20);
    line(other, 5, 12, 25, 12);
    line(later, c.x0, c.z0, c.x1, c.z1);
    ASSERT_TRUE(Place(road, cost, false, c.under));
    ASSERT_TRUE(Place(other, cost, false, c.across));
    ASSERT_EQ(tileAt(surface, 15, 12), c.crossing);
    const std::string west = tileAt(surface, 14, 12);
    ASSERT_TRUE(Place(later, cost, false, c.later));
    EXPECT_EQ(tileAt(surface, 15, 12), c.crossing);
    EXPECT_EQ(tileAt(surface, 14, 12), west);
  }
}

}  // namespace
}  // namespace nettest
