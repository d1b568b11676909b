// The transportation advisor.
#pragma once

#include "game/advisor/tarnwick_goadvisor.h"

namespace Tarnwick {

class goAdvisorForTransportation : public goAdvisor {
  HX_CLASS(goAdvisorForTransportation)
public:
  bool DoAdvisorSimulation() override { return _runPass([] {}, [] {}); }
  e_AdvisorId GetAdvisorID() const override { return kAdvisor_Transportation; }
  // The transport inventions, asked by number: 2 bus stops, 3 airports.
  enum e_Invention : uint32_t { kInvention1 = 1, kInvention2 = 2, kInvention3 = 3, kInvention4 = 4 };

  goAdvisorForTransportation() {}
  // Whether an invention is available (2 and 3 by year; 1 and 4 never).
  bool InventionAvailable(e_Invention invention) const;
  bool mInvention2Available = false;
  bool mInvention3Available = false;
};

}  // namespace Tarnwick
