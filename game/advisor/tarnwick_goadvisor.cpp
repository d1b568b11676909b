// The advisor base: cheat-code listening and the advisor id converter.
#include "game/advisor/tarnwick_goadvisor.h"

#include "engine/game/enGame.h"

namespace Tarnwick {

const cvtEnum<e_AdvisorId> s_cvt_e_AdvisorId_("e_AdvisorId", kAdvisor_Unknown,
                                              {{"kAdvisor_Unknown", kAdvisor_Unknown},
                                               {"kAdvisor_Budget", kAdvisor_Budget},
                                               {"kAdvisor_CityPlanning", kAdvisor_CityPlanning},
                                               {"kAdvisor_Demographics", kAdvisor_Demographics},
                                               {"kAdvisor_Environment", kAdvisor_Environment},
                                               {"kAdvisor_PublicSafety", kAdvisor_PublicSafety},
                                               {"kAdvisor_Transportation", kAdvisor_Transportation},
                                               {"kAdvisor_Utilities", kAdvisor_Utilities}});

HX_CLASS_IMPL_EX(goAdvisor, "goAdvisor", &Tarnwick::s_typeInfo, &goCityLayer::s_typeInfo, HX_ALLOC, 0) {
  REG_INTERFACE(ICityAgent);
  REG_INTERFACE(ICheatCodeHandler);
}

GameObject* goAdvisor::_game() const { return findAncestor<enGame>(); }

bool goAdvisor::_Init(bool) {
  if (GameObject* game = _game()) game->addUniqueListener<&goAdvisor::_processCheatCode>(this);
  return true;
}

bool goAdvisor::_Shutdown() {
  if (GameObject* game = _game()) game->removeListener<&goAdvisor::_processCheatCode>(this);
  return cLayerAgent::_Shutdown();
}

}  // namespace Tarnwick
