// The render target's registration.
#include "gfx/gfxRenderTarget.h"

HX_CLASS_IMPL_EX(gfxRenderTarget, "gfxRenderTarget", nullptr, &gfxRendererChild::s_typeInfo, HX_NO_ALLOC,
                 CLASS_FLAG_NOT_SAVED) {}
