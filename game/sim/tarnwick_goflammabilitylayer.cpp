// Registration of goFlammabilityLayer.
#include "game/sim/tarnwick_goflammabilitylayer.h"

namespace Tarnwick {

HX_CLASS_IMPL_EX(goFlammabilityLayer, "goFlammabilityLayer", &Tarnwick::s_typeInfo, &goCityLayer::s_typeInfo, HX_ALLOC, 0) {
  REG_INTERFACE(ICityAgent);
}

}  // namespace Tarnwick
