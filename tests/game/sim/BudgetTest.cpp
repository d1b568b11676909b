// The budget layer on the fixture city: taxes, the month end, withdrawals,
// prices, bonds and department budgets.
#include <cstring>
#include <vector>

#include "game/core/tarnwick_gographinfo.h"
#include "game/occupant/tarnwick_gonetworkoccupant.h"
#include "game/sim/FixtureCity.h"
#include "game/sim/SaveSupport.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/sim/tarnwick_gofirelayer.h"
#include "game/sim/tarnwick_golandvaluelayer.h"
#include "game/sim/tarnwick_goordinancelayer.h"
#include "game/sim/tarnwick_govalve.h"
#include "game/sim/tarnwick_govalvelayer.h"
#include "platform/gv/gvFileIter.h"

namespace simtest {
namespace {

class BudgetTest : public FixtureCity {
protected:
  void SetUp() override {
    FixtureCity::SetUp();
    startCity();
    budget = city->GetBudgetLayer();
    ASSERT_TRUE(budget && budget->IsInitialized());
  }
  // Puts the date on the first of the month after (month, year) ends and runs the month end.
  void endMonth(unsigned month, unsigned year) {
    const unsigned next = month == 12 ? 1 : month + 1, nextYear = month == 12 ? year + 1 : year;
    city->SetSimDate(cRZDate(next, 1u, nextYear).DayNumber());
    ASSERT_TRUE(budget->EndOfMonth());
  }
  goBudgetLayer* budget = nullptr;
};

TEST_F(BudgetTest, NewCityStartsAtSevenPercentWithAFundsHistory) {
  EXPECT_EQ(budget->GetTaxRate(goBudgetLayer::kResidentialProp), 7);
  EXPECT_EQ(budget->GetTaxRate(goBudgetLayer::kIndustrialProp), 7);
  ASSERT_NE(budget->GetFundsHistory(), nullptr);
  uint32_t h = 0;
  budget->GetFundsHistory()->GetMonthData(h);
  EXPECT_EQ(h, 100u);
}

TEST_F(BudgetTest, PropertyTaxFromDensityRateAndLandValue) {
  struct Case {
    uint32_t density;
    uint8_t rate;
    uint16_t landValue;
    int64_t tax;
    uint8_t floor = goBudgetLayer::kMinAverageLV;  // "MinAverageLV"
  };
  // 1000 x 9 / 100 = 90; 90 x 100 x 0.0035 = 31.5 -> 31. A land value below
  // 35 counts as 35 while there is density; rate 0 yields nothing. A town of
  // 360 (density 90) at 7 % pays 90 x 7 / 100 = 6; 6 x 35 x 0.0035 = 0.735:
  // nothing; a whole dollar only from density 129 (T = 9). A city whose data
  // raises the floor to 70 counts 70 below it (90 x 70 x 0.0035 = 22.05),
  // and the land value itself above it.
  const Case cases[] = {{1000, 9, 100, 31},     {1000, 0, 100, 0},     {1000, 9, 10, 11}, {0, 9, 10, 0},
                        {1000, 22, 255, 196},   {90, 7, 0, 0},         {128, 7, 0, 0},    {129, 7, 0, 1},
                        {1000, 9, 10, 22, 70},  {1000, 9, 100, 31, 70}, {0, 9, 10, 0, 70}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tax);
    budget->mMinAverageLV = c.floor;
    city->m_valveLayer->mpTaxableResidentialDensity = c.density;
    city->m_landValueLayer->mAverageValue = c.landValue;
    budget->SetTaxRate(goBudgetLayer::kResidentialProp, c.rate);
    endMonth(3, 1990);
    EXPECT_EQ(budget->mResPropMonthly[2], c.tax);
  }
}

TEST_F(BudgetTest, TaxRatesAreClampedAndDriveTheValveModifier) {
  budget->SetTaxRate(goBudgetLayer::kCommercialProp, 200);
  EXPECT_EQ(budget->GetTaxRate(goBudgetLayer::kCommercialProp), 22);
  // Population 0: the first row (boost 0.3, neutral 9, penalty -0.7).
  EXPECT_FLOAT_EQ(budget->GetValveModifier(0), 0.3f);
  EXPECT_FLOAT_EQ(budget->GetValveModifier(9), 0.0f);
  EXPECT_FLOAT_EQ(budget->GetValveModifier(22), -0.7f);
  EXPECT_FLOAT_EQ(budget->GetValveModifier(255), -0.7f);
}

TEST_F(BudgetTest, TaxModifiersLieBetweenThePopulationRows) {
  goValve* res = nullptr;
  ASSERT_TRUE(city->m_valveLayer->GetValvePointer(kValveResidential, &res));
  ASSERT_NE(res, nullptr);
  struct Case {
    int32_t supply;  // four people per unit
    float at0, at22;
  };
  const Case cases[] = {
      {0, 0.3f, -0.7f},         // the first row
      {10000, 0.2f, -0.9f},     // 40000 people: on the second row
      {15000, 0.15f, -1.0f},    // 60000: halfway between the 40000 and 80000 rows
      {250000, 0.05f, -1.5f},   // a million: the last row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.supply);
    res->TotalCitySupply = c.supply;
    budget->calculateValveModifiers();
    EXPECT_NEAR(budget->GetValveModifier(0), c.at0, 1e-5);
    EXPECT_NEAR(budget->GetValveModifier(22), c.at22, 1e-5);
    budget->SetTaxRate(goBudgetLayer::kResidentialProp, 22);
    EXPECT_NEAR(res->GetTaxModifier(), c.at22, 1e-5);
  }
  // Neutral at 7 on both rows around 60000 people: no modifier halfway either.
  res->TotalCitySupply = 15000;
  budget->calculateValveModifiers();
  EXPECT_NEAR(budget->GetValveModifier(7), 0.0f, 1e-6);
}

TEST_F(BudgetTest, YearEndOpensTheBudgetWhenMoneyIsShortOrAutoBudgetIsOff) {
  struct Case {
    int64_t funds;
    bool autoBudget, opens;
  };
  const Case cases[] = {{-50000, true, true},    {50000, true, false},    {50000, false, true},
                        {-150000, true, false},  {-150000, false, false}, {-100000, false, false},
                        {-99999, true, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(goBudgetLayer::WantsYearEndBudget(c.funds, c.autoBudget), c.opens) << c.funds << " " << c.autoBudget;
  }
}

TEST_F(BudgetTest, YearToDateRestartsAfterJanuary) {
  city->m_valveLayer->mpTaxableResidentialDensity = 1000;
  city->m_landValueLayer->mAverageValue = 100;
  budget->SetTaxRate(goBudgetLayer::kResidentialProp, 9);
  endMonth(11, 1990);
  endMonth(12, 1990);
  EXPECT_EQ(budget->mResPropTotal, 62);  // the whole year through January
  endMonth(1, 1991);
  EXPECT_EQ(budget->mResPropTotal, 31);  // January only
}

TEST_F(BudgetTest, DisasterReliefReachesTheFundsAtTheMonthEnd) {
  budget->SetFunds(1000);
  city->SetSimDate(cRZDate(4u, 10u, 1990u).DayNumber());
  budget->DepositDisasterReliefFunds(500);
  EXPECT_EQ(budget->GetTotalFunds(), 1000);
  endMonth(4, 1990);
  EXPECT_EQ(budget->mDisasterReliefIncome[3], 500);
  EXPECT_EQ(budget->mDisasterReliefIncome[4], 0);
  EXPECT_GE(budget->GetTotalFunds(), 1500 - 100);  // ordinances may cost a little
}

TEST_F(BudgetTest, WithdrawalsNeverTakeTheFundsBelowZero) {
  budget->SetFunds(100);
  EXPECT_FALSE(budget->WithdrawFunds(101));
  EXPECT_EQ(budget->GetTotalFunds(), 100);
  budget->BeginTemporaryMode();
  EXPECT_TRUE(budget->WithdrawFunds(5000));
  budget->EndTemporaryMode();
  EXPECT_EQ(budget->GetTotalFunds(), 100);
  EXPECT_TRUE(budget->WithdrawFunds(100));
  EXPECT_EQ(budget->GetTotalFunds(), 0);
  EXPECT_EQ(budget->GetSecondFunds(), 0);
  budget->SetFunds(-5);
  EXPECT_FALSE(budget->WithdrawFunds(1));
  EXPECT_TRUE(budget->WithdrawFunds(0));
}

TEST_F(BudgetTest, DebtFloorHoldsTheFundsAboveMinusOneHundredThousand) {
  evCheatCode ev;
  ev.m_code = "WE PAY IT";
  for (bool floor : {false, true}) {
    SCOPED_TRACE(floor);
    if (floor) {
      EXPECT_EQ(budget->_processCheatCode(&ev), EV_RESULT_HANDLED);
    }
    budget->SetFunds(-250000);
    endMonth(5, 1990);
    uint32_t h = 1;
    budget->GetFundsHistory()->GetMonthData(h);
    EXPECT_EQ(h, 0u);
    if (floor) {
      EXPECT_EQ(budget->GetTotalFunds(), -99999);
    } else {
      EXPECT_LE(budget->GetTotalFunds(), -250000);
    }
  }
}

// --- prices -------------------------------------------------------------------

TEST_F(BudgetTest, PricesByIdAndByClassWithTheNearestAncestor) {
  EXPECT_EQ(budget->GetCost(6), 1u);
  EXPECT_EQ(budget->GetCost(7), 2u);
  EXPECT_EQ(budget->GetCost(13), 0u);
  EXPECT_EQ(budget->GetCost(-1), 0u);
  EXPECT_EQ(budget->GetCost(&goRoad::s_typeInfo), 4u);
  EXPECT_EQ(budget->GetCost(&goRoadBridge::s_typeInfo), 40u);
  EXPECT_EQ(budget->GetCost(&goDamagedRoad::s_typeInfo), 4u);  // inherits goRoad's price
  EXPECT_EQ(budget->GetCost(&FixtureHome::s_typeInfo), 0u);      // nothing priced above it
  EXPECT_EQ(budget->GetCost(&FixtureHome::s_typeInfo), 0u);

  goOrdinanceLayer* ord = city->m_ordinanceLayer;
  ASSERT_TRUE(ord->SetOrdinance(goOrdinanceLayer::kOrdinance_TireRecycling, true));
  EXPECT_EQ(budget->GetCost(&goRoad::s_typeInfo), 4u);         // 10 % of 4 truncates to nothing
  EXPECT_EQ(budget->GetCost(&goRoadBridge::s_typeInfo), 36u);
  EXPECT_EQ(budget->GetCost(&goDamagedRoad::s_typeInfo), 4u);  // the reduction is not inherited

  evCheatCode ev;
  ev.m_code = "u go slow";
  budget->_processCheatCode(&ev);
  EXPECT_EQ(budget->GetCost(&goRoad::s_typeInfo), 0u);
  EXPECT_EQ(budget->GetCost(7), 0u);
  budget->_processCheatCode(&ev);
  EXPECT_EQ(budget->GetCost(7), 2u);
}

// --- bonds --------------------------------------------------------------------

TEST_F(BudgetTest, IssueBondRoundsAndRefuses) {
  struct Case {
    uint32_t amount;
    bool issued;
    uint32_t principal;
  };
  const Case cases[] = {{24999, true, 20000}, {4999, false, 0}, {30000, false, 0}, {25000, true, 25000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.amount);
    budget->SetFunds(0);
    const int32_t before = budget->GetBondCount();
    EXPECT_EQ(budget->IssueBond(c.amount), c.issued);
    if (!c.issued) {
      EXPECT_EQ(budget->GetBondCount(), before);
      continue;
    }
    const goBudgetLayer::tBond& b = budget->GetBond(uint32_t(before));
    EXPECT_EQ(b.principal, c.principal);
    EXPECT_EQ(b.monthlyPayment, c.principal / 100);
    EXPECT_EQ(b.totalToRepay, c.principal / 100 * 120);
    EXPECT_EQ(budget->GetTotalFunds(), int64_t(c.principal));
  }
}

TEST_F(BudgetTest, TenBondsAtMostAndTheLimitIsInclusive) {
  for (int i = 0; i < 9; ++i) ASSERT_TRUE(budget->IssueBond(25000));
  EXPECT_TRUE(budget->IssueBond(25000));  // exactly 250000
  EXPECT_EQ(budget->mTotalBorrowed, 250000);
  EXPECT_FALSE(budget->IssueBond(5000));
  EXPECT_EQ(budget->GetBondCount(), 10);
}

TEST_F(BudgetTest, BondsRetireWithTheirLastPaymentOrTheirEndDate) {
  // Issued in March: 120 payments, the last at the end of February ten years
  // later. December bonds retire too.
  for (unsigned issueMonth : {3u, 12u}) {
    SCOPED_TRACE(issueMonth);
    city->SetSimDate(cRZDate(issueMonth, 5u, 1990u).DayNumber());
    ASSERT_TRUE(budget->IssueBond(25000));
    unsigned month = issueMonth, year = 1990, payments = 0;
    while (budget->GetBondCount() > 0 && payments < 200) {
      endMonth(month, year);
      ++payments;
      if (++month == 13) {
        month = 1;
        ++year;
      }
    }
    EXPECT_EQ(payments, 120u);
    EXPECT_EQ(budget->mTotalBorrowed, 0);
    EXPECT_TRUE(budget->IssueBond(25000));
  }
}

// A rescheduled bond ends the given number of months after this month:
// rescheduled in March over 4 months, it ends in July. It pays no more than
// is left, and at its end date all that is left.
TEST_F(BudgetTest, RescheduledBondEndsAtItsDateOwingNothing) {
  struct Case {
    unsigned month;  // rescheduled in this month of 1990
    uint32_t payment, months;
    unsigned retiredMonth, retiredYear;
    uint32_t lastPayment;
  };
  const Case cases[] = {
      {3, 7000, 4, 7, 1990, 2000},      // 28000 by June, the 2000 left in July
      {3, 1000, 4, 7, 1990, 26000},     // the end date takes the 26000 left
      {3, 0, 1, 4, 1990, 30000},
      {12, 0, 1, 1, 1991, 30000},       // past December: into the next year
      {11, 100, 13, 12, 1991, 28700},   // 11 + 13 % 12 = 12: December of 1990 + 13 / 12
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.month << " " << c.payment << " " << c.months);
    city->SetSimDate(cRZDate(c.month, 5u, 1990u).DayNumber());
    ASSERT_TRUE(budget->IssueBond(25000));  // 30000 to repay
    EXPECT_TRUE(budget->AdjustBondMonthlyPayment(0, c.payment, c.months));
    unsigned month = c.month, year = 1990;
    uint32_t paid = 0;
    for (int guard = 0; budget->GetBondCount() > 0 && guard < 40; ++guard) {
      endMonth(month, year);
      paid += budget->mBondPayments[month - 1];
      if (budget->GetBondCount() == 0) break;
      if (++month == 13) month = 1, ++year;
    }
    EXPECT_EQ(month, c.retiredMonth);
    EXPECT_EQ(year, c.retiredYear);
    EXPECT_EQ(budget->mBondPayments[month - 1], c.lastPayment);
    EXPECT_EQ(paid, 30000u);
    EXPECT_EQ(budget->mTotalBorrowed, 0);
  }
}

TEST_F(BudgetTest, RescheduledBondPaysNoMoreThanWhatIsLeft) {
  city->SetSimDate(cRZDate(6u, 1u, 1990u).DayNumber());
  ASSERT_TRUE(budget->IssueBond(10000));  // 100 a month, 12000 in all
  ASSERT_TRUE(budget->IssueBond(5000));
  EXPECT_TRUE(budget->AdjustBondMonthlyPayment(0, 7000, 24));
  EXPECT_FALSE(budget->AdjustBondMonthlyPayment(2, 100, 12));
  EXPECT_FALSE(budget->AdjustBondMonthlyPayment(0, 100, 0));
  endMonth(6, 1990);
  EXPECT_EQ(budget->GetBond(0).amountLeft, 5000u);
  endMonth(7, 1990);
  EXPECT_EQ(budget->mBondPayments[6], 5000u + 50u);  // the rest, then the successor's payment
  EXPECT_EQ(budget->GetBondCount(), 1);
  EXPECT_EQ(budget->GetBond(0).principal, 5000u);
  EXPECT_EQ(budget->mTotalBorrowed, 5000);
}

TEST_F(BudgetTest, BondListIsTwoHundredEightyLittleEndianBytes) {
  city->SetSimDate(cRZDate(2u, 1u, 1990u).DayNumber());
  ASSERT_TRUE(budget->IssueBond(15000));
  uint8_t blob[goBudgetLayer::kBondListBytes];
  budget->EncodeBonds(blob);
  const uint8_t first[28] = {2, 0, 0, 0, 0xD0, 0x07, 0, 0, 0x98, 0x3A, 0, 0, 0x50, 0x46, 0, 0,
                             0x50, 0x46, 0, 0, 0, 0, 0, 0, 150, 0, 0, 0};
  EXPECT_EQ(memcmp(blob, first, sizeof first), 0);
  for (uint32_t i = 28; i < sizeof blob; ++i) ASSERT_EQ(blob[i], 0) << i;
  goBudgetLayer other;
  other.DecodeBonds(blob);
  uint8_t again[goBudgetLayer::kBondListBytes];
  other.EncodeBonds(again);
  EXPECT_EQ(memcmp(blob, again, sizeof blob), 0);
}

// --- departments ---------------------------------------------------------------

TEST_F(BudgetTest, DepartmentsArePaidNeedTimesPercentage) {
  auto* fire = new goFireDeptBudget;
  auto* police = new goPoliceDeptBudget;
  auto* police2 = new goPoliceDeptBudget;
  for (goDepartmentBudget* d : {(goDepartmentBudget*)fire, (goDepartmentBudget*)police, (goDepartmentBudget*)police2})
    ASSERT_TRUE(budget->_addChild(d, nullptr));
  fire->Init(city);
  police->Init(city);
  police2->Init(city);
  EXPECT_FALSE(budget->AddDepartmentBudget(nullptr));
  ASSERT_TRUE(budget->AddDepartmentBudget(fire));
  ASSERT_TRUE(budget->AddDepartmentBudget(police));
  ASSERT_TRUE(budget->AddDepartmentBudget(police2));  // replaces the first
  goDepartmentBudget* found = nullptr;
  ASSERT_TRUE(budget->GetDepartmentBudget(kPoliceDeptBudgetID, found));
  EXPECT_EQ(found, police2);
  EXPECT_FALSE(budget->GetDepartmentBudget(e_DepartmentBudget(6), found));  // no such department
  EXPECT_EQ(found, nullptr);

  fire->SetTotalFundingNeeded(1999);
  fire->SetFundingPercentage(50);
  EXPECT_EQ(fire->mFundingAmt, 999);
  EXPECT_EQ(budget->GetDepartmentFundingRate(kFireDeptBudgetID), 50);
  EXPECT_EQ(city->m_fireLayer->GetFundingPercentage(), 50);
  fire->SetFundingPercentage(0);
  EXPECT_EQ(fire->mFundingAmt, 0);
  fire->SetFundingPercentage(-20);  // would turn the payment into income
  EXPECT_EQ(fire->mFundingPercentage, 0);
  EXPECT_EQ(city->m_fireLayer->GetFundingPercentage(), 0);  // the layer gets the clamped percentage

  fire->SetFundingPercentage(100);
  police->SetTotalFundingNeeded(300);
  police2->SetTotalFundingNeeded(400);
  budget->SetFunds(10000);
  endMonth(8, 1990);
  EXPECT_EQ(fire->mMonthlyFunding[7], 1999);
  EXPECT_EQ(police2->mMonthlyFunding[7], 400);
  EXPECT_EQ(police->mMonthlyFunding[7], 0);  // no longer registered, not paid
  EXPECT_EQ(fire->mTotalSpending, 1999);
}

// --- figures and estimates ------------------------------------------------------

// A steady year: 31 of residential tax and 50 of fire spending a month. The
// year-end estimate adds k = 13 - month open months to the year to date, so
// it names the whole year in every month. In January the year to date still
// holds last year (for the year-end budget), and the estimate leaves it out.
TEST_F(BudgetTest, YearEndEstimatesAddTheMonthsStillOpen) {
  city->m_valveLayer->mpTaxableResidentialDensity = 1000;
  city->m_landValueLayer->mAverageValue = 100;
  budget->SetTaxRate(goBudgetLayer::kResidentialProp, 9);
  budget->SetTaxRate(goBudgetLayer::kCommercialProp, 0);
  budget->SetTaxRate(goBudgetLayer::kIndustrialProp, 0);
  auto* fire = new goFireDeptBudget;
  ASSERT_TRUE(budget->_addChild(fire, nullptr));
  fire->Init(city);
  ASSERT_TRUE(budget->AddDepartmentBudget(fire));
  fire->SetTotalFundingNeeded(100);
  fire->SetFundingPercentage(50);
  budget->SetFunds(100000);

  struct Case {
    unsigned month, year;
    int64_t ytdTax, estTax, ytdFire, estFire;
  };
  const Case cases[] = {
      {1, 1990, 0, 372, 0, 600},        // nothing booked yet: twelve open months
      {2, 1990, 31, 372, 50, 600},      // January's figure + 11 months
      {7, 1990, 186, 372, 300, 600},    // k = 6
      {12, 1990, 341, 372, 550, 600},   // k = 1
      {1, 1991, 372, 372, 600, 600},    // last year's total shown so far, left out of the estimate
      {2, 1991, 31, 372, 50, 600},
  };
  unsigned month = 1, year = 1990;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.month << "/" << c.year);
    while (month != c.month || year != c.year) {
      endMonth(month, year);
      if (++month == 13) month = 1, ++year;
    }
    city->SetSimDate(cRZDate(c.month, 15u, c.year).DayNumber());
    EXPECT_EQ(budget->GetEstTaxIncomeNextMonth(goBudgetLayer::kResidentialProp), 31);
    EXPECT_EQ(budget->GetYTDTaxIncome(goBudgetLayer::kResidentialProp), c.ytdTax);
    EXPECT_EQ(budget->GetEstTaxIncome(goBudgetLayer::kResidentialProp), c.estTax);
    EXPECT_EQ(budget->GetEstTaxIncome(goBudgetLayer::kCommercialProp), 0);
    EXPECT_EQ(budget->GetYTDDepartmentExpenses(kFireDeptBudgetID), c.ytdFire);
    EXPECT_EQ(budget->GetEstDepartmentExpensesNextMonth(kFireDeptBudgetID), 50);
    EXPECT_EQ(budget->GetEstDepartmentExpenses(kFireDeptBudgetID), c.estFire);
    EXPECT_EQ(budget->GetEstIncome(), c.estTax);
    EXPECT_EQ(budget->GetEstExpenses(), c.estFire);
    EXPECT_EQ(budget->GetYTDIncome(), c.ytdTax + budget->mYTDOrdIncome + budget->mYTDFareIncome);
    EXPECT_EQ(budget->GetEstFundsAtYearEnd(), budget->GetTotalFunds() + int64_t(13 - c.month) * (31 - 50));
  }
  // Another category is refused, with the log line, and yields nothing.
  EXPECT_EQ(budget->GetEstTaxIncomeNextMonth(goBudgetLayer::kMaxTaxCategory), 0);
  EXPECT_EQ(budget->GetEstTaxIncome(goBudgetLayer::tTaxType(-1)), 0);
}

// Bond end months are month numbers (1-12), as the month end retires them: a
// bond ending this year pays from this month through its end month. The
// estimate made in June is what the month ends then charge.
TEST_F(BudgetTest, BondEstimatesCountThePaymentsStillDue) {
  city->SetSimDate(cRZDate(6u, 10u, 1990u).DayNumber());
  ASSERT_TRUE(budget->IssueBond(10000));  // 100 a month until June 2000
  ASSERT_TRUE(budget->IssueBond(5000));    // 6000 to repay, as the two below
  ASSERT_TRUE(budget->AdjustBondMonthlyPayment(1, 50, 3));  // 50 until August, the rest in September
  ASSERT_TRUE(budget->IssueBond(5000));
  ASSERT_TRUE(budget->AdjustBondMonthlyPayment(2, 70, 1));  // 70 in June, the rest in July
  ASSERT_TRUE(budget->IssueBond(5000));
  ASSERT_TRUE(budget->AdjustBondMonthlyPayment(3, 1000, 12));  // ends in 1991, capped by what is left
  ASSERT_EQ(budget->GetBond(1).endMonth, 9);
  budget->SetFunds(1000000);

  EXPECT_EQ(budget->GetEstBondExpensesNextMonth(), 100 + 50 + 70 + 1000);
  const int64_t expected = 7 * 100 + 6000 + 6000 + 6000;
  EXPECT_EQ(budget->GetEstBondExpenses(), expected);
  for (unsigned m = 6; m <= 12; ++m) endMonth(m, 1990);
  EXPECT_EQ(budget->GetYTDBondExpenses(), expected);

  // December: one open month; the bond rescheduled to end next year pays once more.
  city->SetSimDate(cRZDate(12u, 1u, 1991u).DayNumber());
  ASSERT_EQ(budget->GetBondCount(), 1);
  ASSERT_TRUE(budget->AdjustBondMonthlyPayment(0, 100, 1));
  EXPECT_EQ(budget->GetBond(0).endMonth, 1);  // January 1992
  EXPECT_EQ(budget->GetEstBondExpenses(), budget->GetYTDBondExpenses() + 100);
  // In its end month the next payment is all that is left.
  city->SetSimDate(cRZDate(1u, 1u, 1992u).DayNumber());
  EXPECT_EQ(budget->GetEstBondExpensesNextMonth(), int64_t(budget->GetBond(0).amountLeft));
}

// Without departments the department figures are 0 and the sums are the
// other lines alone.
TEST_F(BudgetTest, EstimatesWithoutDepartments) {
  goBudgetLayer bare;
  bare.mYTDOrdExpense = 40;
  bare.mYTDNeighborDealExpense = 7;
  bare.mYTDBondPayments = 300;
  bare.mYTDOrdIncome = 11;
  bare.mYTDDisasterReliefIncome = 5;
  bare.mDisasterReliefIncome[0] = 2;  // booked this month (no city: January)
  for (e_DepartmentBudget id : {kFireDeptBudgetID, kHealthDeptBudgetID, kRailDeptBudgetID}) {
    EXPECT_EQ(bare.GetYTDDepartmentExpenses(id), 0);
    EXPECT_EQ(bare.GetEstDepartmentExpensesNextMonth(id), 0);
    EXPECT_EQ(bare.GetEstDepartmentExpenses(id), 0);
  }
  EXPECT_EQ(bare.GetYTDExpenses(), 347);
  EXPECT_EQ(bare.GetEstExpensesNextMonth(), 0);
  // In January the year to date is last year's: the year-end estimates hold
  // only what this year brings, the relief booked this month.
  EXPECT_EQ(bare.GetEstExpenses(), 0);
  EXPECT_EQ(bare.GetYTDIncome(), 16);
  EXPECT_EQ(bare.GetEstIncomeNextMonth(), 2);
  EXPECT_EQ(bare.GetEstIncome(), 2);
}

// --- saving --------------------------------------------------------------------

TEST_F(BudgetTest, SavedBudgetComesBackWithItsBondsDepartmentsAndHistory) {
  city->SetSimDate(cRZDate(3u, 1u, 1991u).DayNumber());
  ASSERT_TRUE(budget->IssueBond(25000));
  ASSERT_TRUE(budget->IssueBond(10000));
  ASSERT_TRUE(budget->AdjustBondMonthlyPayment(1, 333, 17));
  budget->SetTaxRate(goBudgetLayer::kIndustrialProp, 12);
  goDepartmentBudget* fire = nullptr;
  ASSERT_TRUE(budget->GetDepartmentBudget(kFireDeptBudgetID, fire));
  fire->SetTotalFundingNeeded(1234);
  fire->SetFundingPercentage(80);
  city->m_valveLayer->mpTaxableResidentialDensity = 500;
  city->m_landValueLayer->mAverageValue = 90;
  budget->mMinAverageLV = 70;
  endMonth(3, 1991);
  budget->DepositDisasterReliefFunds(77);
  budget->mYearStartFunds = 4321;

  goBudgetLayer* loaded = hxCast<goBudgetLayer>(reloadThroughFile(budget, m_dir + "/budget.sav"));
  ASSERT_NE(loaded, nullptr);
  expectSameValues(budget, loaded);
  EXPECT_EQ(loaded->GetBondCount(), 2);
  EXPECT_EQ(loaded->GetYearStartFunds(), 4321);
  uint8_t a[goBudgetLayer::kBondListBytes], b[goBudgetLayer::kBondListBytes];
  budget->EncodeBonds(a);
  loaded->EncodeBonds(b);
  EXPECT_EQ(memcmp(a, b, sizeof a), 0);  // the bond list byte for byte
  // The departments and the funds history come back as children.
  unsigned departments = 0, histories = 0;
  for (objNode* c = budget->getChildren(); c; c = c->getNext()) {
    objNode* twin = nullptr;
    for (objNode* d = loaded->getChildren(); d && !twin; d = d->getNext())
      if (d->getClass() == c->getClass()) twin = d;
    ASSERT_NE(twin, nullptr) << c->getClass()->getName();
    expectSameValues(c, twin);
    departments += hxCast<goDepartmentBudget>(c) != nullptr;
    histories += hxCast<goGraphInfo>(c) != nullptr;
  }
  EXPECT_EQ(departments, 6u);
  EXPECT_EQ(histories, 1u);
  loaded->destroy();
}

// A city saved without its funds of 1 January: they are the funds now less
// what this year booked (nothing in January, when the totals are last year's).
TEST_F(BudgetTest, UnrecordedYearStartFundsComeFromThisYearsBooks) {
  budget->mYearStartFunds = goBudgetLayer::kYearStartUnknown;
  budget->SetFunds(5000);
  budget->mYTDOrdIncome = 900;
  budget->mYTDOrdExpense = 60;
  city->SetSimDate(cRZDate(7u, 15u, 1991u).DayNumber());
  EXPECT_EQ(budget->GetYearStartFunds(), 5000 - 900 + 60);
  city->SetSimDate(cRZDate(1u, 15u, 1991u).DayNumber());
  EXPECT_EQ(budget->GetYearStartFunds(), 5000);
}

TEST_F(BudgetTest, LoadedBondListMustBeTwoHundredEightyBytesAndRatesAreClamped) {
  struct Case {
    uint32_t bytes;  // 0: no "BondList"
    bool loads;
  };
  const Case cases[] = {{280, true}, {0, true}, {279, false}, {308, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    std::vector<uint8_t> bonds(400, 0);
    bonds[0] = 6;  // the first record's end month
    gvFileIter doc(GV_WRITE);
    if (c.bytes) doc.updateValue("BondList", static_cast<void*>(bonds.data()), c.bytes);
    uint8_t* data = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(doc.save(true, &data, &size, MEM_TEMP), GV_WRITE);
    gvFileIter in(GV_READ);
    ASSERT_EQ(in.load(data, size), GV_READ);
    MemoryManager::Free(MEM_TEMP, data);
    goBudgetLayer other;
    other.mResPropRate = -3;
    other.mIndPropRate = 120;
    other.mBondCount = 11;
    EXPECT_EQ(other._postLoadObject(&in, false), c.loads);
    if (!c.loads) continue;
    EXPECT_EQ(other.GetBond(0).endMonth, c.bytes ? 6 : 0);
    EXPECT_EQ(other.GetTaxRate(goBudgetLayer::kResidentialProp), 0);
    EXPECT_EQ(other.GetTaxRate(goBudgetLayer::kIndustrialProp), 22);
    EXPECT_EQ(other.GetBondCount(), 10);
  }
}

}  // namespace
}  // namespace simtest
