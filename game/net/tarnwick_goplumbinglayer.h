// The plumbing layer: water sources and pipes (the water grid comes with the networks issue).
#pragma once

#include <cstdint>
#include "game/city/tarnwick_gocitylayer.h"

namespace Tarnwick {

class goPlumbingLayer : public cLayerAgent {
  HX_CLASS(goPlumbingLayer)
public:
  goPlumbingLayer() : cLayerAgent(kExecutionInterval_Day) {}

  // Whether a cell has water; no cell has before the water grid exists.
  virtual bool IsWatered(uint32_t x, uint32_t z) const { (void)x; (void)z; return false; }
};

}  // namespace Tarnwick
