// The commercial zone buildings: the abstract Commercial and its six classes
// of density by land-value band (LowMedLV, MedHighLV); low-density shops
// never need water. And goComZoneDeveloper, the developer of the "ComLow",
// "ComMed" and "ComHigh" slots.
#pragma once

#include "game/zone/tarnwick_golandusedeveloper.h"
#include "game/zone/tarnwick_zonebuildingclass.h"

namespace Tarnwick {

TW_ZONE_BUILDING(Commercial, goZoneBuilding, )
TW_ZONE_BUILDING(ComLowDLowMedLV, Commercial, TW_NO_WATER)
TW_ZONE_BUILDING(ComLowDMedHighLV, Commercial, TW_NO_WATER)
TW_ZONE_BUILDING(ComMedDLowMedLV, Commercial, )
TW_ZONE_BUILDING(ComMedDMedHighLV, Commercial, )
TW_ZONE_BUILDING(ComHighDLowMedLV, Commercial, )
TW_ZONE_BUILDING(ComHighDMedHighLV, Commercial, )

// Grows shops on the commercial valve: as the residential developer with
// its own constants and at most three rules asked per growth step.
class goComZoneDeveloper : public goLandUseDeveloper {
  HX_CLASS(goComZoneDeveloper)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
  TW_LAND_USE_DEVELOPER(goComZoneDeveloper, 35, 2, 3)
};

}  // namespace Tarnwick
