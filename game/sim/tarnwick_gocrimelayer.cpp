// Registration of goCrimeLayer.
#include "game/sim/tarnwick_gocrimelayer.h"

namespace Tarnwick {

HX_CLASS_IMPL_EX(goCrimeLayer, "goCrimeLayer", &Tarnwick::s_typeInfo, &goCityLayer::s_typeInfo, HX_ALLOC, 0) {
  REG_INTERFACE(ICityAgent);
}

}  // namespace Tarnwick
