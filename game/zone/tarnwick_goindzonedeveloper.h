// The industrial zone buildings: the abstract Industrial, its dirty and clean
// kinds with three densities each, and agriculture. A building's kind is its
// ancestry; low-density industry never needs water.
#pragma once

#include "game/zone/tarnwick_zonebuildingclass.h"

namespace Tarnwick {

TW_ZONE_BUILDING(Industrial, goZoneBuilding, )
TW_ZONE_BUILDING(IndDirty, Industrial, )
TW_ZONE_BUILDING(IndClean, Industrial, )
TW_ZONE_BUILDING(IndDirtyLowD, IndDirty, TW_NO_WATER)
TW_ZONE_BUILDING(IndDirtyMedD, IndDirty, )
TW_ZONE_BUILDING(IndDirtyHighD, IndDirty, )
TW_ZONE_BUILDING(IndCleanLowD, IndClean, TW_NO_WATER)
TW_ZONE_BUILDING(IndCleanMedD, IndClean, )
TW_ZONE_BUILDING(IndCleanHighD, IndClean, )
TW_ZONE_BUILDING(IndAgriculture, Industrial, )

}  // namespace Tarnwick
