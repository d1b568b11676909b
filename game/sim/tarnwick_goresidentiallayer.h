// The residential layer: the city's demographics (computed with the simulation-layers issue).
#pragma once

#include <cstdint>
#include "game/city/tarnwick_gocitylayer.h"

namespace Tarnwick {

class goResidentialLayer : public cLayerAgent {
  HX_CLASS(goResidentialLayer)
public:
  goResidentialLayer() : cLayerAgent(kExecutionInterval_Day) {}

  // The city's population; 0 before the demographics exist.
  virtual uint32_t GetPopulation() const { return 0; }
};

}  // namespace Tarnwick
