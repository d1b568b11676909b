// The budget layer's figures for the budget window and the advisor: the year
// so far, next month and the year's end for every income and expense line.
// Every getter is read-only. Sums saturate: totals come from saves.
#include <cmath>

#include "game/advisor/tarnwick_goadvisorforbudget.h"
#include "game/city/tarnwick_gocity.h"
#include "game/net/tarnwick_gotrafficlayer.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/sim/tarnwick_goordinancelayer.h"
#include "platform/log/logServer.h"

namespace Tarnwick {

namespace {

int64_t add(int64_t a, int64_t b) {
  int64_t r;
  if (!__builtin_add_overflow(a, b, &r)) return r;
  return b > 0 ? INT64_MAX : INT64_MIN;
}

int64_t sub(int64_t a, int64_t b) {
  int64_t r;
  if (!__builtin_sub_overflow(a, b, &r)) return r;
  return b < 0 ? INT64_MAX : INT64_MIN;
}

int64_t times(int64_t months, int64_t v) {
  int64_t r;
  if (!__builtin_mul_overflow(months, v, &r)) return r;
  return (v > 0) == (months > 0) ? INT64_MAX : INT64_MIN;
}

bool knownCategory(goBudgetLayer::tTaxType c) {
  if (c >= goBudgetLayer::kResidentialProp && c < goBudgetLayer::kMaxTaxCategory) return true;
  TW_LOG_WARNING("^YUnknown tax category.^^\f");
  return false;
}

}  // namespace

int64_t goBudgetLayer::FareIncome(float lastMonthlyIncome) {
  if (!std::isfinite(lastMonthlyIncome)) return 0;
  if (lastMonthlyIncome >= 9.2e18f) return INT64_MAX;
  if (lastMonthlyIncome <= -9.2e18f) return INT64_MIN;
  return int64_t(lastMonthlyIncome);
}

void goBudgetLayer::_currentMonth(uint32_t& c, uint32_t& y) const {
  unsigned month = 1, day = 1, year = 1900;
  if (m_city) m_city->GetDate(month, day, year);
  c = month == 0 ? 0 : month - 1 > 11 ? 11 : month - 1;
  y = year;
}

int64_t goBudgetLayer::_bondPaymentsLeft(const tBond& b, uint32_t c, uint32_t y, bool nextMonthOnly) {
  // End months are month numbers 1-12 as the month end retires them (it
  // compares them with the closing month's index + 1): the last payment is
  // made at the close of month index endMonth - 1.
  int64_t months = 0;
  if (y < b.endYear)
    months = nextMonthOnly ? 1 : 12 - int64_t(c);
  else if (y == b.endYear && b.endMonth >= 1 && uint32_t(b.endMonth - 1) >= c) {
    // The close of the end month charges all that is left.
    if (!nextMonthOnly || uint32_t(b.endMonth - 1) == c) return int64_t(b.amountLeft);
    months = 1;
  }
  // The month end never charges more than what is left.
  const int64_t due = months * int64_t(b.monthlyPayment);
  return due < int64_t(b.amountLeft) ? due : int64_t(b.amountLeft);
}

// --- year to date ------------------------------------------------------------

int64_t goBudgetLayer::GetYTDTaxIncome(tTaxType c) const {
  if (c < 0 || c >= kMaxTaxCategory) return 0;
  return *const_cast<goBudgetLayer*>(this)->_line(c).total;
}

int64_t goBudgetLayer::GetYTDIncome() const {
  int64_t v = add(add(mResPropTotal, mComPropTotal), mIndPropTotal);
  for (int64_t x : {mYTDOrdIncome, mYTDFareIncome, mYTDNeighborDealIncome, mYTDBusinessDealIncome,
                    mYTDDisasterReliefIncome})
    v = add(v, x);
  return v;
}

int64_t goBudgetLayer::GetYTDDepartmentExpenses(e_DepartmentBudget id) const {
  goDepartmentBudget* d = nullptr;
  return GetDepartmentBudget(id, d) && d ? d->mTotalSpending : 0;
}

int64_t goBudgetLayer::GetYTDExpenses() const {
  int64_t v = 0;
  for (auto* n = m_departments.getFirst(); n; n = n->next) v = add(v, n->value->mTotalSpending);
  return add(add(add(v, mYTDNeighborDealExpense), mYTDOrdExpense), mYTDBondPayments);
}

// --- next month ------------------------------------------------------------------

int64_t goBudgetLayer::GetEstTaxIncomeNextMonth(tTaxType c) const {
  return knownCategory(c) ? _monthTax(c) : 0;
}

int64_t goBudgetLayer::GetEstOrdinanceIncomeNextMonth() const {
  return m_ordinances ? int64_t(m_ordinances->GetMonthlyIncome()) : 0;
}

int64_t goBudgetLayer::GetEstOrdinanceExpensesNextMonth() const {
  return m_ordinances ? int64_t(m_ordinances->GetMonthlyExpense()) : 0;
}

int64_t goBudgetLayer::GetEstFareIncomeNextMonth() const {
  return m_traffic ? FareIncome(m_traffic->mpLastMonthlyIncomeTransit) : 0;
}

int64_t goBudgetLayer::GetEstBusinessDealIncomeNextMonth() const {
  return m_advisor ? int64_t(m_advisor->GetTotalMonthlyBusinessDealIncome()) : 0;
}

int64_t goBudgetLayer::GetEstDisasterReliefIncomeNextMonth() const {
  uint32_t c = 0, y = 0;
  _currentMonth(c, y);
  return mDisasterReliefIncome[c];
}

int64_t goBudgetLayer::GetEstDepartmentExpensesNextMonth(e_DepartmentBudget id) const {
  goDepartmentBudget* d = nullptr;
  return GetDepartmentBudget(id, d) && d ? d->mFundingAmt : 0;
}

int64_t goBudgetLayer::GetEstBondExpensesNextMonth() const {
  uint32_t c = 0, y = 0;
  _currentMonth(c, y);
  int64_t v = 0;
  for (int32_t i = 0; i < mBondCount && i < int32_t(kMaxBonds); ++i) v += _bondPaymentsLeft(m_bonds[i], c, y, true);
  return v;
}

int64_t goBudgetLayer::GetEstIncomeNextMonth() const {
  int64_t v = add(add(GetEstFareIncomeNextMonth(), GetEstOrdinanceIncomeNextMonth()),
                  GetEstBusinessDealIncomeNextMonth());
  for (int c = 0; c < kMaxTaxCategory; ++c) v = add(v, _monthTax(tTaxType(c)));
  return add(v, GetEstDisasterReliefIncomeNextMonth());
}

int64_t goBudgetLayer::GetEstExpensesNextMonth() const {
  int64_t v = 0;
  for (auto* n = m_departments.getFirst(); n; n = n->next) v = add(v, n->value->mFundingAmt);
  return add(add(v, GetEstOrdinanceExpensesNextMonth()), GetEstBondExpensesNextMonth());
}

// --- year end ----------------------------------------------------------------------

int64_t goBudgetLayer::_openMonths() const {
  uint32_t c = 0, y = 0;
  _currentMonth(c, y);
  return 12 - int64_t(c);
}

int64_t goBudgetLayer::_thisYear(int64_t yearToDate) const {
  // Through January the year-to-date totals still hold the year that closed
  // (the year-end budget shows them): none of it is this year's.
  return _openMonths() == 12 ? 0 : yearToDate;
}

int64_t goBudgetLayer::GetEstTaxIncome(tTaxType c) const {
  if (!knownCategory(c)) return 0;
  return add(_thisYear(GetYTDTaxIncome(c)), times(_openMonths(), _monthTax(c)));
}

int64_t goBudgetLayer::GetEstOrdinanceIncome() const {
  return add(_thisYear(mYTDOrdIncome), times(_openMonths(), GetEstOrdinanceIncomeNextMonth()));
}

int64_t goBudgetLayer::GetEstOrdinanceExpenses() const {
  return add(_thisYear(mYTDOrdExpense), times(_openMonths(), GetEstOrdinanceExpensesNextMonth()));
}

int64_t goBudgetLayer::GetEstFareIncome() const {
  return add(_thisYear(mYTDFareIncome), times(_openMonths(), GetEstFareIncomeNextMonth()));
}

int64_t goBudgetLayer::GetEstBusinessDealIncome() const {
  return add(_thisYear(mYTDBusinessDealIncome), times(_openMonths(), GetEstBusinessDealIncomeNextMonth()));
}

int64_t goBudgetLayer::GetEstDisasterReliefIncome() const {
  return add(_thisYear(mYTDDisasterReliefIncome), GetEstDisasterReliefIncomeNextMonth());
}

int64_t goBudgetLayer::GetEstDepartmentExpenses(e_DepartmentBudget id) const {
  goDepartmentBudget* d = nullptr;
  if (!GetDepartmentBudget(id, d) || !d) return 0;
  return add(_thisYear(d->mTotalSpending), times(_openMonths(), d->mFundingAmt));
}

int64_t goBudgetLayer::GetEstBondExpenses() const {
  uint32_t c = 0, y = 0;
  _currentMonth(c, y);
  int64_t v = _thisYear(mYTDBondPayments);
  for (int32_t i = 0; i < mBondCount && i < int32_t(kMaxBonds); ++i)
    v = add(v, _bondPaymentsLeft(m_bonds[i], c, y, false));
  return v;
}

int64_t goBudgetLayer::GetEstIncome() const {
  int64_t v = 0;
  for (int c = 0; c < kMaxTaxCategory; ++c) v = add(v, GetEstTaxIncome(tTaxType(c)));
  for (int64_t x : {GetEstOrdinanceIncome(), GetEstFareIncome(), GetEstBusinessDealIncome(),
                    GetEstNeighborDealIncome(), GetEstDisasterReliefIncome()})
    v = add(v, x);
  return v;
}

int64_t goBudgetLayer::GetEstExpenses() const {
  const int64_t k = _openMonths();
  int64_t v = 0;
  for (auto* n = m_departments.getFirst(); n; n = n->next)
    v = add(v, add(_thisYear(n->value->mTotalSpending), times(k, n->value->mFundingAmt)));
  return add(add(add(v, GetEstOrdinanceExpenses()), GetEstNeighborDealExpenses()), GetEstBondExpenses());
}

int64_t goBudgetLayer::GetYearStartFunds() const {
  if (mYearStartFunds != kYearStartUnknown) return mYearStartFunds;
  // Unrecorded: what was bought this year is not known, only what was booked.
  return add(sub(mTotalFunds, _thisYear(GetYTDIncome())), _thisYear(GetYTDExpenses()));
}

int64_t goBudgetLayer::GetEstFundsAtYearEnd() const {
  // The year estimates are the year so far plus the open months; the funds
  // already hold the year so far, so only the open months are added.
  const int64_t income = sub(GetEstIncome(), _thisYear(GetYTDIncome()));
  const int64_t expenses = sub(GetEstExpenses(), _thisYear(GetYTDExpenses()));
  return sub(add(mTotalFunds, income), expenses);
}

}  // namespace Tarnwick
