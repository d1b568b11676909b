// The valve layer: demand valves and workforce (demand comes with the simulation-layers issue).
#pragma once

#include "game/city/tarnwick_gocitylayer.h"

namespace Tarnwick {

class goValveLayer : public cLayerAgent {
  HX_CLASS(goValveLayer)
public:
  goValveLayer() : cLayerAgent(kExecutionInterval_Day) {}
};

}  // namespace Tarnwick
