// The landfill zone building: landfill tiles, which need neither power nor water.
#pragma once

#include "game/zone/tarnwick_zonebuildingclass.h"

namespace Tarnwick {

TW_ZONE_BUILDING(Landfill, goZoneBuilding, TW_NO_UTILITIES)

}  // namespace Tarnwick
