// The residential zone buildings: the abstract Residential and its nine
// classes of density (LowD, MedD, HighD) by land value (LowLV, MedLV,
// HighLV); low-density houses never need water. And goResZoneDeveloper,
// the developer of the "ResLow", "ResMed" and "ResHigh" slots.
#pragma once

#include "game/zone/tarnwick_golandusedeveloper.h"
#include "game/zone/tarnwick_zonebuildingclass.h"

namespace Tarnwick {

TW_ZONE_BUILDING(Residential, goZoneBuilding, )
TW_ZONE_BUILDING(ResLowDLowLV, Residential, TW_NO_WATER)
TW_ZONE_BUILDING(ResLowDMedLV, Residential, TW_NO_WATER)
TW_ZONE_BUILDING(ResLowDHighLV, Residential, TW_NO_WATER)
TW_ZONE_BUILDING(ResMedDLowLV, Residential, )
TW_ZONE_BUILDING(ResMedDMedLV, Residential, )
TW_ZONE_BUILDING(ResMedDHighLV, Residential, )
TW_ZONE_BUILDING(ResHighDLowLV, Residential, )
TW_ZONE_BUILDING(ResHighDMedLV, Residential, )
TW_ZONE_BUILDING(ResHighDHighLV, Residential, )

// Grows houses on the residential valve; asks at most four rules per growth step.
class goResZoneDeveloper : public goLandUseDeveloper {
  HX_CLASS(goResZoneDeveloper)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
  TW_LAND_USE_DEVELOPER(goResZoneDeveloper, 15, 3, 4)
};

}  // namespace Tarnwick
