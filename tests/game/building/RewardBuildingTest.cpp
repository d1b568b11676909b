// Reward buildings and landmarks: birthdates (set by the building layer,
// kept through a save, the city's date for a restored building without one),
// and the landmark's refusals.
#include "WaterWasteTestSupport.h"
#include "game/building/tarnwick_gobusinessdeal.h"
#include "game/building/tarnwick_gorewardbuilding.h"

using namespace utiltest;

namespace {

class RewardBuildingTest : public UtilityCityTest {};

TEST_F(RewardBuildingTest, BirthdatesComeFromTheCityNeverTheWallClock) {
  monthsAfter1900(5 * 12 + 3);
  const unsigned today = city->GetSimDate().DayNumber();
  auto* hall = make<goCityHall>("Tarnwick::goCityHall::Data");
  auto* casino = make<goCasino>("Tarnwick::goCasino::Data", 20, 20);
  ASSERT_NE(hall, nullptr);
  ASSERT_NE(casino, nullptr);
  for (goBuilding* b : {static_cast<goBuilding*>(hall), static_cast<goBuilding*>(casino)}) {
    EXPECT_TRUE(b->HasBirthdate());
    cRZDate d(1, 1, 2000);
    EXPECT_TRUE(b->GetBirthdate(d));
    EXPECT_EQ(d.DayNumber(), today);
    b->SetBirthdate(cRZDate(6, 1, 1901));
    EXPECT_TRUE(b->GetBirthdate(d));
    EXPECT_EQ(d.DayNumber(), cRZDate(6, 1, 1901).DayNumber());
  }
  // Restored: a saved date stays, a missing one (0) becomes the city's date.
  goStatue restored;
  restored.m_birthDate = 0;
  restored.Init(city);
  EXPECT_EQ(restored.m_birthDate, today);
  goPrison saved;
  saved.m_birthDate = 12345;
  saved.Init(city);
  EXPECT_EQ(saved.m_birthDate, 12345u);
  EXPECT_NE(Class::getClass("Tarnwick::goRewardBuilding")->getValue("BirthDate"), nullptr);
  EXPECT_NE(Class::getClass("Tarnwick::goBusinessDealBuilding")->getValue("BirthDate"), nullptr);
}

TEST_F(RewardBuildingTest, LandmarksHaveNoBirthdateAndNeedNothing) {
  auto* mark = make<goLandmark>("Tarnwick::goLandmark::Data", 10, 10);
  ASSERT_NE(mark, nullptr);
  EXPECT_FALSE(hxIsA<goRewardBuilding>(mark));
  EXPECT_FALSE(mark->HasBirthdate());
  cRZDate d(3, 3, 1933);
  EXPECT_FALSE(mark->GetBirthdate(d));
  EXPECT_EQ(d.DayNumber(), cRZDate(3, 3, 1933).DayNumber());
  mark->SetBirthdate(cRZDate(1, 1, 1950));
  EXPECT_FALSE(mark->GetBirthdate(d));
  EXPECT_FALSE(mark->NeedsPower());
  EXPECT_FALSE(mark->NeedsWater());
  auto* stadium = make<goStadium>("Tarnwick::goStadium::Data", 20, 20, "IgnoreUtils = true;");
  ASSERT_NE(stadium, nullptr);
  EXPECT_FALSE(stadium->NeedsPower());  // rewards follow their data
  EXPECT_TRUE(make<goSpaceport>("Tarnwick::goSpaceport::Data", 30, 30)->NeedsWater());
}

}  // namespace
