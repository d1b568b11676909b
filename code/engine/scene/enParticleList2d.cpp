// The particle list node: sprite set-up, the record arrays and bit sets, the
// move of fresh particles to world space and the particles' extent.
#include "engine/scene/enParticleList2d.h"

#include <algorithm>
#include <cstring>

#include "gfx/gfxInterface.h"
#include "platform/log/logServer.h"

// (no values)
HX_CLASS_IMPL(enParticleList2d, enSceneXform) {}

namespace {

// Gives a zeroed set or null, nothing in between: when the words cannot be had, the header is
// freed again. s_bitWords adds one word to count / 32, so a count of 0 still asks for 1 word and a
// count of 64 for 3.
enParticleList2d::BitSet* allocSet(int32_t count) {
  auto* set = static_cast<enParticleList2d::BitSet*>(MemoryManager::Alloc(MEM_GFX_SGR, sizeof(enParticleList2d::BitSet)));
  if (!set) return nullptr;
  const size_t bytes = size_t(enParticleList2d::s_bitWords(count)) * sizeof(uint32_t);
  set->words = static_cast<uint32_t*>(MemoryManager::Alloc(MEM_GFX_SGR, bytes));
  if (!set->words) {
    MemoryManager::Free(MEM_GFX_SGR, set);
    return nullptr;
  }
  std::memset(set->words, 0, bytes);
  return set;
}

// Takes the pointer by reference and nulls it, so freeing the same member twice (destroy, then the
// destructor) does nothing the second time.
void freeSet(enParticleList2d::BitSet*& set) {
  if (!set) return;
  MemoryManager::Free(MEM_GFX_SGR, set->words);
  MemoryManager::Free(MEM_GFX_SGR, set);
  set = nullptr;
}

// A point through a matrix as a row vector, divided by m[15] when that is not 1.
Vec3f throughMatrix(const Mat4x4f& m, const Vec3f& p) {
  Vec3f r = m.transformPoint(p);
  // A divisor of 1 changes nothing and 0 would give infinities, so both leave the transformed
  // point as it is.
  if (m.m[15] != 1.0f && m.m[15] != 0.0f) {
    r.x /= m.m[15];
    r.y /= m.m[15];
    r.z /= m.m[15];
  }
  return r;
}

}  // namespace

enParticleList2d::enParticleList2d()
    : m_blend(gfx::DefaultBlendMode),
      m_emitterWsPosition{0.0f, 0.0f, 0.0f},
      m_recordCount(0),
      m_updated(nullptr),
      m_spriteChanged(nullptr),
      m_alive(nullptr),
      m_records(nullptr) {}

// Repeats destroy's release for a node deleted without it. The record is still there at this
// point, because enScene's destructor, which frees it, runs after this one.
enParticleList2d::~enParticleList2d() {
  _freeParticleData();
  _releaseSprite();
}

void enParticleList2d::destroy() {
  _freeParticleData();
  _releaseSprite();
  enSceneXform::destroy();
}

void enParticleList2d::_freeParticleData() {
  if (auto* d = getParticleData()) {
    // The record only borrows these arrays. Its pointers are cleared before the memory goes, so it
    // is not left pointing at freed sets and records.
    d->updatedBits = d->reframedBits = nullptr;
    d->liveBits = nullptr;
    d->particles = nullptr;
  }
  freeSet(m_alive);
  freeSet(m_updated);
  freeSet(m_spriteChanged);
  MemoryManager::Free(MEM_GFX_SGR, m_records);
  m_records = nullptr;
  m_recordCount = 0;
}

void enParticleList2d::_releaseSprite() {
  // The record's copy of the sprite reference is a lent one; it is emptied before the node gives
  // up the reference it holds.
  if (auto* d = getParticleData()) d->sprite = AssetRef();
  if (!m_sprite.isEmpty()) gfxInterface::releaseSprite(&m_sprite);
}

void enParticleList2d::_logError(const char* what) const {
  TW_LOG_ERROR("^R%s for object [ ^Y%s:%s^^ ]^^\f", what,
                        getClass()->getScopedName(), getName());
}

bool enParticleList2d::setupSprite(HX_FILE_REF sprite, HX_FILE_REF alpha, const char* anim) {
  AssetPtr<gfxSprite> fresh;
  // Loaded into a local first: when loading fails, the node and its record keep the sprite they
  // had.
  if (!gfxInterface::createSpriteFromFiles(sprite, alpha, &fresh)) return false;
  const char* name = File::getFilename(sprite);
  if (auto* d = getParticleData()) d->sprite = AssetRef();
  if (!m_sprite.isEmpty()) gfxInterface::releaseSprite(&m_sprite);
  m_sprite = fresh;
  const gfxSprite* s = m_sprite.get();
  const int animId = s->getAnimId(anim);
  const int subs = s->getSubAnimCount(animId);
  // The animation is checked down to its frames before the record gets the sprite, so a sprite
  // refused here is held by the node but not handed to the record.
  if (subs < 1) {
    TW_LOG_ERROR(
        "^RSprite [^B%s^^] anim [^B%s^^] has no sub anims for object [ ^Y%s:%s^^ ]^^\f",
        name, anim ? anim : "", getClass()->getScopedName(), getName());
    return false;
  }
  for (int i = 0; i < subs; ++i) {
    if (s->getFrameCount(animId, i) >= 1) continue;
    TW_LOG_ERROR(
        "^RSprite [^B%s^^] anim [^B%s^^] subAnim[ ^B%d^^] has no frames for object [ "
        "^Y%s:%s^^ ]^^\f",
        name, anim ? anim : "", i, getClass()->getScopedName(), getName());
    return false;
  }
  // A record that exists is reused. A new one starts with null particle arrays (see _mapSgData),
  // which initParticleData fills in afterwards.
  if (!m_sgData) _createSgData();
  auto* d = getParticleData();
  if (!d) {
    _logError("sgData does not exist");
    return false;
  }
  d->sprite = m_sprite;
  d->sprite.count = 0;  // lent: the node holds the reference
  d->animation = animId;
  return true;
}

bool enParticleList2d::initParticleData(int count) {
  // Refuses a second call while arrays from an earlier one are held, since overwriting the members
  // would lose them.
  if (count < 0 || m_records || m_alive) return false;
  m_alive = allocSet(count);
  m_updated = allocSet(count);
  m_spriteChanged = allocSet(count);
  // A count of 0 still allocates one record, so the request is not for zero bytes and a null
  // m_records can be read as a failure.
  const size_t bytes = size_t(count > 0 ? count : 1) * sizeof(Record);
  m_records = static_cast<Record*>(MemoryManager::Alloc(MEM_GFX_SGR, bytes));
  if (!m_alive || !m_updated || !m_spriteChanged || !m_records) return false;
  // Every field zeroed: position, previous position, colour and alpha as
  // the render side expects; the rest is written at spawn.
  std::memset(static_cast<void*>(m_records), 0, bytes);
  m_recordCount = count;
  // The arrays are handed over only to a record that exists by now, so setupSprite, which makes
  // one, has to come first.
  if (auto* d = getParticleData()) {
    d->updatedBits = m_updated->words;
    d->reframedBits = m_spriteChanged->words;
    d->liveBits = m_alive->words;
    d->particles = m_records;
  }
  return true;
}

bool enParticleList2d::_isPosRelative() const {
  const auto* d = getParticleData();
  // Without a record the list counts as not position-relative, so its particles are treated as
  // world-space ones.
  return d && d->ownerFlag;
}

void enParticleList2d::_updateWsXform() {
  // Has to come first: the loop below uses the m_wsXform this call brings up to date.
  enSceneXform::_updateWsXform();
  if (_isPosRelative() || !m_alive || !m_records) return;
  for (int32_t i = 0; i < m_recordCount; ++i) {
    if (!m_alive->test(i)) continue;
    Record& r = m_records[i];
    if (!(r.user & RECORD_LOCAL_POSITION)) continue;
    r.position = throughMatrix(m_wsXform, r.position);
    // Clearing the flag makes the move happen once. With a node at x = 100, a fresh particle at
    // local x = 5 goes to 105 and stays there when the node moves on; with the flag left set, the
    // next update would add the 100 again.
    r.user &= ~RECORD_LOCAL_POSITION;
  }
}

void enParticleList2d::getTotalRect(Rectf& rect) const {
  const gfxSprite* sprite = m_sprite.get();
  const auto* d = getParticleData();
  if (!m_alive || !m_records) return;
  const int anim = d ? d->animation : 0;
  const bool relative = _isPosRelative();
  for (int32_t i = 0; i < m_recordCount; ++i) {
    if (!m_alive->test(i)) continue;
    const Record& r = m_records[i];
    Vec2f dims{0.0f, 0.0f};
    if (sprite) sprite->getFrameDims(anim, 0, r.frame, dims);
    // Half the frame's size times the particle's scale: a frame 64 wide at size 0.5 reaches 16 to
    // either side of the centre. Without a sprite the dimensions stay 0 and the particle counts as
    // a point.
    float hx = dims.x * r.size * 0.5f, hy = dims.y * r.size * 0.5f;
    Vec3f c{r.position.x, r.position.y, 0.0f};
    // Positions still in node space are taken through the matrix here without changing the record,
    // and the half sizes are scaled by its x and y diagonal terms. The others are in world space
    // already.
    if (relative || (r.user & RECORD_LOCAL_POSITION)) {
      c = throughMatrix(m_wsXform, {r.position.x, r.position.y, r.position.z});
      hx *= m_wsXform.m[0];
      hy *= m_wsXform.m[5];
    }
    // Both edges go through min and max below, so a negative scale that swaps left and right still
    // grows the rectangle correctly.
    const float xs[2] = {c.x - hx, c.x + hx}, ys[2] = {c.y - hy, c.y + hy};
    for (float x : xs) {
      rect.x0 = std::min(rect.x0, x);
      rect.x1 = std::max(rect.x1, x);
    }
    for (float y : ys) {
      rect.y0 = std::min(rect.y0, y);
      rect.y1 = std::max(rect.y1, y);
    }
  }
}

sg::Base::Data* enParticleList2d::_allocSgData() { return new sg::ParticleList2d::Data(); }

void enParticleList2d::_mapSgData() {
  enSceneXform::_mapSgData();
  auto* d = getParticleData();
  if (!d) return;
  // The record gets the addresses of the node's members, not their values: later changes to the
  // blend mode, the emitter position or the record count are seen through these pointers.
  d->blendSrc = &m_blend;
  d->offsetSrc = &m_emitterWsPosition;
  d->slotCount = &m_recordCount;
  d->clipSrc = _getDvClipRect();
  d->tintSrc = _getColor();
  d->useTint = false;
  d->updatedBits = d->reframedBits = nullptr;
  d->liveBits = nullptr;
  d->particles = nullptr;
}

bool enParticleList2d::_onNewAncestor(objNode* ancestor) {
  // The clip rectangle and colour belong to nodes further up the tree, so the pointers are looked
  // up again whenever the chain of ancestors changes; the old ones may point into a node this one
  // has left.
  if (auto* d = getParticleData()) {
    d->clipSrc = _getDvClipRect();
    d->tintSrc = _getColor();
  }
  return enSceneXform::_onNewAncestor(ancestor);
}
