// Registration of goAdvisorForUtilities.
#include "game/advisor/tarnwick_goadvisorforutilities.h"

namespace Tarnwick {

HX_CLASS_IMPL_EX(goAdvisorForUtilities, "goAdvisorForUtilities", &Tarnwick::s_typeInfo, &goAdvisor::s_typeInfo, HX_ALLOC, 0) {
}

}  // namespace Tarnwick
