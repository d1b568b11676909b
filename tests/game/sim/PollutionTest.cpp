// Pollution layer and garbage disposal on the fixture city: the class table,
// occupant effects and their exact undo, the square computation, the
// disposal order, the landfill balances and the month's index.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "game/building/tarnwick_gopowerplant.h"
#include "game/city/tarnwick_gocity.h"
#include "game/core/tarnwick_gographinfo.h"
#include "game/land/tarnwick_gobuildinglayer.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/land/tarnwick_landservices.h"
#include "game/sim/FixtureCity.h"
#include "game/sim/tarnwick_gopollutionlayer.h"
#include "platform/log/logClient_Capture.h"

namespace simtest {
namespace {

class PollutionTest : public FixtureCity {
protected:
  goPollutionLayer* layer() { return city->m_pollutionLayer; }
  void started() {
    startCity();
    ASSERT_NE(layer(), nullptr);
    ASSERT_TRUE(layer()->GetPollutionGrid().IsValid());
  }
  // Every modifier grid's bytes, to compare before and after.
  std::vector<uint8_t> snapshot() {
    std::vector<uint8_t> out;
    auto add = [&](const void* p, size_t n) {
      const uint8_t* b = static_cast<const uint8_t*>(p);
      out.insert(out.end(), b, b + n);
    };
    add(layer()->GetAirModGrid().Data(), layer()->GetAirModGrid().ByteSize());
    add(layer()->GetWaterModGrid().Data(), layer()->GetWaterModGrid().ByteSize());
    add(layer()->GetGarbageModGrid().Data(), layer()->GetGarbageModGrid().ByteSize());
    return out;
  }
  // A 4 by 4 coal plant made by the building layer from its data file, with
  // the coal plant's pollution.
  goBuilding* coal(unsigned x, unsigned z, uint32_t state = 1) {
    writeFile("coal.gvf", "Tarnwick::goCoalPowerPlant::Data Coal { CellBoundsX = 4; CellBoundsZ = 4; CellHeight = 2; "
                          "Pollution = [5000, 3000, 25, 12, 50]; }\n");
    m_refs.emplace_back();
    const goOccupant::Data* data =
        land::AcquireData(File::registerFilename("coal.gvf", true), &goOccupant::Data::s_typeInfo, m_refs.back());
    goOccupant* made = nullptr;
    if (!data || !city->GetBuildingLayer()->CreateBuilding(data, &made)) return nullptr;
    goBuilding* b = hxCast<goBuilding>(made);
    b->SetLocationInCellCoords(x, z);
    b->SetOccupancyState(state);
    if (!city->GetBuildingLayer()->InsertBuilding(b)) return nullptr;
    return b;
  }
  void TearDown() override {
    city->destroy();  // the buildings give their data back first
    city = nullptr;
    for (AssetRef& r : m_refs) r.release();
    occtest::OccupantTest::TearDown();
  }
  std::vector<AssetRef> m_refs;
};

TEST_F(PollutionTest, PollutionGeneratedByTheKindsData) {
  started();
  goBuilding* b = coal(4, 4);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(layer()->GetOccupantPollutionGenerated(b), 3848000);
  // The number is the data's: the class table holds no row for a building kind.
  goPollutionLayer::tPollutionEffect e = layer()->GetClassEffect(&goCoalPowerPlant::s_typeInfo);
  EXPECT_EQ(e.air, 0);
  EXPECT_EQ(e.garbage, 0);
  // A class with no record of its own and no cached answer: 0.
  goBuilding* home = place(&FixtureHome::s_typeInfo, 1, 1, 20, 20);
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(layer()->GetOccupantPollutionGenerated(home), 0);
}

TEST_F(PollutionTest, InsertionSpreadsWithFallOff) {
  started();
  ASSERT_NE(coal(10, 10), nullptr);  // covers 10..13
  CellMapSized<int32_t>& air = layer()->GetAirModGrid();
  // Each element collects its 2 by 2 cells: inside the footprint 4 x 5000.
  EXPECT_EQ(air.At(10, 10), 4 * 5000);
  // Square (14..15, 10..11): beside the footprint at d = 1 and 2.
  EXPECT_EQ(air.At(14, 10), 2 * (5000 * 25 / 26) + 2 * (5000 * 24 / 26));
  // Diagonal cell (15, 15): dx = dz = 2 gives d = 3.
  const int32_t d1 = 5000 * 25 / 26, d2 = 5000 * 24 / 26, d3 = 5000 * 23 / 26;
  // Square (14..15, 14..15): (14,14) d = 1 + 0 = 1, (15,14) d = 2 + 0 = 2, (14,15) 2, (15,15) 3.
  EXPECT_EQ(air.At(14, 14), d1 + d2 + d2 + d3);
  EXPECT_EQ(layer()->GetGarbageModGrid().At(10, 10), 4 * 50);
}

TEST_F(PollutionTest, RemovalUndoesExactlyWhatInsertionApplied) {
  started();
  const std::vector<uint8_t> before = snapshot();
  struct Case {
    const char* what;
    uint32_t stateAtInsert, stateAtRemoval;
  };
  static const Case kCases[] = {
      {"occupied throughout", 1, 1},
      {"burnt in place", 1, 16},
      {"destroyed in place", 1, 8},
      {"under construction", 4, 4},
      {"finished in place", 4, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    goBuilding* b = coal(6, 6, c.stateAtInsert);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(snapshot() != before, c.stateAtInsert == 1);
    b->SetOccupancyState(c.stateAtRemoval);
    ASSERT_TRUE(city->GetOccupantManager(0)->RemoveOccupant(b));
    EXPECT_TRUE(snapshot() == before);
    EXPECT_EQ(layer()->GetRecordedOccupantCount(), 0u);
  }
}

TEST_F(PollutionTest, SimulationStartRebuildsFromTheOccupants) {
  started();
  ASSERT_NE(coal(6, 6), nullptr);
  const std::vector<uint8_t> with = snapshot();
  ASSERT_TRUE(layer()->SimulationEnd());
  ASSERT_TRUE(layer()->SimulationBegin());
  EXPECT_TRUE(snapshot() == with);
  EXPECT_EQ(layer()->GetRecordedOccupantCount(), 1u);
}

TEST_F(PollutionTest, AirClimbsAtMostOneStepAPass) {
  started();
  layer()->GetAirModGrid().At(8, 8) = 4 * 40000;  // target clamps to 32767
  int passes = 0;
  uint32_t air = 0;
  while (air < 32767 && passes < 40) {
    layer()->ComputeSquare(8, 8);
    layer()->GetAirValue(9, 9, air);
    ++passes;
  }
  EXPECT_EQ(passes, 24);
  // A negative target (a park) pulls toward 0 and no further.
  layer()->GetAirModGrid().At(8, 8) = -400;
  for (int i = 0; i < 30; ++i) layer()->ComputeSquare(8, 8);
  layer()->GetAirValue(8, 8, air);
  EXPECT_EQ(air, 0u);
}

TEST_F(PollutionTest, WaterFallsToOneThenZeroReadingItsOwnSquare) {
  started();
  CellMapSized<uint32_t>& g = layer()->GetPollutionGrid();
  g.At(8, 8) = 50;  // water 50, target 0
  layer()->ComputeSquare(8, 8);
  uint32_t w = 0;
  layer()->GetWaterValue(8, 8, w);
  EXPECT_EQ(w, 1u);
  layer()->ComputeSquare(8, 8);
  layer()->GetWaterValue(8, 8, w);
  EXPECT_EQ(w, 0u);
  // A wet neighbour to the left keeps it at 1.
  g.At(8, 8) = 50;
  g.At(7, 8) = 500;
  layer()->ComputeSquare(8, 8);
  layer()->ComputeSquare(8, 8);
  layer()->GetWaterValue(8, 8, w);
  EXPECT_EQ(w, 1u);
}

TEST_F(PollutionTest, CellQueriesAndOffMapCells) {
  started();
  layer()->SetIsRadioactive(7, 9, true);
  for (uint32_t x : {6u, 7u})
    for (uint32_t z : {8u, 9u}) EXPECT_TRUE(layer()->IsRadioactive(x, z));
  EXPECT_FALSE(layer()->IsRadioactive(8, 9));
  ASSERT_TRUE(city->GetZoneLayer()->SetValue(3, 3, goZoneLayer::kLandfill));
  layer()->SetIsActiveLandfill(3, 3, true);
  layer()->SetGarbageValue(3, 3, 40000);
  uint32_t g = 0;
  layer()->GetGarbageValue(3, 3, g);
  EXPECT_EQ(g, 32767u);
  EXPECT_TRUE(layer()->IsActiveLandfill(3, 3));
  layer()->SetIsActiveLandfill(4, 4, true);  // not zoned landfill
  EXPECT_FALSE(layer()->IsActiveLandfill(4, 4));
  EXPECT_EQ(layer()->mActiveLandfillTileCount, 1u);
  logClient_Capture capture;
  layer()->SetIsRadioactive(32, 0, true);
  layer()->SetGarbageValue(0, 99, 5);
  EXPECT_FALSE(layer()->IsRadioactive(32, 0));
  layer()->GetGarbageValue(0, 99, g);
  EXPECT_EQ(g, 0u);
}

TEST_F(PollutionTest, EatGarbageDisposalOrder) {
  started();
  goGarbageValve* valve = layer()->GetGarbageValve();
  ASSERT_NE(valve, nullptr);
  valve->AddToDemandValue(1000);
  uint32_t inc = 50, wte = 100;
  EXPECT_EQ(layer()->eatGarbage(300, inc, wte), 300);
  EXPECT_EQ(wte, 0u);
  EXPECT_EQ(inc, 0u);
  EXPECT_EQ(layer()->mTotalGarbageConvertedToEnergyCurrMonth, 100);
  EXPECT_EQ(layer()->mTotalGarbageIncineratedCurrMonth, 50);
  EXPECT_EQ(valve->GetTotalSupply(), 150);
  // No room left anywhere but 10 of the month's abduction.
  valve->AddToDemandValue(-1000);
  layer()->mGarbageAbducted = 4990;
  EXPECT_EQ(layer()->eatGarbage(30, inc, wte), 10);
  EXPECT_EQ(layer()->mGarbageAbducted, 5000u);
  EXPECT_EQ(layer()->eatGarbage(0, inc, wte), 0);
}

TEST_F(PollutionTest, OvercommittedLandfillsHandGarbageBack) {
  started();
  goGarbageValve* valve = layer()->GetGarbageValve();
  valve->AddToDemandValue(500);
  valve->AddToSupplyValue(800);
  EXPECT_EQ(valve->QueryValveValue(), -300);
  layer()->mGarbageAbducted = goPollutionLayer::kGarbageAbductionAmount;
  layer()->GetGarbageModGrid().At(8, 8) = 160;  // a share of 40, 32 produced a cell
  layer()->SetGarbageValue(8, 8, 68);
  layer()->mTotalGarbageUncollected = 68;
  layer()->ComputeSquare(8, 8);
  uint32_t g = 0;
  layer()->GetGarbageValue(8, 8, g);
  EXPECT_EQ(g, 140u);  // 100 left and 40 back
  layer()->GetGarbageValue(9, 8, g);
  EXPECT_EQ(g, 72u);   // 32 left and 40 back
  EXPECT_EQ(valve->GetTotalSupply(), 800 - 4 * 40);
  EXPECT_EQ(layer()->mTotalGarbageUncollected, layer()->CountUncollectedGarbage());
}

// Cells at the cap keep 32767 and charge what they produced to the
// landfills: the valve's supply grows by it, in the month and in total.
TEST_F(PollutionTest, GarbageAtTheCapChargesItsExcessToTheLandfills) {
  started();
  goGarbageValve* valve = layer()->GetGarbageValve();
  layer()->mGarbageAbducted = goPollutionLayer::kGarbageAbductionAmount;
  layer()->GetGarbageModGrid().At(8, 8) = 160;  // 32 produced a cell
  for (uint32_t x : {8u, 9u})
    for (uint32_t z : {8u, 9u}) layer()->SetGarbageValue(x, z, 32767);
  layer()->mTotalGarbageUncollected = layer()->CountUncollectedGarbage();
  const int32_t total = valve->GetTotalSupply(), month = valve->GetCurrentSupply();
  layer()->ComputeSquare(8, 8);
  for (uint32_t x : {8u, 9u})
    for (uint32_t z : {8u, 9u}) {
      uint32_t g = 0;
      layer()->GetGarbageValue(x, z, g);
      EXPECT_EQ(g, 32767u);
    }
  EXPECT_EQ(valve->GetTotalSupply(), total + 4 * 32);
  EXPECT_EQ(valve->GetCurrentSupply(), month + 4 * 32);
  EXPECT_EQ(layer()->mTotalGarbageUncollected, layer()->CountUncollectedGarbage());
}

// The recount walks whole columns in fixed blocks: landfill cells anywhere in
// a block or in the column's tail are left out, the landfill flag never counts.
TEST_F(PollutionTest, RecountLeavesOutLandfillZonesAnywhereInAColumn) {
  started();
  goZoneLayer* zone = city->GetZoneLayer();
  auto& grid = layer()->GetGarbageGrid();
  uint64_t expected = 0;
  for (uint32_t x = 0; x < grid.Width(); ++x)
    for (uint32_t z = 0; z < grid.Height(); ++z) {
      const bool landfill = (x * 7 + z * 3) % 11 == 0 || z + 1 == grid.Height();
      if (landfill) {
        ASSERT_TRUE(zone->SetValue(x, z, goZoneLayer::kLandfill));
      }
      const uint16_t g = uint16_t((x * 131 + z * 17) % 32768);
      grid.At(x, z) = uint16_t(g | (z % 5 == 0 ? 0x8000 : 0));
      if (!landfill) expected += g;
    }
  ASSERT_GE(grid.Height(), 32u);  // whole blocks of the walk
  EXPECT_EQ(layer()->CountUncollectedGarbage(), uint32_t(std::min<uint64_t>(expected, UINT32_MAX)));
}

// The day keeps the uncollected total as it goes and counts the grid again
// only after something else wrote the grid, the zones or the total: each
// such write is seen the next day, and the kept total always equals a count.
TEST_F(PollutionTest, KeptTotalFollowsEveryWriteFromOutsideTheDay) {
  started();
  goZoneLayer* zone = city->GetZoneLayer();
  auto& grid = layer()->GetGarbageGrid();
  for (uint32_t x = 0; x < grid.Width(); ++x)
    for (uint32_t z = 0; z < grid.Height(); ++z) grid.At(x, z) = uint16_t((x * 31 + z * 7) % 500);
  ASSERT_GE(grid.Width(), 16u);
  ASSERT_GE(grid.Height(), 16u);
  logClient_Capture capture;
  const std::vector<std::pair<const char*, std::function<void()>>> writes = {
      {"nothing", [] {}},
      {"a cell rezoned landfill", [&] { ASSERT_TRUE(zone->SetValue(3, 5, goZoneLayer::kLandfill)); }},
      {"a rectangle rezoned", [&] { ASSERT_TRUE(zone->SetValue(10, 10, 13, 12, goZoneLayer::kLandfill)); }},
      {"a landfill rezoned back", [&] { ASSERT_TRUE(zone->SetValue(3, 5, goZoneLayer::kUndefinedZone)); }},
      {"a cell set", [&] { layer()->SetGarbageValue(14, 15, 30000); }},
      {"the grid written", [&] { layer()->GetGarbageGrid().At(2, 9) = 12345; }},
      {"the total written", [&] { layer()->mTotalGarbageUncollected += 777; }},
      {"the starting garbage", [&] { layer()->SetStartingGarbage(5.0e6f); }},
  };
  for (const auto& [what, write] : writes) {
    SCOPED_TRACE(what);
    write();
    for (int day = 0; day < 3; ++day) {
      layer()->doDailySim();
      ASSERT_EQ(layer()->mTotalGarbageUncollected, layer()->CountUncollectedGarbage());
    }
  }
}

TEST_F(PollutionTest, DayEndCutsOvercommitmentTo655340) {
  started();
  goGarbageValve* valve = layer()->GetGarbageValve();
  valve->AddToSupplyValue(1000000);
  layer()->mGarbageAbducted = goPollutionLayer::kGarbageAbductionAmount;
  logClient_Capture capture;
  layer()->doDailySim();
  EXPECT_EQ(valve->QueryValveValue(), -655340);
}

TEST_F(PollutionTest, RezonedActiveTileGivesBackOnlyItsRoom) {
  started();
  goZoneLayer* zone = city->GetZoneLayer();
  goGarbageValve* valve = layer()->GetGarbageValve();
  ASSERT_TRUE(zone->SetValue(8, 8, goZoneLayer::kLandfill));
  layer()->SetIsActiveLandfill(8, 8, true);
  layer()->SetGarbageValue(8, 8, 1000);
  valve->AddToDemandValue(32767 - 1000);  // the developer books the tile's room
  ASSERT_TRUE(zone->SetValue(8, 8, goZoneLayer::kLowDensityResidential));
  layer()->mGarbageAbducted = goPollutionLayer::kGarbageAbductionAmount;
  layer()->ComputeSquare(8, 8);
  EXPECT_FALSE(layer()->IsActiveLandfill(8, 8));
  EXPECT_EQ(layer()->mActiveLandfillTileCount, 0u);
  EXPECT_EQ(valve->GetTotalDemand(), 0);
}

TEST_F(PollutionTest, MonthIndexAndGarbageRollover) {
  started();
  struct Case {
    uint32_t air, water, index;
  };
  static const Case kCases[] = {{11000, 11000, 100}, {5500, 0, 25}, {0, 0, 0}};
  for (const Case& c : kCases) {
    layer()->mAverageAir = c.air;
    layer()->mAverageWater = c.water;
    layer()->EndOfMonth();
    uint32_t v = 0;
    ASSERT_TRUE(layer()->GetHistory()->GetMonthData(v));
    EXPECT_EQ(v, c.index);
  }
  layer()->mTotalGarbageProducedCurrMonth = 1000;
  layer()->mGarbageAbducted = 1200;
  layer()->EndOfMonth();
  EXPECT_EQ(layer()->GetTotalGarbageProducedLastMonth(), 0);
  EXPECT_EQ(layer()->mGarbageAbducted, 0u);
}

TEST_F(PollutionTest, StartingGarbageRefusesBadAmounts) {
  started();
  logClient_Capture capture;
  for (float bad : {-5.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    layer()->SetStartingGarbage(bad);
    EXPECT_EQ(layer()->mTotalGarbageUncollected, 0u);
  }
  layer()->SetStartingGarbage(100.0f);  // no garbage lying: only the total moves
  EXPECT_EQ(layer()->mTotalGarbageUncollected, 1000u);
  layer()->mTotalGarbageUncollected = 0;
  layer()->SetGarbageValue(5, 5, 100);
  layer()->mTotalGarbageUncollected = 100;
  layer()->SetStartingGarbage(30.0f);
  uint32_t g = 0;
  layer()->GetGarbageValue(5, 5, g);
  EXPECT_EQ(g, 300u);
}

}  // namespace
}  // namespace simtest
