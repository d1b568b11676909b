// The spatial sort's link pool, and the registration of the Spatial namespace
// and its actor interface.
#include "platform/spatial/SortingMethod.h"

#include <cstring>

HX_NAMESPACE_DEFINE(Spatial)
HX_INTERFACE_IMPL_EX(Spatial::IActor, "IActor", &Spatial::s_typeInfo) {}

namespace Spatial {

static_assert(SortingMethod::kBitmapWords * 32 >= SortingMethod::kChunkSize, "bitmap covers the chunk");

SortingMethod::SortingMethod() { _appendChunk(); }

SortingMethod::~SortingMethod() {
  for (Chunk* c = m_firstChunk; c;) {
    Chunk* next = c->next;
    MemoryManager::Free(MEM_OBJECT, c->links);
    MemoryManager::Free(MEM_OBJECT, c->bitmap);
    MemoryManager::Free(MEM_OBJECT, c);
    c = next;
  }
  m_firstChunk = m_lastChunk = m_currentChunk = nullptr;
  m_freeCount = 0;
}

bool SortingMethod::add(IActor* actor) {
  if (!actor) return false;
  actor->updateAABB();
  return _add(actor);
}

bool SortingMethod::update(IActor* actor) {
  if (!actor) return false;
  _remove(actor);
  actor->updateAABB();
  return _add(actor);
}

int SortingMethod::getChunkCount() const {
  int n = 0;
  for (const Chunk* c = m_firstChunk; c; c = c->next) ++n;
  return n;
}

bool SortingMethod::_appendChunk() {
  auto* chunk = static_cast<Chunk*>(MemoryManager::Alloc(MEM_OBJECT, sizeof(Chunk)));
  auto* links = static_cast<Link*>(MemoryManager::Alloc(MEM_OBJECT, sizeof(Link) * kChunkSize));
  auto* bitmap = static_cast<uint32_t*>(MemoryManager::Alloc(MEM_OBJECT, sizeof(uint32_t) * kBitmapWords));
  if (!chunk || !links || !bitmap) {
    if (chunk) MemoryManager::Free(MEM_OBJECT, chunk);
    if (links) MemoryManager::Free(MEM_OBJECT, links);
    if (bitmap) MemoryManager::Free(MEM_OBJECT, bitmap);
    return false;
  }
  // Every word set; the bits beyond the last link are never looked at
  // because the chunk's free count never lets the search reach them.
  memset(bitmap, 0xFF, sizeof(uint32_t) * kBitmapWords);
  chunk->links = links;
  chunk->freeCount = kChunkSize;
  chunk->bitmap = bitmap;
  chunk->next = nullptr;
  if (m_lastChunk) m_lastChunk->next = chunk;
  else m_firstChunk = chunk;
  m_lastChunk = chunk;
  if (!m_currentChunk) m_currentChunk = chunk;
  m_freeCount += kChunkSize;
  return true;
}

bool SortingMethod::_reserveLinks(uint32_t n) {
  while (m_freeCount < n)
    if (!_appendChunk()) return false;
  return true;
}

bool SortingMethod::_allLinksFree() const { return m_freeCount == uint32_t(getChunkCount()) * kChunkSize; }

SortingMethod::Link* SortingMethod::_takeLink() {
  if (m_freeCount == 0 && !_appendChunk()) return nullptr;
  // The current chunk when it has a free link, else the next one that has,
  // wrapping to the first. The pool's free count guarantees one exists.
  Chunk* chunk = m_currentChunk ? m_currentChunk : m_firstChunk;
  for (int guard = getChunkCount(); chunk && chunk->freeCount == 0 && guard > 0; --guard)
    chunk = chunk->next ? chunk->next : m_firstChunk;
  if (!chunk || chunk->freeCount == 0) return nullptr;
  m_currentChunk = chunk;
  for (int w = 0; w < kBitmapWords; ++w) {
    uint32_t bits = chunk->bitmap[w];
    if (!bits) continue;
    int bit = __builtin_ctz(bits);
    int slot = w * 32 + bit;
    if (slot >= kChunkSize) break;  // only the unused tail bits are left
    chunk->bitmap[w] = bits & ~(1u << bit);
    --chunk->freeCount;
    --m_freeCount;
    return &chunk->links[slot];
  }
  return nullptr;
}

void SortingMethod::_releaseLink(Link* link) {
  if (!link || !m_firstChunk) return;
  Chunk* start = m_currentChunk ? m_currentChunk : m_firstChunk;
  Chunk* chunk = start;
  do {
    if (link >= chunk->links && link < chunk->links + kChunkSize) {
      int slot = int(link - chunk->links);
      uint32_t mask = 1u << (slot & 31);
      if (chunk->bitmap[slot >> 5] & mask) return;  // already free
      chunk->bitmap[slot >> 5] |= mask;
      ++chunk->freeCount;
      ++m_freeCount;
      m_currentChunk = chunk;
      return;
    }
    chunk = chunk->next ? chunk->next : m_firstChunk;
  } while (chunk != start);
}

}  // namespace Spatial
