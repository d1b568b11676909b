// Registration of the industrial zone buildings.
#include "game/zone/tarnwick_goindzonedeveloper.h"

namespace Tarnwick {

TW_ZONE_BUILDING_IMPL(Industrial,     goZoneBuilding, TW_ABSTRACT)
TW_ZONE_BUILDING_IMPL(IndDirty,       Industrial,     TW_ABSTRACT)
TW_ZONE_BUILDING_IMPL(IndClean,       Industrial,     TW_ABSTRACT)
TW_ZONE_BUILDING_IMPL(IndDirtyLowD,   IndDirty,       TW_CONCRETE)
TW_ZONE_BUILDING_IMPL(IndDirtyMedD,   IndDirty,       TW_CONCRETE)
TW_ZONE_BUILDING_IMPL(IndDirtyHighD,  IndDirty,       TW_CONCRETE)
TW_ZONE_BUILDING_IMPL(IndCleanLowD,   IndClean,       TW_CONCRETE)
TW_ZONE_BUILDING_IMPL(IndCleanMedD,   IndClean,       TW_CONCRETE)
TW_ZONE_BUILDING_IMPL(IndCleanHighD,  IndClean,       TW_CONCRETE)
TW_ZONE_BUILDING_IMPL(IndAgriculture, Industrial,     TW_CONCRETE)

}  // namespace Tarnwick
