// The commercial layer (its simulation comes with the simulation-layers issue).
#pragma once

#include "game/city/tarnwick_gocitylayer.h"

namespace Tarnwick {

class goCommercialLayer : public cLayerAgent {
  HX_CLASS(goCommercialLayer)
public:
  goCommercialLayer() : cLayerAgent(kExecutionInterval_Day) {}
};

}  // namespace Tarnwick
