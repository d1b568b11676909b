// The drawable base: its model matrix around its own drawing only.
#include "gfx/sg/sgGeometry.h"

#include "gfx/asset/gfxAssetTexture2d.h"
#include "gfx/sprite/gfxSprite.h"
#include "gfx/submit/gfxSubmitter.h"

namespace sg {

// Provides the value copies, handle look-ups and frame textures that drawables share, and brackets
// a drawable's own drawing with its world matrix. The record's _sync carries the blend and clip
// pairs across; traverse then has _submitEnter push the matrix and _submitExit pop it before the
// children are visited. A subclass can draw by extending _submitEnter, which places its commands
// between the push and the pop.
bool s_copyAlways(const AssetRef* src, AssetRef* dst) {
  if (!src || !dst) return false;
  const bool changed = dst->node != src->node;
  dst->node = src->node;
  dst->count = 0;
  return changed;
}

void s_syncRef(const AssetRef* src, AssetRef*& dst) {
  if (!src) return;
  // Without g_mtEnabled the record points straight at the owner's handle, so that handle has to
  // outlive the pointer; otherwise the record's own copy is filled.
  if (!g_mtEnabled) dst = const_cast<AssetRef*>(src);
  else if (dst) s_copyAlways(src, dst);
}

gfxAssetTexture2d* s_refTexture(const AssetRef* ref) {
  return ref ? dynamic_cast<gfxAssetTexture2d*>(ref->getAsset()) : nullptr;
}

gfxSprite* s_refSprite(const AssetRef* ref) { return ref ? dynamic_cast<gfxSprite*>(ref->getAsset()) : nullptr; }

int32_t s_textureId(const gfxAssetTexture2d* texture) { return texture ? texture->getSlotIndex() : -1; }

gfxAssetTexture2d* FrameTexture::fetchFrame(const gfxSprite* sprite, int anim, int sub, int frame, Rectf& texRect) {
  gfxAssetTexture2d* texture = nullptr;
  // The material flags go into the fields here, so even a fetch that leaves the cached texture
  // alone can change how it is bound.
  if (sprite) sprite->getFrameData(anim, sub, frame, &texture, texRect, &m_filter, &m_wrapU, &m_wrapV);
  return texture;
}

gfxAssetTexture2d* FrameTexture::cacheFrame(const gfxSprite* sprite, int anim, int sub, int frame, Rectf& texRect) {
  m_texture = fetchFrame(sprite, anim, sub, frame, texRect);
  return m_texture.get();
}

int32_t FrameTexture::getTextureId() const { return s_textureId(m_texture.get()); }

HX_CLASS_IMPL_EX(Geometry, "Geometry", &sg::s_typeInfo, &Xform::s_typeInfo, HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {}

Geometry::Data::Data() {
  s_allocCopy(blendDst);
  s_allocCopy(clipDst);
}

Geometry::Data::~Data() {
  s_freeCopy(blendDst);
  s_freeCopy(clipDst);
}

Base* Geometry::Data::_alloc() { return node = new Geometry(this); }

void Geometry::Data::_sync() {
  Xform::Data::_sync();
  s_syncPair(blendSrc, blendDst);
  s_syncPair(clipSrc, clipDst);
}

void Geometry::traverse(gfxRenderer* renderer, gfxSubmitter* submitter, View* view) {
  // A cleared render flag hides the children too.
  if (!m_data || !m_data->isRendered()) return;
  _submitEnter(renderer, submitter);
  _submitExit(renderer, submitter);
  _traverseChildren(renderer, submitter, view);
}

void Geometry::_submitEnter(gfxRenderer*, gfxSubmitter* submitter) {
  if (submitter) submitter->submit(gfx::CMD_MATRIX_PUSH_MUL, this, gfx::MM_VIEW, getWorld());
}

void Geometry::_submitExit(gfxRenderer*, gfxSubmitter* submitter) {
  if (submitter) submitter->submit(gfx::CMD_MATRIX_POP, this, gfx::MM_VIEW, Mat4x4f::Identity);
}

}  // namespace sg
