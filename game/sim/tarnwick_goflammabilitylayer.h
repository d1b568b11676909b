// The flammability layer: the fire-risk grid (computed with the simulation-layers issue).
#pragma once

#include <cstdint>
#include "game/city/tarnwick_gocitylayer.h"

namespace Tarnwick {

class goFlammabilityLayer : public cLayerAgent {
  HX_CLASS(goFlammabilityLayer)
public:
  goFlammabilityLayer() : cLayerAgent(kExecutionInterval_Day) {}

  // The fire risk of a cell; 0 (no risk) until the grid exists.
  bool GetValue(uint32_t x, uint32_t z, uint8_t& value) const { (void)x; (void)z; value = 0; return true; }
};

}  // namespace Tarnwick
