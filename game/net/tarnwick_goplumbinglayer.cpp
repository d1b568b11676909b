// Registration of goPlumbingLayer.
#include "game/net/tarnwick_goplumbinglayer.h"

namespace Tarnwick {

HX_CLASS_IMPL_EX(goPlumbingLayer, "goPlumbingLayer", &Tarnwick::s_typeInfo, &goCityLayer::s_typeInfo, HX_ALLOC, 0) {
  REG_INTERFACE(ICityAgent);
}

}  // namespace Tarnwick
