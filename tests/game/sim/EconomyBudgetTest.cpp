// The budget's verbs and columns of an economy run on a headless city from
// the game data: taxes, funding, ordinances and bonds reach the budget and
// show in the month line; refused verbs name their line.
#include <gtest/gtest.h>

#include <string>

#include "game/city/tarnwick_gocity.h"
#include "game/shell/CityTestSupport.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "game/sim/tarnwick_economyrun.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/sim/tarnwick_godepartmentbudget.h"
#include "game/sim/tarnwick_goordinancelayer.h"

using namespace Tarnwick;

namespace {

using EconomyBudgetTest = shelltest::CityTest;

TEST_F(EconomyBudgetTest, VerbsReachTheBudgetAndTheMonthLineShowsThem) {
  EconomyRun r(sim);
  ASSERT_TRUE(r.Load("0 funds 50000\n"
                     "0 tax res 9\n"
                     "0 tax ind 40\n"
                     "0 fund police 80\n"
                     "0 ordinance kOrdinance_CPRTraining on\n"
                     "1 bond 24999\n"
                     "2 reschedule 0 500 10\n"))
      << r.error();
  std::string out;
  ASSERT_TRUE(r.Run(3, out)) << r.error();
  goBudgetLayer* budget = sim.GetCity()->GetBudgetLayer();
  EXPECT_EQ(budget->GetTaxRate(goBudgetLayer::kResidentialProp), 9);
  EXPECT_EQ(budget->GetTaxRate(goBudgetLayer::kIndustrialProp), 22);  // clamped
  EXPECT_EQ(budget->GetDepartmentFundingRate(kPoliceDeptBudgetID), 80);
  EXPECT_TRUE(sim.GetCity()->m_ordinanceLayer->QueryOrdinanceOn(goOrdinanceLayer::kOrdinance_CPRTraining));
  ASSERT_EQ(budget->GetBondCount(), 1);
  EXPECT_EQ(budget->GetBond(0).principal, 20000u);
  EXPECT_EQ(budget->GetBond(0).monthlyPayment, 500u);
  // Month 2 paid the issued bond's 200, month 3 the rescheduled 500.
  EXPECT_NE(out.find(" rates 9/7/22 "), std::string::npos) << out;
  EXPECT_NE(out.find(" bonds 1/200 "), std::string::npos) << out;
  EXPECT_NE(out.find(" bonds 1/500 "), std::string::npos) << out;
  EXPECT_NE(out.find(" new "), std::string::npos) << out;
}

TEST_F(EconomyBudgetTest, RefusedVerbsNameTheirLine) {
  EconomyRun r(sim);
  std::string out;
  for (const char* bad : {"0 tax homes 9\n", "0 tax res\n", "0 fund roads 50\n", "0 ordinance NoSuchLaw on\n",
                          "0 ordinance Gambling maybe\n", "0 bond 4999\n", "0 bond 30000\n",
                          "0 reschedule 0 100 12\n", "0 reschedule 0 100 0\n", "0 funds lots\n"}) {
    SCOPED_TRACE(bad);
    ASSERT_TRUE(r.Load(bad)) << r.error();
    EXPECT_FALSE(r.Run(1, out));
    EXPECT_NE(r.error().find("line 1"), std::string::npos) << r.error();
  }
}

}  // namespace
