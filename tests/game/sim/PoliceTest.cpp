// The police layer: station discs, dispatch limits, jails and inmates,
// strikes, and undoing exactly what a station applied.
#include <cmath>

#include "game/building/tarnwick_gopolicestation.h"
#include "game/sim/GridLayerFixture.h"

namespace simtest {
namespace {

class PoliceTest : public GridCity {};

// The sum a disc puts into the square of cell (sx, sz): every cell within
// the radius gets centre - d (centre - edge) / radius.
int32_t discSquare(int32_t cx, int32_t cz, int32_t r, int32_t centre, int32_t edge, uint32_t sx, uint32_t sz) {
  int32_t sum = 0;
  for (uint32_t x = sx & ~3u; x < (sx & ~3u) + 4; ++x)
    for (uint32_t z = sz & ~3u; z < (sz & ~3u) + 4; ++z) {
      const int32_t dx = int32_t(x) - cx, dz = int32_t(z) - cz;
      const int32_t d = int32_t(std::floor(std::sqrt(double(dx * dx + dz * dz))));
      if (d <= r) sum += centre - d * (centre - edge) / r;
    }
  return sum;
}

TEST_F(PoliceTest, StationDiscFallsFromMaxToMinAndNotBeyond) {
  startAt(64);
  goBuilding* station = put("Tarnwick::goPoliceStation", 1, 1, 32, 32);
  ASSERT_NE(station, nullptr);
  EXPECT_EQ(police()->GetStationCount(), 1);
  // Full funding: radius 30, 80 at the centre, 20 at the rim.
  struct {
    uint32_t x, z;
  } cells[] = {{32, 32}, {47, 32}, {32, 47}, {60, 34}, {2, 32}, {63, 63}};
  for (const auto& c : cells) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.z);
    EXPECT_EQ(police()->GetRawValue(c.x, c.z), discSquare(32, 32, 30, 80, 20, c.x, c.z));
  }
  // The centre square: 16 cells near 80; the far corner square gets nothing.
  EXPECT_GT(police()->GetRawValue(32, 32), 16 * 70);
  EXPECT_EQ(police()->GetRawValue(63, 63), 0);
  uint8_t shown = 0;
  ASSERT_TRUE(police()->GetValue(32, 32, shown));
  EXPECT_EQ(shown, police()->GetRawValue(32, 32) / 16);
  EXPECT_FALSE(police()->GetValue(64, 0, shown));
}

// A disc of the widest radius on a 256 city: squared distances from 65536 on
// are distances from 256 on, out of reach, never small ones.
TEST_F(PoliceTest, FarCellsOfAWideCityGetNoCoverage) {
  startAt(256);
  ASSERT_TRUE(police()->updateMaps(sIGZRectUint32(0, 0, 0, 0), 255, 80, 20));
  struct {
    uint32_t x, z;
  } cells[] = {{252, 0}, {0, 252}, {176, 176}, {180, 180}, {200, 200}, {255, 255}};
  for (const auto& c : cells) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.z);
    EXPECT_EQ(police()->GetRawValue(c.x, c.z), discSquare(0, 0, 255, 80, 20, c.x, c.z));
  }
  EXPECT_GT(police()->GetRawValue(252, 0), 0);
  EXPECT_EQ(police()->GetRawValue(200, 200), 0);
  uint8_t shown = 1;
  ASSERT_TRUE(police()->GetValue(255, 255, shown));
  EXPECT_EQ(shown, 0);
}

TEST_F(PoliceTest, ZeroFundingBuysNoCoverage) {
  startAt(64);
  police()->SetFundingPercentage(0);
  put("Tarnwick::goPoliceStation", 1, 1, 32, 32);
  for (uint32_t x = 0; x < 64; x += 4)
    for (uint32_t z = 0; z < 64; z += 4) ASSERT_EQ(police()->GetRawValue(x, z), 0);
}

TEST_F(PoliceTest, DispatchesAreLimitedToStationsPlusOne) {
  startAt(64);
  put("Tarnwick::goPoliceStation", 1, 1, 10, 10);
  goBuilding* second = put("Tarnwick::goPoliceStation", 1, 1, 50, 50);
  ASSERT_TRUE(police()->DispatchCrew(20, 20));
  ASSERT_TRUE(police()->DispatchCrew(30, 30));
  ASSERT_TRUE(police()->DispatchCrew(40, 40));
  EXPECT_EQ(police()->GetDispatchCount(), 3);
  ASSERT_TRUE(police()->DispatchCrew(63, 5));  // the oldest (21, 20) goes
  EXPECT_EQ(police()->GetDispatchCount(), 3);
  EXPECT_FALSE(police()->RevokeDispatch(21, 20, false));
  // The marker stands right of the cell, except on the last column.
  EXPECT_TRUE(police()->RevokeDispatch(63, 5, false));
  EXPECT_TRUE(police()->DispatchCrew(63, 5));
  // Removing a station with 3 dispatches standing revokes the oldest.
  remove(second);
  EXPECT_EQ(police()->GetDispatchCount(), 2);
  // Off the map: refused, nothing changes.
  EXPECT_FALSE(police()->DispatchCrew(64, 0));
  EXPECT_FALSE(police()->RevokeDispatch(0, 64, true));
  EXPECT_EQ(police()->GetDispatchCount(), 2);
  EXPECT_TRUE(police()->RevokeAllDispatches());
  EXPECT_EQ(police()->GetDispatchCount(), 0);
}

TEST_F(PoliceTest, DispatchAddsAFlatDiscAndRevokingTakesItBack) {
  startAt(64);
  ASSERT_TRUE(police()->DispatchCrew(31, 32));  // marker at (32, 32)
  EXPECT_EQ(police()->GetRawValue(32, 32), discSquare(32, 32, 4, 200, 200, 32, 32));
  EXPECT_TRUE(police()->RevokeDispatch(32, 32, true));
  for (uint32_t x = 0; x < 64; x += 4)
    for (uint32_t z = 0; z < 64; z += 4) ASSERT_EQ(police()->GetRawValue(x, z), 0);
}

TEST_F(PoliceTest, JailsHoldTwiceTheirCapacityAndTheRestCutsCoverage) {
  startAt(64);
  put("Tarnwick::goPoliceStation", 1, 1, 32, 32);
  const int32_t full = police()->GetRawValue(32, 32);
  goJail* jail = hxCast<goJail>(put("Tarnwick::goJail", 1, 1, 5, 5));
  ASSERT_NE(jail, nullptr);
  EXPECT_EQ(police()->GetJailCount(), 1);
  police()->SetUnjailedInmates(900);
  police()->redistributeInmates();
  EXPECT_EQ(jail->GetInmateCount(), 600u);
  EXPECT_EQ(police()->GetUnjailedInmates(), 300u);
  police()->SetFundingPercentage(100);  // redraws the discs with the penalty
  uint8_t shown = 0;
  police()->GetValue(32, 32, shown);
  EXPECT_EQ(shown, int32_t(float(full) * 0.25f) / 16);
  // Without a jail the unjailed shrink to 95 % a call.
  remove(jail);
  EXPECT_EQ(police()->GetJailCount(), 0);
  EXPECT_EQ(police()->GetUnjailedInmates(), 900u * 95 / 100);
}

TEST_F(PoliceTest, StrikeChance) {
  startAt(32);
  put("Tarnwick::goPoliceStation", 1, 1, 16, 16);
  struct {
    int8_t funding;
    uint16_t crime;
    uint32_t chance;
  } cases[] = {{79, 51, 1}, {79, 50, 0}, {80, 200, 0}, {60, 51, 400}};
  for (const auto& c : cases) {
    police()->SetFundingPercentage(c.funding);
    crime()->mAverageCrime = c.crime;
    EXPECT_EQ(police()->ChanceOfStrike(), c.chance) << int(c.funding) << " " << c.crime;
  }
  police()->mbOnStrike = true;
  EXPECT_EQ(police()->ChanceOfStrike(), 10000u);
  police()->SetFundingPercentage(100);
  days(1);
  EXPECT_FALSE(police()->mbOnStrike);
}

TEST_F(PoliceTest, RemovingAfterAStateChangeUndoesWhatWasApplied) {
  startAt(64);
  for (uint32_t after : {2u, 16u, 4u}) {
    SCOPED_TRACE(after);
    goBuilding* station = put("Tarnwick::goPoliceStation", 1, 1, 32, 32);
    goBuilding* jail = put("Tarnwick::goJail", 1, 1, 8, 8);
    station->SetOccupancyState(after);  // burnt or abandoned in place
    jail->SetOccupancyState(after);
    remove(station);
    remove(jail);
    EXPECT_EQ(police()->GetStationCount(), 0);
    EXPECT_EQ(police()->GetJailCount(), 0);
    EXPECT_EQ(police()->GetTotalUpkeep(), 0);
    for (uint32_t x = 0; x < 64; x += 4)
      for (uint32_t z = 0; z < 64; z += 4) ASSERT_EQ(police()->GetRawValue(x, z), 0);
  }
  // A station that is not occupied when inserted never counts.
  put("Tarnwick::goPoliceStation", 1, 1, 32, 32, 4);
  EXPECT_EQ(police()->GetStationCount(), 0);
}

}  // namespace
}  // namespace simtest
