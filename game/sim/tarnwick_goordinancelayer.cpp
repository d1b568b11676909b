// Registration of goOrdinanceLayer.
#include "game/sim/tarnwick_goordinancelayer.h"

namespace Tarnwick {

HX_CLASS_IMPL_EX(goOrdinanceLayer, "goOrdinanceLayer", &Tarnwick::s_typeInfo, &goCityLayer::s_typeInfo, HX_ALLOC, 0) {
  REG_INTERFACE(ICityAgent);
}

}  // namespace Tarnwick
