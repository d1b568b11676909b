// The fire layer: fire coverage and burning cells (computed with the simulation-layers issue).
#pragma once

#include "game/city/tarnwick_gocitylayer.h"

namespace Tarnwick {

class goFireLayer : public cLayerAgent {
  HX_CLASS(goFireLayer)
public:
  goFireLayer() : cLayerAgent(kExecutionInterval_Day) {}
};

}  // namespace Tarnwick
