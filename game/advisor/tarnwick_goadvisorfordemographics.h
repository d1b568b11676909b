// The advisor class of the demographics advisor (its advice comes with the advisors issue).
#pragma once

#include "game/advisor/tarnwick_goadvisor.h"

namespace Tarnwick {

class goAdvisorForDemographics : public goAdvisor {
  HX_CLASS(goAdvisorForDemographics)
public:
  goAdvisorForDemographics() {}
};

}  // namespace Tarnwick
