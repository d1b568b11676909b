// Registration of the test game objects.
#include "GameTestSupport.h"

namespace gametest {
HX_CLASS_IMPL(TickObject, GameObject) {}
}  // namespace gametest
