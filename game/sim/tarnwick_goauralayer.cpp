// Registration of goAuraLayer.
#include "game/sim/tarnwick_goauralayer.h"

namespace Tarnwick {

HX_CLASS_IMPL_EX(goAuraLayer, "goAuraLayer", &Tarnwick::s_typeInfo, &goCityLayer::s_typeInfo, HX_ALLOC, 0) {
  REG_INTERFACE(ICityAgent);
}

}  // namespace Tarnwick
