// The demographics advisor.
#pragma once

#include "game/advisor/tarnwick_goadvisor.h"

namespace Tarnwick {

// Declares the demographics advisor, which reports its own advisor id and hands the shared pass
// two empty steps.
class goAdvisorForDemographics : public goAdvisor {
  HX_CLASS(goAdvisorForDemographics)
public:
  bool DoAdvisorSimulation() override { return _runPass([] {}, [] {}); }
  e_AdvisorId GetAdvisorID() const override { return kAdvisor_Demographics; }
  goAdvisorForDemographics() {}
};

}  // namespace Tarnwick
