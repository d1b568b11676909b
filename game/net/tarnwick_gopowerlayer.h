// The power layer: the power grid and its plants (the grid comes with the networks issue).
#pragma once

#include <cstdint>
#include "game/city/tarnwick_gocitylayer.h"

namespace Tarnwick {

class goPowerLayer : public cLayerAgent {
  HX_CLASS(goPowerLayer)
public:
  goPowerLayer() : cLayerAgent(kExecutionInterval_Day) {}

  // Whether a cell has power; no cell has before the grid exists.
  virtual bool GetValue(uint32_t x, uint32_t z, bool& powered) const { (void)x; (void)z; powered = false; return true; }
  // The output of a plant of exactly this class; false (out untouched) for a
  // class the table does not list.
  bool GetPlantCapacity(const Class* cls, unsigned& out) const;
};

}  // namespace Tarnwick
