// Registration of goLandValueLayer.
#include "game/sim/tarnwick_golandvaluelayer.h"

namespace Tarnwick {

HX_CLASS_IMPL_EX(goLandValueLayer, "goLandValueLayer", &Tarnwick::s_typeInfo, &goCityLayer::s_typeInfo, HX_ALLOC, 0) {
  REG_INTERFACE(ICityAgent);
}

}  // namespace Tarnwick
