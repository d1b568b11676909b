// The ordinance layer: the ordinances in force (set with the simulation-layers issue).
#pragma once

#include "game/city/tarnwick_gocitylayer.h"

namespace Tarnwick {

class goOrdinanceLayer : public cLayerAgent {
  HX_CLASS(goOrdinanceLayer)
public:
  goOrdinanceLayer() : cLayerAgent(kExecutionInterval_Day) {}

  // Whether the ordinance is in force; none is before the ordinances exist.
  bool QueryOrdinanceOn(int32_t ordinance) const { (void)ordinance; return false; }
};

}  // namespace Tarnwick
