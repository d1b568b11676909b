// Cheat-code event and handler interface records, and the one comparison
// every handler uses.
#include "game/city/tarnwick_icheatcodehandler.h"

#include <strings.h>

namespace Tarnwick {

HX_CLASS_IMPL_EX(evCheatCode, "evCheatCode", &Tarnwick::s_typeInfo, &Event::s_typeInfo, HX_ALLOC, 4) {}
HX_INTERFACE_IMPL_EX(ICheatCodeHandler, "ICheatCodeHandler", &Tarnwick::s_typeInfo) {}

bool ICheatCodeHandler::s_matches(const evCheatCode* ev, const char* code) {
  return ev && ev->m_code && code && strcasecmp(ev->m_code, code) == 0;
}

}  // namespace Tarnwick
