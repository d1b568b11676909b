// The road (4) and rail (5) department budgets: the traffic layer passes them
// the monthly need of the networks and transit buildings, and their funding
// percent comes back to it as road and transit efficiency.
#pragma once

#include "game/sim/tarnwick_godepartmentbudget.h"

namespace Tarnwick {

class goTrafficLayer;

// Road department (4): funding sets the road efficiency and so the road wear.
class goRoadDeptBudget : public goDepartmentBudget {
  HX_CLASS(goRoadDeptBudget)
public:
  e_DepartmentBudget GetDepartmentID() const override { return kRoadDeptBudgetID; }
  void Init(goCity* city) override;
  void SetFundingPercentage(int8_t percent) override;

private:
  goTrafficLayer* m_layer = nullptr;
};

// Rail department (5): funding sets the transit buildings' funding, the
// transit efficiency and the strike threat.
class goRailDeptBudget : public goDepartmentBudget {
  HX_CLASS(goRailDeptBudget)
public:
  e_DepartmentBudget GetDepartmentID() const override { return kRailDeptBudgetID; }
  void Init(goCity* city) override;
  void SetFundingPercentage(int8_t percent) override;

private:
  goTrafficLayer* m_layer = nullptr;
};

}  // namespace Tarnwick
