// The soak on a 64 city: the plan lays and a month runs with every invariant
// holding, and the checker names each broken invariant (a valve pushed past
// its bound, wrapped funds, a garbage room beyond what the landfill holds).
// (tw-sim soak runs the five-year form in CTest.)
#include <gtest/gtest.h>

#include <string>

#include "game/city/tarnwick_gocity.h"
#include "game/shell/BundleDataSupport.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "game/shell/tarnwick_soakrun.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/sim/tarnwick_gopollutionlayer.h"
#include "game/sim/tarnwick_govalve.h"
#include "game/sim/tarnwick_govalvelayer.h"

namespace shelltest {
namespace {

using namespace Tarnwick;

class SoakRunTest : public BundleDataTest {
protected:
  void SetUp() override {
    BundleDataTest::SetUp();
    ASSERT_TRUE(sim.Create(64, kAfricanSwallow, 1)) << sim.error();
    std::string why;
    ASSERT_TRUE(SoakRun(sim).Lay(why)) << why;
  }
  void TearDown() override {
    sim.Destroy();
    BundleDataTest::TearDown();
  }
  HeadlessCity sim;
};

TEST_F(SoakRunTest, PlanRunsAMonthWithEveryInvariantHolding) {
  SoakRun run(sim);
  ASSERT_TRUE(run.RunMonths(1)) << sim.error();
  std::string why;
  EXPECT_TRUE(run.Check(why)) << why;
  EXPECT_GT(SoakRun::ZoneBuildingsOf(sim.GetCity()), 0u) << run.StatusLine();
}

TEST_F(SoakRunTest, CheckerNamesEachBrokenInvariant) {
  goCity* city = sim.GetCity();
  SoakRun run(sim);
  std::string why;
  ASSERT_TRUE(run.Check(why)) << why;

  goValve* residential = nullptr;
  ASSERT_TRUE(city->m_valveLayer->GetValvePointer(kValveResidential, &residential));
  const int32_t kept = residential->CurrentValue;
  residential->CurrentValue = residential->GetValveMax() + 1;
  EXPECT_FALSE(run.Check(why));
  EXPECT_NE(why.find("valve 3000"), std::string::npos) << why;
  residential->CurrentValue = kept;

  why.clear();
  const int64_t funds = city->GetBudgetLayer()->GetTotalFunds();
  city->GetBudgetLayer()->SetFunds(INT64_MIN + 5);  // a balance that wrapped
  EXPECT_FALSE(run.Check(why));
  EXPECT_NE(why.find("funds"), std::string::npos) << why;
  city->GetBudgetLayer()->SetFunds(funds);

  why.clear();
  goGarbageValve* garbage = city->m_pollutionLayer->GetGarbageValve();
  ASSERT_NE(garbage, nullptr);
  garbage->CurrentCityDemand = INT32_MAX;  // more room than every landfill cell holds
  EXPECT_FALSE(run.Check(why));
  EXPECT_NE(why.find("garbage room"), std::string::npos) << why;
}

}  // namespace
}  // namespace shelltest
