// The port layer: seaports and airports (ports come with the networks issue).
#pragma once

#include <cstdint>
#include "game/city/tarnwick_gocitylayer.h"

namespace Tarnwick {

class goPortLayer : public goCityLayer {
  HX_CLASS(goPortLayer)
public:
  goPortLayer() {}

  // Runway, control-tower and pier service of a cell; no cell has any before
  // ports exist (and none off the map).
  virtual bool HasRunwayService(uint32_t x, uint32_t z) const { (void)x; (void)z; return false; }
  virtual bool HasControlTowerService(uint32_t x, uint32_t z) const { (void)x; (void)z; return false; }
  virtual bool HasPierService(uint32_t x, uint32_t z) const { (void)x; (void)z; return false; }
};

}  // namespace Tarnwick
