#include "game/disaster/tarnwick_goufodisastermanager.h"

#include "game/core/Tarnwick.h"

namespace Tarnwick {

HX_CLASS_IMPL_EX(goUFODisasterManager, "goUFODisasterManager", &Tarnwick::s_typeInfo,
                 &goIdleDisasterManager::s_typeInfo, HX_ALLOC, 0) {}

}  // namespace Tarnwick
