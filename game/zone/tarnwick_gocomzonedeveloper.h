// The commercial zone buildings: the abstract Commercial and its six classes
// of density by land-value band (LowMedLV, MedHighLV). Low-density shops
// never need water.
#pragma once

#include "game/zone/tarnwick_zonebuildingclass.h"

namespace Tarnwick {

TW_ZONE_BUILDING(Commercial, goZoneBuilding, )
TW_ZONE_BUILDING(ComLowDLowMedLV, Commercial, TW_NO_WATER)
TW_ZONE_BUILDING(ComLowDMedHighLV, Commercial, TW_NO_WATER)
TW_ZONE_BUILDING(ComMedDLowMedLV, Commercial, )
TW_ZONE_BUILDING(ComMedDMedHighLV, Commercial, )
TW_ZONE_BUILDING(ComHighDLowMedLV, Commercial, )
TW_ZONE_BUILDING(ComHighDMedHighLV, Commercial, )

}  // namespace Tarnwick
