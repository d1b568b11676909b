// The flora layer: the trees of the map and their data set (planting and burning come with the land issue).
#pragma once

#include "game/city/tarnwick_gocitylayer.h"
#include "platform/file/File.h"

namespace Tarnwick {

class goFloraLayer : public goCityLayer {
  HX_CLASS(goFloraLayer)
public:
  goFloraLayer() { m_floraSet = -1; }

  HX_FILE_REF m_floraSet;  // "FloraSet"
};

}  // namespace Tarnwick
