// The police layer: the police coverage grid (computed with the simulation-layers issue).
#pragma once

#include "game/city/tarnwick_gocitylayer.h"

namespace Tarnwick {

class goPoliceLayer : public cLayerAgent {
  HX_CLASS(goPoliceLayer)
public:
  goPoliceLayer() : cLayerAgent(kExecutionInterval_Day) {}
};

}  // namespace Tarnwick
