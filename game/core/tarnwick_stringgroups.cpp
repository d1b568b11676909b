// Names of the game's texts from their group and id.
#include "game/core/tarnwick_stringgroups.h"

#include <cstdio>

#include "platform/strings/StrTable.h"

namespace Tarnwick {

char* FormatStringName(char* out, size_t size, uint32_t group, uint32_t id, StringForm form) {
  if (form == StringForm::kToken) std::snprintf(out, size, "T( String_%08X_%08X )", group, id);
  else std::snprintf(out, size, "String_%08X_%08X", group, id);
  return out;
}

bool StringExists(uint32_t group, uint32_t id) {
  if (!g_strTable) return false;
  char name[kStringNameSize];
  return g_strTable->variableExists(FormatStringName(name, group, id));
}

}  // namespace Tarnwick
