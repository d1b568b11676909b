// Registration of goPoliceLayer.
#include "game/sim/tarnwick_gopolicelayer.h"

namespace Tarnwick {

HX_CLASS_IMPL_EX(goPoliceLayer, "goPoliceLayer", &Tarnwick::s_typeInfo, &goCityLayer::s_typeInfo, HX_ALLOC, 0) {
  REG_INTERFACE(ICityAgent);
}

}  // namespace Tarnwick
