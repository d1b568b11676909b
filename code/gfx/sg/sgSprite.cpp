// Sprite, sprite-override and sprite-list nodes: their records' change
// detection and the frame data they cache for drawing.
#include "gfx/sg/sgSprite.h"

#include <algorithm>

#include "gfx/asset/gfxAssetTexture2d.h"
#include "gfx/gfxRenderer.h"
#include "gfx/resource/gfxResourceMgr.h"
#include "gfx/sg/sgRenderTarget.h"
#include "gfx/sprite/gfxSprite.h"
#include "gfx/submit/gfxSubmitter.h"

namespace sg {

// Turns sprite records into cached texture rectangles and submits draws that refer to the node
// itself. Each record's _sync copies the owner's values and refreshes the cache; _submitEnter
// later goes through Geometry and then submits the draw command. A single sprite compares its
// values to detect a change, whereas a list relies on its owner's rebuild and changed flags. An
// override texture is looked up at each draw and falls back to the frame.
HX_CLASS_IMPL_EX(Sprite, "Sprite", &sg::s_typeInfo, &Geometry::s_typeInfo, HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {}
HX_CLASS_IMPL_EX(SpriteOverride, "SpriteOverride", &sg::s_typeInfo, &Sprite::s_typeInfo, HX_NO_ALLOC,
                 CLASS_FLAG_NOT_SAVED) {}
HX_CLASS_IMPL_EX(SpriteList, "SpriteList", &sg::s_typeInfo, &Geometry::s_typeInfo, HX_NO_ALLOC,
                 CLASS_FLAG_NOT_SAVED) {}

// --- Sprite ----------------------------------------------------------------------

Sprite::Data::Data() {
  // The destructor must free each copy with the same family, Always or Copy, that allocated it
  // here.
  s_allocAlways(rectDst);
  s_allocAlways(spriteDst);
  s_allocAlways(animDst);
  s_allocAlways(subDst);
  s_allocAlways(frameDst);
  s_allocCopy(colourDst);
}

Sprite::Data::~Data() {
  s_freeAlways(rectDst);
  s_freeAlways(spriteDst);
  s_freeAlways(animDst);
  s_freeAlways(subDst);
  s_freeAlways(frameDst);
  s_freeCopy(colourDst);
}

Base* Sprite::Data::_alloc() { return node = new Sprite(this); }

gfxSprite* Sprite::Data::getSprite() const { return s_refSprite(spriteDst); }

void Sprite::Data::_sync() {
  Geometry::Data::_sync();
  bool changed = s_copyAlways(rectSrc, rectDst);
  changed |= s_copyAlways(spriteSrc, spriteDst);
  changed |= s_copyAlways(animSrc, animDst);
  changed |= s_copyAlways(subSrc, subDst);
  changed |= s_copyAlways(frameSrc, frameDst);
  // Colour stays out of the change test because cacheTexture does not use it.
  s_syncPair(colourSrc, colourDst);
  auto* sprite = static_cast<Sprite*>(node);
  // A node still without a texture tries again at each synchronisation, even with nothing changed.
  if (sprite && (changed || !sprite->m_texture)) sprite->cacheTexture();
}

void Sprite::cacheTexture() {
  const Data* d = getSpriteData();
  gfxSprite* sprite = d ? d->getSprite() : nullptr;
  gfxAssetTexture2d* texture = cacheFrame(sprite, d && d->animDst ? *d->animDst : 0, d && d->subDst ? *d->subDst : 0,
                                          d && d->frameDst ? *d->frameDst : 0, m_texRect);
  // A sprite implies a record, so d needs no further null test below.
  if (!sprite) return;
  // A repeating texture tiles at one texel per unit of the rectangle.
  const Rectf r = d->rectDst ? *d->rectDst : Rectf{0.0f, 0.0f, 0.0f, 0.0f};
  const float tw = texture ? static_cast<float>(texture->getWidth()) : 0.0f;
  const float th = texture ? static_cast<float>(texture->getHeight()) : 0.0f;
  // A rectangle 256 wide over a texture 64 wide gives a scale of 4, so four repeats. A missing
  // texture or zero width gives 0 and avoids the division.
  if (m_wrapU) m_scaleU = tw != 0.0f ? (r.x1 - r.x0) / tw : 0.0f;
  if (m_wrapV) m_scaleV = th != 0.0f ? (r.y1 - r.y0) / th : 0.0f;
  if (!m_wrapU && !m_wrapV) m_scaleU = m_scaleV = 1.0f;
}

// The qualified name reaches the FrameTexture base; unqualified, the method would call itself.
int32_t Sprite::getTextureId() const { return FrameTexture::getTextureId(); }

void Sprite::_submitEnter(gfxRenderer* renderer, gfxSubmitter* submitter) {
  Geometry::_submitEnter(renderer, submitter);
  if (m_texture && submitter) submitter->submit(gfx::CMD_DRAW_SPRITE, this);
}

// --- SpriteOverride -------------------------------------------------------------

SpriteOverride::Data::Data() { s_allocCopy(overrideDst); }

SpriteOverride::Data::~Data() { s_freeCopy(overrideDst); }

Base* SpriteOverride::Data::_alloc() { return node = new SpriteOverride(this); }

void SpriteOverride::Data::_sync() {
  Sprite::Data::_sync();
  s_syncRef(overrideSrc, overrideDst);
}

gfxAssetTexture2d* SpriteOverride::getOverrideTexture() const {
  const auto* d = static_cast<const Data*>(m_data);
  return d ? s_refTexture(d->overrideDst) : nullptr;
}

int32_t SpriteOverride::getTextureId() const {
  if (gfxAssetTexture2d* texture = getOverrideTexture()) return s_textureId(texture);
  return Sprite::getTextureId();
}

void SpriteOverride::_submitEnter(gfxRenderer* renderer, gfxSubmitter* submitter) {
  gfxAssetTexture2d* texture = getOverrideTexture();
  bool found = false;
  gfxResourceMgr* mgr = texture && renderer ? renderer->getResourceMgr() : nullptr;
  if (mgr) {
    // Only a yes or no leaves the locked block; the resource pointer is not kept past the lock.
    MutexLock lock(mgr->getPoolMutex());
    found = mgr->lookup(texture->getSlotIndex()) != nullptr;
  }
  if (!found) {
    Sprite::_submitEnter(renderer, submitter);
    return;
  }
  // Calls Geometry directly because Sprite::_submitEnter draws only if the frame has its own
  // texture, which an override does not need.
  Geometry::_submitEnter(renderer, submitter);
  if (submitter) submitter->submit(gfx::CMD_DRAW_SPRITE, static_cast<Sprite*>(this));
}

// --- SpriteList ------------------------------------------------------------------

SpriteList::Data::Data() {
  s_allocCopy(spriteDst);
  s_allocAlways(animDst);
  s_allocCopy(colourDst);
}

SpriteList::Data::~Data() {
  s_freeCopy(spriteDst);
  s_freeAlways(animDst);
  s_freeCopy(colourDst);
}

Base* SpriteList::Data::_alloc() { return node = new SpriteList(this); }

gfxSprite* SpriteList::Data::getSprite() const { return s_refSprite(spriteDst); }

void SpriteList::Data::_sync() {
  Geometry::Data::_sync();
  s_syncRef(spriteSrc, spriteDst);
  // A new animation index alone refreshes nothing here; the owner has to set changed as well.
  s_copyAlways(animSrc, animDst);
  s_syncPair(colourSrc, colourDst);
  auto* list = static_cast<SpriteList*>(node);
  if (!list) return;
  // Entries without a cache, for instance because the sprite was not there yet, are tried again at
  // each synchronisation, although the first try cleared rebuild.
  if (rebuild || (entries && !list->m_cache)) {
    list->cacheSprites();
    rebuild = changed = false;
  } else if (changed) {
    list->cacheSpriteData();
    changed = false;
  }
}

SpriteList::~SpriteList() { _freeCache(); }

void SpriteList::_freeCache() {
  MemoryManager::Free(MEM_GFX_SGR, m_cache);
  m_cache = nullptr;
  // With the count at zero, the range test on m_coverable in _submitEnter rejects every index.
  m_count = 0;
}

gfxAssetTexture2d* SpriteList::_cacheEntry(const Data* d, const gfxSprite* sprite, const Entry& e, Cached& c) {
  c.rect = e.rect;
  return fetchFrame(sprite, d->animDst ? *d->animDst : 0, e.sub, e.frame, c.texRect);
}

void SpriteList::cacheSprites() {
  _freeCache();
  const Data* d = getListData();
  if (!d || d->entryCount <= 0 || !d->entries) return;
  // Without its sprite the list caches nothing and tries again next time.
  gfxSprite* sprite = d->getSprite();
  if (!sprite) return;
  // For 100 entries, two rectangles of 16 bytes each come to 3200 bytes.
  m_cache = static_cast<Cached*>(MemoryManager::Alloc(MEM_GFX_SGR, sizeof(Cached) * size_t(d->entryCount)));
  if (!m_cache) return;
  std::memset(static_cast<void*>(m_cache), 0, sizeof(Cached) * size_t(d->entryCount));
  m_count = d->entryCount;
  m_coverable = d->coverableEntry;
  gfxAssetTexture2d* texture = nullptr;
  // The last entry's texture stands for the whole batch; if it is null, _submitEnter submits no
  // draw.
  for (int32_t i = 0; i < m_count; ++i) texture = _cacheEntry(d, sprite, d->entries[i], m_cache[i]);
  m_texture = texture;
}

// Refreshes in place, keeping the count, texture and coverable entry of the last rebuild. With 10
// cached and 7 in the record, the first 7 are refreshed; with 12 in the record, just 10 are read.
void SpriteList::cacheSpriteData() {
  const Data* d = getListData();
  gfxSprite* sprite = d ? d->getSprite() : nullptr;
  if (!sprite || !d->entries) return;
  // The owner's array may have shrunk without a rebuild: read no further.
  const int32_t n = m_count < d->entryCount ? m_count : (d->entryCount > 0 ? d->entryCount : 0);
  for (int32_t i = 0; i < n; ++i) _cacheEntry(d, sprite, d->entries[i], m_cache[i]);
}

bool SpriteList::_coveredAbove(gfxRenderer* renderer, const Rectf& rect) const {
  const Mat4x4f& m = getWorld();
  if (m.m[1] != 0.0f || m.m[4] != 0.0f) return false;  // turned: not a rectangle on screen
  const float xa = m.m[0] * rect.x0 + m.m[12], xb = m.m[0] * rect.x1 + m.m[12];
  const float ya = m.m[5] * rect.y0 + m.m[13], yb = m.m[5] * rect.y1 + m.m[13];
  // A scale of -1 and a translation of 100 turn 10 to 30 into 90 to 70, which min and max reorder.
  const Rectf world{std::min(xa, xb), std::min(ya, yb), std::max(xa, xb), std::max(ya, yb)};
  // One sibling has to cover the whole rectangle alone; partial covers are not added up.
  for (objNode* n = getNext(); n; n = n->getNext())
    if (auto* target = hxCast<RenderTarget>(n); target && target->coversOpaque(renderer, world)) return true;
  return false;
}

void SpriteList::_submitEnter(gfxRenderer* renderer, gfxSubmitter* submitter) {
  Geometry::_submitEnter(renderer, submitter);
  if (!m_texture || !submitter) return;
  // Decided anew at each draw, as a sibling may start or stop covering the entry.
  m_skipped = -1;
  if (m_coverable >= 0 && m_coverable < m_count && m_cache && _coveredAbove(renderer, m_cache[m_coverable].rect))
    m_skipped = m_coverable;
  submitter->submit(gfx::CMD_DRAW_SPRITE_LIST, this);
}

}  // namespace sg
