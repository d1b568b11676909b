#include "game/disaster/tarnwick_goufodisastermanager.h"

#include "game/core/Tarnwick.h"

namespace Tarnwick {

HX_CLASS_IMPL_EX(goUFODisasterManager, "goUFODisasterManager", &Tarnwick::s_typeInfo,
                 &goIdleDisasterManager::s_typeInfo, HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(evUFOBuildingVaporized, "evUFOBuildingVaporized", &Tarnwick::s_typeInfo, &GlobalEvent::s_typeInfo,
                 HX_ALLOC, 4) {}

bool goUFODisasterManager::_Init(bool) {
  if (!File::valid(mUFOSprite)) mUFOSprite = File::registerFilename("data/game/effects/ufo.spr", true);
  if (!File::valid(mUFOBeamSprite)) mUFOBeamSprite = File::registerFilename("data/game/effects/ufo_beam.spr", true);
  return true;
}

}  // namespace Tarnwick
