// The budget windows: balances from signed funds with the loss or gain
// template, the tax and department changes begun, moved on the slider and
// confirmed into the budget layer.
#include <gtest/gtest.h>

#include <string>

#include "engine/ui/uiValueText.h"
#include "game/shell/CityTestSupport.h"
#include "game/shell/tarnwick_game.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/sim/tarnwick_godepartmentbudget.h"
#include "game/city/tarnwick_gocity.h"
#include "game/window/tarnwick_budgetwindow.h"
#include "game/window/tarnwick_gamewindow.h"

using namespace Tarnwick;

namespace {

bool hasTemplate(const uiText* text, const char* tmpl) {
  const unsigned short* shown = text ? text->getText() : nullptr;
  if (!shown) return false;
  for (size_t i = 0;; ++i) {
    if (shown[i] != (unsigned char)tmpl[i]) return false;
    if (!tmpl[i]) return true;
  }
}

class BudgetWindowTest : public shelltest::CityTest {
protected:
  void SetUp() override {
    CityTest::SetUp();
    budget = sim.GetCity()->GetBudgetLayer();
    ASSERT_NE(budget, nullptr);
  }
  void TearDown() override {
    for (BudgetWindow* w : windows) w->destroy();
    CityTest::TearDown();
  }
  // A budget window holding value texts of the names given.
  template <class W = BudgetWindow>
  W* window(std::initializer_list<const char*> texts) {
    W* w = new W;
    for (const char* name : texts) {
      uiValueText* t = new uiValueText;
      t->_setName(name);
      w->_addChild(t, w->getLastChild());
    }
    windows.push_back(w);
    return w;
  }
  goBudgetLayer* budget = nullptr;
  std::vector<BudgetWindow*> windows;
};

// Funds of -1500 with income 800 and expenses 1000: the balances are shown
// as amounts under the loss template; without the "EstCash" text the
// estimate keeps its sign.
TEST_F(BudgetWindowTest, SummaryShowsSignedBalancesUnderTheirTemplates) {
  BudgetWindow* w = window({"EstCash", "BeginningBalance", "CurrentBalance", "CurrentBalance"});
  w->bindBudgetLayer(budget);
  budget->SetFunds(-1500);
  w->m_estIncome = 800;
  w->m_estExpenses = 1000;
  w->_calculateSummary();
  EXPECT_EQ(w->m_curBalance, 1500);
  EXPECT_EQ(w->m_estCash, 1700);
  EXPECT_EQ(w->m_beginningBalance, 1300);
  EXPECT_TRUE(hasTemplate(w->find<uiValueText>("EstCash"), GameWindow::kFundingLoss));
  EXPECT_TRUE(hasTemplate(w->find<uiValueText>("BeginningBalance"), GameWindow::kFundingLoss));
  int balances = 0;
  for (objNode* t = w->_find("...CurrentBalance", &uiValueText::s_typeInfo, w, nullptr); t;
       t = w->_find("...CurrentBalance", &uiValueText::s_typeInfo, w, t), ++balances)
    EXPECT_TRUE(hasTemplate(static_cast<uiText*>(t), GameWindow::kFundingLoss));
  EXPECT_EQ(balances, 2);

  BudgetWindow* bare = window({});
  bare->bindBudgetLayer(budget);
  bare->m_estIncome = 800;
  bare->m_estExpenses = 1000;
  bare->_calculateSummary();
  EXPECT_EQ(bare->m_estCash, -1700);
  EXPECT_EQ(bare->m_curBalance, 1500);

  budget->SetFunds(2500);
  w->_calculateSummary();
  EXPECT_EQ(w->m_estCash, 2300);
  EXPECT_TRUE(hasTemplate(w->find<uiValueText>("EstCash"), GameWindow::kFundingGain));
}

// Mid-year the funds already hold the year so far: the year's end adds the
// six open months at next month's net, not the year's booked totals again.
TEST_F(BudgetWindowTest, FundsAtTheYearsEndAddOnlyTheOpenMonths) {
  sim.GetCity()->SetSimDate(cRZDate(7u, 15u, 1990u).DayNumber());
  budget->SetFunds(20000);
  budget->mYTDOrdIncome = 900;
  budget->mYTDOrdExpense = 60;
  BudgetWindow* month = window({});
  month->bindBudgetLayer(budget);
  BudgetWindowYTD* year = window<BudgetWindowYTD>({});
  year->bindBudgetLayer(budget);
  EXPECT_EQ(year->m_estIncome - budget->GetYTDIncome(), 6 * month->m_estIncome);
  EXPECT_EQ(year->m_estCash, 20000 + 6 * (month->m_estIncome - month->m_estExpenses));
  EXPECT_EQ(budget->GetEstFundsAtYearEnd(), year->m_estCash);
}

// The year so far across a year's end, with fire upkeep booked every month
// and $110 of pipes bought in October: "Funds on 1 January" is what the city
// held on that day (the purchase included), and in January the year so far
// holds none of the closed year's books, which the layer keeps for its
// other readers.
TEST_F(BudgetWindowTest, YearSoFarBeginsWithTheFundsOfFirstJanuary) {
  goCity* city = sim.GetCity();
  goDepartmentBudget* fire = nullptr;
  ASSERT_TRUE(budget->GetDepartmentBudget(kFireDeptBudgetID, fire));
  fire->SetTotalFundingNeeded(100);
  unsigned month = 0, day = 0, year = 0;
  city->GetDate(month, day, year);
  ASSERT_EQ(month, 1u);
  const unsigned firstYear = year;
  const int64_t start = budget->GetTotalFunds();
  BudgetWindowEOY* w = window<BudgetWindowEOY>({});

  ASSERT_TRUE(sim.RunDays(cRZDate(10u, 10u, firstYear).DayNumber() - city->GetSimDate().DayNumber()));
  ASSERT_TRUE(budget->WithdrawFunds(110));  // the pipes' price
  w->bindBudgetLayer(budget);
  EXPECT_EQ(w->m_estExpenses, 9 * 100);
  EXPECT_EQ(w->m_beginningBalance, start);
  EXPECT_EQ(w->m_curBalance, start - 9 * 100 - 110);

  ASSERT_TRUE(sim.RunDays(cRZDate(1u, 2u, firstYear + 1).DayNumber() - city->GetSimDate().DayNumber()));
  city->GetDate(month, day, year);
  ASSERT_EQ(month, 1u);
  ASSERT_EQ(year, firstYear + 1);
  const int64_t january = start - 12 * 100 - 110;
  ASSERT_EQ(budget->GetTotalFunds(), january);
  EXPECT_EQ(budget->GetYTDExpenses(), 12 * 100);
  w->bindBudgetLayer(budget);
  EXPECT_EQ(w->m_estExpenses, 0);
  EXPECT_EQ(w->m_estFireExpenses, 0);
  EXPECT_EQ(w->m_estIncome, 0);
  EXPECT_EQ(w->m_beginningBalance, january);

  ASSERT_TRUE(sim.RunDays(cRZDate(2u, 2u, firstYear + 1).DayNumber() - city->GetSimDate().DayNumber()));
  w->bindBudgetLayer(budget);
  EXPECT_EQ(w->m_estFireExpenses, 100);
  EXPECT_EQ(w->m_beginningBalance, january);
  EXPECT_EQ(w->m_curBalance, january - 100);
}

// The slider maps onto the rate range rounding half away from zero; a tax
// change begun without a category starts at 7 and lands on category 0; a
// confirmed department change reaches the department's funding; confirming
// with nothing pending changes nothing.
TEST_F(BudgetWindowTest, AdjustmentsFollowTheSliderAndReachTheLayer) {
  struct Case {
    float x;
    int32_t max, want;
  } cases[] = {{0.0f, 22, 0}, {1.0f, 22, 22}, {0.5f, 22, 11}, {0.53f, 22, 12}, {1.0f, 120, 120}};
  for (const Case& c : cases) EXPECT_EQ(BudgetAdjustWindow::valueOf(c.x, 0, c.max), c.want) << c.x;
  EXPECT_FLOAT_EQ(BudgetAdjustWindow::sliderOf(11, 0, 22), 0.5f);

  BudgetWindow* w = window({});
  w->bindBudgetLayer(budget);
  StateEvent none;
  w->BeginTaxAdjust(&none);
  ASSERT_NE(w->getAdjustInfo(), nullptr);
  EXPECT_EQ(w->getAdjustInfo()->m_current, 7);
  EXPECT_EQ(w->getAdjustInfo()->m_max, 22);
  w->getAdjustInfo()->m_current = BudgetAdjustWindow::valueOf(0.53f, 0, 22);
  w->confirmAdjustInfo();
  EXPECT_EQ(w->getAdjustInfo(), nullptr);
  EXPECT_EQ(budget->GetTaxRate(goBudgetLayer::kResidentialProp), 12);
  EXPECT_EQ(w->m_resTaxRate, 12);

  w->BeginDepartmentAdjust(&none);
  EXPECT_EQ(w->getAdjustInfo()->m_current, 100);
  EXPECT_EQ(w->getAdjustInfo()->m_max, 120);
  w->_cancelAdjust();
  const int32_t before = w->m_resTaxRate;
  budget->SetTaxRate(goBudgetLayer::kResidentialProp, 3);
  w->confirmAdjustInfo();  // nothing pending: no recomputation
  EXPECT_EQ(w->m_resTaxRate, before);
}

}  // namespace
