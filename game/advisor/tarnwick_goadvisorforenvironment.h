// The environment advisor.
#pragma once

#include "game/advisor/tarnwick_goadvisor.h"

namespace Tarnwick {

// Declares the environment advisor, which reports its own advisor id and hands the shared pass two
// empty steps.
class goAdvisorForEnvironment : public goAdvisor {
  HX_CLASS(goAdvisorForEnvironment)
public:
  bool DoAdvisorSimulation() override { return _runPass([] {}, [] {}); }
  e_AdvisorId GetAdvisorID() const override { return kAdvisor_Environment; }
  goAdvisorForEnvironment() {}
};

}  // namespace Tarnwick
