// The OpenGL ES window's registration.
#include "gfx_ogl_es/gfxWindow_OGL_ES.h"

HX_CLASS_IMPL_EX(gfxWindow_OGL_ES, "gfxWindow_OGL_ES", nullptr, &gfxWindow::s_typeInfo, HX_ALLOC,
                 CLASS_FLAG_NOT_SAVED) {}
