// The land value layer: the land value grid (computed with the simulation-layers issue).
#pragma once

#include "game/city/tarnwick_gocitylayer.h"

namespace Tarnwick {

class goLandValueLayer : public cLayerAgent {
  HX_CLASS(goLandValueLayer)
public:
  goLandValueLayer() : cLayerAgent(kExecutionInterval_Day) {}
};

}  // namespace Tarnwick
