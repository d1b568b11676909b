// Registration of goAdvisorForUtilities.
#include "game/advisor/tarnwick_goadvisorforutilities.h"

#include "game/advisor/tarnwick_buildingrecord.h"

namespace Tarnwick {

HX_CLASS_IMPL_EX(goAdvisorForUtilities, "goAdvisorForUtilities", &Tarnwick::s_typeInfo, &goAdvisor::s_typeInfo, HX_ALLOC, 0) {
}

bool goAdvisorForUtilities::CheckWaterBuildingAvailibility(const Class* cls) const {
  return _recordAvailable(&UtilityBuildingRecord::s_typeInfo, cls);
}

}  // namespace Tarnwick
