// Registration of goAdvisorForBudget.
#include "game/advisor/tarnwick_goadvisorforbudget.h"

namespace Tarnwick {

HX_CLASS_IMPL_EX(goAdvisorForBudget, "goAdvisorForBudget", &Tarnwick::s_typeInfo, &goAdvisor::s_typeInfo, HX_ALLOC, 0) {
}

e_evResult goAdvisorForBudget::_processCheatCode(const evCheatCode* ev) {
  if (!s_matches(ev, "we shall trade it")) return EV_RESULT_NONE;
  m_dealCheat = true;
  return EV_RESULT_HANDLED;
}

}  // namespace Tarnwick
