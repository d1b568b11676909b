// The grid sorter of the city view's occupant display: the engine's grid
// sorter under the game's own name.
#pragma once

#include "engine/scene/enGridSorter.h"
#include "game/core/Tarnwick.h"

namespace Tarnwick {

class occGridSorter : public enGridSorter {
  HX_CLASS(occGridSorter)
public:
  occGridSorter() {}
};

}  // namespace Tarnwick
