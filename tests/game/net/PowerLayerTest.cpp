// The power layer on small scripted cities: plants joined to consumers by
// lines, the supply budget and its running out in row order, plants run near
// 110 %, "AutoPowerLine", removals judged by what went in, and the saved rows.
#include <cstring>

#include "PowerWaterFixture.h"
#include "game/shell/tarnwick_game.h"
#include "game/sim/GridLayerFixture.h"

namespace nettest {
namespace {

class PowerLayerTest : public PowerWaterFixture {
protected:
  void month() { power->UpdateLayer(kExecutionInterval_Month); }
};

// A wind plant (200 units, supply 220) at (4, 4) and a line along row 5
// ending at lineEnd; consumers of 100 and 120 on row 5 at x 34 and 36.
TEST_F(PowerLayerTest, LineJoinsPlantToConsumersAndAGapLeavesThemDark) {
  struct Case {
    int lineEnd;
    bool lit;
  } const cases[] = {{33, true}, {22, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lineEnd);
    goPowerPlant* wind = plant("goWindPowerPlant", 4, 4);
    ASSERT_NE(wind, nullptr);
    EXPECT_EQ(wind->ActualCapacity(), 200u);
    lay(goTransitLayer::kPowr, 7, 5, c.lineEnd, 5);
    goBuilding* a = consumer(34, 5, 100);
    goBuilding* b = consumer(36, 5, 120);
    month();
    EXPECT_EQ(powered(34, 5), c.lit);
    EXPECT_EQ(powered(36, 5), c.lit);
    EXPECT_TRUE(powered(4, 4));
    EXPECT_EQ(power->GetNumberOfPoweredConsumers(), c.lit ? 2 : 0);
    EXPECT_EQ(power->GetNumberOfUnpoweredConsumers(), c.lit ? 0 : 2);
    EXPECT_EQ(power->mTotalCapacity, 200u);
    EXPECT_EQ(power->mTotalPowerUsed, c.lit ? 220u : 0u);
    // Clear the map for the next case.
    for (goBuilding* x : {(goBuilding*)wind, a, b}) ASSERT_TRUE(buildings->RemoveBuilding(x));
    for (int x = 7; x <= c.lineEnd; ++x) {
      cTW3CityBounds changed;
      NetRun(city).Demolish(x, 5, changed);
    }
    EXPECT_EQ(power->GetPowerPlantCount(), 0u);
    EXPECT_EQ(power->GetNumberOfConsumers(), 0);
    EXPECT_EQ(power->GetTotalPowerNeededByTheCity(), 0);
    month();
    EXPECT_FALSE(powered(4, 4));
  }
}

// Supply 220: needs 100 + 120 are met exactly and the cells after the last
// consumer are powered; 100 + 121 leaves that consumer powered and cuts
// everything after it in row order.
TEST_F(PowerLayerTest, ExactBudgetAndOneUnitMore) {
  struct Case {
    unsigned second;
    bool after;
  } const cases[] = {{120, true}, {121, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.second);
    goPowerPlant* wind = plant("goWindPowerPlant", 4, 4);
    zone(7, 4, 20, 12);  // conducting land joining everything
    goBuilding* a = consumer(10, 6, 100);
    goBuilding* b = consumer(12, 8, c.second);
    month();
    EXPECT_TRUE(powered(10, 6));
    EXPECT_TRUE(powered(12, 8));
    EXPECT_TRUE(powered(11, 8));  // before the consumer in its row
    EXPECT_EQ(powered(13, 8), c.after);
    EXPECT_EQ(powered(8, 10), c.after);
    EXPECT_EQ(power->GetNumberOfPoweredConsumers(), 2);
    EXPECT_EQ(power->mTotalPowerUsed, 220u);
    EXPECT_EQ(wind->GetUsage(), 220u);
    for (goBuilding* x : {(goBuilding*)wind, a, b}) ASSERT_TRUE(buildings->RemoveBuilding(x));
    zone(7, 4, 20, 12, 0);
  }
}

TEST_F(PowerLayerTest, DemandAboveSupplyRunsPlantsNear110Percent) {
  goPowerPlant* w1 = plant("goWindPowerPlant", 4, 4);
  goPowerPlant* w2 = plant("goWindPowerPlant", 4, 8);
  zone(6, 4, 30, 12);
  for (unsigned x = 10; x < 30; x += 2) consumer(x, 6, 200);
  month();
  // One grid of 400 units: supply 440, used once.
  EXPECT_EQ(power->mTotalCapacity, 400u);
  EXPECT_EQ(power->mTotalPowerUsed, 440u);
  EXPECT_EQ(w1->GetUsage(), 220u);
  EXPECT_EQ(w2->GetUsage(), 220u);
  EXPECT_EQ(w1->GetOverworkMonths(), 1u);
  EXPECT_EQ(power->GetSpareCapacityPercent(), 0u);
  EXPECT_EQ(power->MonthRow(int(power->GetCurrentMonth()))[9], 440);  // wind is source type 9
}

TEST_F(PowerLayerTest, AutoPowerLineReachesConsumersWithoutConductors) {
  plant("goWindPowerPlant", 4, 4);
  consumer(50, 50, 10);
  month();
  EXPECT_FALSE(powered(50, 50));
  Game* game = city->findAncestor<Game>();
  ASSERT_NE(game, nullptr);
  game->m_autoPowerLine = true;
  month();
  EXPECT_TRUE(powered(50, 50));
  EXPECT_TRUE(powered(63, 63));
  game->m_autoPowerLine = false;
}

TEST_F(PowerLayerTest, LandfillDoesNotConductAndOrdinancesStretchTheBudget) {
  plant("goWindPowerPlant", 4, 4);
  zone(6, 4, 12, 6, goZoneLayer::kLandfill);
  consumer(14, 5, 1);
  month();
  EXPECT_FALSE(power->IsConductor(10, 5));
  EXPECT_FALSE(powered(14, 5));
  zone(6, 4, 20, 6, 1);
  consumer(16, 5, 243);
  month();
  // Budget 220: the consumer of 243 runs it out and the cell after it is cut.
  EXPECT_TRUE(powered(14, 5));
  EXPECT_TRUE(powered(16, 5));
  EXPECT_FALSE(powered(17, 5));
  // Power conservation: the budget becomes 220 / 0.9 = 244, enough for 1 + 243.
  ASSERT_TRUE(city->m_ordinanceLayer->SetOrdinance(goOrdinanceLayer::kOrdinance_PowerConservation, true));
  month();
  EXPECT_TRUE(powered(17, 5));
  EXPECT_EQ(power->mTotalPowerUsed, 220u);
}

// A plant and a consumer destroyed where they stand and then removed leave
// no node, no need and no conductor behind (a stale node would be used after
// the plant is freed on the next update).
TEST_F(PowerLayerTest, DestroyedInPlaceThenRemovedLeavesNothing) {
  goPowerPlant* coal = plant("goCoalPowerPlant", 20, 20);
  goBuilding* home = consumer(24, 20, 40);
  ASSERT_EQ(power->GetPowerPlantCount(), 1u);
  ASSERT_EQ(power->GetTotalPowerNeededByTheCity(), 40);
  coal->SetOccupancyStateFlag(8);   // Destroyed
  home->SetOccupancyStateFlag(16);  // FireDamaged
  ASSERT_TRUE(buildings->RemoveBuilding(coal));
  ASSERT_TRUE(buildings->RemoveBuilding(home));
  EXPECT_EQ(power->GetPowerPlantCount(), 0u);
  EXPECT_FALSE(power->GetPowerPlantBuilt());
  EXPECT_EQ(power->GetNumberOfConsumers(), 0);
  EXPECT_EQ(power->GetTotalPowerNeededByTheCity(), 0);
  EXPECT_FALSE(power->IsConductor(22, 21));
  goOccupant::ClearDestroyList();
  IInstanceObject::CollectGarbage();
  month();
  EXPECT_FALSE(powered(21, 21));
  // Inserted already destroyed: neither conductor nor consumer.
  goBuilding* ruin = put("Tarnwick::goBuilding::Data", 1, 1, 40, 40, "PowerConsumption = 9;");
  ruin->SetOccupancyState(8);
  ASSERT_TRUE(buildings->RemoveBuilding(ruin));
  EXPECT_EQ(power->GetNumberOfConsumers(), 0);
}

TEST_F(PowerLayerTest, RemovingALineRederivesTheCellsAroundIt) {
  plant("goWindPowerPlant", 4, 4);
  lay(goTransitLayer::kPowr, 7, 5, 20, 5);
  consumer(22, 5, 10);
  zone(18, 8, 18, 8);  // a zoned cell near the line's end
  month();
  ASSERT_TRUE(powered(22, 5));
  cTW3CityBounds changed;
  for (int x = 10; x <= 16; ++x) ASSERT_TRUE(NetRun(city).Demolish(x, 5, changed)) << x;
  EXPECT_FALSE(power->IsConductor(13, 5));  // nothing conducts there any more
  EXPECT_FALSE(power->IsConductor(12, 3));
  EXPECT_TRUE(power->IsConductor(18, 6));   // the zone's box stays
  EXPECT_TRUE(power->IsConductor(11, 5));   // within two of what is left of the line
  month();
  EXPECT_FALSE(powered(22, 5));
}

// The month slot wraps and the yearly totals are the sum of the slots; the
// pass that starts a simulation powers the map but leaves the slots and the
// plants' usage alone (a loaded city would count its month twice).
TEST_F(PowerLayerTest, MonthSlotsAndYearlyTotals) {
  goPowerPlant* wind = plant("goWindPowerPlant", 4, 4);
  zone(6, 4, 12, 8);
  consumer(10, 6, 50);
  power->mCurrentMonth = 10;
  for (int i = 0; i < 3; ++i) month();
  EXPECT_EQ(power->GetCurrentMonth(), 1u);
  int32_t sum = 0;
  for (int m = 0; m < 12; ++m) sum += power->MonthRow(m)[9];
  EXPECT_EQ(power->mYearlyPowerConsumption[9], sum);
  EXPECT_GT(sum, 0);
  // The pass that begins a new city's simulation is a plant round: the plant
  // draws its usage into the current slot, the yearly totals stay.
  const int32_t slot = power->MonthRow(1)[9];
  consumer(11, 7, 60);
  wind->SetUsage(0);
  ASSERT_TRUE(power->SimulationBegin());
  EXPECT_TRUE(powered(11, 7));
  EXPECT_GT(wind->GetUsage(), 0u);
  EXPECT_EQ(power->MonthRow(1)[9], slot + int32_t(wind->GetUsage()));
  EXPECT_EQ(power->mYearlyPowerConsumption[9], sum);
}

// Saved rows that do not hold 10 entries and a month slot outside 0..11 are
// reset; good rows come back as saved.
TEST_F(PowerLayerTest, LoadedRowsOfTheWrongSizeAndABadMonthAreReset) {
  int32_t good[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  int32_t shortRow[9] = {9, 9, 9, 9, 9, 9, 9, 9, 9};
  int month = 14;
  gvFileIter r(GV_READ);
  simtest::roundTrip(r, [&](gvFileIter& w) {
    ASSERT_EQ(w.updateValue("mMonthlyPowerConsumption_0", 10, good, nullptr), GV_WRITE);
    ASSERT_EQ(w.updateValue("mMonthlyPowerConsumption_1", 9, shortRow, nullptr), GV_WRITE);
    ASSERT_EQ(w.updateValue("mCurrentMonth", &month, 0), GV_WRITE);
  });
  std::memcpy(power->MonthRow(0), good, sizeof good);
  power->MonthRow(1)[0] = 9;
  power->mCurrentMonth = 14;
  ASSERT_TRUE(power->_postLoadObject(&r, false));
  EXPECT_EQ(power->MonthRow(0)[9], 10);
  EXPECT_EQ(power->MonthRow(1)[0], 0);
  EXPECT_EQ(power->mCurrentMonth, 0);
}

}  // namespace
}  // namespace nettest
