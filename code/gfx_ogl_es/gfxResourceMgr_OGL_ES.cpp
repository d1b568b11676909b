// Registration of the OpenGL ES resource manager and submitter.
#include "gfx_ogl_es/gfxResourceMgr_OGL_ES.h"

HX_CLASS_IMPL(gfxResourceMgr_OGL_ES, gfxResourceMgr) {}
HX_CLASS_IMPL(gfxSubmitter_OGL_ES, gfxSubmitter) {}
