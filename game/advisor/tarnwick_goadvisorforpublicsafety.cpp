// Registration of goAdvisorForPublicSafety.
#include "game/advisor/tarnwick_goadvisorforpublicsafety.h"

namespace Tarnwick {

HX_CLASS_IMPL_EX(goAdvisorForPublicSafety, "goAdvisorForPublicSafety", &Tarnwick::s_typeInfo, &goAdvisor::s_typeInfo, HX_ALLOC, 0) {
}

bool goAdvisorForPublicSafety::DoAdvisorSimulation() {
  mPassFlag = false;
  return true;
}

}  // namespace Tarnwick
