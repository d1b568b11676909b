// The fire layer: flat station discs, dispatches summing past 255, strikes.
#include "game/building/tarnwick_gofirestation.h"
#include "game/sim/GridLayerFixture.h"

namespace simtest {
namespace {

class FireLayerTest : public GridCity {};

TEST_F(FireLayerTest, StationCoversFlatAndADispatchSumsPast255) {
  startAt(64);
  ASSERT_NE(put("Tarnwick::goFireStation", 1, 1, 32, 32), nullptr);
  EXPECT_EQ(fire()->GetStationCount(), 1);
  // Radius 25 at 200 flat: a square wholly inside holds 16 x 200.
  EXPECT_EQ(fire()->GetRawValue(36, 36), 16 * 200);
  uint8_t shown = 0;
  fire()->GetValue(36, 36, shown);
  EXPECT_EQ(shown, 200);
  ASSERT_TRUE(fire()->DispatchCrew(35, 36));  // marker on (36, 36)
  EXPECT_EQ(fire()->GetRawValue(36, 36), 16 * 455);
  fire()->GetValue(36, 36, shown);
  EXPECT_EQ(shown, 255);
}

TEST_F(FireLayerTest, StrikeKeepsAFifthAndItsChance) {
  startAt(64);
  fire()->SetFundingPercentage(50);  // stations at half strength: 100 a cell
  put("Tarnwick::goFireStation", 1, 1, 32, 32);
  EXPECT_EQ(fire()->GetRawValue(36, 36), 16 * 100);
  fire()->SetFundingPercentage(69);
  flammability()->mAverageFlam = 101;
  EXPECT_EQ(fire()->ChanceOfStrike(), 1u);
  flammability()->mAverageFlam = 100;
  EXPECT_EQ(fire()->ChanceOfStrike(), 0u);
  fire()->SetFundingPercentage(50);
  fire()->mbOnStrike = true;
  days(33);  // a whole sweep while on strike
  ASSERT_TRUE(fire()->mbOnStrike);
  uint8_t shown = 0;
  fire()->GetValue(36, 36, shown);
  EXPECT_EQ(shown, 20);
  fire()->SetFundingPercentage(100);
  days(1);
  EXPECT_FALSE(fire()->mbOnStrike);
}

}  // namespace
}  // namespace simtest
