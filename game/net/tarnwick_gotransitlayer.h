// The transit layer: network pieces, bridges and supports (network editing comes with the networks issue).
#pragma once

#include "game/city/tarnwick_gocitylayer.h"

namespace Tarnwick {

class goTransitLayer : public goCityLayer {
  HX_CLASS(goTransitLayer)
public:
  goTransitLayer() {}
};

}  // namespace Tarnwick
