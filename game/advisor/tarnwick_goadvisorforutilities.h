// The advisor class of the utilities advisor (its advice comes with the advisors issue).
#pragma once

#include "game/advisor/tarnwick_goadvisor.h"

namespace Tarnwick {

class goAdvisorForUtilities : public goAdvisor {
  HX_CLASS(goAdvisorForUtilities)
public:
  goAdvisorForUtilities() {}
};

}  // namespace Tarnwick
