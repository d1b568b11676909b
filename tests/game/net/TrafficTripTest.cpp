// Traffic trips: a house reaching shops over a road and failing once the road
// is cut, the density a counted trip leaves, the step choice around the
// annoyance level, and trips the search refuses.
#include "TrafficTestSupport.h"

using namespace traffictest;

namespace {

class TrafficTripTest : public TrafficCity {
protected:
  void SetUp() override {
    TrafficCity::SetUp();
    startAt(64);
  }
  // A house at (10, 10) and shops at (40, 10), a road between them along z = 11.
  void street() {
    home = put("Tarnwick::ResLowDLowLV", 1, 1, 10, 10);
    shop = put("Tarnwick::ComLowDLowMedLV", 1, 1, 40, 10);
    ASSERT_NE(home, nullptr);
    ASSERT_NE(shop, nullptr);
    road(11, 11, 38, 11);
  }
  bool trip(goOccupant* from, int kind, bool counted = false) {
    return layer()->TrafficTrip(from, kind, layer()->GetDefaultTripLength(), counted, false, false, false);
  }
  goBuilding* home = nullptr;
  goBuilding* shop = nullptr;
};

TEST_F(TrafficTripTest, AHouseReachesShopsOverARoadAndFailsOnceItIsCut) {
  street();
  EXPECT_EQ(layer()->GetTripSuccess(10, 10), 2u);  // never judged
  EXPECT_TRUE(trip(home, 1));
  EXPECT_EQ(layer()->GetTripSuccess(10, 10), 0u);
  EXPECT_EQ(layer()->mNumTrips, 1u);
  // An uncounted trip leaves no density.
  EXPECT_EQ(layer()->mRoadDensityScratch.At(20, 11), 0);

  removeAt(25, 11);
  EXPECT_FALSE(trip(home, 1));
  EXPECT_EQ(layer()->GetTripSuccess(10, 10), 1u);
  EXPECT_EQ(layer()->mNumTrips, 2u);
  EXPECT_EQ(layer()->mNumTripsFailed, 1u);

  // The gap closed again: the house reaches the shops once more. Industry is
  // nowhere to be reached; a kind above 3 is refused without counting.
  ASSERT_NE(piece("Tarnwick::goRoad", 25, 11), nullptr);
  EXPECT_TRUE(trip(home, 1));
  EXPECT_FALSE(trip(home, 2));
  EXPECT_TRUE(trip(home, 3));  // any kind: its own residential reach
  const uint32_t trips = layer()->mNumTrips;
  EXPECT_FALSE(trip(home, 4));
  EXPECT_EQ(layer()->mNumTrips, trips);
}

TEST_F(TrafficTripTest, TheShopsGoingOutOfBusinessEndTheirReach) {
  street();
  EXPECT_TRUE(trip(home, 1));
  remove(shop);
  EXPECT_FALSE(layer()->mCommercialReach.At(40, 10));
  EXPECT_FALSE(trip(home, 1));
}

// A counted trip adds 30 per footprint cell of its origin on every road cell
// it used, held at 255: a 2 by 3 origin adds 180 (never a wrapped -76), a
// 3 by 3 one fills the cell to 255 (never a wrapped 14).
TEST_F(TrafficTripTest, ACountedTripLeavesDensityHeldAtTheCeiling) {
  struct Case {
    unsigned w, d;
    uint8_t first, second;
  };
  const Case cases[] = {{1, 1, 30, 60}, {2, 3, 180, 255}, {3, 3, 255, 255}};
  uint32_t x = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.d);
    // The origin at z 40..; the road starts under it and runs to a shop.
    goBuilding* origin = put("Tarnwick::ResLowDLowLV", c.w, c.d, x, 40);
    ASSERT_NE(origin, nullptr);
    const uint32_t z = 40 + c.d;
    road(x, z, x, z + 6);
    ASSERT_NE(put("Tarnwick::ComLowDLowMedLV", 1, 1, x + 1, z + 9), nullptr);
    const float income = layer()->mpCurrentMonthlyIncomeTransit;
    ASSERT_TRUE(trip(origin, 1, true));
    EXPECT_EQ(layer()->mRoadDensityScratch.At(x, z + 4), c.first);
    ASSERT_TRUE(trip(origin, 1, true));
    EXPECT_EQ(layer()->mRoadDensityScratch.At(x, z + 4), c.second);
    EXPECT_EQ(layer()->mpCurrentMonthlyIncomeTransit, income);  // cars pay no fares
    x += 18;
  }
  // Each counted trip used a road: six road users in the month.
  ASSERT_TRUE(layer()->Simulate(kExecutionInterval_Month));
  EXPECT_EQ(layer()->GetLastMonthRoadUsers(), 6u);
  EXPECT_EQ(layer()->GetLastMonthRailUsers(), 0u);
}

// A road step prefers the busiest neighbour below the annoyance level (165);
// a busier one only when nothing else is there; the first one seen among
// equally annoying ones.
TEST_F(TrafficTripTest, ARoadStepChoosesAroundTheAnnoyanceLevel) {
  // A road cell at (20, 20) with three road neighbours.
  goOccupant* here = piece("Tarnwick::goRoad", 20, 20);
  ASSERT_NE(here, nullptr);
  road(19, 20, 19, 20);
  road(21, 20, 21, 20);
  road(20, 21, 20, 21);
  struct Case {
    uint8_t west, east, south;  // densities at (19, 20), (21, 20), (20, 21)
    uint32_t x, z;              // the chosen cell
  };
  const Case cases[] = {
      {200, 100, 164, 20, 21},  // 164 over 100, either over 200
      {200, 100, 200, 21, 20},  // 100 over 200
      {200, 200, 200, 19, 20},  // all annoying: the first seen (x outer)
      {100, 100, 0, 21, 20},    // ties: the later cell
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.west) << "/" << int(c.east) << "/" << int(c.south));
    auto& scratch = layer()->mRoadDensityScratch;
    scratch.At(19, 20) = c.west;
    scratch.At(21, 20) = c.east;
    scratch.At(20, 21) = c.south;
    scratch.At(20, 20) = 255;  // the cell itself, annoying
    layer()->mTripVisited.At(20, 20) = goTrafficLayer::kModeRoad;
    for (uint32_t x : {19u, 21u}) layer()->mTripVisited.At(x, 20) = 0;
    layer()->mTripVisited.At(20, 21) = 0;
    goTrafficLayer::cTripData from{here, 20, 20, 20, 20, goTrafficLayer::kModeRoad, goTrafficLayer::kModeStart,
                                   0, 0, 1};
    goTrafficLayer::cTripData next{};
    ASSERT_TRUE(layer()->StepTrip(from, next, 1000, false, false, false));
    EXPECT_EQ(next.x0, c.x);
    EXPECT_EQ(next.z0, c.z);
    EXPECT_EQ(next.mode, goTrafficLayer::kModeRoad);
    // Cost: density / 30 + 3.
    EXPECT_EQ(next.cost, uint32_t(scratch.At(c.x, c.z) / 30 + 3));
  }
  // Over its budget a position cannot step at all.
  goTrafficLayer::cTripData spent{here, 20, 20, 20, 20, goTrafficLayer::kModeRoad, 0, 301, 0, 1};
  goTrafficLayer::cTripData next{};
  EXPECT_FALSE(layer()->StepTrip(spent, next, 300, false, false, false));
}

// A house beside a rail station rides the rail to the station by the shops;
// the counted trip pays a fare on every rail piece and station it used and
// leaves density on them, none on its own footprint.
TEST_F(TrafficTripTest, ARailTripRidesBetweenStationsAndPaysFares) {
  goBuilding* house = put("Tarnwick::ResLowDLowLV", 1, 1, 10, 50);
  ASSERT_NE(house, nullptr);
  ASSERT_NE(put("Tarnwick::goRailStation", 1, 1, 12, 50), nullptr);
  road(13, 50, 30, 50, "Tarnwick::goRail");
  ASSERT_NE(put("Tarnwick::goRailStation", 1, 1, 31, 50), nullptr);
  ASSERT_NE(put("Tarnwick::ComLowDLowMedLV", 1, 1, 33, 50), nullptr);
  // Without the rail permission the house is stuck; with it, it arrives.
  EXPECT_FALSE(layer()->TrafficTrip(house, 1, 64, true, false, true, true));
  EXPECT_FLOAT_EQ(layer()->mpCurrentMonthlyIncomeTransit, 0.0f);
  EXPECT_TRUE(layer()->TrafficTrip(house, 1, 64, true, true, false, false));
  EXPECT_NEAR(layer()->mpCurrentMonthlyIncomeTransit, 20 * 0.01f, 1e-5);  // 18 pieces and 2 stations
  for (uint32_t x : {12u, 20u, 31u}) EXPECT_EQ(layer()->mRoadDensityScratch.At(x, 50), 30) << x;
  EXPECT_EQ(layer()->mRoadDensityScratch.At(10, 50), 0);
  // The month's pass publishes the trip as a rail user; an uncounted trip
  // is no user, and the next month starts from none.
  EXPECT_TRUE(layer()->TrafficTrip(house, 1, 64, false, true, false, false));
  ASSERT_TRUE(layer()->Simulate(kExecutionInterval_Month));
  EXPECT_EQ(layer()->GetLastMonthRailUsers(), 1u);
  EXPECT_EQ(layer()->GetLastMonthRoadUsers(), 0u);
  EXPECT_EQ(layer()->GetLastMonthHighwayUsers(), 0u);
  ASSERT_TRUE(layer()->Simulate(kExecutionInterval_Month));
  EXPECT_EQ(layer()->GetLastMonthRailUsers(), 0u);
}

TEST_F(TrafficTripTest, ADamagedRoadCostsMoreAndTransitNeedsPermission) {
  goOccupant* here = piece("Tarnwick::goRoad", 30, 30);
  ASSERT_NE(piece("Tarnwick::goRoad", 31, 30, true), nullptr);
  EXPECT_EQ(layer()->mNetworkFlags.At(31, 30), goTrafficLayer::kFlagRoad | goTrafficLayer::kFlagDamaged);
  goTrafficLayer::cTripData from{here, 30, 30, 30, 30, goTrafficLayer::kModeRoad, 0, 10, 0, 1};
  goTrafficLayer::cTripData next{};
  layer()->mTripVisited.At(30, 30) = goTrafficLayer::kModeRoad;
  ASSERT_TRUE(layer()->StepTrip(from, next, 1000, false, false, false));
  EXPECT_EQ(next.x0, 31u);
  EXPECT_EQ(next.cost, 10u + 3u + 32u);
  EXPECT_EQ(next.direction, 0);

  // A bus stop beside the road: entered only by a trip allowed the bus.
  ASSERT_NE(put("Tarnwick::goBusStop", 1, 1, 30, 31), nullptr);
  EXPECT_EQ(layer()->mNetworkFlags.At(30, 31), goTrafficLayer::kFlagStation | goTrafficLayer::kFlagRoad);
  layer()->mTripVisited.At(31, 30) = goTrafficLayer::kModeRoad;
  layer()->mTripVisited.At(30, 31) = 0;
  EXPECT_FALSE(layer()->StepTrip(from, next, 1000, true, false, true));
  layer()->mTripVisited.At(30, 31) = 0;
  ASSERT_TRUE(layer()->StepTrip(from, next, 1000, false, true, false));
  EXPECT_EQ(next.mode, goTrafficLayer::kModeBusStop);
  EXPECT_EQ(next.direction, 1);
  EXPECT_EQ(next.cost, 10u + 8u);
}

}  // namespace
