// Fast sprites: change detection on the indices only.
#include "gfx/sg/sgFastSprite.h"

#include "gfx/asset/gfxAssetTexture2d.h"
#include "gfx/sprite/gfxSprite.h"
#include "gfx/submit/gfxSubmitter.h"

namespace sg {

// Draws one frame of a sprite at a rectangle in the enclosing transform. _sync compares the sprite
// handle and the three indices with their last copies and calls cacheTexture only on a change or
// while no texture is held; a new position or colour goes through the plain pairs. _submitEnter
// then draws from the cached texture, or nothing without one.
HX_CLASS_IMPL_EX(FastSprite, "FastSprite", &sg::s_typeInfo, &Base::s_typeInfo, HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {
  REG_CHILD_FILTER("sg::FastSprite", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("sg::ParticleList2d", CHILD_FILTER_ALLOW);
}

FastSprite::Data::Data() {
  s_allocCopy(rectDst);
  s_allocAlways(spriteDst);
  s_allocAlways(animDst);
  s_allocAlways(subDst);
  s_allocAlways(frameDst);
  s_allocCopy(colourDst);
}

FastSprite::Data::~Data() {
  s_freeCopy(rectDst);
  s_freeAlways(spriteDst);
  s_freeAlways(animDst);
  s_freeAlways(subDst);
  s_freeAlways(frameDst);
  s_freeCopy(colourDst);
}

Base* FastSprite::Data::_alloc() { return node = new FastSprite(this); }

gfxSprite* FastSprite::Data::getSprite() const { return s_refSprite(spriteDst); }

void FastSprite::Data::_sync() {
  Base::Data::_sync();
  s_syncPair(rectSrc, rectDst);
  bool changed = s_copyAlways(spriteSrc, spriteDst);
  // The compound assignment does not short-circuit, so each copy is brought up to date even after
  // an earlier one has differed.
  changed |= s_copyAlways(animSrc, animDst);
  changed |= s_copyAlways(subSrc, subDst);
  changed |= s_copyAlways(frameSrc, frameDst);
  s_syncPair(colourSrc, colourDst);
  auto* sprite = static_cast<FastSprite*>(node);
  if (sprite && (changed || !sprite->m_texture)) sprite->cacheTexture();
}

void FastSprite::cacheTexture() {
  const Data* d = getFastData();
  cacheFrame(d ? d->getSprite() : nullptr, d && d->animDst ? *d->animDst : 0, d && d->subDst ? *d->subDst : 0,
             d && d->frameDst ? *d->frameDst : 0, m_texRect);
}

// The qualified name picks the base's method; without it the call would recurse.
int32_t FastSprite::getTextureId() const { return FrameTexture::getTextureId(); }

void FastSprite::_submitEnter(gfxRenderer*, gfxSubmitter* submitter) {
  if (m_texture && submitter) submitter->submit(gfx::CMD_DRAW_FAST_SPRITE, this);
}

}  // namespace sg
