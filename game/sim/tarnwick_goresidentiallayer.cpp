// Registration of goResidentialLayer.
#include "game/sim/tarnwick_goresidentiallayer.h"

namespace Tarnwick {

HX_CLASS_IMPL_EX(goResidentialLayer, "goResidentialLayer", &Tarnwick::s_typeInfo, &goCityLayer::s_typeInfo, HX_ALLOC, 0) {
  REG_INTERFACE(ICityAgent);
}

}  // namespace Tarnwick
