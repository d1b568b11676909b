// The resource manager's registration.
#include "gfx/resource/gfxResourceMgr.h"

HX_CLASS_IMPL_EX(gfxResourceMgr, "gfxResourceMgr", nullptr, &gfxRendererChild::s_typeInfo, HX_NO_ALLOC,
                 CLASS_FLAG_NOT_SAVED) {}
