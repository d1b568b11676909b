// The crime layer: the crime grid (computed with the simulation-layers issue).
#pragma once

#include "game/city/tarnwick_gocitylayer.h"

namespace Tarnwick {

class goCrimeLayer : public cLayerAgent {
  HX_CLASS(goCrimeLayer)
public:
  goCrimeLayer() : cLayerAgent(kExecutionInterval_Day) {}
};

}  // namespace Tarnwick
