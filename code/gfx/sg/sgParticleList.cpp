// Particle lists: the record's pairs and the node's slot cache.
#include "gfx/sg/sgParticleList.h"

#include <algorithm>
#include <cstring>

#include "gfx/sprite/gfxSprite.h"
#include "gfx/submit/gfxSubmitter.h"
#include "platform/log/logServer.h"

namespace sg {

// Keeps a copy of an emitter's particles on the node, so that the node can submit itself with data
// of its own. A sync of the record first brings its pairs up to date; then, if changed is set and
// there is a node, it looks up a missing texture and refreshes the slots. The owner's bit sets
// steer that refresh, and bits that have been served are cleared in the owner's own words.
// Entering the node for submission queues one particle draw, provided the last refresh found a
// live slot.
HX_CLASS_IMPL_EX(ParticleList, "ParticleList", &sg::s_typeInfo, &Geometry::s_typeInfo, HX_NO_ALLOC,
                 CLASS_FLAG_NOT_SAVED) {}
HX_CLASS_IMPL_EX(ParticleList2d, "ParticleList2d", &sg::s_typeInfo, &ParticleList::s_typeInfo, HX_NO_ALLOC,
                 CLASS_FLAG_NOT_SAVED) {}

namespace {
// The most slots a list takes; an owner count beyond it is cut with a log line.
constexpr int32_t kMaxSlots = 65536;

// Slot 37 is bit 5 of word 1: 37 >> 5 is 1 and 37 & 31 is 5.
bool bitOf(const uint32_t* bits, int32_t i) { return (bits[i >> 5] >> (i & 31) & 1u) != 0; }
void clearBit(uint32_t* bits, int32_t i) { bits[i >> 5] &= ~(1u << (i & 31)); }
}  // namespace

ParticleList2d::Data::Data() {
  s_allocCopy(offsetDst);
  s_allocCopy(tintDst);
}

ParticleList2d::Data::~Data() {
  s_freeCopy(offsetDst);
  s_freeCopy(tintDst);
}

Base* ParticleList2d::Data::_alloc() { return node = new ParticleList2d(this); }

void ParticleList2d::Data::_sync() {
  Geometry::Data::_sync();
  s_syncPair(offsetSrc, offsetDst);
  s_syncPair(tintSrc, tintDst);
  auto* list = hxCast<ParticleList2d>(node);
  // Without a node, changed stays set, so the refresh happens at a later sync.
  if (!changed || !list) return;
  if (!list->m_texture) list->cacheTexture();
  list->cacheParticles();
  changed = false;
}

ParticleList2d::~ParticleList2d() {
  MemoryManager::Free(MEM_GFX_SGR, m_liveBits);
  MemoryManager::Free(MEM_GFX_SGR, m_cache);
}

void ParticleList2d::cacheTexture() {
  m_texture = nullptr;
  const Data* d = getParticleData();
  gfxSprite* sprite = d ? s_refSprite(&d->sprite) : nullptr;
  if (!sprite) return;
  gfxAssetTexture2d* texture = nullptr;
  Rectf unused{0, 0, 0, 0};
  sprite->getFrameData(d->animation, 0, 0, &texture, unused, &m_filter, &m_wrapU, &m_wrapV);
  m_texture = texture;
}

void ParticleList2d::cacheParticles() {
  Data* d = getParticleData();
  if (!d) return;
  // The owner's count now; its arrays hold no more slots than that.
  int32_t owner = d->slotCount ? std::max(*d->slotCount, 0) : 0;
  // A missing array counts as no slots, so the live bits below are cleared and nothing is drawn.
  if (!d->particles || !d->liveBits) owner = 0;
  if (!m_cache && owner > 0) {
    if (owner > kMaxSlots)
      TW_LOG_WARNING("^R%d particle slots cut to %d^^\f", owner,
                              kMaxSlots);
    const int32_t n = std::min(owner, kMaxSlots);
    const unsigned long words = static_cast<unsigned long>(s_bitWords(n));
    m_cache = static_cast<Cached*>(MemoryManager::Alloc(MEM_GFX_SGR, sizeof(Cached) * static_cast<unsigned long>(n)));
    m_liveBits = static_cast<uint32_t*>(MemoryManager::Alloc(MEM_GFX_SGR, words * sizeof(uint32_t)));
    // Both blocks or neither: a null m_cache is what makes a later refresh try the allocation
    // again.
    if (!m_cache || !m_liveBits) {
      MemoryManager::Free(MEM_GFX_SGR, m_cache);
      MemoryManager::Free(MEM_GFX_SGR, m_liveBits);
      m_cache = nullptr;
      m_liveBits = nullptr;
      return;
    }
    std::memset(static_cast<void*>(m_cache), 0, sizeof(Cached) * static_cast<unsigned long>(n));
    std::memset(m_liveBits, 0, words * sizeof(uint32_t));
    m_slotCount = n;
  }
  if (!m_cache) return;
  // Slots the owner and the cache both hold: a list whose owner grew keeps
  // its first slot count, one whose owner shrank reads no further than it.
  const int32_t slots = std::min(owner, m_slotCount);
  // Clears the whole set, not just the shared slots: if the owner shrinks from 100 slots to 40,
  // slots 40 to 99 must go dead.
  std::memset(m_liveBits, 0, static_cast<unsigned long>(s_bitWords(m_slotCount)) * sizeof(uint32_t));
  for (int32_t i = 0; i < slots; ++i)
    if (bitOf(d->liveBits, i)) m_liveBits[i >> 5] |= 1u << (i & 31);

  gfxSprite* sprite = s_refSprite(&d->sprite);
  m_liveCount = 0;
  for (int32_t i = 0; i < slots; ++i) {
    if (!bitOf(m_liveBits, i)) continue;
    ++m_liveCount;
    const Particle& p = d->particles[i];
    Cached& c = m_cache[i];
    // A live slot whose bit is clear keeps its earlier values. A dead slot is never reached here,
    // so its bits wait until it is live.
    if (d->updatedBits && bitOf(d->updatedBits, i)) {
      c.position = p.position;
      c.velocity = p.velocity;
      c.size = p.size;
      c.rotation = p.rotation;
      c.colour = p.colour;
      clearBit(d->updatedBits, i);
    }
    // Without a sprite the frame cannot be looked up: the bit stays until
    // there is one.
    if (sprite && d->reframedBits && bitOf(d->reframedBits, i)) {
      sprite->getFrameData(d->animation, p.sub, p.frame, nullptr, c.texRect, nullptr, nullptr, nullptr);
      sprite->getFrameDims(d->animation, p.sub, p.frame, c.frameSize);
      clearBit(d->reframedBits, i);
    }
  }
  // This points into the record rather than copying the colour, so it must not be used after the
  // record's tint is freed.
  m_tint = d->useTint ? d->tintDst : nullptr;
}

void ParticleList2d::_submitEnter(gfxRenderer* renderer, gfxSubmitter* submitter) {
  Geometry::_submitEnter(renderer, submitter);
  if (!submitter || !m_cache || m_liveCount == 0) return;
  const Data* d = getParticleData();
  if (d && d->streaking) submitter->submitStreaking(gfx::CMD_DRAW_PARTICLES, this, Vec3f::Zero);
  else submitter->submit(gfx::CMD_DRAW_PARTICLES, this, Vec3f::Zero);
}

}  // namespace sg
