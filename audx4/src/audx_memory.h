// The sound library's memory: one pool that every allocation goes through,
// served by the host's callbacks or by a block handed over once, counting the
// bytes in use in total, per thread and for one special memory type; a block
// shared by reference count; and the tally of memory by category.
#pragma once

#include <atomic>
#include <new>
#include <cstdint>

#include "audx.h"

struct AUDX_OS_CRITICALSECTION;

namespace AUDX {

void* Memory_DefaultMalloc(unsigned int size, unsigned int type);
void* Memory_DefaultRealloc(void* ptr, unsigned int size, unsigned int type);
void Memory_DefaultFree(void* ptr, unsigned int type);

class MemArena;

class MemPool {
 public:
  // Entry 0 of the counters is the total; 1 to 31 belong to the threads of the
  // thread table; entry 32 is shared by the threads that found no free slot.
  static constexpr int kCounters = 33;
  static constexpr int kThreadSlots = 32;
  // Memory type bit counted apart from the total and the threads.
  static constexpr unsigned int kSeparateType = 0x400000;
  // Bytes in front of every block: asked size, 0, reserved, thread slot.
  static constexpr unsigned int kHeaderSize = 16;

  MemPool();

  // A block of `size` bytes (zeroed with `clear`), 16-byte aligned; null on
  // failure, which is reported through the global system callback (type 1).
  void* alloc(unsigned int size, const char* file, int line, unsigned int type = 0, bool clear = false);
  void* calloc(unsigned int size, const char* file, int line, unsigned int type = 0);
  // Resizes; a null pointer allocates. On failure null, the old block stays.
  void* realloc(void* ptr, unsigned int size, const char* file, int line, unsigned int type = 0);
  // Returns a block. The type given here decides which counters shrink.
  AUDX_RESULT free(void* ptr, const char* file, int line, unsigned int type = 0);
  // Manages the caller's block from now on (no growth); AUDX_ERR_MEMORY for a
  // base or length of 0 or a block too small to hold a space.
  AUDX_RESULT init(void* base, unsigned int length, unsigned int alignment);
  // Back to the constructed state: counters, peaks and threads zero, default
  // callbacks, no lock. The caller's block is not touched.
  void close();
  // The thread slot (1 to 32) of `id` (0: the calling thread), claiming one.
  int getCurrentThreadID(uintptr_t id = 0);
  // The calling thread gives its slot back (slot and counter to zero).
  void releaseCurrentThread();
  void setCallbacks(AUDX_MEMORY_ALLOCCALLBACK a, AUDX_MEMORY_REALLOCCALLBACK r, AUDX_MEMORY_FREECALLBACK f);

  unsigned int currentAllocated(int entry) const { return mCurrentAllocated[entry]; }
  unsigned int maxAllocated() const { return mMaxAllocated; }
  unsigned int currentSeparate() const { return mCurrentAllocatedSeparate; }
  unsigned int maxSeparate() const { return mMaxAllocatedSeparate; }
  bool usesSpace() const { return mAlloc == nullptr && mArena != nullptr; }

 private:
  AUDX_RESULT _lock();
  bool _ownsStaticLock() const;
  void _unlock();
  int _threadSlot(uintptr_t id);
  void _reportFailure(const char* file, int line, unsigned int size);
  unsigned int _maskType(unsigned int type) const;

  unsigned int mCurrentAllocated[kCounters];
  uintptr_t mThreadID[kThreadSlots];
  unsigned int mMaxAllocated;
  unsigned int mMaxAllocatedSeparate;
  unsigned int mCurrentAllocatedSeparate;
  AUDX_MEMORY_ALLOCCALLBACK mAlloc;
  AUDX_MEMORY_REALLOCCALLBACK mRealloc;
  AUDX_MEMORY_FREECALLBACK mFree;
  MemArena* mArena;
  std::atomic<AUDX_OS_CRITICALSECTION*> mCrit;
};

// A fixed block of memory managed without growth: first fit over a free list
// of boundary-tagged chunks, 16-byte aligned, neighbours merged on release.
class MemArena {
 public:
  // Largest request served.
  static constexpr unsigned int kMaxRequest = 4294967231u;
  // Usable lengths up to this many bytes hold no space.
  static constexpr unsigned int kMinUsable = 504;

  // Builds a space over [base, base + length); null when it cannot.
  static MemArena* create(void* base, unsigned int length);
  void* alloc(unsigned int size);
  // Pointers outside the space or not in use are ignored.
  void free(void* ptr);
  // Null for a pointer the space does not hold in use, or when it is full.
  void* realloc(void* ptr, unsigned int size);
  // Bytes of the free chunks (headers included).
  unsigned int freeBytes() const;

 private:
  struct Chunk;
  Chunk* _chunkOf(void* ptr) const;
  Chunk* _next(Chunk* c) const;
  Chunk* _prev(Chunk* c) const;
  void _link(Chunk* c);
  void _unlink(Chunk* c);
  void _split(Chunk* c, unsigned int need);

  unsigned char* mStart = nullptr;
  unsigned char* mEnd = nullptr;
  Chunk* mFree = nullptr;
};

// One block shared by several users, freed with its last reference.
class MemSingleton {
 public:
  void* alloc(unsigned int size, const char* file, int line);
  void free(const char* file, int line);
  int references() const { return mRefCount; }

 private:
  void* mBlock = nullptr;
  int mRefCount = 0;
};

// Bytes in use by category, filled by the getMemoryUsed walks.
class MemoryTracker {
 public:
  static constexpr int kCounters = 48;
  static constexpr int kFirstMaskBits = 22;
  static constexpr int kSecondMaskBits = 26;

  MemoryTracker() { clear(); }
  void clear() {
    for (unsigned int& c : mCounter) c = 0;
  }
  // Adds to one counter; a null tracker does nothing.
  static void add(MemoryTracker* tracker, int category, unsigned int bytes) {
    if (tracker && category >= 0 && category < kCounters) tracker->mCounter[category] += bytes;
  }
  unsigned int counter(int category) const { return mCounter[category]; }
  // Sum of counter i for each set bit i of the first mask and of counter
  // 22 + j for each set bit j of the second.
  unsigned int getMemUsedFromBits(unsigned int first, unsigned int second) const;

 private:
  unsigned int mCounter[kCounters];
};

// The once-per-tally step every object that reports memory shares: with a
// tracker, count (impl) unless already counted in this tally; with none (the
// reset pass), clear the mark.
template <class Impl>
AUDX_RESULT getMemoryUsedOnce(bool& counted, MemoryTracker* tracker, Impl impl) {
  if (tracker && counted) return AUDX_OK;
  AUDX_RESULT r = impl(tracker);
  if (r == AUDX_OK) counted = tracker != nullptr;
  return r;
}

// The bytes of a table of `count` entries of `size` bytes, when they fit
// the pool's 32-bit sizes; false for a negative count or one that does not.
inline bool Memory_TableBytes(long long count, unsigned long long size, unsigned int* bytes) {
  if (count < 0 || (size && static_cast<unsigned long long>(count) > 0xFFFFFFFFull / size)) return false;
  *bytes = static_cast<unsigned int>(static_cast<unsigned long long>(count) * size);
  return true;
}

// An object of type T constructed in zeroed memory from the library's pool
// (freed by the object's own release); null when the pool has none.
template <class T>
T* Memory_New(const char* file, int line);

}  // namespace AUDX

// Allocation through the library's pool, naming the calling source line.
#define AUDX_Memory_Alloc(size) AUDX::gGlobal->memPool->alloc((size), __FILE__, __LINE__, 0, false)
#define AUDX_Memory_Calloc(size) AUDX::gGlobal->memPool->alloc((size), __FILE__, __LINE__, 0, true)
#define AUDX_Memory_AllocType(size, type) AUDX::gGlobal->memPool->alloc((size), __FILE__, __LINE__, (type), false)
#define AUDX_Memory_CallocType(size, type) AUDX::gGlobal->memPool->alloc((size), __FILE__, __LINE__, (type), true)
#define AUDX_Memory_ReAlloc(ptr, size) AUDX::gGlobal->memPool->realloc((ptr), (size), __FILE__, __LINE__, 0)
#define AUDX_Memory_Free(ptr) AUDX::gGlobal->memPool->free((ptr), __FILE__, __LINE__, 0)
#define AUDX_Memory_FreeType(ptr, type) AUDX::gGlobal->memPool->free((ptr), __FILE__, __LINE__, (type))

#include "audx_globals.h"

template <class T>
T* AUDX::Memory_New(const char* file, int line) {
  void* mem = AUDX::gGlobal->memPool->alloc(sizeof(T), file, line, 0, true);
  return mem ? new (mem) T() : nullptr;
}
