// The table of build configurations and the lookup by identifier name.
#include "config/hxConfig.h"

#include "config/hxText.h"

const hxConfig::Record hxConfig::Info[hxConfig::COUNT] = {
    // name          display name
    {"PC_DOWNLOAD", "PC Download"},
    {"PC_LIVE",     "PC LIVE"},
    {"X360_LIVE",   "X360 LIVE"},
    {"WEB_TRIAL",   "Web Trial"},
    {"WEB_FULL",    "Web Full"},
    {"IPHONE",      "iPhone"},
};

int hxConfig::GetId(const char* name) {
  if (!name) return NONE;
  for (int i = 0; i < COUNT; ++i)
    if (hxText::equalsNoCase(Info[i].name, name)) return i;
  return NONE;
}
