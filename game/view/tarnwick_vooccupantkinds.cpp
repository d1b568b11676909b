// The occupant kinds whose plain scene visuals the occupant view scales.
#include "game/view/tarnwick_vooccupantkinds.h"

#include "game/building/tarnwick_gobuilding.h"
#include "game/land/tarnwick_goflora.h"
#include "game/occupant/tarnwick_gonetworkoccupant.h"

namespace Tarnwick {

bool isScaledOccupantKind(const goOccupant* occupant) {
  return hxIsA<goFlora>(occupant) || hxIsA<goBuilding>(occupant) || hxIsA<goNetworkOccupant>(occupant);
}

}  // namespace Tarnwick
