// Registration of goTerrainLayer.
#include "game/land/tarnwick_goterrainlayer.h"

namespace Tarnwick {

HX_CLASS_IMPL_EX(goTerrainLayer, "goTerrainLayer", &Tarnwick::s_typeInfo, &goCityLayer::s_typeInfo, HX_ALLOC, 0) {}

}  // namespace Tarnwick
