// Registration of goDemolitionLayer.
#include "game/land/tarnwick_godemolitionlayer.h"

namespace Tarnwick {

HX_CLASS_IMPL_EX(goDemolitionLayer, "goDemolitionLayer", &Tarnwick::s_typeInfo, &goCityLayer::s_typeInfo, HX_ALLOC, 0) {
}

}  // namespace Tarnwick
