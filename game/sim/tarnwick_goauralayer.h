// The aura layer: the mayor's rating grid (computed with the simulation-layers issue).
#pragma once

#include "game/city/tarnwick_gocitylayer.h"

namespace Tarnwick {

class goAuraLayer : public cLayerAgent {
  HX_CLASS(goAuraLayer)
public:
  goAuraLayer() : cLayerAgent(kExecutionInterval_Day) {}
};

}  // namespace Tarnwick
