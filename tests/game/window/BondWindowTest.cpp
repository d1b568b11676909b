// The bonds and loan windows' figures: a bond's schedule from its repayment
// slider (including less than one payment owed), the loan amount in steps of
// 5,000, and new loans refused at ten bonds or while the script disables
// bonds.
#include <gtest/gtest.h>

#include "game/city/tarnwick_gocity.h"
#include "game/core/cRZDate.h"
#include "game/shell/CityTestSupport.h"
#include "game/shell/tarnwick_game.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/window/tarnwick_bondwindow.h"

using namespace Tarnwick;

namespace {

TEST(BondFigures, RepaymentSliderAndLoanSlider) {
  struct Case {
    float x;
    uint32_t owed, amount, months, payment;
  } cases[] = {{0.5f, 30000, 25000, 61, 492},   {0.0f, 30000, 25000, 1, 30000}, {1.0f, 30000, 25000, 120, 250},
               // Less than one standard payment owed: one last payment, not a wrapped span.
               {0.5f, 100, 25000, 1, 100},       {1.0f, 249, 25000, 1, 249},     {0.5f, 500, 0, 2, 250}};
  for (const Case& c : cases) {
    const BondsWindow::Schedule s = BondsWindow::scheduleOf(c.x, c.owed, c.amount);
    EXPECT_EQ(s.months, c.months) << c.x << " " << c.owed;
    EXPECT_EQ(s.payment, c.payment) << c.x << " " << c.owed;
  }
  struct Loan {
    float x;
    uint32_t amount;
  } loans[] = {{0.0f, 0}, {0.11f, 0}, {0.2f, 5000}, {0.5f, 10000}, {1.0f, 25000}};
  for (const Loan& l : loans) EXPECT_EQ(LoanAdjustWindow::loanOf(l.x), l.amount) << l.x;
  EXPECT_EQ(BondsWindow::standardPayment(5000), 50u);
}

using BondWindowTest = shelltest::CityTest;

// A 25,000 bond owes 30,000; its slider at 0.5 reschedules it to 61 months
// at 492 in the budget layer. New loans stop at ten bonds and while the
// running script says "DisableBonds".
TEST_F(BondWindowTest, BondsRescheduleAndNewLoansFollowTheLimits) {
  goBudgetLayer* budget = sim.GetCity()->GetBudgetLayer();
  ASSERT_NE(budget, nullptr);
  budget->SetFunds(0);
  ASSERT_TRUE(budget->IssueBond(25000));
  const goBudgetLayer::tBond& bond = budget->GetBond(0);
  ASSERT_EQ(bond.amountLeft, 30000u);
  const BondsWindow::Schedule s = BondsWindow::scheduleOf(0.5f, bond.amountLeft, bond.principal);
  ASSERT_TRUE(budget->AdjustBondMonthlyPayment(0, s.payment, s.months));
  EXPECT_EQ(budget->GetBond(0).monthlyPayment, 492u);

  EXPECT_TRUE(BondsWindow::newLoanAllowed(9));
  EXPECT_FALSE(BondsWindow::newLoanAllowed(10));
  writeFile("nobonds.gvf", "Tarnwick::TutorialScript S { Scenario = true; DisableBonds = true; }");
  ASSERT_TRUE(sim.GetGame()->LoadTutorialScriptFile(File::registerFilename("nobonds.gvf", true), true));
  EXPECT_FALSE(BondsWindow::newLoanAllowed(0));
}

// A bond rescheduled over n months shows n months left: one payment is
// "0 yr 1 mo", in December too, and a year and more counts whole years.
TEST_F(BondWindowTest, RescheduledBondShowsTheMonthsChosen) {
  goBudgetLayer* budget = sim.GetCity()->GetBudgetLayer();
  ASSERT_NE(budget, nullptr);
  struct Case {
    unsigned month;  // rescheduled in this month of 1990
    uint32_t months;
    int years, left;
  } cases[] = {{3, 1, 0, 1}, {12, 1, 0, 1}, {11, 2, 0, 2}, {6, 12, 1, 0}, {1, 25, 2, 1}, {12, 120, 10, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.month << " " << c.months);
    sim.GetCity()->SetSimDate(cRZDate(c.month, 5u, 1990u).DayNumber());
    budget->mBondCount = 0;
    budget->mTotalBorrowed = 0;
    ASSERT_TRUE(budget->IssueBond(5000));
    ASSERT_TRUE(budget->AdjustBondMonthlyPayment(0, 6000 / c.months, c.months));
    const goBudgetLayer::tBond& bond = budget->GetBond(0);
    const BondsWindow::TimeLeft t = BondsWindow::timeLeft(bond.endMonth, bond.endYear, c.month, 1990);
    EXPECT_EQ(t.years, c.years);
    EXPECT_EQ(t.months, c.left);
  }
}

}  // namespace
