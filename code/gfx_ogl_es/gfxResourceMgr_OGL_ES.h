// The OpenGL ES resource manager (vertex buffers as client arrays, textures
// and render-target rings) and the submitter of this back end.
#pragma once

#include "gfx/resource/gfxResourceMgr.h"
#include "gfx_ogl_es/gfxSubmitter_OGL_ES.h"

class gfxResourceMgr_OGL_ES : public gfxResourceMgr {
  HX_CLASS(gfxResourceMgr_OGL_ES)
public:
  gfxResourceMgr_OGL_ES() {}
  gfxResource::Desc* _allocResourceDesc(const Class* cls) override;
  gfxResource::Modification* _allocResourceMod(const Class* cls) override;
  gfxResource* _allocResource(const Class* cls, gfxResource::Desc* desc) override;
};
