// Registration of goFloraLayer.
#include "game/land/tarnwick_gofloralayer.h"

namespace Tarnwick {

HX_CLASS_IMPL_EX(goFloraLayer, "goFloraLayer", &Tarnwick::s_typeInfo, &goCityLayer::s_typeInfo, HX_ALLOC, 0) {
  REG_FILE("FloraSet", m_floraSet);
}

}  // namespace Tarnwick
