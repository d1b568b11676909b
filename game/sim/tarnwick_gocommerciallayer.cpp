// Registration of goCommercialLayer.
#include "game/sim/tarnwick_gocommerciallayer.h"

namespace Tarnwick {

HX_CLASS_IMPL_EX(goCommercialLayer, "goCommercialLayer", &Tarnwick::s_typeInfo, &goCityLayer::s_typeInfo, HX_ALLOC, 0) {
  REG_INTERFACE(ICityAgent);
}

}  // namespace Tarnwick
