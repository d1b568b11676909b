// The advisor class of the budget advisor (its advice comes with the advisors issue).
#pragma once

#include "game/advisor/tarnwick_goadvisor.h"

namespace Tarnwick {

class goAdvisorForBudget : public goAdvisor {
  HX_CLASS(goAdvisorForBudget)
public:
  goAdvisorForBudget() {}
};

}  // namespace Tarnwick
