// The budget advisor.
#pragma once

#include <cstdint>

#include "game/advisor/tarnwick_goadvisor.h"

namespace Tarnwick {

class goAdvisorForBudget : public goAdvisor {
  HX_CLASS(goAdvisorForBudget)
public:
  bool DoAdvisorSimulation() override { return _runPass([] {}, [] {}); }
  e_AdvisorId GetAdvisorID() const override { return kAdvisor_Budget; }
  goAdvisorForBudget() : m_dealCheat(false) {}

  // "we shall trade it" sets the deal-buildings flag: every qualifying deal is offered.
  e_evResult _processCheatCode(const evCheatCode* ev) override;
  bool m_dealCheat;

  // The month's income from the city's business deals; none until deals exist.
  virtual int32_t GetTotalMonthlyBusinessDealIncome() const { return 0; }
};

}  // namespace Tarnwick
