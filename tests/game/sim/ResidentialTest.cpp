// The residential layer: population and cohort queries, the recreation cap,
// filing service buildings (and unfiling them whatever their state), funding,
// strike chances and the strikes' ends; the demographics over twenty seeded
// years.
#include <algorithm>
#include <string>
#include <vector>

#include "game/building/tarnwick_goeqbuilding.h"
#include "game/building/tarnwick_gohqbuilding.h"
#include "game/sim/FixtureCity.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/sim/tarnwick_goordinancelayer.h"
#include "game/sim/tarnwick_goresidentiallayer.h"
#include "game/sim/tarnwick_govalvelayer.h"
#include "math/Math.h"
#include "support/LogCapture.h"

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
  std::vector<float> lowest;    // the smallest share, every month
  std::vector<float> newborns;  // every month
  bool oldestAlwaysPopulated = true;
};

constexpr int kAges = goResidentialLayer::kAges;

float shareSum(const goResidentialLayer* res) {
  double sum = 0.0;
  for (int a = 0; a < kAges; ++a) sum += res->mAgeStructure[a];
  return float(sum);
}

}  // namespace

class DemographicsTest : public FixtureCity {
protected:
  void SetUp() override {
    FixtureCity::SetUp();
    startCity();
    res = city->GetResidentialLayer();
    ASSERT_NE(res, nullptr);
  }
  // Every age populated (ages 0 and 1 as given, the rest sharing what is
  // left), healthy enough that nobody outlives their life expectancy.
  void populateAllAges(float age0, float age1, float total = 1.0f) {
    res->resetDemographics();
    res->mAgeStructure[0] = age0;
    res->mAgeStructure[1] = age1;
    for (int a = 2; a < kAges; ++a) res->mAgeStructure[a] = (total - age0 - age1) / float(kAges - 2);
    for (int a = 0; a < kAges; ++a) res->mHQ[a] = 300.0f, res->mLifeExpectancy[a] = 89.0f;
  }
  void monthStep(unsigned month, unsigned year = 1950u) {
    city->SetSimDate(cRZDate(month, 1u, year).DayNumber());
    res->EndOfMonth();
  }
  // Twenty years of months on a city of 40,000 people, seeded; from a new
  // city, or from one with every age populated and free health care.
  DemoRun run(bool allAges) {
    DemoRun r;
    mt_srand(1234, Math::mtState);
    res->resetDemographics();
    if (allAges) {
      populateAllAges(1.0f / kAges, 1.0f / kAges);
      goOrdinanceLayer* ord = city->m_ordinanceLayer;
      for (uint32_t id : {goOrdinanceLayer::kOrdinance_FreeClinics, goOrdinanceLayer::kOrdinance_CrossingGuards})
        EXPECT_TRUE(ord && ord->SetOrdinance(id, true));
    }
    res->GetResidentialValve()->TotalCitySupply = 10000;
    for (int m = 0; m < 240; ++m) {
      const unsigned month = unsigned(m % 12) + 1;
      monthStep(month, 1950u + unsigned(m / 12));
      r.shares.push_back(shareSum(res));
      r.lowest.push_back(*std::min_element(res->mAgeStructure, res->mAgeStructure + kAges));
      r.newborns.push_back(res->mAgeStructure[0]);
      if (!(res->mAgeStructure[kAges - 1] > 0.0f)) r.oldestAlwaysPopulated = false;
      EXPECT_LE(res->GetAgeCohortEQ(0, 89), 150);
      for (int a = 0; a < kAges; ++a) {
        EXPECT_LE(res->mEQ[a], 150.0f);
        // (January's ageing moves each age's EQ up a year before the floor.)
        if (month != 1 && a <= 26 && res->mAgeStructure[a] > 0.0f) {
          EXPECT_GE(res->mEQ[a], 85.0f * float(a) / 26.0f - 1e-4f);
        }
      }
    }
    return r;
  }
  goResidentialLayer* res = nullptr;
};

TEST_F(DemographicsTest, TwentySeededYearsStayInBoundsAndRepeat) {
  for (bool allAges : {false, true}) {
    SCOPED_TRACE(allAges ? "every age populated" : "new city");
    const DemoRun a = run(allAges);
    for (float s : a.shares) EXPECT_NEAR(s, 1.0f, 1e-5f);
    for (size_t m = 0; m < a.lowest.size(); ++m) {
      EXPECT_GE(a.lowest[m], 0.0f) << "month " << m;
    }
    ASSERT_EQ(a.newborns.size(), 240u);
    for (float n : a.newborns) {
      EXPECT_GE(n, 0.0076f);
      EXPECT_LE(n, 0.0196f);
    }
    if (allAges) {
      EXPECT_TRUE(a.oldestAlwaysPopulated);
    }
    const DemoRun b = run(allAges);
    EXPECT_EQ(a.shares, b.shares);
    EXPECT_EQ(a.newborns, b.newborns);
  }
}

// The oldest age populated through a January: the cohort stays in the last
// age (no age 90), and the share leaving the population leaves the sum too.
TEST_F(DemographicsTest, OldestCohortAgesWithinTheArraysAndTheSharesStayWhole) {
  populateAllAges(1.0f / kAges, 1.0f / kAges);
  res->mEQ[88] = 120.0f;
  res->GetResidentialValve()->TotalCitySupply = 10000;
  mt_srand(7, Math::mtState);
  monthStep(1);
  EXPECT_GT(res->mAgeStructure[kAges - 1], 0.0f);
  EXPECT_NEAR(res->mEQ[kAges - 1], 120.0f * 0.9809f, 0.5f);  // age 88's EQ moved up a year
  EXPECT_NEAR(shareSum(res), 1.0f, 1e-5f);
  for (int m = 2; m <= 12; ++m) {
    monthStep(unsigned(m));
    EXPECT_NEAR(shareSum(res), 1.0f, 1e-5f);
  }
}

// Spreading the missing share over the ages must not move the newborn share
// out of its bounds, in a January (after the births' own bound) or any month.
TEST_F(DemographicsTest, NewbornShareKeepsItsBoundsAfterNormalisation) {
  struct Case {
    const char* name;
    unsigned month;
    float age0, age1, total;
  };
  const Case cases[] = {
      // Births bounded at 0.0076, then the sum above 1 would take some back.
      {"January, lower bound", 1, 0.005f, 0.005f, 1.0f},
      // Births bounded at 0.0196, then the sum below 1 would add to them.
      {"January, upper bound", 1, 0.025f, 0.03f, 0.97f},
      // Ordinary months: the spread alone crosses a bound.
      {"May, above", 5, 0.0195f, 0.0195f, 0.95f},
      {"May, below", 5, 0.0077f, 0.0077f, 1.05f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    populateAllAges(c.age0, c.age1, c.total);
    res->GetResidentialValve()->TotalCitySupply = 10000;
    mt_srand(3, Math::mtState);
    monthStep(c.month);
    EXPECT_GE(res->mAgeStructure[0], 0.0076f);
    EXPECT_LE(res->mAgeStructure[0], 0.0196f);
    EXPECT_NEAR(shareSum(res), 1.0f, 1e-5f);
    for (int a = 0; a < kAges; ++a) EXPECT_GE(res->mAgeStructure[a], 0.0f);
  }
}

// In January the age the oldest cohort moves into starts without education
// or life expectancy, whatever that age held before; the ages below take
// those of the age under them.
TEST_F(DemographicsTest, JanuaryClearsTheAgeTheOldestCohortMovesInto) {
  populateAllAges(1.0f / 61.0f, 1.0f / 61.0f);
  for (int a = 2; a < kAges; ++a) res->mAgeStructure[a] = a <= 60 ? 1.0f / 61.0f : 0.0f;  // oldest: 60
  res->mEQ[61] = 50.0f;
  res->mLifeExpectancy[61] = 70.0f;
  res->GetResidentialValve()->TotalCitySupply = 10000;
  mt_srand(11, Math::mtState);
  monthStep(1);
  EXPECT_GT(res->mAgeStructure[61], 0.0f);
  EXPECT_EQ(res->mEQ[61], 0.0f);
  EXPECT_EQ(res->mLifeExpectancy[61], 0.0f);
  EXPECT_EQ(res->mAgeStructure[62], 0.0f);
  EXPECT_GT(res->mLifeExpectancy[60], 0.0f);
  EXPECT_EQ(res->mLifeExpectancy[0], res->mLifeExpectancy[1]);
}

// A saved per-age array that does not hold every age (the load would pad it
// with zeros, or repeat a single value) makes the demographics start anew;
// four whole arrays load as saved.
TEST_F(ResidentialTest, SavedPerAgeArraysOfAnotherLengthStartTheDemographicsAnew) {
  const auto array = [](int n, float v) {
    std::string s = "[";
    for (int a = 0; a < n; ++a) s += (a ? ", " : "") + std::to_string(v);
    return s + "]";
  };
  goResidentialLayer fresh;
  fresh.resetDemographics();
  struct Case {
    const char* name;
    int ages, eqAges;
    bool anew;
  };
  const Case cases[] = {
      {"whole", kAges, kAges, false}, {"89 shares", kAges - 1, kAges, true}, {"one EQ", kAges, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = std::string("res_") + std::to_string(c.ages) + "_" + std::to_string(c.eqAges) + ".gvf";
    writeFile(file, "Tarnwick::goResidentialLayer R { mAgeStructure = " + array(c.ages, 0.25f) +
                             "; mEQ = " + array(c.eqAges, 40.0f) + "; mHQ = " + array(kAges, 20.0f) +
                             "; mLifeExpectancy = " + array(kAges, 70.0f) + "; }\n");
    twtest::LogCapture log;
    goResidentialLayer* loaded = hxCast<goResidentialLayer>(
        objSerial::_load(File::registerFilename(file.c_str(), true), &goResidentialLayer::s_typeInfo));
    ASSERT_NE(loaded, nullptr);
    const auto ages = [](const float* v) { return std::vector<float>(v, v + kAges); };
    EXPECT_EQ(ages(loaded->mAgeStructure), c.anew ? ages(fresh.mAgeStructure) : std::vector<float>(kAges, 0.25f));
    EXPECT_EQ(ages(loaded->mEQ), c.anew ? ages(fresh.mEQ) : std::vector<float>(kAges, 40.0f));
    EXPECT_EQ(log.contains("the demographics start anew"), c.anew) << log.text();
    loaded->destroy();
  }
}
