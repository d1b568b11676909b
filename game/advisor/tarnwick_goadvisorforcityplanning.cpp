// Registration of goAdvisorForCityPlanning.
#include "game/advisor/tarnwick_goadvisorforcityplanning.h"

namespace Tarnwick {

HX_CLASS_IMPL_EX(goAdvisorForCityPlanning, "goAdvisorForCityPlanning", &Tarnwick::s_typeInfo, &goAdvisor::s_typeInfo, HX_ALLOC, 0) {
}

}  // namespace Tarnwick
