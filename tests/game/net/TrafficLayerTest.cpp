// The traffic layer's data and month: the network flags kept by the occupant
// events, the reach of occupied buildings, the density questions, the weekly
// slot window, the monthly fade with its ordinances, strikes, funding
// efficiency, the maps through a save with misfit blocks replaced, and the
// trip type of each building from its kind's data or the zone table.
#include <cmath>

#include "TrafficTestSupport.h"
#include "game/core/tarnwick_gographinfo.h"
#include "game/net/tarnwick_gotransportdeptbudget.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/sim/tarnwick_goordinancelayer.h"
#include "game/sim/tarnwick_govalvelayer.h"
#include "game/sim/tarnwick_goworldlayer.h"
#include "support/SmallMidi.h"

using namespace traffictest;

namespace {

// Each test gets a fresh 64-cell city from TrafficCity and works on its traffic layer directly.
// The tests put buildings and network pieces on the map or write the layer's maps by hand. They
// then apply a trip, run a month or save and load, and read the maps and counters back.
class TrafficLayerTest : public TrafficCity {
protected:
  void SetUp() override {
    TrafficCity::SetUp();
    startAt(64);
  }
  uint16_t flags(uint32_t x, uint32_t z) const { return layer()->mNetworkFlags.At(x, z); }
  // A function that returns a value cannot use the ASSERT macros, so a failed lookup is only
  // recorded here. The pointer starts null, and callers check it before use.
  goDepartmentBudget* dept(e_DepartmentBudget id) const {
    goDepartmentBudget* d = nullptr;
    EXPECT_TRUE(city->GetBudgetLayer()->GetDepartmentBudget(id, d));
    return d;
  }
};

// Bits add up per cell: 0x5 on the road-rail piece is the road's 0x1 plus 0x4, which the rail
// station below sets too. The second road, put with the extra true, carries 0x80 as well.
TEST_F(TrafficLayerTest, PiecesAndStationsSetExactlyTheirBits) {
  ASSERT_NE(piece("Tarnwick::goPowerRoad", 2, 2), nullptr);  // one occupant: the road bit once
  ASSERT_NE(piece("Tarnwick::goRoad", 3, 2, true), nullptr);
  ASSERT_NE(piece("Tarnwick::goRoadRail", 4, 2), nullptr);
  EXPECT_EQ(flags(2, 2), 0x1);
  EXPECT_EQ(flags(3, 2), 0x81);
  EXPECT_EQ(flags(4, 2), 0x5);

  struct Case {
    const char* cls;
    uint16_t bits;
  };
  const Case stations[] = {{"Tarnwick::goBusStop", 0x11}, {"Tarnwick::goRailStation", 0x14}};
  for (const Case& c : stations) {
    SCOPED_TRACE(c.cls);
    // The 2 by 2 station at (10, 10) covers this cell as its far corner. The bus stop must turn
    // 0x4000 into 0x4011, and its removal must take away 0x11 alone instead of zeroing the cell.
    layer()->mNetworkFlags.At(11, 11) = 0x4000;  // a bit the station leaves alone
    goBuilding* b = put(c.cls, 2, 2, 10, 10);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(flags(10, 10), c.bits);
    EXPECT_EQ(flags(11, 11), c.bits | 0x4000);
    // Both the published map and the scratch map get traffic, because the month derives the
    // published values from the scratch map. Density left in the scratch map would show up again
    // on a cell without a network.
    layer()->mRoadDensity.At(10, 10) = layer()->mRoadDensityScratch.At(10, 10) = 90;
    remove(b);
    EXPECT_EQ(flags(10, 10), 0);
    EXPECT_EQ(flags(11, 11), 0x4000);
    EXPECT_EQ(layer()->mRoadDensity.At(10, 10), 0);
    EXPECT_EQ(layer()->mRoadDensityScratch.At(10, 10), 0);
    // Destroyed or burnt: nothing either way.
    for (uint32_t state : {8u, 16u}) {
      goBuilding* ruin = put(c.cls, 2, 2, 10, 10, state);
      ASSERT_NE(ruin, nullptr);
      EXPECT_EQ(flags(10, 10), 0);
      remove(ruin);
    }
  }
  // Two stations and four ruins have come and gone by now, so an entry left here would belong to a
  // building no longer on the map.
  EXPECT_TRUE(layer()->mTransitBuildings.isEmpty());
}

TEST_F(TrafficLayerTest, OccupiedBuildingsMarkTheirReachClippedAtTheEdge) {
  // Adds up the bools as 0 or 1, so the result is the number of marked cells on the whole map.
  const auto count = [](const CellMap<9, bool>& m) {
    int n = 0;
    for (uint32_t x = 0; x < 64; ++x)
      for (uint32_t z = 0; z < 64; ++z) n += m.At(x, z);
    return n;
  };
  put("Tarnwick::ResLowDLowLV", 2, 2, 20, 20, 4);  // under construction: nothing
  EXPECT_EQ(count(layer()->mResidentialReach), 0);
  goBuilding* home = put("Tarnwick::ResLowDLowLV", 2, 2, 30, 30);
  // Two cells plus four on either side give 10 by 10, here 26 to 35 in both directions.
  EXPECT_EQ(count(layer()->mResidentialReach), 100);  // 4 cells beyond each side
  put("Tarnwick::ResLowDLowLV", 2, 2, 0, 1);
  // At (0, 1) the reach would run from -4 to 5 in x and from -3 to 6 in z. Clipped at 0 that
  // leaves 6 by 7 cells, which do not touch the first house's area, so the counts simply add.
  EXPECT_EQ(count(layer()->mResidentialReach), 100 + 6 * 7);
  EXPECT_EQ(count(layer()->mCommercialReach), 0);
  remove(home);
  EXPECT_EQ(count(layer()->mResidentialReach), 6 * 7);
}

// The cell carries bits 0x1 and 0x2 with a different density for each, so the answer shows which
// map a mask reads. The 200 in the scratch map must never appear.
TEST_F(TrafficLayerTest, DensityQuestionsReadThePublishedMapsByMask) {
  layer()->mNetworkFlags.At(5, 5) = 0x3;
  layer()->mRoadDensity.At(5, 5) = 40;
  layer()->mHighwayDensity.At(5, 5) = 30;
  layer()->mRoadDensityScratch.At(5, 5) = 200;
  EXPECT_EQ(density(5, 5, 0x2), 30);
  // With both bits asked for, the answer is 40 and not the sum of 70.
  EXPECT_EQ(density(5, 5, 0x3), 40);
  EXPECT_EQ(density(5, 5, 0x8), 0);
  EXPECT_EQ(density(64, 5, 0x3), 0);  // off the map
  uint32_t sum = 0, n = 0;
  // The corners are inclusive, so 0 to 63 covers the whole map. Only cells that carry a bit of the
  // mask are counted, hence n is 1 and not 4096.
  layer()->GetTotalTrafficDensityInRect(0, 0, 63, 63, sum, n, 0x2);
  EXPECT_EQ(sum, 30u);
  EXPECT_EQ(n, 1u);
  // A cell nobody has written holds 2. The call below sets the rectangle up to and including (6,
  // 6).
  EXPECT_EQ(layer()->GetTripSuccess(5, 5), 2u);
  layer()->SetTripSuccess(5, 5, 6, 6, 1);
  EXPECT_EQ(layer()->GetTripSuccess(6, 6), 1u);
}

// A cycle of 84 days holds twelve slots of seven days, so slot 3 covers days 3 * 7 = 21 to 27.
TEST_F(TrafficLayerTest, ABuildingInSlotThreeTravelsOnDaysTwentyOneToTwentySeven) {
  // The counter moves on before it is handed out: starting from 2, the next building gets slot 3.
  layer()->mNextTripSlot = 2;
  goBuilding* home = put("Tarnwick::ResLowDLowLV", 1, 1, 12, 12);
  ASSERT_NE(home, nullptr);
  ASSERT_EQ(home->GetTrafficSlot(), 3);
  // Rounds up to the start of the next cycle, so that d is the day within it. Day 100, for
  // example, gives (1 + 1) * 84 = 168.
  const unsigned base = (city->GetSimDate().DayNumber() / 84 + 1) * 84;
  std::vector<unsigned> travelled;
  for (unsigned d = 0; d < 84; ++d) {
    city->SetSimDate(base + d);
    // Puts every cell back to 2, the value of a fresh map, so that marks left by one day's trip
    // cannot influence the next day.
    layer()->SetTripSuccess(0, 0, 63, 63, 2);
    const uint32_t before = layer()->mNumTrips;
    goTrafficLayer::spBldgResManip->Apply(home);
    if (layer()->mNumTrips != before) travelled.push_back(d);
  }
  EXPECT_EQ(travelled, (std::vector<unsigned>{21, 22, 23, 24, 25, 26, 27}));
  // Something that is no building is skipped.
  city->SetSimDate(base + 21);
  const uint32_t before = layer()->mNumTrips;
  // The house travels on this day of the cycle, so the unchanged count is not due to a day without
  // trips.
  goTrafficLayer::spBldgResManip->Apply(piece("Tarnwick::goRoad", 40, 40));
  EXPECT_EQ(layer()->mNumTrips, before);
}

TEST_F(TrafficLayerTest, AJobSplitWithoutRatiosSendsTheTripToShops) {
  goValve* v = nullptr;
  ASSERT_TRUE(city->m_valveLayer->GetValvePointer(kValveWorkforce, &v));
  goWorkforceValve* workforce = hxCast<goWorkforceValve>(v);
  ASSERT_NE(workforce, nullptr);
  // The house stands within the shop's reach: commercial (and residential)
  // trips arrive at once, industrial ones fail.
  goBuilding* home = put("Tarnwick::ResLowDLowLV", 1, 1, 12, 12);
  ASSERT_NE(put("Tarnwick::ComLowDLowMedLV", 1, 1, 13, 13), nullptr);
  // Makes 50 attempts under the given ratios and returns how many failed. The failure counter is
  // cleared first, so the calls do not add up.
  const auto failures = [&](uint32_t com, uint32_t ind) {
    workforce->CommercialRatio = com;
    workforce->IndustrialRatio = ind;
    layer()->mNumTripsFailed = 0;
    for (int i = 0; i < 50; ++i) {
      // Jumps to the first day of the house's slot in the next cycle. Each attempt thus falls on a
      // day when the house may travel, 84 days after the one before.
      city->SetSimDate((city->GetSimDate().DayNumber() / 84 + 1) * 84 + 7 * home->GetTrafficSlot());
      layer()->SetTripSuccess(0, 0, 63, 63, 2);
      goTrafficLayer::spBldgResManip->Apply(home);
    }
    return layer()->mNumTripsFailed;
  };
  EXPECT_EQ(failures(0, 0), 0u);
  // The destination is drawn per trip and some trips may still go where they arrive, so the test
  // asks for more than 30 failures out of 50 and not for all of them.
  EXPECT_GT(failures(0, 100), 30u);
}

TEST_F(TrafficLayerTest, TheMonthFadesDensityByTheOrdinances) {
  ASSERT_NE(piece("Tarnwick::goRoad", 8, 8), nullptr);
  goOrdinanceLayer* ord = city->m_ordinanceLayer;
  struct Case {
    std::vector<uint32_t> on;
    uint8_t road, other;  // the road cell and a cell without road
  };
  // From 200, a plain month keeps 75 %, which is 150. The three driving ordinances together bring
  // the road cell to 116, or 58 %, and leave the other cell alone, while tourist promotion raises
  // both cells to 160, or 80 %.
  const Case cases[] = {
      {{}, 150, 150},
      {{goOrdinanceLayer::kOrdinance_ParkingFines, goOrdinanceLayer::kOrdinance_AlternateDayDriving,
        goOrdinanceLayer::kOrdinance_CarPool},
       116, 150},
      {{goOrdinanceLayer::kOrdinance_TouristPromotion}, 160, 160},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.road);
    for (uint32_t id : c.on) ASSERT_TRUE(ord->SetOrdinance(id, true));
    // The month writes the faded value back into the scratch map, so each case must set 200 again.
    // Otherwise the second case would start from 150.
    layer()->mRoadDensityScratch.At(8, 8) = 200;
    layer()->mRoadDensityScratch.At(9, 9) = 200;
    ASSERT_TRUE(layer()->Simulate(kExecutionInterval_Month));
    EXPECT_EQ(layer()->mRoadDensity.At(8, 8), c.road);
    EXPECT_EQ(layer()->mRoadDensityScratch.At(8, 8), c.road);
    EXPECT_EQ(layer()->mRoadDensity.At(9, 9), c.other);
    // Switched off again so that the ordinances of one case do not act on the next.
    for (uint32_t id : c.on) ASSERT_TRUE(ord->SetOrdinance(id, false));
  }
  // The layer answers false for an interval other than the month it works on.
  EXPECT_FALSE(layer()->Simulate(kExecutionInterval_Week));
}

TEST_F(TrafficLayerTest, TripTypesComeFromTheKindsDataAndTheZoneTable) {
  struct Case {
    const char* cls;
    const char* extra;  // more data values of the building
    int type;           // -1: no trips
  };
  // A building's own data decides (its catalogue kind's "TrafficType" here).
  const Case buildings[] = {{"Tarnwick::goPoliceStation", "", goTrafficLayer::kOther},
                            {"Tarnwick::goCityHall", "", goTrafficLayer::kCommercial},
                            {"Tarnwick::goCoalPowerPlant", "", goTrafficLayer::kOther},
                            {"Tarnwick::goSmallPark", "", -1},
                            {"Tarnwick::goBuilding", "TrafficType = kIndustrialTraffic;", goTrafficLayer::kIndustrial},
                            {"Tarnwick::goBuilding", "", -1}};
  uint32_t x = 2;
  for (const Case& c : buildings) {
    SCOPED_TRACE(std::string(c.cls) + " " + c.extra);
    goBuilding* b = put(c.cls, 1, 1, x, 40, 1, c.extra);
    x += 3;
    ASSERT_NE(b, nullptr);
    // Starts as a type that no building in this table expects, so a call that returns true without
    // setting it fails the comparison. A false return is turned into -1 whatever t holds.
    goTrafficLayer::e_GenericBldgType t = goTrafficLayer::kResidential;
    EXPECT_EQ(layer()->GetGenericBuildingType(b, t) ? int(t) : -1, c.type);
    if (c.type >= 0) {
      EXPECT_EQ(b->GetGenericBuildingType(), c.type);
    }
  }
  // A class: the catalogue's kinds of it (read in the bundle), else the
  // table of zone buildings, ports and landfill. A new layer, so no answer
  // is cached from the city's start.
  twtest::InBundle bundle;
  goTrafficLayer fresh;
  const Case classes[] = {{"Tarnwick::ResLowDLowLV", "", goTrafficLayer::kResidential},
                          {"Tarnwick::ComHighDMedHighLV", "", goTrafficLayer::kCommercial},
                          {"Tarnwick::IndDirtyLowD", "", goTrafficLayer::kIndustrial},
                          {"Tarnwick::Airport", "", goTrafficLayer::kCommercial},
                          {"Tarnwick::Seaport", "", goTrafficLayer::kIndustrial},
                          {"Tarnwick::Landfill", "", goTrafficLayer::kOther},
                          {"Tarnwick::goCityHall", "", goTrafficLayer::kCommercial},
                          {"Tarnwick::goSpaceport", "", goTrafficLayer::kCommercial},
                          {"Tarnwick::goJail", "", goTrafficLayer::kOther},
                          {"Tarnwick::goWindPowerPlant", "", goTrafficLayer::kOther},
                          {"Tarnwick::goStadium", "", -1},
                          {"Tarnwick::goLandmark", "", -1}};
  for (const Case& c : classes) {
    SCOPED_TRACE(c.cls);
    const Class* cls = Class::getClass(c.cls);
    ASSERT_NE(cls, nullptr);
    goTrafficLayer::e_GenericBldgType t = goTrafficLayer::kResidential;
    EXPECT_EQ(fresh.GetGenericBuildingType(cls, t) ? int(t) : -1, c.type);
  }
}

TEST_F(TrafficLayerTest, StrikesComeWithUnderfundedRailAndEndAfterTwoYears) {
  goDepartmentBudget* rail = dept(kRailDeptBudgetID);
  ASSERT_NE(rail, nullptr);
  struct Case {
    int8_t percent;
    int32_t need;
    uint8_t chance;
  };
  // Both conditions matter: no funding gives a chance of 24 only while there is a need, and a need
  // of 0 gives none even at 0 %. At 69 % the chance is already 0.
  const Case cases[] = {{0, 10, 24}, {69, 10, 0}, {70, 10, 0}, {100, 10, 0}, {0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.percent));
    rail->SetFundingPercentage(c.percent);
    layer()->mRailFundingNeeded = c.need;
    // The new percentage reaches the layer at once, without a month being simulated.
    EXPECT_EQ(layer()->mRailFundingPercent, uint8_t(c.percent));
    EXPECT_EQ(layer()->ChanceOfStrike(), c.chance);
  }
  // Fully funded: never a strike.
  rail->SetFundingPercentage(100);
  layer()->mRailFundingNeeded = 10;
  layer()->mTransitStrikeQuery = goTrafficLayer::kStrikeNone;
  // Whether a strike starts is a matter of chance, so many months are run to show that it does not
  // happen at full funding.
  for (int m = 0; m < 200; ++m) layer()->Simulate(kExecutionInterval_Month);
  EXPECT_EQ(layer()->mTransitStrikeQuery, goTrafficLayer::kStrikeNone);
  // Unfunded and on strike: the strike ends in the first month that finds it
  // longer than 24 months.
  rail->SetFundingPercentage(0);
  layer()->mRailFundingNeeded = 10;
  layer()->mTransitStrikeQuery = goTrafficLayer::kStrikeOn;
  layer()->mTransitStrikeLength = 0;
  // The length is compared before it grows: the 25th month finds 24, which is not longer than 24,
  // and leaves 25. The month after finds 25 and ends the strike.
  for (int m = 0; m < 25; ++m) layer()->Simulate(kExecutionInterval_Month);
  EXPECT_EQ(layer()->mTransitStrikeQuery, goTrafficLayer::kStrikeOn);
  EXPECT_EQ(layer()->mTransitStrikeLength, 25u);
  layer()->Simulate(kExecutionInterval_Month);
  EXPECT_EQ(layer()->mTransitStrikeQuery, goTrafficLayer::kStrikeNone);
  // A strike beginning becomes a strike; the advisor's end lets it finish.
  layer()->mTransitStrikeQuery = goTrafficLayer::kStrikeBeginning;
  layer()->Simulate(kExecutionInterval_Month);
  EXPECT_EQ(layer()->mTransitStrikeQuery, goTrafficLayer::kStrikeOn);
  rail->SetFundingPercentage(110);
  layer()->EndStrike();
  layer()->Simulate(kExecutionInterval_Month);
  EXPECT_EQ(layer()->mTransitStrikeQuery, goTrafficLayer::kStrikeNone);
}

TEST_F(TrafficLayerTest, FundingSetsBothEfficiencies) {
  goDepartmentBudget* road = dept(kRoadDeptBudgetID);
  goDepartmentBudget* rail = dept(kRailDeptBudgetID);
  ASSERT_NE(road, nullptr);
  ASSERT_NE(rail, nullptr);
  EXPECT_EQ(road->GetDepartmentID(), 4);
  EXPECT_EQ(rail->GetDepartmentID(), 5);
  struct Case {
    int8_t percent;
    float efficiency;
  };
  // Up to 100 % the efficiency is the percentage divided by 100. Above that it rises more slowly:
  // 20 points more add only about 0.1667.
  const Case cases[] = {{120, 1.1667f}, {100, 1.0f}, {80, 0.8f}, {0, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.percent));
    road->SetFundingPercentage(c.percent);
    rail->SetFundingPercentage(c.percent);
    EXPECT_NEAR(layer()->mRoadEfficiency, c.efficiency, 1e-4);
    EXPECT_NEAR(layer()->mTransitEfficiency, c.efficiency, 1e-4);
  }
  // Transit use follows the rail efficiency at the next month.
  rail->SetFundingPercentage(50);
  // The chance is worked out during the month, so setting the funding alone is not enough to read
  // the new value.
  layer()->Simulate(kExecutionInterval_Month);
  EXPECT_EQ(layer()->mMassTransitChance, 30);
}

TEST_F(TrafficLayerTest, MapsRoundTripAndMisfitBlocksStartAgain) {
  layer()->mRoadDensity.At(3, 4) = 77;
  layer()->mSubwayDensityScratch.At(60, 2) = 9;
  layer()->SetTripSuccess(7, 7, 7, 7, 0);
  layer()->SetTripSuccess(8, 7, 8, 7, 1);
  {
    gvFileIter r(GV_READ);
    simtest::roundTrip(r, [&](gvFileIter& w) { ASSERT_TRUE(layer()->_postSaveObject(&w, nullptr, false)); });
    // The order matters: Shutdown drops the live maps, so the values read below must come from the
    // save, and Init must then keep the maps that were loaded.
    ASSERT_TRUE(layer()->Shutdown());
    ASSERT_TRUE(layer()->_postLoadObject(&r, false));
    ASSERT_TRUE(layer()->Init(false));
    EXPECT_EQ(layer()->mRoadDensity.At(3, 4), 77);
    EXPECT_EQ(layer()->mSubwayDensityScratch.At(60, 2), 9);
    EXPECT_EQ(layer()->GetTripSuccess(7, 7), 0u);
    EXPECT_EQ(layer()->GetTripSuccess(8, 7), 1u);
    EXPECT_EQ(layer()->GetTripSuccess(9, 7), 2u);
  }
  {
    // A 32-side map in a 64 city, a block that is no square, a strike state
    // out of range: zeroed maps at the city's size, the state reset.
    CellMap<9, unsigned char> small;
    ASSERT_TRUE(small.Create(32, 32));
    small.At(1, 1) = 5;
    // Ten bytes fit no square map, so no side length can be derived from the block.
    unsigned char odd[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    gvFileIter r(GV_READ);
    simtest::roundTrip(r, [&](gvFileIter& w) {
      ASSERT_TRUE(CellGrid::SavePlain(&w, "TrafficDensityMap", small));
      ASSERT_EQ(w.updateValue("TripCompletedMapChecked", odd, sizeof(odd)), GV_WRITE);
    });
    ASSERT_TRUE(layer()->Shutdown());
    // Set in memory only, as the save holds no strike state. The check follows the load directly,
    // which shows that the load resets the value and not Init.
    layer()->mTransitStrikeQuery = 7;
    ASSERT_TRUE(layer()->_postLoadObject(&r, false));
    EXPECT_EQ(layer()->mTransitStrikeQuery, goTrafficLayer::kStrikeNone);
    ASSERT_TRUE(layer()->Init(false));
    // Cell (1, 1) would show the 5 of the small map, and (60, 2) the 9 set at the start of the
    // test. The latter also lies outside a 32-side map.
    for (const CellMap<9, unsigned char>* m : {&layer()->mRoadDensity, &layer()->mSubwayDensityScratch}) {
      ASSERT_EQ(m->Width(), 64u);
      ASSERT_EQ(m->Height(), 64u);
      EXPECT_EQ(m->At(1, 1), 0);
      EXPECT_EQ(m->At(60, 2), 0);
    }
    EXPECT_EQ(layer()->mTripChecked.Width(), 64u);
    EXPECT_EQ(layer()->GetTripSuccess(7, 7), 2u);
    EXPECT_NE(layer()->mpTrafficDensityHistory, nullptr);
    // Init has now run several times on this layer, and there must still be exactly one graph
    // child and not one for each run.
    EXPECT_EQ(layer()->getChildCount(&goGraphInfo::s_typeInfo, false), 1);
    EXPECT_TRUE(layer()->SimulationBegin());
  }
}

}  // namespace
