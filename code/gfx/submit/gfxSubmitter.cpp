// The submitter's registration.
#include "gfx/submit/gfxSubmitter.h"

HX_CLASS_IMPL_EX(gfxSubmitter, "gfxSubmitter", nullptr, &gfxRendererChild::s_typeInfo, HX_NO_ALLOC,
                 CLASS_FLAG_NOT_SAVED) {}
