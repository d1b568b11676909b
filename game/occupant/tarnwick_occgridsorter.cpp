// The occupant grid sorter: registration only; every operation is the engine's.
#include "game/occupant/tarnwick_occgridsorter.h"

namespace Tarnwick {

// (no values)
HX_CLASS_IMPL_IN(occGridSorter, &Tarnwick::s_typeInfo, enGridSorter) {}

}  // namespace Tarnwick
