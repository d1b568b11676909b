// The service funding curve and what each funded building makes of it:
// coverage of police and fire stations, doctors of hospitals, educators of
// schools and colleges, across 0 to 200 % (percentages above 127 included).
#include <gtest/gtest.h>

#include "game/building/tarnwick_goeqbuilding.h"
#include "game/building/tarnwick_gofirestation.h"
#include "game/building/tarnwick_gohqbuilding.h"
#include "game/building/tarnwick_gopolicestation.h"

namespace {

using namespace Tarnwick;

// Follows a funding percentage from SetFundingPercentage to the service figures that the getters
// return. Up to full funding the service equals the fraction paid; beyond it the curve climbs
// steeply at first and then flattens under a ceiling. The building tests multiply their
// full-service figures by that curve and cut off the fraction, and the last test covers buildings
// whose funding was never set.
TEST(Funding, CurveRisesPastFullFundingTowardsItsCeiling) {
  struct Case {
    float fraction, efficiency;
  };
  // Above 1 these values fit 1.2 - 0.2 / (1 + 25 x (fraction - 1)). At 1.2 that is 1.2 - 0.2 / 6 =
  // 1.16667, and at 2.0 it is 1.2 - 0.2 / 26 = 1.19231.
  const Case cases[] = {{0.0f, 0.0f}, {0.5f, 0.5f}, {1.0f, 1.0f}, {1.01f, 1.04f},
                        {1.2f, 1.16667f}, {1.5f, 1.18519f}, {2.0f, 1.19231f}, {100.0f, 1.19992f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fraction);
    EXPECT_NEAR(ServiceFundingEfficiency(c.fraction, 1.2f, 30.0f), c.efficiency, 1e-4f);
  }
  // The curve is continuous at 100 % and never reaches its ceiling.
  EXPECT_NEAR(ServiceFundingEfficiency(1.0001f, 1.2f, 30.0f), 1.0f, 1e-2f);
  EXPECT_LT(ServiceFundingEfficiency(1000.0f, 1.2f, 30.0f), 1.2f);
}

TEST(Funding, StationCoverageByPercent) {
  struct Case {
    // Wide enough for 200, which a signed byte cannot hold, and signed so that -5 can be passed.
    int32_t percent;
    uint8_t police[3];  // radius, maximum, minimum
    uint8_t fire[3];
  };
  // The figures are the 100 % row times the curve, cut down: at 120 % the police maximum is 80 x
  // 1.16667 = 93.3, so 93, and at 50 % the fire radius is 12.5, so 12. The largest, 200 x 1.19231
  // = 238.5, still fits the byte.
  const Case cases[] = {
      {0, {0, 0, 0}, {0, 0, 0}},
      {50, {15, 40, 10}, {12, 100, 100}},
      {100, {30, 80, 20}, {25, 200, 200}},
      {120, {35, 93, 23}, {29, 233, 233}},
      {200, {35, 95, 23}, {29, 238, 238}},  // above 127 %: no wrap to a negative percentage
      {-5, {0, 0, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.percent);
    goPoliceStation police;
    police.SetFundingPercentage(c.percent);
    EXPECT_EQ(police.GetCoverageRadius(), c.police[0]);
    EXPECT_EQ(police.GetMaxCoverage(), c.police[1]);
    EXPECT_EQ(police.GetMinCoverage(), c.police[2]);
    // A negative percentage is stored as 0, not as a huge unsigned number.
    EXPECT_EQ(police.GetFundingPercent(), uint32_t(c.percent < 0 ? 0 : c.percent));
    goFireStation fire;
    fire.SetFundingPercentage(c.percent);
    EXPECT_EQ(fire.GetCoverageRadius(), c.fire[0]);
    EXPECT_EQ(fire.GetMaxCoverage(), c.fire[1]);
    EXPECT_EQ(fire.GetMinCoverage(), c.fire[2]);
  }
  goPoliceStation police;
  police.SetFundingPercentage(200);
  // The budget follows the percentage in a straight line, 6 to 12, although the service it buys
  // grows by less than a fifth.
  EXPECT_EQ(police.GetMonthlyBudget(), 2 * goPoliceStation::kOptimalMonthlyUpkeep);  // twice the upkeep, not nothing
}

TEST(Funding, DoctorsAndEducatorsByPercent) {
  struct Case {
    int32_t percent;
    uint32_t doctors, teachers, professors;
    float hqEffect, schoolEQ;
  };
  // Staff is the full number times the curve, cut down: at 120 % 116.67 doctors become 116, at 200
  // % 178.8 professors become 178. At 1 % a school has exactly 1 teacher, and a college's 1.5 is
  // cut to 1.
  const Case cases[] = {
      {0, 0, 0, 0, 0.0f, 0.0f},
      {1, 1, 1, 1, 0.0012f, 0.00105f},  // never 0 staff while funded at all
      {100, 100, 100, 150, 0.12f, 0.105f},
      {101, 104, 104, 156, 0.1248f, 0.1092f},
      {120, 116, 116, 175, 0.14f, 0.1225f},
      {200, 119, 119, 178, 0.14308f, 0.12519f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.percent);
    goHospital hospital;
    hospital.SetFundingPercentage(c.percent);
    EXPECT_EQ(hospital.NumberOfDoctors(), c.doctors);
    EXPECT_NEAR(hospital.HQEffect(), c.hqEffect, 1e-4f);
    EXPECT_EQ(hospital.NumberOfSimsServed(), 1500u);  // beds never change
    goSchool school;
    school.SetFundingPercentage(c.percent);
    EXPECT_EQ(school.NumberOfEducators(), c.teachers);
    EXPECT_NEAR(school.EQEffect(), c.schoolEQ, 1e-4f);
    goCollege college;
    college.SetFundingPercentage(c.percent);
    EXPECT_EQ(college.NumberOfEducators(), c.professors);
  }
}

TEST(Funding, NewBuildingsStartAtFullServiceAndTheirUpkeep) {
  struct Case {
    goBuildingBudget* b;
    uint32_t upkeep;
  };
  goPoliceStation police;
  goJail jail;
  goFireStation fire;
  goHospital hospital;
  goSchool school;
  goCollege college;
  goMuseum museum;
  goLibrary library;
  const Case cases[] = {{&police, 6}, {&jail, 15}, {&fire, 6},     {&hospital, 10},
                        {&school, 6}, {&college, 25}, {&museum, 15}, {&library, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.b->getClass()->getName());
    EXPECT_EQ(c.b->GetMonthlyUpkeep(), c.upkeep);
    EXPECT_EQ(c.b->GetMonthlyBudget(), c.upkeep);
    // No percentage has been set, so it reads 0 although the budget equals the upkeep. Here 0 does
    // not mean unfunded: the figures below match the 100 % rows above.
    EXPECT_EQ(c.b->GetFundingPercent(), 0u);
  }
  EXPECT_EQ(police.GetCoverageRadius(), 30);
  EXPECT_EQ(fire.GetMaxCoverage(), 200);
  EXPECT_EQ(school.NumberOfEducators(), 100u);
  EXPECT_EQ(jail.GetInmateCount(), 0u);
}

}  // namespace
