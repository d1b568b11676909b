// The residential layer: population and cohort queries, the recreation cap,
// filing service buildings (and unfiling them whatever their state), funding,
// strike chances and the strikes' ends; the demographics over twenty seeded
// years.
#include "game/building/tarnwick_goeqbuilding.h"
#include "game/building/tarnwick_gohqbuilding.h"
#include "game/sim/FixtureCity.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/sim/tarnwick_goresidentiallayer.h"
#include "game/sim/tarnwick_govalvelayer.h"
#include "math/Math.h"

using namespace simtest;

class ResidentialTest : public FixtureCity {
protected:
  void SetUp() override {
    FixtureCity::SetUp();
    startCity();
    res = city->GetResidentialLayer();
    ASSERT_NE(res, nullptr);
  }
  goResidentialLayer* res = nullptr;
};

TEST_F(ResidentialTest, PopulationAndCohorts) {
  res->GetResidentialValve()->TotalCitySupply = 250;
  EXPECT_EQ(res->GetPopulation(), 1000u);
  res->GetResidentialValve()->TotalCitySupply = -5;
  EXPECT_EQ(res->GetPopulation(), 0u);
  // A new city's shares sum to 1 and age 0 holds the newborn share.
  EXPECT_NEAR(res->GetAgeCohortPopPct(0, 200), 1.0f, 1e-5f);
  EXPECT_NEAR(res->GetAgeCohortPopPct(65, 0), res->GetAgeCohortPopPct(0, 65), 0.0f);
  // Ages 60..65 empty: the mean runs over the 40 populated ages.
  for (int a = 60; a <= 65; ++a) res->mAgeStructure[a] = 0.0f;
  for (int a = 20; a <= 65; ++a) res->mEQ[a] = a < 60 ? 100.0f : 7.0f;
  EXPECT_EQ(res->GetAgeCohortEQ(20, 65), 100);
}

TEST_F(ResidentialTest, RecreationCapsResidentialDemand) {
  goValve* fun = res->GetRecreationValve();
  fun->TotalCityDemand = 300;
  fun->TotalCitySupply = 1000;
  res->EndOfMonth();
  EXPECT_EQ(res->GetDevelopmentCap(), 30);
  fun->TotalCityDemand = 0;
  res->EndOfMonth();
  EXPECT_EQ(res->GetDevelopmentCap(), 0);
}

TEST_F(ResidentialTest, ServiceBuildingsAreFundedAndUnfiledWhateverTheirState) {
  res->SetHealthFundingPercentage(80);
  goBuilding* h = place(&goHospital::s_typeInfo, 2, 2, 2, 2, 1, "Tarnwick::goHospital::Data");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(res->GetHospitalCount(), 1);
  EXPECT_EQ(static_cast<goBuildingBudget*>(h)->GetFundingPercent(), 80u);
  EXPECT_EQ(res->GetTotalCityHealthUpkeep(), int32_t(static_cast<goBuildingBudget*>(h)->GetMonthlyUpkeep()));
  goBuilding* s = place(&goSchool::s_typeInfo, 2, 2, 8, 8, 1, "Tarnwick::goSchool::Data");
  ASSERT_NE(s, nullptr);
  goBuilding* idle = place(&goSchool::s_typeInfo, 2, 2, 12, 12, 4, "Tarnwick::goSchool::Data");
  ASSERT_NE(idle, nullptr);
  EXPECT_EQ(res->GetTrackedEducationCount(), 1);  // under construction: not filed
  // The filed school leaves state 1, then is removed: it must leave the lists.
  s->SetOccupancyState(2);
  city->GetOccupantManager(0)->RemoveOccupantAtCell(8, 8);
  EXPECT_EQ(res->GetTrackedEducationCount(), 0);
  EXPECT_EQ(res->GetTotalCityEducationUpkeep(), 0);
  city->GetOccupantManager(0)->RemoveOccupantAtCell(12, 12);  // never filed: nothing changes
  EXPECT_EQ(res->GetTrackedEducationCount(), 0);
  runMonth();  // the month walks the lists: nothing destroyed is left in them
}

TEST_F(ResidentialTest, StrikeChanceAndDurations) {
  EXPECT_EQ(res->ChanceOfSchoolStrike(), 0);
  res->SetEducationFundingPercentage(50);
  ASSERT_NE(place(&goSchool::s_typeInfo, 2, 2, 8, 8, 1, "Tarnwick::goSchool::Data"), nullptr);
  res->mSchoolSystemRating = 1;
  EXPECT_EQ(res->ChanceOfSchoolStrike(), 400);
  res->mSchoolSystemRating = 2;
  EXPECT_EQ(res->ChanceOfSchoolStrike(), 0);
  // Strikes that started: they end at the month step that brings the count
  // past the maximum, funding staying low.
  ASSERT_NE(place(&goHospital::s_typeInfo, 2, 2, 2, 2, 1, "Tarnwick::goHospital::Data"), nullptr);
  res->SetHealthFundingPercentage(10);
  res->mbSchoolOnStrike = res->mbHealthOnStrike = true;
  res->mMonthsSinceSchoolStrikeBegan = res->mMonthsSinceHealthStrikeBegan = 0;
  EXPECT_EQ(res->ChanceOfSchoolStrike(), 10000);
  int schoolEnd = 0, healthEnd = 0;
  for (int m = 1; m <= 30 && (!schoolEnd || !healthEnd); ++m) {
    res->EndOfMonth();
    if (!schoolEnd && !res->SchoolIsOnStrike()) schoolEnd = m;
    if (!healthEnd && !res->HealthIsOnStrike()) healthEnd = m;
    // Ended strikes must not restart in this test.
    if (schoolEnd) res->mSchoolSystemRating = 4;
  }
  EXPECT_EQ(schoolEnd, 27);
  EXPECT_EQ(healthEnd, 21);
}

namespace {

struct DemoRun {
  std::vector<float> shares;
  std::vector<float> newborns;
};

}  // namespace

class DemographicsTest : public FixtureCity {
protected:
  // Twenty years of months on a city of 40,000 people, seeded.
  DemoRun run() {
    DemoRun r;
    mt_srand(1234, Math::mtState);
    goResidentialLayer* res = city->GetResidentialLayer();
    res->resetDemographics();
    res->GetResidentialValve()->TotalCitySupply = 10000;
    for (int m = 0; m < 240; ++m) {
      const unsigned month = unsigned(m % 12) + 1;
      city->SetSimDate(cRZDate(month, 1u, 1950u + unsigned(m / 12)).DayNumber());
      res->EndOfMonth();
      r.shares.push_back(res->GetAgeCohortPopPct(0, 89));
      if (month == 1) r.newborns.push_back(res->mAgeStructure[0]);
      EXPECT_LE(res->GetAgeCohortEQ(0, 89), 150);
      for (int a = 0; a < goResidentialLayer::kAges; ++a) {
        EXPECT_LE(res->mEQ[a], 150.0f);
        // (January's ageing moves each age's EQ up a year before the floor.)
        if (month != 1 && a <= 26 && res->mAgeStructure[a] > 0.0f) {
          EXPECT_GE(res->mEQ[a], 85.0f * float(a) / 26.0f - 1e-4f);
        }
      }
    }
    return r;
  }
};

TEST_F(DemographicsTest, TwentySeededYearsStayInBoundsAndRepeat) {
  startCity();
  const DemoRun a = run();
  for (float s : a.shares) EXPECT_NEAR(s, 1.0f, 1e-4f);
  ASSERT_EQ(a.newborns.size(), 20u);
  for (float n : a.newborns) {
    EXPECT_GE(n, 0.0076f);
    EXPECT_LE(n, 0.0196f);
  }
  const DemoRun b = run();
  EXPECT_EQ(a.shares, b.shares);
  EXPECT_EQ(a.newborns, b.newborns);
}
