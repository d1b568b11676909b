// Registration of goTrafficLayer.
#include "game/net/tarnwick_gotrafficlayer.h"

namespace Tarnwick {

HX_CLASS_IMPL_EX(goTrafficLayer, "goTrafficLayer", &Tarnwick::s_typeInfo, &goCityLayer::s_typeInfo, HX_ALLOC, 0) {
  REG_INTERFACE(ICityAgent);
}

}  // namespace Tarnwick
