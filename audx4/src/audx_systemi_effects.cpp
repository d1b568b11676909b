// Units made by effect type: the first registered effect of the type, or a
// plain mixer unit for type 1.
#include <cstring>

#include "audx_effects.h"
#include "audx_pluginfactory.h"
#include "audx_systemi.h"

namespace AUDX {

AUDX_RESULT SystemI::createDSPByType(int type, DSPI** unit) {
  if (!mPluginFactory) return AUDX_ERR_UNINITIALIZED;
  if (!unit) return AUDX_ERR_INVALID_PARAM;
  *unit = nullptr;
  if (type == AUDX_DSP_TYPE_MIXER) {
    AUDX_DSP_DESCRIPTION_EX d{};
    std::strcpy(d.name, "AUDX Mixer unit");
    d.version = 0x00010100;
    d.type = AUDX_DSP_TYPE_MIXER;
    d.category = AUDX_DSP_CATEGORY_FILTER;
    return createDSP(&d, unit);
  }
  int count = 0;
  mPluginFactory->getNumDSPs(&count);
  for (int i = 0; i < count; ++i) {
    unsigned int handle = 0;
    AUDX_DSP_DESCRIPTION_EX* d = nullptr;
    if (mPluginFactory->getDSPHandle(i, &handle) != AUDX_OK || mPluginFactory->getDSP(handle, &d) != AUDX_OK) continue;
    if (d->type == type) return createDSP(d, unit);
  }
  return AUDX_ERR_PLUGIN_MISSING;
}

}  // namespace AUDX
