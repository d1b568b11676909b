// Registration of goIndustrialLayer.
#include "game/sim/tarnwick_goindustriallayer.h"

namespace Tarnwick {

HX_CLASS_IMPL_EX(goIndustrialLayer, "goIndustrialLayer", &Tarnwick::s_typeInfo, &goCityLayer::s_typeInfo, HX_ALLOC, 0) {
  REG_INTERFACE(ICityAgent);
}

}  // namespace Tarnwick
