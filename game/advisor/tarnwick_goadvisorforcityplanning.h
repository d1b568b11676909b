// The city-planning advisor. It keeps the reward list: the deal buildings
// the mayor accepted, which may then be placed.
#pragma once

#include "common/List.h"
#include "game/advisor/tarnwick_goadvisor.h"

namespace Tarnwick {

class goAdvisorForCityPlanning : public goAdvisor {
  HX_CLASS(goAdvisorForCityPlanning)
public:
  bool DoAdvisorSimulation() override { return _runPass([] {}, [] {}); }
  e_AdvisorId GetAdvisorID() const override { return kAdvisor_CityPlanning; }
  goAdvisorForCityPlanning() : m_rewardCheat(false) {}

  // "bring gold and gem today" sets the reward-buildings flag: reward buildings may be placed before they are earned.
  e_evResult _processCheatCode(const evCheatCode* ev) override;
  bool m_rewardCheat;

  // The reward list of accepted deal buildings (each class once).
  void AddBusinessDealBuildingToRewardList(const Class* cls);
  void RemoveBusinessDealBuildingFromRewardList(const Class* cls);
  bool IsBusinessDealBuildingInRewardList(const Class* cls) const;

private:
  List<const Class*> mRewardList;
};

}  // namespace Tarnwick
