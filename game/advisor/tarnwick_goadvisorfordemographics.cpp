// Registration of goAdvisorForDemographics.
#include "game/advisor/tarnwick_goadvisorfordemographics.h"

namespace Tarnwick {

HX_CLASS_IMPL_EX(goAdvisorForDemographics, "goAdvisorForDemographics", &Tarnwick::s_typeInfo, &goAdvisor::s_typeInfo, HX_ALLOC, 0) {
}

}  // namespace Tarnwick
