// The world layer: the national population beyond the city (computed with the simulation-layers issue).
#pragma once

#include <cstdint>
#include "game/city/tarnwick_gocitylayer.h"

namespace Tarnwick {

class goWorldLayer : public cLayerAgent {
  HX_CLASS(goWorldLayer)
public:
  goWorldLayer() : cLayerAgent(kExecutionInterval_Day) {}

  // The national population; 0 until the world simulation exists.
  uint32_t GetWorldPopulation() const { return 0; }
};

}  // namespace Tarnwick
