// The port layer: seaports and airports (ports come with the networks issue).
#pragma once

#include "game/city/tarnwick_gocitylayer.h"

namespace Tarnwick {

class goPortLayer : public goCityLayer {
  HX_CLASS(goPortLayer)
public:
  goPortLayer() {}
};

}  // namespace Tarnwick
