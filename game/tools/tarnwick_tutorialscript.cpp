// Registration of TutorialScript.
#include "game/tools/tarnwick_tutorialscript.h"

namespace Tarnwick {

// name        member      default
HX_CLASS_IMPL_EX(TutorialScript, "TutorialScript", &Tarnwick::s_typeInfo, &GameObject::s_typeInfo, HX_ALLOC, 0) {
  REG_VALUE("Scenario", m_scenario, false);
  REG_VALUE("IncineratorEfficiency_Percent", m_incineratorEfficiencyPercent, 100.0f);
}

}  // namespace Tarnwick
