// The advisor class of the city planning advisor (its advice comes with the advisors issue).
#pragma once

#include "game/advisor/tarnwick_goadvisor.h"

namespace Tarnwick {

class goAdvisorForCityPlanning : public goAdvisor {
  HX_CLASS(goAdvisorForCityPlanning)
public:
  goAdvisorForCityPlanning() : m_rewardCheat(false) {}

  // "bring gold and gem today" sets the reward-buildings flag: reward buildings may be placed before they are earned.
  e_evResult _processCheatCode(const evCheatCode* ev) override;
  bool m_rewardCheat;
};

}  // namespace Tarnwick
