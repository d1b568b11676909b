// Department budgets: registration, the base record and the four
// departments of the fire, police, residential (education, health) layers.
#include "game/sim/tarnwick_godepartmentbudget.h"

#include "game/city/tarnwick_gocity.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/sim/tarnwick_gofirelayer.h"
#include "game/sim/tarnwick_gopolicelayer.h"
#include "game/sim/tarnwick_goresidentiallayer.h"

namespace Tarnwick {

// Keeps the funding record of a city service and passes each change on to the layers that act on
// it. A new need is stored and reported to the budget layer; a new percentage is clamped, reported
// there too, and then handed to the layer that runs the service. Both pointers are looked up from
// the city in Init, so a setter called earlier only stores its value. The four departments differ
// in the layer they look up and the setter they call on it, with education and health sharing the
// residential layer.
const cvtEnum<e_DepartmentBudget> s_cvt_e_DepartmentBudget_("e_DepartmentBudget", kFireDeptBudgetID,
                                                            {{"kFireDeptBudgetID", kFireDeptBudgetID},
                                                             {"kPoliceDeptBudgetID", kPoliceDeptBudgetID},
                                                             {"kEducationDeptBudgetID", kEducationDeptBudgetID},
                                                             {"kHealthDeptBudgetID", kHealthDeptBudgetID},
                                                             {"kRoadDeptBudgetID", kRoadDeptBudgetID},
                                                             {"kRailDeptBudgetID", kRailDeptBudgetID}});

// name                 member              default
HX_CLASS_IMPL_EX(goDepartmentBudget, "goDepartmentBudget", &Tarnwick::s_typeInfo, &objNode::s_typeInfo, HX_NO_ALLOC,
                 CLASS_FLAG_NOT_SAVED) {
  // The defaults repeat the constructor's values, 100 percent and zero amounts, so a change to one
  // has to be made in the other as well.
  REG_VALUE("FundingPercentage", mFundingPercentage, (signed char)100); REG_FLAGS(1);
  REG_VALUE("FundingNeeded",     mFundingNeeded,     (long long)0);     REG_FLAGS(1);
  REG_VALUE("FundingAmt",        mFundingAmt,        (long long)0);     REG_FLAGS(1);
  REG_VALUE("MonthlyFunding",    mMonthlyFunding);                      REG_FLAGS(1);
  REG_VALUE("TotalSpending",     mTotalSpending,     (long long)0);     REG_FLAGS(1);
}
HX_CLASS_IMPL_IN(goFireDeptBudget, &Tarnwick::s_typeInfo, goDepartmentBudget) {}
HX_CLASS_IMPL_IN(goPoliceDeptBudget, &Tarnwick::s_typeInfo, goDepartmentBudget) {}
HX_CLASS_IMPL_IN(goEducationDeptBudget, &Tarnwick::s_typeInfo, goDepartmentBudget) {}
HX_CLASS_IMPL_IN(goHealthDeptBudget, &Tarnwick::s_typeInfo, goDepartmentBudget) {}

goDepartmentBudget::goDepartmentBudget()
    : mFundingPercentage(100), mFundingNeeded(0), mFundingAmt(0), mMonthlyFunding{}, mTotalSpending(0),
      m_budget(nullptr) {}

// A null city clears the pointer, after which the base setters store their values and notify
// nobody.
void goDepartmentBudget::Init(goCity* city) { m_budget = city ? city->GetBudgetLayer() : nullptr; }

// The need is stored before the call because the budget layer receives only a pointer to this
// record and has to find the new number in it.
void goDepartmentBudget::SetTotalFundingNeeded(int64_t needed) {
  mFundingNeeded = needed;
  if (m_budget) m_budget->NeededFundingChanged(this);
}

// Out of range input is pulled to the nearer end, so -5 is kept as 0 and 127 as 120.
void goDepartmentBudget::SetFundingPercentage(int8_t percent) {
  // A percentage outside 0-120 would turn payments into income.
  mFundingPercentage = percent < 0 ? int8_t(0)
                       : percent > goBudgetLayer::kMaxFundingPercentage ? goBudgetLayer::kMaxFundingPercentage
                                                                        : percent;
  if (m_budget) m_budget->FundingPercentageChanged(this);
}

// The base version has to be called by name here; without it m_budget would stay null and the
// budget layer would not hear of changes.
void goFireDeptBudget::Init(goCity* city) {
  goDepartmentBudget::Init(city);
  m_layer = city ? city->m_fireLayer : nullptr;
}

void goFireDeptBudget::SetFundingPercentage(int8_t percent) {
  goDepartmentBudget::SetFundingPercentage(percent);
  // Passes the member and not the argument, since the base call has clamped it: a percent of 127
  // reaches the fire layer as 120.
  if (m_layer) m_layer->SetFundingPercentage(mFundingPercentage);
}

void goPoliceDeptBudget::Init(goCity* city) {
  goDepartmentBudget::Init(city);
  m_layer = city ? city->m_policeLayer : nullptr;
}

void goPoliceDeptBudget::SetFundingPercentage(int8_t percent) {
  goDepartmentBudget::SetFundingPercentage(percent);
  if (m_layer) m_layer->SetFundingPercentage(mFundingPercentage);
}

void goEducationDeptBudget::Init(goCity* city) {
  goDepartmentBudget::Init(city);
  m_layer = city ? city->GetResidentialLayer() : nullptr;
}

void goEducationDeptBudget::SetFundingPercentage(int8_t percent) {
  goDepartmentBudget::SetFundingPercentage(percent);
  // The residential layer serves two departments, so it has a separate setter for each percentage;
  // health uses the other one.
  if (m_layer) m_layer->SetEducationFundingPercentage(mFundingPercentage);
}

void goHealthDeptBudget::Init(goCity* city) {
  goDepartmentBudget::Init(city);
  m_layer = city ? city->GetResidentialLayer() : nullptr;
}

void goHealthDeptBudget::SetFundingPercentage(int8_t percent) {
  goDepartmentBudget::SetFundingPercentage(percent);
  if (m_layer) m_layer->SetHealthFundingPercentage(mFundingPercentage);
}

}  // namespace Tarnwick
