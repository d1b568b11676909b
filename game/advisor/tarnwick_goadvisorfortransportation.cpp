// Registration of goAdvisorForTransportation.
#include "game/advisor/tarnwick_goadvisorfortransportation.h"

namespace Tarnwick {

HX_CLASS_IMPL_EX(goAdvisorForTransportation, "goAdvisorForTransportation", &Tarnwick::s_typeInfo, &goAdvisor::s_typeInfo, HX_ALLOC, 0) {
}

}  // namespace Tarnwick
