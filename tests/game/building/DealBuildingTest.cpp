// The business-deal service test: every combination of power, water,
// occupancy and trip, the trip always run once the layers exist, and no trip
// in a city without a power or traffic layer.
#include "WaterWasteTestSupport.h"
#include "game/building/tarnwick_gobusinessdeal.h"

using namespace utiltest;

namespace {

class DealBuildingTest : public UtilityCityTest {};

TEST_F(DealBuildingTest, ServedOnlyWhenPoweredWateredOccupiedAndReached) {
  auto* mall = make<goMegaMall>("Tarnwick::goMegaMall::Data");
  ASSERT_NE(mall, nullptr);
  struct Case {
    bool powered, watered;
    uint32_t state;
    bool trip, served;
  };
  const Case cases[] = {
      {true, true, 1, true, true},       {false, true, 1, true, false},  {true, false, 1, true, false},
      {true, true, 1, false, false},     {true, true, 2, true, false},   {true, true, 0x11, true, false},
      {true, true, 0x101, true, true},   // the littered flag does not matter
  };
  int trips = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.powered << c.watered << c.state << c.trip);
    power.powered = c.powered;
    plumbing.watered = c.watered;
    traffic.tripResult = c.trip;
    mall->m_occupancyState = (unsigned short)c.state;
    EXPECT_EQ(mall->IsServedByCity(), c.served);
    EXPECT_EQ(traffic.trips, ++trips);  // the trip runs every time
    EXPECT_EQ(traffic.lastKind, 3);
    EXPECT_EQ(traffic.lastLength, 255u);
    EXPECT_EQ(traffic.lastModes, "0111");
    EXPECT_EQ(traffic.lastOrigin, mall);  // from the building's footprint
  }
  mall->m_occupancyState = 1;
  city->m_powerLayer = nullptr;
  EXPECT_FALSE(mall->IsServedByCity());
  city->m_powerLayer = &power;
  city->m_trafficLayer = nullptr;
  EXPECT_FALSE(mall->IsServedByCity());
  city->m_trafficLayer = &traffic;
  EXPECT_EQ(traffic.trips, trips);
}

}  // namespace
