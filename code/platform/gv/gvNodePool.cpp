// Per-document slab of tree nodes: chunk growth and release.
#include "platform/gv/gvNodePool.h"

#include <utility>

#include "platform/memory/MemoryManager.h"

namespace {

// Chunks start small (most documents are a few kilobytes) and double up to a
// size where one more allocation per chunk no longer matters.
constexpr size_t kFirstChunk = 1024;
constexpr size_t kLargestChunk = 1u << 20;

}  // namespace

void gvNodePool::expect(size_t bytes) {
  if (m_chunks) return;
  m_nextChunk = bytes < kFirstChunk ? kFirstChunk : bytes > kLargestChunk ? kLargestChunk : bytes;
}

void* gvNodePool::_allocSlow(size_t n) {
  // The rest of the current chunk is abandoned; it is at most one block.
  size_t size = m_nextChunk ? m_nextChunk : kFirstChunk;
  if (size < sizeof(Chunk) + n) size = sizeof(Chunk) + n;
  Chunk* c = static_cast<Chunk*>(MemoryManager::Alloc(MEM_GVF, size));
  if (!c) return nullptr;
  c->next = m_chunks;
  c->size = size;
  m_chunks = c;
  m_reserved += size;
  if (m_nextChunk < kLargestChunk) m_nextChunk = size * 2 < kLargestChunk ? size * 2 : kLargestChunk;
  unsigned char* base = reinterpret_cast<unsigned char*>(c) + sizeof(Chunk);
  m_cursor = base + n;
  m_end = reinterpret_cast<unsigned char*>(c) + size;
  GV_POOL_POISON(m_cursor, static_cast<size_t>(m_end - m_cursor));
  return base;
}

void gvNodePool::release() {
  for (Chunk* c = m_chunks; c;) {
    Chunk* next = c->next;
    GV_POOL_UNPOISON(c, c->size);
    MemoryManager::Free(MEM_GVF, c);
    c = next;
  }
  m_chunks = nullptr;
  m_cursor = m_end = nullptr;
  m_reserved = 0;
  m_nextChunk = 0;
  for (void*& f : m_free) f = nullptr;
}

void gvNodePool::swap(gvNodePool& other) {
  std::swap(m_chunks, other.m_chunks);
  std::swap(m_cursor, other.m_cursor);
  std::swap(m_end, other.m_end);
  std::swap(m_reserved, other.m_reserved);
  std::swap(m_nextChunk, other.m_nextChunk);
  for (unsigned i = 0; i <= kClassCount; ++i) std::swap(m_free[i], other.m_free[i]);
}
