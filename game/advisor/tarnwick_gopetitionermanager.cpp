// Registration of goPetitionerManager.
#include "game/advisor/tarnwick_gopetitionermanager.h"

namespace Tarnwick {

HX_CLASS_IMPL_EX(goPetitionerManager, "goPetitionerManager", &Tarnwick::s_typeInfo, &goCityLayer::s_typeInfo, HX_ALLOC, 0) {
  REG_INTERFACE(ICityAgent);
}

}  // namespace Tarnwick
