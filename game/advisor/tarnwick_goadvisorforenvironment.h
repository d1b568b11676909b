// The advisor class of the environment advisor (its advice comes with the advisors issue).
#pragma once

#include "game/advisor/tarnwick_goadvisor.h"

namespace Tarnwick {

class goAdvisorForEnvironment : public goAdvisor {
  HX_CLASS(goAdvisorForEnvironment)
public:
  goAdvisorForEnvironment() {}
};

}  // namespace Tarnwick
