// Registration of the residential zone buildings and their developer.
#include "game/zone/tarnwick_goreszonedeveloper.h"

namespace Tarnwick {

// Registers the abstract Residential class, its nine concrete building classes and the developer
// that goes with them. Residential is named as the parent of all nine, so one isA test on it
// covers every density and land value, which is how the growth map picks its house colour.
TW_ZONE_BUILDING_IMPL(Residential,    goZoneBuilding, TW_ABSTRACT)
TW_ZONE_BUILDING_IMPL(ResLowDLowLV,   Residential,    TW_CONCRETE)
TW_ZONE_BUILDING_IMPL(ResLowDMedLV,   Residential,    TW_CONCRETE)
TW_ZONE_BUILDING_IMPL(ResLowDHighLV,  Residential,    TW_CONCRETE)
TW_ZONE_BUILDING_IMPL(ResMedDLowLV,   Residential,    TW_CONCRETE)
TW_ZONE_BUILDING_IMPL(ResMedDMedLV,   Residential,    TW_CONCRETE)
TW_ZONE_BUILDING_IMPL(ResMedDHighLV,  Residential,    TW_CONCRETE)
TW_ZONE_BUILDING_IMPL(ResHighDLowLV,  Residential,    TW_CONCRETE)
TW_ZONE_BUILDING_IMPL(ResHighDMedLV,  Residential,    TW_CONCRETE)
TW_ZONE_BUILDING_IMPL(ResHighDHighLV, Residential,    TW_CONCRETE)

TW_LAND_USE_DEVELOPER_IMPL(goResZoneDeveloper, Residential, kValveResidential, "Couldn't get pointer to residential valve")

}  // namespace Tarnwick
