// The utilities advisor.
#pragma once

#include "game/advisor/tarnwick_goadvisor.h"

namespace Tarnwick {

class goAdvisorForUtilities : public goAdvisor {
  HX_CLASS(goAdvisorForUtilities)
public:
  bool DoAdvisorSimulation() override { return _runPass([] {}, [] {}); }
  e_AdvisorId GetAdvisorID() const override { return kAdvisor_Utilities; }
  goAdvisorForUtilities() {}
};

}  // namespace Tarnwick
