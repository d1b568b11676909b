// Registration of goPollutionLayer.
#include "game/sim/tarnwick_gopollutionlayer.h"

namespace Tarnwick {

HX_CLASS_IMPL_EX(goPollutionLayer, "goPollutionLayer", &Tarnwick::s_typeInfo, &goCityLayer::s_typeInfo, HX_ALLOC, 0) {
  REG_INTERFACE(ICityAgent);
}

}  // namespace Tarnwick
