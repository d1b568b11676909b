// Registration of goAdvisorForEnvironment.
#include "game/advisor/tarnwick_goadvisorforenvironment.h"

namespace Tarnwick {

HX_CLASS_IMPL_EX(goAdvisorForEnvironment, "goAdvisorForEnvironment", &Tarnwick::s_typeInfo, &goAdvisor::s_typeInfo, HX_ALLOC, 0) {
}

}  // namespace Tarnwick
