// Registration of goAdvisorForTransportation.
#include "game/advisor/tarnwick_goadvisorfortransportation.h"

#include "platform/log/logServer.h"

namespace Tarnwick {

HX_CLASS_IMPL_EX(goAdvisorForTransportation, "goAdvisorForTransportation", &Tarnwick::s_typeInfo, &goAdvisor::s_typeInfo, HX_ALLOC, 0) {
}

bool goAdvisorForTransportation::InventionAvailable(e_Invention invention) const {
  switch ((uint32_t)invention) {
    case 2: return mInvention2Available;
    case 3: return mInvention3Available;
    case 1:
    case 4: return false;
  }
  logServer::s_logError("goAdvisorForTransportation: Unknown invention being checked for avaialability");
  return false;
}

}  // namespace Tarnwick
