// The advisor class of the city planning advisor (its advice comes with the advisors issue).
#pragma once

#include "game/advisor/tarnwick_goadvisor.h"

namespace Tarnwick {

class goAdvisorForCityPlanning : public goAdvisor {
  HX_CLASS(goAdvisorForCityPlanning)
public:
  goAdvisorForCityPlanning() {}
};

}  // namespace Tarnwick
