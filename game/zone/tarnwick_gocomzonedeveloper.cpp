// Registration of the commercial zone buildings.
#include "game/zone/tarnwick_gocomzonedeveloper.h"

namespace Tarnwick {

TW_ZONE_BUILDING_IMPL(Commercial,        goZoneBuilding, TW_ABSTRACT)
TW_ZONE_BUILDING_IMPL(ComLowDLowMedLV,   Commercial,     TW_CONCRETE)
TW_ZONE_BUILDING_IMPL(ComLowDMedHighLV,  Commercial,     TW_CONCRETE)
TW_ZONE_BUILDING_IMPL(ComMedDLowMedLV,   Commercial,     TW_CONCRETE)
TW_ZONE_BUILDING_IMPL(ComMedDMedHighLV,  Commercial,     TW_CONCRETE)
TW_ZONE_BUILDING_IMPL(ComHighDLowMedLV,  Commercial,     TW_CONCRETE)
TW_ZONE_BUILDING_IMPL(ComHighDMedHighLV, Commercial,     TW_CONCRETE)

}  // namespace Tarnwick
