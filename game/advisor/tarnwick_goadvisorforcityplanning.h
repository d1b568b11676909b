// The city planning advisor.
#pragma once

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
};

}  // namespace Tarnwick
