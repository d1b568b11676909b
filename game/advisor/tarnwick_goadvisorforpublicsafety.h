// The advisor class of the public safety advisor (its advice comes with the advisors issue).
#pragma once

#include "game/advisor/tarnwick_goadvisor.h"

namespace Tarnwick {

class goAdvisorForPublicSafety : public goAdvisor {
  HX_CLASS(goAdvisorForPublicSafety)
public:
  goAdvisorForPublicSafety() {}
};

}  // namespace Tarnwick
