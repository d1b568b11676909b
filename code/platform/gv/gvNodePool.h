// Per-document slab of tree nodes and small payloads: bump allocation from
// chunks of memory category 2, one free list per 8-byte size class, and one
// release of every chunk when the document drops its whole tree.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define GV_POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define GV_POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define GV_POOL_POISON(p, n) ((void)(p), (void)(n))
#define GV_POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

// Blocks are 8-byte aligned and never larger than kMaxSize. A block is freed
// with the class it was taken with; blocks still taken when the pool is
// released become invalid (the owner drops every user first). Not locked:
// the owning document's lock covers it.
class gvNodePool {
public:
  static constexpr size_t kGranule = 8;
  static constexpr size_t kMaxSize = 256;
  static constexpr unsigned kClassCount = kMaxSize / kGranule;

  gvNodePool() = default;
  ~gvNodePool() { release(); }
  gvNodePool(const gvNodePool&) = delete;
  gvNodePool& operator=(const gvNodePool&) = delete;

  // Size class (1..kClassCount) of a block of size bytes; 0 when size is 0 or
  // too large for the pool.
  static unsigned sizeClass(size_t size) {
    return size == 0 || size > kMaxSize ? 0u : static_cast<unsigned>((size + kGranule - 1) / kGranule);
  }

  // A block of class cls (1..kClassCount); null when memory is refused.
  void* alloc(unsigned cls) {
    const size_t n = static_cast<size_t>(cls) * kGranule;
    if (void* p = m_free[cls]) {
      GV_POOL_UNPOISON(p, n);
      m_free[cls] = *static_cast<void**>(p);
      return p;
    }
    if (static_cast<size_t>(m_end - m_cursor) >= n) {
      void* p = m_cursor;
      m_cursor += n;
      GV_POOL_UNPOISON(p, n);
      return p;
    }
    return _allocSlow(n);
  }

  // Returns a block taken with class cls to its free list.
  void free(void* p, unsigned cls) {
    if (!p) return;
    *static_cast<void**>(p) = m_free[cls];
    m_free[cls] = p;
    GV_POOL_POISON(p, static_cast<size_t>(cls) * kGranule);
  }

  // Sizes the first chunk of an empty pool for about `bytes` of blocks
  // (clamped to the chunk limits); later chunks double from there.
  void expect(size_t bytes);
  // Gives every chunk back to the category; the pool is empty and usable.
  void release();
  // Exchanges the contents of two pools (a tree read into a fresh pool
  // becomes the document's).
  void swap(gvNodePool& other);
  // Bytes held in chunks (statistics, tests).
  size_t bytesReserved() const { return m_reserved; }

private:
  struct Chunk {
    Chunk* next;
    size_t size;
  };
  void* _allocSlow(size_t n);

  Chunk* m_chunks = nullptr;
  unsigned char* m_cursor = nullptr;
  unsigned char* m_end = nullptr;
  size_t m_reserved = 0;
  size_t m_nextChunk = 0;
  void* m_free[kClassCount + 1] = {};
};
