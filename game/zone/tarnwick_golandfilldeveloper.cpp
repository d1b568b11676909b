// Registration of the landfill zone building.
#include "game/zone/tarnwick_golandfilldeveloper.h"

namespace Tarnwick {

TW_ZONE_BUILDING_IMPL(Landfill, goZoneBuilding, TW_CONCRETE)

}  // namespace Tarnwick
