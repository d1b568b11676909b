// The advisor class of the transportation advisor (its advice comes with the advisors issue).
#pragma once

#include "game/advisor/tarnwick_goadvisor.h"

namespace Tarnwick {

class goAdvisorForTransportation : public goAdvisor {
  HX_CLASS(goAdvisorForTransportation)
public:
  goAdvisorForTransportation() {}
};

}  // namespace Tarnwick
