// Registration of TutorialScript.
#include "game/tools/tarnwick_tutorialscript.h"

#include <cmath>

#include "platform/log/logServer.h"

namespace Tarnwick {

// name        member      default
HX_CLASS_IMPL_EX(TutorialScript, "TutorialScript", &Tarnwick::s_typeInfo, &GameObject::s_typeInfo, HX_ALLOC, 0) {
  REG_VALUE("Scenario", m_scenario, false);
  REG_VALUE_SET("IncineratorEfficiency_Percent", m_incineratorEfficiencyPercent,
                &TutorialScript::setIncineratorEfficiencyPercent, 100.0f);
  REG_VALUE_SET("WasteToEnergyEfficiency_Percent", m_wasteToEnergyEfficiencyPercent,
                &TutorialScript::setWasteToEnergyEfficiencyPercent, 100.0f);
  REG_VALUE_SET("GarbageAbductionEfficiency_Percent", m_garbageAbductionEfficiencyPercent,
                &TutorialScript::setGarbageAbductionEfficiencyPercent, 100.0f);
  REG_VALUE_SET("StartingGarbage", m_startingGarbage, &TutorialScript::setStartingGarbage, 0.0f);
  REG_VALUE("WaterInfrastructureEfficiency_Percent", m_waterInfrastructureEfficiencyPercent, 100.0f);
  REG_VALUE("WaterInfrastructureHalfLife_Months", m_waterInfrastructureHalfLifeMonths, 0.0f);
}

namespace {

// Takes v into out unless it is not finite or negative; clamps it to max.
void takeScriptAmount(const char* name, float v, float max, float& out) {
  if (!std::isfinite(v) || v < 0.0f) {
    logServer::s_logWarning("TutorialScript: ^Y\"%s\" of %g is ignored.^^\f", name, double(v));
    return;
  }
  if (v > max) {
    logServer::s_logWarning("TutorialScript: ^Y\"%s\" of %g is clamped to %g.^^\f", name, double(v), double(max));
    v = max;
  }
  out = v;
}

}  // namespace

bool TutorialScript::setGarbageAbductionEfficiencyPercent(float v) {
  takeScriptAmount("GarbageAbductionEfficiency_Percent", v, kMaxGarbageAbductionEfficiencyPercent,
                   m_garbageAbductionEfficiencyPercent);
  return true;
}

bool TutorialScript::setIncineratorEfficiencyPercent(float v) {
  takeScriptAmount("IncineratorEfficiency_Percent", v, kMaxGarbageBurnEfficiencyPercent,
                   m_incineratorEfficiencyPercent);
  return true;
}

bool TutorialScript::setWasteToEnergyEfficiencyPercent(float v) {
  takeScriptAmount("WasteToEnergyEfficiency_Percent", v, kMaxGarbageBurnEfficiencyPercent,
                   m_wasteToEnergyEfficiencyPercent);
  return true;
}

bool TutorialScript::setStartingGarbage(float v) {
  takeScriptAmount("StartingGarbage", v, kMaxStartingGarbage, m_startingGarbage);
  return true;
}

}  // namespace Tarnwick
