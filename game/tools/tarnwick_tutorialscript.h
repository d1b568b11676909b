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
  // The largest garbage figures a script may set (displayed units, percent).
  static constexpr float kMaxStartingGarbage = 1.0e9f;
  static constexpr float kMaxGarbageAbductionEfficiencyPercent = 10000.0f;
  // The largest incinerator and waste-to-energy percentages a script may set.
  static constexpr float kMaxGarbageBurnEfficiencyPercent = 10000.0f;

  TutorialScript()
      : m_scenario(false), m_incineratorEfficiencyPercent(100.0f), m_garbageAbductionEfficiencyPercent(100.0f),
        m_startingGarbage(0.0f) {}

  bool IsScenario() const { return m_scenario; }
  // Whether the script lets the player place a building of the class; every
  // class until the script's rules exist.
  bool allowOccupant(const Class* cls) const { (void)cls; return true; }

  bool m_scenario;  // "Scenario"
  float m_incineratorEfficiencyPercent;  // "IncineratorEfficiency_Percent": scales incinerator capacity
  // "WasteToEnergyEfficiency_Percent": scales the waste-to-energy plants' garbage capacity.
  float m_wasteToEnergyEfficiencyPercent = 100.0f;
  // "GarbageAbductionEfficiency_Percent": scales the monthly garbage abduction allowance.
  float m_garbageAbductionEfficiencyPercent;
  // "StartingGarbage": a scenario's starting garbage in displayed units; the
  // script's date step hands it to the pollution layer when above 0.
  float m_startingGarbage;
  float m_waterInfrastructureEfficiencyPercent = 100.0f;  // "WaterInfrastructureEfficiency_Percent"
  float m_waterInfrastructureHalfLifeMonths = 0.0f;       // "WaterInfrastructureHalfLife_Months"

  // A value that is not a finite number or is negative is ignored (warning,
  // the old value stays); a huge one is clamped to its maximum. True.
  bool setGarbageAbductionEfficiencyPercent(float v);
  bool setIncineratorEfficiencyPercent(float v);
  bool setWasteToEnergyEfficiencyPercent(float v);
  bool setStartingGarbage(float v);
};

}  // namespace Tarnwick
