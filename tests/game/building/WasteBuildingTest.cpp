// Waste buildings: the capacities by age, the weekly step's conditions (power,
// occupancy, road access with its one retry from the whole plot), the month
// roll-over, the query lines with the city's recycling share, and the end of
// life as defunct rubble with the old birth date.
#include "WaterWasteTestSupport.h"
#include "game/building/tarnwick_gobusinessdeal.h"
#include "game/building/tarnwick_gowastebuilding.h"
#include "game/sim/tarnwick_gopollutionlayer.h"

using namespace utiltest;

namespace {

class WasteBuildingTest : public UtilityCityTest {};

TEST(WasteCapacity, FallsLinearlyAfterTheDeclineAge) {
  struct Case {
    uint32_t age;
    float pct;
    uint32_t cap;
  };
  const Case incinerator[] = {{0, 100, 1500}, {768, 100, 1500}, {864, 100, 750}, {959, 100, 7},
                              {960, 100, 0},  {0, 50, 750},     {864, 50, 375}};
  for (const Case& c : incinerator) {
    SCOPED_TRACE(c.age);
    EXPECT_EQ(goIncineratorBuilding::CapacityAt(c.age, c.pct), c.cap);
  }
  struct Rec {
    uint32_t age, pct, pop;
  };
  const Rec recycling[] = {{810, 45, 50000}, {855, 23, 25000}, {899, 1, 556}, {900, 0, 0}, {2000, 0, 0}};
  for (const Rec& r : recycling) {
    SCOPED_TRACE(r.age);
    uint32_t pct = 99, pop = 99;
    goRecyclingCenterBuilding::FiguresAt(r.age, pct, pop);
    EXPECT_EQ(pct, r.pct);
    EXPECT_EQ(pop, r.pop);
  }
}

TEST_F(WasteBuildingTest, WeeklyStepNeedsPowerOccupancyAndARoad) {
  monthsAfter1900(0);
  auto* inc = make<goIncineratorBuilding>("Tarnwick::goIncineratorBuilding::Data");
  ASSERT_NE(inc, nullptr);
  EXPECT_EQ(inc->MinimumExecutionInterval(), kExecutionInterval_Week);
  monthsAfter1900(864);
  inc->Simulate(kExecutionInterval_Week);
  EXPECT_EQ(inc->mDailyGarbageCap, 750u);
  EXPECT_EQ(traffic.trips, 0);  // unchecked cell: no trip

  power.powered = false;
  inc->Simulate(kExecutionInterval_Week);
  EXPECT_EQ(inc->mDailyGarbageCap, 0u);
  power.powered = true;

  inc->SetOccupancyState(goBuildingLayer::kAbandoned);
  inc->Simulate(kExecutionInterval_Week);
  EXPECT_EQ(inc->mDailyGarbageCap, 0u);
  inc->SetOccupancyState(goBuildingLayer::kOccupied);

  // A stored failure gets one new trip each week; a failed one zeroes.
  traffic.stored = 1;
  traffic.tripResult = false;
  inc->Simulate(kExecutionInterval_Week);
  EXPECT_EQ(inc->mDailyGarbageCap, 0u);
  EXPECT_EQ(traffic.trips, 1);
  EXPECT_EQ(traffic.lastKind, 3);
  EXPECT_EQ(traffic.lastLength, 255u);
  EXPECT_EQ(traffic.lastModes, "0100");
  EXPECT_EQ(traffic.lastOrigin, inc);  // from the building's footprint
  traffic.tripResult = true;
  inc->Simulate(kExecutionInterval_Week);
  EXPECT_EQ(inc->mDailyGarbageCap, 750u);
  EXPECT_EQ(traffic.trips, 2);
  traffic.stored = 0;
  inc->Simulate(kExecutionInterval_Week);
  EXPECT_EQ(traffic.trips, 2);

  // A date before the birth date is age 0, not a huge age.
  monthsAfter1900(0);
  city->SetSimDate(city->GetSimDate().DayNumber() - 40);
  inc->Simulate(kExecutionInterval_Week);
  EXPECT_EQ(inc->mDailyGarbageCap, 1500u);
  EXPECT_FALSE(inc->m_defunct);
}

// A 3 by 3 plot whose road runs four cells beyond its +x edge: within reach of
// the plot (5 cells), out of reach of its anchor cell. The incinerator and the
// recycling centre retry a failed trip from the whole plot, and so does the
// deal building's service test.
TEST_F(WasteBuildingTest, TheTripStartsFromTheWholePlot) {
  city->m_trafficLayer = realTraffic();
  for (uint32_t z = 2; z <= 40; ++z) ASSERT_NE(place("Tarnwick::goRoad", 16, z), nullptr) << z;
  ASSERT_NE(place("Tarnwick::ResLowDLowLV", 17, 40), nullptr);  // somewhere to go
  auto* inc = make<goIncineratorBuilding>("Tarnwick::goIncineratorBuilding::Data", 10, 10, "", true, 3);
  auto* rec = make<goRecyclingCenterBuilding>("Tarnwick::goRecyclingCenterBuilding::Data", 10, 14, "", true, 3);
  auto* mall = make<goMegaMall>("Tarnwick::goMegaMall::Data", 10, 18, "", true, 3);
  ASSERT_TRUE(inc && rec && mall);
  // The anchors alone reach nothing.
  EXPECT_FALSE(city->m_trafficLayer->TrafficTrip(10, 10, 3, 255, false, true, false, false));
  EXPECT_FALSE(city->m_trafficLayer->TrafficTrip(10, 14, 3, 255, false, true, false, false));
  EXPECT_EQ(city->m_trafficLayer->GetTripSuccess(10, 14), 1u);  // stored: failed
  inc->Simulate(kExecutionInterval_Week);
  rec->Simulate(kExecutionInterval_Week);
  EXPECT_EQ(inc->mDailyGarbageCap, 1500u);
  EXPECT_EQ(rec->mPctReduction, 45u);
  EXPECT_EQ(rec->mPopServed, 50000u);
  EXPECT_EQ(city->m_trafficLayer->GetTripSuccess(12, 16), 0u);  // the whole plot succeeded
  EXPECT_TRUE(mall->IsServedByCity());
  city->m_trafficLayer = &traffic;
}

// The recycling centre's city line: adequate from a share of 45 percent.
TEST_F(WasteBuildingTest, RecyclingIsAdequateFromTheOptimalShare) {
  auto* rec = make<goRecyclingCenterBuilding>("Tarnwick::goRecyclingCenterBuilding::Data");
  ASSERT_NE(rec, nullptr);
  ASSERT_NE(city->m_pollutionLayer, nullptr);
  struct Case {
    float share;
    const char* text;
  };
  const Case cases[] = {{0.0f, "T( QI_ADEQUACY_INADEQUATE )"},
                        {0.44f, "T( QI_ADEQUACY_INADEQUATE )"},
                        {0.45f, "T( QI_ADEQUACY_ADEQUATE )"},
                        {1.0f, "T( QI_ADEQUACY_ADEQUATE )"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.share);
    city->m_pollutionLayer->mRecyclingCenterEffect = c.share;
    List<QueryInfo, 9> lines;
    rec->GetQueryInfo(lines);
    ASSERT_EQ(lines.getCount(), 4);
    EXPECT_STREQ(line(lines, 2).label, "T( QI_LABEL_CITY_RECYCL_CAP )");
    EXPECT_STREQ(line(lines, 2).text, c.text);
    QueryInfo::FreeList(lines);
  }
}

TEST_F(WasteBuildingTest, MonthRollsTheUseExceptOnRubble) {
  auto* inc = make<goIncineratorBuilding>("Tarnwick::goIncineratorBuilding::Data");
  ASSERT_NE(inc, nullptr);
  inc->mCapUsedThisMonth = 1234;
  inc->Simulate(kExecutionInterval_Month);
  EXPECT_EQ(inc->mCapUsedLastMonth, 1234u);
  EXPECT_EQ(inc->mCapUsedThisMonth, 0u);
  inc->mCapUsedThisMonth = 7;
  inc->Kill();
  inc->Simulate(kExecutionInterval_Month);
  inc->Simulate(kExecutionInterval_Week);
  EXPECT_EQ(inc->mCapUsedThisMonth, 7u);
  EXPECT_EQ(inc->mDailyGarbageCap, 0u);
}

TEST_F(WasteBuildingTest, AtTheLifeSpanTheBuildingBecomesRubbleWithItsBirthDate) {
  struct Case {
    const char* data;
    uint32_t life;
  };
  const Case cases[] = {{"Tarnwick::goIncineratorBuilding::Data", 960},
                        {"Tarnwick::goRecyclingCenterBuilding::Data", 900}};
  uint32_t x = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    monthsAfter1900(12);
    auto* old = make<goWasteBuilding>(c.data, x, 10);
    ASSERT_NE(old, nullptr);
    const unsigned born = old->m_birthDate;
    EXPECT_EQ(born, cRZDate(1, 1, 1901).DayNumber());
    monthsAfter1900(12 + c.life - 1);
    old->Simulate(kExecutionInterval_Week);
    ASSERT_EQ(at(surface, x, 10), old);
    monthsAfter1900(12 + c.life);
    old->Simulate(kExecutionInterval_Week);
    goWasteBuilding* rubble = hxCast<goWasteBuilding>(at(surface, x, 10));
    ASSERT_NE(rubble, nullptr);
    EXPECT_NE(rubble, old);
    EXPECT_EQ(rubble->getClass(), old->getClass());
    EXPECT_EQ(rubble->GetOccupancyState(), goBuildingLayer::kDestroyed);
    EXPECT_TRUE(rubble->m_defunct);
    EXPECT_EQ(rubble->m_birthDate, born);
    EXPECT_EQ(rubble->m_lifeSpan, c.life);
    EXPECT_TRUE(goOccupant::IsOnDestroyList(old));
    // Rubble never works and never dies again.
    rubble->Simulate(kExecutionInterval_Week);
    EXPECT_EQ(at(surface, x, 10), rubble);
    x += 4;
  }
}

TEST_F(WasteBuildingTest, QueryLines) {
  monthsAfter1900(0);
  auto* inc = make<goIncineratorBuilding>("Tarnwick::goIncineratorBuilding::Data");
  ASSERT_NE(inc, nullptr);
  monthsAfter1900(12 * 30 + 5);
  inc->mDailyGarbageCap = 750;
  inc->mCapUsedLastMonth = 999;
  List<QueryInfo, 9> lines;
  inc->GetQueryInfo(lines);
  ASSERT_EQ(lines.getCount(), 6);
  EXPECT_STREQ(line(lines, 0).label, "T( QI_LABEL_MORTAL_AGE )");
  EXPECT_EQ(var(line(lines, 0), 0), 30);
  EXPECT_EQ(var(line(lines, 0), 1), 80);
  EXPECT_STREQ(line(lines, 1).text, "T( QI_YES )");
  EXPECT_STREQ(line(lines, 2).label, "T( QI_LABEL_POLLUTION_GEN )");
  EXPECT_EQ(std::string(line(lines, 2).text).rfind("T( QI_POLL_", 0), 0u);  // the power plants' scale
  EXPECT_EQ(var(line(lines, 3)), 4500);
  EXPECT_EQ(var(line(lines, 4)), 2250);
  EXPECT_EQ(var(line(lines, 5)), 99);
  QueryInfo::FreeList(lines);

  auto* rec = make<goRecyclingCenterBuilding>("Tarnwick::goRecyclingCenterBuilding::Data", 20, 20);
  ASSERT_NE(rec, nullptr);
  power.powered = false;
  rec->GetQueryInfo(lines);
  ASSERT_EQ(lines.getCount(), 4);
  EXPECT_STREQ(line(lines, 1).text, "T( QI_NO_BAD )");
  EXPECT_STREQ(line(lines, 2).text, "T( QI_ADEQUACY_INADEQUATE )");
  EXPECT_STREQ(line(lines, 3).text, "<Value>");
  EXPECT_EQ(var(line(lines, 3)), 0);
  QueryInfo::FreeList(lines);
}

}  // namespace
