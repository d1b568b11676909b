// The render settings' registration.
#include "gfx/gfxRenderSettings.h"

HX_CLASS_IMPL(gfxRenderSettings, gfxRendererChild) {}
