// Registration of goTransitLayer.
#include "game/net/tarnwick_gotransitlayer.h"

namespace Tarnwick {

HX_CLASS_IMPL_EX(goTransitLayer, "goTransitLayer", &Tarnwick::s_typeInfo, &goCityLayer::s_typeInfo, HX_ALLOC, 0) {
}

}  // namespace Tarnwick
