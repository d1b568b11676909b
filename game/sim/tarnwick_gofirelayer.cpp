// Registration of goFireLayer.
#include "game/sim/tarnwick_gofirelayer.h"

namespace Tarnwick {

HX_CLASS_IMPL_EX(goFireLayer, "goFireLayer", &Tarnwick::s_typeInfo, &goCityLayer::s_typeInfo, HX_ALLOC, 0) {
  REG_INTERFACE(ICityAgent);
}

}  // namespace Tarnwick
