// The demolition layer: removes occupants from the map (checks, costs and removal come with the land issue).
#pragma once

#include "game/city/tarnwick_gocitylayer.h"

namespace Tarnwick {

class goDemolitionLayer : public goCityLayer {
  HX_CLASS(goDemolitionLayer)
public:
  goDemolitionLayer() {}
};

}  // namespace Tarnwick
