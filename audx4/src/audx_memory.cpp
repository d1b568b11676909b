// The memory pool, the fixed-block space, the shared block and the tally.
#include "audx_memory.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "audx_globals.h"
#include "audx_os.h"

namespace AUDX {

// The constructor and close() install these three defaults, which pass each request to the
// platform layer together with its memory type.
void* Memory_DefaultMalloc(unsigned int size, unsigned int type) { return AUDX_OS_Memory_Alloc(size, type); }
void* Memory_DefaultRealloc(void* ptr, unsigned int size, unsigned int type) {
  return AUDX_OS_Memory_Realloc(ptr, size, type);
}
void Memory_DefaultFree(void* ptr, unsigned int type) { AUDX_OS_Memory_Free(ptr, type); }

namespace {

// The four header words in front of a block.
struct BlockHeader {
  // Size the caller asked for, without the header; free() and realloc() subtract it from the
  // counters.
  unsigned int size;
  unsigned int zero;
  unsigned int reserved;
  // Thread slot charged for the block, 1 to 32; free() sets it to 0 before giving the block back.
  unsigned int slot;
};
// The caller's pointer is the raw block plus this header, so a raw block on a 16-byte boundary
// gives a pointer on one too. Changing the struct's size would also break the fixed 16 in
// headerOf().
static_assert(sizeof(BlockHeader) == MemPool::kHeaderSize, "the header keeps blocks 16-byte aligned");

BlockHeader* headerOf(void* ptr) { return reinterpret_cast<BlockHeader*>(static_cast<unsigned char*>(ptr) - 16); }

// Callers hold the pool's lock, so comparing and storing need no atomic step.
void raisePeak(unsigned int& peak, unsigned int value) {
  if (value > peak) peak = value;
}

}  // namespace

MemPool::MemPool()
    : mCurrentAllocated{},
      mThreadID{},
      mMaxAllocated(0),
      mMaxAllocatedSeparate(0),
      mCurrentAllocatedSeparate(0),
      mAlloc(Memory_DefaultMalloc),
      mRealloc(Memory_DefaultRealloc),
      mFree(Memory_DefaultFree),
      mArena(nullptr),
      mCrit(nullptr) {}

// Only type bits enabled in the global flags reach the callbacks. The pool's own accounting tests
// the unmasked type, so hiding a bit from the host does not change which counters move.
unsigned int MemPool::_maskType(unsigned int type) const { return type & gGlobal->memoryTypeFlags; }

// The library's own pool keeps its lock in the static block reserved for it
// (it cannot allocate its lock from itself); any other pool's lock comes from
// the library's pool.
bool MemPool::_ownsStaticLock() const { return this == gGlobal->memPool; }

// Creates the lock on first use, then enters it. The acquire load here pairs with the release
// store below, so a thread that sees the pointer also sees the finished critical section.
AUDX_RESULT MemPool::_lock() {
  AUDX_OS_CRITICALSECTION* crit = mCrit.load(std::memory_order_acquire);
  if (!crit) {
    // The first users of a pool may come from several threads at once.
    static std::mutex creating;
    // Checked again under the mutex: a second thread may have found no lock at first and then
    // waited here while another created it. Without the second look it would replace a lock
    // already in use.
    std::lock_guard<std::mutex> guard(creating);
    crit = mCrit.load(std::memory_order_relaxed);
    if (!crit) {
      AUDX_RESULT r = AUDX_OS_CriticalSection_Create(&crit, _ownsStaticLock());
      if (r != AUDX_OK) return r;
      mCrit.store(crit, std::memory_order_release);
    }
  }
  return AUDX_OS_CriticalSection_Enter(crit);
}

void MemPool::_unlock() { AUDX_OS_CriticalSection_Leave(mCrit.load(std::memory_order_relaxed)); }

// Call with the lock held, since it may claim an entry. The search starts at 1 because counter 0
// is the total, and it takes the first entry that matches or is empty. With entries 1 to 31
// occupied by other threads it returns 32, the shared counter, which has no entry in mThreadID.
int MemPool::_threadSlot(uintptr_t id) {
  if (id == 0) AUDX_OS_Thread_GetCurrentID(&id);
  for (int i = 1; i < kThreadSlots; ++i) {
    if (mThreadID[i] == id) return i;
    if (mThreadID[i] == 0) {
      mThreadID[i] = id;
      mCurrentAllocated[i] = 0;
      return i;
    }
  }
  return kThreadSlots;
}

int MemPool::getCurrentThreadID(uintptr_t id) {
  // When the lock cannot be had, the caller is given the shared slot instead of an error.
  if (_lock() != AUDX_OK) return kThreadSlots;
  int slot = _threadSlot(id);
  _unlock();
  return slot;
}

// A thread counted in the shared slot 32 finds no match here, so nothing changes for it.
void MemPool::releaseCurrentThread() {
  uintptr_t id = 0;
  AUDX_OS_Thread_GetCurrentID(&id);
  if (_lock() != AUDX_OK) return;
  for (int i = 1; i < kThreadSlots; ++i) {
    if (mThreadID[i] == id) {
      mThreadID[i] = 0;
      mCurrentAllocated[i] = 0;
      break;
    }
  }
  _unlock();
}

void MemPool::setCallbacks(AUDX_MEMORY_ALLOCCALLBACK a, AUDX_MEMORY_REALLOCCALLBACK r, AUDX_MEMORY_FREECALLBACK f) {
  mAlloc = a;
  mRealloc = r;
  mFree = f;
}

// Runs after the lock has been released. The text is a local buffer, valid only during the
// callback, and the last argument carries the byte count itself in a pointer's shape, not an
// address to read.
void MemPool::_reportFailure(const char* file, int line, unsigned int size) {
  if (!gGlobal->systemCallback) return;
  char text[257];
  std::snprintf(text, sizeof text, "%s (%d)", file ? file : "?", line);
  gGlobal->systemCallback(nullptr, 1, text, reinterpret_cast<void*>(static_cast<uintptr_t>(size)));
}

void* MemPool::alloc(unsigned int size, const char* file, int line, unsigned int type, bool clear) {
  if (_lock() != AUDX_OK) return nullptr;
  void* raw = nullptr;
  // Keeps the sum with the header from wrapping in 32 bits: 0xFFFFFFEF is the largest size
  // accepted, while 0xFFFFFFF0 + 16 would come out as 0. A size over the limit leaves raw null and
  // takes the failure path.
  if (size <= 0xFFFFFFFFu - kHeaderSize) {
    // The callback has precedence: the arena serves a request only while mAlloc is null.
    if (mAlloc)
      raw = mAlloc(size + kHeaderSize, _maskType(type));
    else if (mArena)
      raw = mArena->alloc(size + kHeaderSize);
  }
  if (!raw) {
    _unlock();
    _reportFailure(file, line, size);
    return nullptr;
  }
  BlockHeader* h = static_cast<BlockHeader*>(raw);
  h->size = size;
  h->zero = 0;
  // The slot is stored with the block so that a release from another thread still lowers the
  // counter of the thread that allocated it.
  h->slot = static_cast<unsigned int>(_threadSlot(0));
  // Separate bytes enter neither the total nor a thread's counter, so the block has to be freed
  // with the same type bit for the figures to balance.
  if (type & kSeparateType) {
    mCurrentAllocatedSeparate += size;
    raisePeak(mMaxAllocatedSeparate, mCurrentAllocatedSeparate);
  } else {
    mCurrentAllocated[0] += size;
    mCurrentAllocated[h->slot] += size;
    raisePeak(mMaxAllocated, mCurrentAllocated[0]);
  }
  _unlock();
  void* ptr = static_cast<unsigned char*>(raw) + kHeaderSize;
  // Clearing needs no lock, as no other thread has the pointer yet.
  if (clear) std::memset(ptr, 0, size);
  return ptr;
}

void* MemPool::calloc(unsigned int size, const char* file, int line, unsigned int type) {
  return alloc(size, file, line, type, true);
}

void* MemPool::realloc(void* ptr, unsigned int size, const char* file, int line, unsigned int type) {
  if (!ptr) return alloc(size, file, line, 0, false);
  if (_lock() != AUDX_OK) return nullptr;
  // The old size and slot are read before the resize call, because the header may move or vanish
  // with the old block.
  BlockHeader* h = headerOf(ptr);
  mCurrentAllocated[0] -= h->size;
  if (h->slot >= 1 && h->slot <= static_cast<unsigned int>(kThreadSlots)) mCurrentAllocated[h->slot] -= h->size;
  void* raw = nullptr;
  if (size <= 0xFFFFFFFFu - kHeaderSize) {
    if (mAlloc)
      raw = mRealloc(h, size + kHeaderSize, _maskType(type));
    else if (mArena)
      raw = mArena->realloc(h, size + kHeaderSize);
  }
  if (!raw) {
    _unlock();
    _reportFailure(file, line, size);
    return nullptr;
  }
  // The block may have moved, so the header is taken from the new address. The slot is looked up
  // again, which charges the whole new size to the thread that resized it, even if another one
  // allocated it.
  h = static_cast<BlockHeader*>(raw);
  h->size = size;
  h->zero = 0;
  h->slot = static_cast<unsigned int>(_threadSlot(0));
  mCurrentAllocated[0] += size;
  mCurrentAllocated[h->slot] += size;
  raisePeak(mMaxAllocated, mCurrentAllocated[0]);
  _unlock();
  return static_cast<unsigned char*>(raw) + kHeaderSize;
}

// The size comes from the block's header and the counters from the type passed in. The lock is
// held while the host's free callback runs.
AUDX_RESULT MemPool::free(void* ptr, const char*, int, unsigned int type) {
  if (!ptr) return AUDX_OK;
  AUDX_RESULT r = _lock();
  if (r != AUDX_OK) return r;
  BlockHeader* h = headerOf(ptr);
  if (type & kSeparateType) {
    mCurrentAllocatedSeparate -= h->size;
  } else {
    mCurrentAllocated[0] -= h->size;
    if (h->slot >= 1 && h->slot <= static_cast<unsigned int>(kThreadSlots)) mCurrentAllocated[h->slot] -= h->size;
  }
  h->slot = 0;
  if (mFree)
    mFree(h, _maskType(type));
  else if (mArena)
    mArena->free(h);
  _unlock();
  return AUDX_OK;
}

AUDX_RESULT MemPool::init(void* base, unsigned int length, unsigned int alignment) {
  if (!base || length == 0) return AUDX_ERR_MEMORY;
  // Drops the earlier state, the lock included, which is why a lock is created again at the end.
  close();
  if (alignment == 0) alignment = 256;
  uintptr_t start = reinterpret_cast<uintptr_t>(base);
  // The start moves up to a 256-byte boundary and the remaining length is cut to a multiple of the
  // alignment. With base 0x1010, length 0x1000 and alignment 256, the space starts at 0x1100, the
  // end is 0x2010, and 0xF00 of the 0xF10 bytes left are used.
  uintptr_t rounded = (start + 255) & ~static_cast<uintptr_t>(255);
  uintptr_t end = start + length;
  if (rounded >= end) return AUDX_ERR_MEMORY;
  uintptr_t usable = (end - rounded) / alignment * alignment;
  MemArena* arena = MemArena::create(reinterpret_cast<void*>(rounded), static_cast<unsigned int>(usable));
  if (!arena) return AUDX_ERR_MEMORY;
  mArena = arena;
  for (unsigned int& c : mCurrentAllocated) c = 0;
  for (uintptr_t& t : mThreadID) t = 0;
  mMaxAllocated = mMaxAllocatedSeparate = mCurrentAllocatedSeparate = 0;
  if (mCrit.load(std::memory_order_relaxed)) return AUDX_OK;
  AUDX_OS_CRITICALSECTION* crit = nullptr;
  AUDX_RESULT r = AUDX_OS_CriticalSection_Create(&crit, _ownsStaticLock());
  if (r == AUDX_OK) mCrit.store(crit, std::memory_order_release);
  return r;
}

void MemPool::close() {
  for (unsigned int& c : mCurrentAllocated) c = 0;
  for (uintptr_t& t : mThreadID) t = 0;
  mMaxAllocated = mMaxAllocatedSeparate = mCurrentAllocatedSeparate = 0;
  mAlloc = Memory_DefaultMalloc;
  mRealloc = Memory_DefaultRealloc;
  mFree = Memory_DefaultFree;
  // The exchange takes the pointer out before freeing it, so the member no longer refers to the
  // freed lock.
  if (AUDX_OS_CRITICALSECTION* crit = mCrit.exchange(nullptr)) AUDX_OS_CriticalSection_Free(crit, _ownsStaticLock());
}

// ---------------------------------------------------------------------------
// The fixed-block space.

// A chunk: 16 bytes of header, then the caller's bytes (or, while free, the
// free-list links). Sizes include the header and are multiples of 16.
struct MemArena::Chunk {
  // Header included, so adding it to the chunk's address gives the next chunk.
  unsigned int size;
  // Size of the chunk just before this one in memory. Whoever changes a chunk's size must update
  // this field in its successor, or _prev() lands in the wrong place.
  unsigned int prevSize;  // 0 for the first chunk
  unsigned int inUse;
  unsigned int pad;
  // The two links lie in the caller's bytes and hold meaning only while the chunk is free.
  Chunk* nextFree;
  Chunk* prevFree;
};

namespace {
constexpr unsigned int kChunkHeader = 16;
// Room for the header and two 8-byte links; a smaller chunk could not be put on the free list.
constexpr unsigned int kMinChunk = 32;

uintptr_t roundUp16(uintptr_t v) { return (v + 15) & ~static_cast<uintptr_t>(15); }
}  // namespace

// The MemArena object itself sits at the start of the block, and the chunks follow at the next
// 16-byte boundary. With 8-byte pointers the object takes 24 bytes, so base 0x1100 and length
// 0x400 give one free chunk from 0x1120 to 0x1500, 992 bytes.
MemArena* MemArena::create(void* base, unsigned int length) {
  if (!base || length <= kMinUsable || length >= 0xFFFFFFFFu - 4096 - kMinUsable) return nullptr;
  uintptr_t start = reinterpret_cast<uintptr_t>(base);
  uintptr_t first = roundUp16(start + sizeof(MemArena));
  uintptr_t end = (start + length) & ~static_cast<uintptr_t>(15);
  if (end <= first || end - first < kMinChunk) return nullptr;
  MemArena* a = new (base) MemArena();
  a->mStart = reinterpret_cast<unsigned char*>(first);
  a->mEnd = reinterpret_cast<unsigned char*>(end);
  Chunk* c = reinterpret_cast<Chunk*>(first);
  c->size = static_cast<unsigned int>(end - first);
  c->prevSize = 0;
  c->inUse = 0;
  a->mFree = nullptr;
  a->_link(c);
  return a;
}

MemArena::Chunk* MemArena::_next(Chunk* c) const {
  unsigned char* n = reinterpret_cast<unsigned char*>(c) + c->size;
  return n < mEnd ? reinterpret_cast<Chunk*>(n) : nullptr;
}

MemArena::Chunk* MemArena::_prev(Chunk* c) const {
  return c->prevSize ? reinterpret_cast<Chunk*>(reinterpret_cast<unsigned char*>(c) - c->prevSize) : nullptr;
}

// New entries go to the front, so the chunk freed last is the first one alloc() tries.
void MemArena::_link(Chunk* c) {
  c->prevFree = nullptr;
  c->nextFree = mFree;
  if (mFree) mFree->prevFree = c;
  mFree = c;
}

void MemArena::_unlink(Chunk* c) {
  if (c->prevFree)
    c->prevFree->nextFree = c->nextFree;
  else
    mFree = c->nextFree;
  if (c->nextFree) c->nextFree->prevFree = c->prevFree;
  c->nextFree = c->prevFree = nullptr;
}

// Cuts the tail of a chunk in use off as a free chunk when it is large enough.
void MemArena::_split(Chunk* c, unsigned int need) {
  // Needs need <= c->size, or the subtraction wraps. A 96-byte chunk cut at 48 leaves a free chunk
  // of 48; a 64-byte chunk would leave only 16, so the caller keeps all 64.
  if (c->size - need < kMinChunk) return;
  Chunk* rest = reinterpret_cast<Chunk*>(reinterpret_cast<unsigned char*>(c) + need);
  rest->size = c->size - need;
  rest->prevSize = need;
  rest->inUse = 0;
  c->size = need;
  if (Chunk* after = _next(rest)) {
    after->prevSize = rest->size;
    if (!after->inUse) {
      _unlink(after);
      rest->size += after->size;
      if (Chunk* after2 = _next(rest)) after2->prevSize = rest->size;
    }
  }
  _link(rest);
}

void* MemArena::alloc(unsigned int size) {
  if (size > kMaxRequest) return nullptr;
  // Rounded up, then the header added: 20 bytes become 32 + 16 = 48, and 0 bytes become 16, raised
  // to the minimum of 32. The request limit keeps this sum within 32 bits: 0xFFFFFFBF gives
  // 0xFFFFFFD0.
  uintptr_t want = roundUp16(static_cast<uintptr_t>(size)) + kChunkHeader;
  if (want < kMinChunk) want = kMinChunk;
  if (want > static_cast<uintptr_t>(mEnd - mStart)) return nullptr;
  unsigned int need = static_cast<unsigned int>(want);
  for (Chunk* c = mFree; c; c = c->nextFree) {
    if (c->size < need) continue;
    // Must come before the pointer is handed out, since the caller's data overwrites the links.
    _unlink(c);
    c->inUse = 1;
    _split(c, need);
    return reinterpret_cast<unsigned char*>(c) + kChunkHeader;
  }
  return nullptr;
}

MemArena::Chunk* MemArena::_chunkOf(void* ptr) const {
  unsigned char* p = static_cast<unsigned char*>(ptr);
  // The range and alignment tests come first, so a pointer from outside the space is never
  // followed to a header.
  if (p < mStart + kChunkHeader || p >= mEnd || (reinterpret_cast<uintptr_t>(p) & 15)) return nullptr;
  Chunk* c = reinterpret_cast<Chunk*>(p - kChunkHeader);
  return c->inUse == 1 ? c : nullptr;
}

void MemArena::free(void* ptr) {
  Chunk* c = _chunkOf(ptr);
  if (!c) return;
  // Cleared before merging: if the chunk joins its predecessor, this header becomes part of the
  // larger chunk's body, and a repeated free of the old pointer would still read it.
  c->inUse = 0;
  // Free neighbours leave the list before their sizes are joined, so the merged chunk is linked
  // just once, at the end, and no two free chunks stay side by side.
  if (Chunk* n = _next(c); n && !n->inUse) {
    _unlink(n);
    c->size += n->size;
  }
  if (Chunk* p = _prev(c); p && !p->inUse) {
    _unlink(p);
    p->size += c->size;
    c = p;
  }
  if (Chunk* n = _next(c)) n->prevSize = c->size;
  _link(c);
}

void* MemArena::realloc(void* ptr, unsigned int size) {
  Chunk* c = _chunkOf(ptr);
  if (!c || size > kMaxRequest) return nullptr;
  uintptr_t want = roundUp16(static_cast<uintptr_t>(size)) + kChunkHeader;
  if (want < kMinChunk) want = kMinChunk;
  // A request that fits keeps its chunk as it is; shrinking gives no bytes back.
  if (want <= c->size) return ptr;
  Chunk* n = _next(c);
  // Growing into a free successor keeps the address and needs no copy; what is left over is split
  // off again.
  if (n && !n->inUse && c->size + static_cast<uintptr_t>(n->size) >= want) {
    _unlink(n);
    c->size += n->size;
    if (Chunk* after = _next(c)) after->prevSize = c->size;
    _split(c, static_cast<unsigned int>(want));
    return ptr;
  }
  void* fresh = alloc(size);
  if (!fresh) return nullptr;
  // Copies the old chunk's whole body. This fits, because the new chunk is at least want bytes and
  // want is larger than the old chunk here.
  std::memcpy(fresh, ptr, c->size - kChunkHeader);
  free(ptr);
  return fresh;
}

unsigned int MemArena::freeBytes() const {
  unsigned int total = 0;
  for (Chunk* c = mFree; c; c = c->nextFree) total += c->size;
  return total;
}

// ---------------------------------------------------------------------------

void* MemSingleton::alloc(unsigned int size, const char* file, int line) {
  // Only the first user's size counts; later users get the same block whatever they ask for. The
  // count rises even when the pool returns null, so each call needs its matching free().
  if (mRefCount == 0) mBlock = gGlobal->memPool->alloc(size, file, line, 0, false);
  ++mRefCount;
  return mBlock;
}

void MemSingleton::free(const char* file, int line) {
  // The count stops at 0, and a further call finds no block to free.
  if (mRefCount > 0) --mRefCount;
  if (mRefCount == 0) {
    if (mBlock) gGlobal->memPool->free(mBlock, file, line, 0);
    mBlock = nullptr;
  }
}

unsigned int MemoryTracker::getMemUsedFromBits(unsigned int first, unsigned int second) const {
  // For example, first = 0x5 and second = 0x2 add counters 0, 2 and 23. Bits of a mask beyond its
  // 22 or 26 are ignored.
  unsigned int total = 0;
  for (int i = 0; i < kFirstMaskBits; ++i)
    if (first & (1u << i)) total += mCounter[i];
  for (int j = 0; j < kSecondMaskBits; ++j)
    if (second & (1u << j)) total += mCounter[kFirstMaskBits + j];
  return total;
}

}  // namespace AUDX
