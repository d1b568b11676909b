// The OpenGL ES resource manager's allocation, and the submitter's registration.
#include "gfx_ogl_es/gfxResourceMgr_OGL_ES.h"

#include "gfx_ogl_es/gfxResourceBufferVertex_OGL_ES.h"
#include "gfx_ogl_es/gfxResourceTexture2d_OGL_ES.h"

HX_CLASS_IMPL(gfxResourceMgr_OGL_ES, gfxResourceMgr) {}

namespace {
// A null class is neither a buffer nor a texture, so the allocators below return null for it.
bool isBuffer(const Class* cls) { return cls && cls->isA(&gfxResourceBufferVertex::s_typeInfo); }
bool isTexture(const Class* cls) { return cls && cls->isA(&gfxResourceTexture2d::s_typeInfo); }
}  // namespace

gfxResource::Desc* gfxResourceMgr_OGL_ES::_allocResourceDesc(const Class* cls) {
  if (isBuffer(cls)) return new gfxResourceBuffer::Desc();
  // The ES type, not the base one: _createTexture casts the creation data to it without a check.
  if (isTexture(cls)) return new gfxResourceTexture2d_OGL_ES::Desc();
  return nullptr;
}

gfxResource::Modification* gfxResourceMgr_OGL_ES::_allocResourceMod(const Class* cls) {
  if (isBuffer(cls)) return new gfxResourceBuffer::Modification();
  // The texture's _modify accepts no other modification type and returns false for one.
  if (isTexture(cls)) return new gfxResourceTexture2d_OGL_ES::Modification();
  return nullptr;
}

gfxResource* gfxResourceMgr_OGL_ES::_allocResource(const Class* cls, gfxResource::Desc* desc) {
  if (isBuffer(cls)) return new gfxResourceBufferVertex_OGL_ES();
  if (isTexture(cls)) {
    // Without creation data the cast gives null and a plain texture is made; the ring class needs
    // renderTarget set in the data at this point.
    auto* texture = dynamic_cast<gfxResourceTexture2d::Desc*>(desc);
    if (texture && texture->renderTarget) return new gfxResourceTexture2d_RT_OGL_ES();
    return new gfxResourceTexture2d_OGL_ES();
  }
  return nullptr;
}
