// Registration of goAdvisorForCityPlanning.
#include "game/advisor/tarnwick_goadvisorforcityplanning.h"

namespace Tarnwick {

HX_CLASS_IMPL_EX(goAdvisorForCityPlanning, "goAdvisorForCityPlanning", &Tarnwick::s_typeInfo, &goAdvisor::s_typeInfo, HX_ALLOC, 0) {
}

e_evResult goAdvisorForCityPlanning::_processCheatCode(const evCheatCode* ev) {
  if (!s_matches(ev, "bring gold and gem today")) return EV_RESULT_NONE;
  m_rewardCheat = true;
  return EV_RESULT_HANDLED;
}

void goAdvisorForCityPlanning::AddBusinessDealBuildingToRewardList(const Class* cls) {
  if (cls && !mRewardList.contains(cls)) mRewardList.append(cls);
}

void goAdvisorForCityPlanning::RemoveBusinessDealBuildingFromRewardList(const Class* cls) { mRewardList.remove(cls); }

bool goAdvisorForCityPlanning::IsBusinessDealBuildingInRewardList(const Class* cls) const {
  return cls && mRewardList.contains(cls);
}

}  // namespace Tarnwick
