// The occupant kinds whose plain scene visuals the occupant view scales to
// sprite size; apart from the view's header, whose interface headers cannot
// meet the flora header's filter class.
#pragma once

namespace Tarnwick {
class goOccupant;
// A tree, a building or a network piece.
bool isScaledOccupantKind(const goOccupant* occupant);
}  // namespace Tarnwick
