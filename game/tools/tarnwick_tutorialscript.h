// The tutorial or scenario script the game has loaded. Only what the city
// asks exists yet (whether it is a scenario and whether it allows a
// building); the steps and conditions come with the city-window issue.
#pragma once

#include "engine/game/GameObject.h"
#include "game/core/Tarnwick.h"

namespace Tarnwick {

class TutorialScript : public GameObject {
  HX_CLASS(TutorialScript)
public:
  TutorialScript() : m_scenario(false), m_incineratorEfficiencyPercent(100.0f) {}

  bool IsScenario() const { return m_scenario; }
  // Whether the script lets the player place a building of the class; every
  // class until the script's rules exist.
  bool allowOccupant(const Class* cls) const { (void)cls; return true; }

  bool m_scenario;  // "Scenario"
  float m_incineratorEfficiencyPercent;  // "IncineratorEfficiency_Percent": scales incinerator capacity
};

}  // namespace Tarnwick
