// Department budgets: the funding record of one city service (what it needs
// a month, the share the player grants, what it is paid). They are children
// of the budget layer, which registers them by id and pays them at each
// month end; the service layers that own them set the need and hear of the
// percentage.
#pragma once

#include <cstdint>

#include "game/core/Tarnwick.h"
#include "platform/object/objNode.h"
#include "platform/reflect/CustomValueType.h"

namespace Tarnwick {

class goCity;
class goBudgetLayer;
class goFireLayer;
class goPoliceLayer;
class goResidentialLayer;

enum e_DepartmentBudget : int32_t {
  kFireDeptBudgetID = 0,
  kPoliceDeptBudgetID = 1,
  kEducationDeptBudgetID = 2,
  kHealthDeptBudgetID = 3,
  kRoadDeptBudgetID = 4,
  kRailDeptBudgetID = 5,
};
constexpr int32_t kDepartmentBudgetCount = 6;

extern const cvtEnum<e_DepartmentBudget> s_cvt_e_DepartmentBudget_;

class goDepartmentBudget : public objNode {
  HX_CLASS(goDepartmentBudget)
public:
  goDepartmentBudget();

  virtual e_DepartmentBudget GetDepartmentID() const = 0;
  // Remembers the city's budget layer (subclasses also their owning layer).
  virtual void Init(goCity* city);
  virtual int64_t GetLastYearSurplus() const { return 0; }
  // Stores the need; the budget layer recomputes the monthly amount.
  virtual void SetTotalFundingNeeded(int64_t needed);
  // Stores the percentage; the budget layer recomputes the monthly amount
  // (subclasses then tell their owning layer).
  virtual void SetFundingPercentage(int8_t percent);

  goBudgetLayer* GetBudgetLayer() const { return m_budget; }

  int8_t mFundingPercentage;  // "FundingPercentage"
  int64_t mFundingNeeded;     // "FundingNeeded"
  int64_t mFundingAmt;        // "FundingAmt": need x percentage / 100
  int64_t mMonthlyFunding[12];  // "MonthlyFunding", index 0 = January
  int64_t mTotalSpending;     // "TotalSpending": this year

protected:
  goBudgetLayer* m_budget;  // not owned
};

class goFireDeptBudget : public goDepartmentBudget {
  HX_CLASS(goFireDeptBudget)
public:
  e_DepartmentBudget GetDepartmentID() const override { return kFireDeptBudgetID; }
  void Init(goCity* city) override;
  void SetFundingPercentage(int8_t percent) override;

private:
  goFireLayer* m_layer = nullptr;
};

class goPoliceDeptBudget : public goDepartmentBudget {
  HX_CLASS(goPoliceDeptBudget)
public:
  e_DepartmentBudget GetDepartmentID() const override { return kPoliceDeptBudgetID; }
  void Init(goCity* city) override;
  void SetFundingPercentage(int8_t percent) override;

private:
  goPoliceLayer* m_layer = nullptr;
};

class goEducationDeptBudget : public goDepartmentBudget {
  HX_CLASS(goEducationDeptBudget)
public:
  e_DepartmentBudget GetDepartmentID() const override { return kEducationDeptBudgetID; }
  void Init(goCity* city) override;
  void SetFundingPercentage(int8_t percent) override;

private:
  goResidentialLayer* m_layer = nullptr;
};

class goHealthDeptBudget : public goDepartmentBudget {
  HX_CLASS(goHealthDeptBudget)
public:
  e_DepartmentBudget GetDepartmentID() const override { return kHealthDeptBudgetID; }
  void Init(goCity* city) override;
  void SetFundingPercentage(int8_t percent) override;

private:
  goResidentialLayer* m_layer = nullptr;
};

}  // namespace Tarnwick
