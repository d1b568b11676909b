// The pollution layer: air and water pollution grids (computed with the simulation-layers issue).
#pragma once

#include "game/city/tarnwick_gocitylayer.h"

namespace Tarnwick {

class goPollutionLayer : public cLayerAgent {
  HX_CLASS(goPollutionLayer)
public:
  goPollutionLayer() : cLayerAgent(kExecutionInterval_Day) {}
};

}  // namespace Tarnwick
