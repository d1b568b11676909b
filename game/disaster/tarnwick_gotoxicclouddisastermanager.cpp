#include "game/disaster/tarnwick_gotoxicclouddisastermanager.h"

#include "game/core/Tarnwick.h"

namespace Tarnwick {

HX_CLASS_IMPL_EX(goToxicCloudDisasterManager, "goToxicCloudDisasterManager", &Tarnwick::s_typeInfo,
                 &goIdleDisasterManager::s_typeInfo, HX_ALLOC, 0) {}

}  // namespace Tarnwick
