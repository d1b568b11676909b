// The industrial layer (its simulation comes with the simulation-layers issue).
#pragma once

#include "game/city/tarnwick_gocitylayer.h"

namespace Tarnwick {

class goIndustrialLayer : public cLayerAgent {
  HX_CLASS(goIndustrialLayer)
public:
  goIndustrialLayer() : cLayerAgent(kExecutionInterval_Day) {}
};

}  // namespace Tarnwick
