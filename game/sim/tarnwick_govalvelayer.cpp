// Registration of goValveLayer.
#include "game/sim/tarnwick_govalvelayer.h"

namespace Tarnwick {

HX_CLASS_IMPL_EX(goValveLayer, "goValveLayer", &Tarnwick::s_typeInfo, &goCityLayer::s_typeInfo, HX_ALLOC, 0) {
  REG_INTERFACE(ICityAgent);
}

}  // namespace Tarnwick
