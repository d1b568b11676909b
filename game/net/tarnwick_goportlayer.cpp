// Registration of goPortLayer.
#include "game/net/tarnwick_goportlayer.h"

namespace Tarnwick {

HX_CLASS_IMPL_EX(goPortLayer, "goPortLayer", &Tarnwick::s_typeInfo, &goCityLayer::s_typeInfo, HX_ALLOC, 0) {
}

}  // namespace Tarnwick
