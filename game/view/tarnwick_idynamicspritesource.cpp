// The moving-sprite source interface: registration only.
#include "game/view/tarnwick_idynamicspritesource.h"

namespace Tarnwick {

// (no values)
HX_INTERFACE_IMPL_EX(IDynamicSpriteSource, "IDynamicSpriteSource", &Tarnwick::s_typeInfo) {}

}  // namespace Tarnwick
