// Registration of the commercial zone buildings and their developer.
#include "game/zone/tarnwick_gocomzonedeveloper.h"

namespace Tarnwick {

// Registers the abstract commercial class and its six concrete density and land-value classes,
// then generates the developer that grows them on the commercial valve, with the shared land-use
// macro supplying its methods and the message for a missing valve.
TW_ZONE_BUILDING_IMPL(Commercial,        goZoneBuilding, TW_ABSTRACT)
TW_ZONE_BUILDING_IMPL(ComLowDLowMedLV,   Commercial,     TW_CONCRETE)
TW_ZONE_BUILDING_IMPL(ComLowDMedHighLV,  Commercial,     TW_CONCRETE)
TW_ZONE_BUILDING_IMPL(ComMedDLowMedLV,   Commercial,     TW_CONCRETE)
TW_ZONE_BUILDING_IMPL(ComMedDMedHighLV,  Commercial,     TW_CONCRETE)
TW_ZONE_BUILDING_IMPL(ComHighDLowMedLV,  Commercial,     TW_CONCRETE)
TW_ZONE_BUILDING_IMPL(ComHighDMedHighLV, Commercial,     TW_CONCRETE)

TW_LAND_USE_DEVELOPER_IMPL(goComZoneDeveloper, Commercial, kValveCommercial, "Couldn't get pointer to commercial valve")

}  // namespace Tarnwick
