// Registration of goWorldLayer.
#include "game/sim/tarnwick_goworldlayer.h"

namespace Tarnwick {

HX_CLASS_IMPL_EX(goWorldLayer, "goWorldLayer", &Tarnwick::s_typeInfo, &goCityLayer::s_typeInfo, HX_ALLOC, 0) {
  REG_INTERFACE(ICityAgent);
}

}  // namespace Tarnwick
