// Registration of goAdvisorForBudget.
#include "game/advisor/tarnwick_goadvisorforbudget.h"

namespace Tarnwick {

HX_CLASS_IMPL_EX(goAdvisorForBudget, "goAdvisorForBudget", &Tarnwick::s_typeInfo, &goAdvisor::s_typeInfo, HX_ALLOC, 0) {
}

}  // namespace Tarnwick
