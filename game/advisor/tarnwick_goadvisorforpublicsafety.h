// The public-safety advisor: its id; it gives no advice of its own.
#pragma once

#include "game/advisor/tarnwick_goadvisor.h"

namespace Tarnwick {

class goAdvisorForPublicSafety : public goAdvisor {
  HX_CLASS(goAdvisorForPublicSafety)
public:
  goAdvisorForPublicSafety() {}

  bool DoAdvisorSimulation() override;
  e_AdvisorId GetAdvisorID() const override { return kAdvisor_PublicSafety; }
};

}  // namespace Tarnwick
