// Registration of goPowerLayer.
#include "game/net/tarnwick_gopowerlayer.h"

namespace Tarnwick {

HX_CLASS_IMPL_EX(goPowerLayer, "goPowerLayer", &Tarnwick::s_typeInfo, &goCityLayer::s_typeInfo, HX_ALLOC, 0) {
  REG_INTERFACE(ICityAgent);
}

}  // namespace Tarnwick
