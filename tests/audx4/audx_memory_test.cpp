// The sound library's memory pool: counting by total, thread and special
// type, the host's callbacks, the fixed-block space and the shared block.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "audx_globals.h"
#include "audx_memory.h"

namespace {

using AUDX::MemPool;

int gHostAllocs = 0;
void* hostAlloc(unsigned int size, unsigned int) {
  ++gHostAllocs;
  void* p = std::malloc(size);
  std::memset(p, 0xAB, size);  // garbage, so calloc must clear
  return p;
}
void* hostRealloc(void* p, unsigned int size, unsigned int) { return std::realloc(p, size); }
void hostFree(void* p, unsigned int) { std::free(p); }

TEST(AudxMemPool, CountsTotalsPeaksThreadsAndTheSeparateType) {
  MemPool pool;
  pool.setCallbacks(hostAlloc, hostRealloc, hostFree);
  // The counter is global and other cases may have raised it, so the check is on the difference
  // and not on a fixed number.
  int before = gHostAllocs;
  unsigned char* a = static_cast<unsigned char*>(pool.calloc(100, __FILE__, __LINE__));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(gHostAllocs, before + 1);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(a[i], 0) << "calloc zeroes with the host's callbacks too";
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
  // Index 0 reads the count over all threads, the slot this thread's own. With one thread at work
  // both show 100, the bytes asked for, without anything the pool may add around the block.
  int slot = pool.getCurrentThreadID();
  EXPECT_EQ(pool.currentAllocated(0), 100u);
  EXPECT_EQ(pool.currentAllocated(slot), 100u);

  // Bytes of the separate type stay out of the total: it remains at 100 while the separate counter
  // goes to 50.
  void* b = pool.alloc(50, __FILE__, __LINE__, MemPool::kSeparateType);
  EXPECT_EQ(pool.currentAllocated(0), 100u);
  EXPECT_EQ(pool.currentSeparate(), 50u);
  // The new size takes the place of the old one, so the total is 300 and not 400. The peak is 300
  // as well, so old and new are never counted together, even for a moment.
  a = static_cast<unsigned char*>(pool.realloc(a, 300, __FILE__, __LINE__));
  EXPECT_EQ(pool.currentAllocated(0), 300u);
  EXPECT_EQ(pool.maxAllocated(), 300u);
  pool.free(a, __FILE__, __LINE__);
  EXPECT_EQ(pool.currentAllocated(0), 0u);
  EXPECT_EQ(pool.maxAllocated(), 300u);

  // A block allocated without the separate type but freed with it shrinks the
  // separate counter, not the total: the type given to free decides.
  void* c = pool.alloc(20, __FILE__, __LINE__);
  pool.free(c, __FILE__, __LINE__, MemPool::kSeparateType);
  // 50 - 20 = 30 in the separate counter, while the total keeps the 20 bytes that were added by
  // the plain alloc.
  EXPECT_EQ(pool.currentSeparate(), 30u);
  EXPECT_EQ(pool.currentAllocated(0), 20u);
  pool.free(b, __FILE__, __LINE__, MemPool::kSeparateType);
  EXPECT_EQ(pool.maxSeparate(), 50u);
  pool.close();
}

// Identities get slots in the order they first ask: 1001 gets 1, 1031 gets 31. With those taken, a
// newcomer is given entry 32, which several threads can share.
TEST(AudxMemPool, AThirtyThirdThreadIsCountedInTheSharedEntry) {
  MemPool pool;
  // Slots 1..31 taken by other identities.
  for (uintptr_t id = 1; id <= 31; ++id) ASSERT_EQ(pool.getCurrentThreadID(id + 1000), static_cast<int>(id));
  EXPECT_EQ(pool.getCurrentThreadID(5000), 32);
  // The worker has an identity of its own that holds no slot, so its 64 bytes must show up in
  // entry 32 and leave it again on free.
  std::thread t([&] {
    void* p = pool.alloc(64, __FILE__, __LINE__);
    EXPECT_EQ(pool.currentAllocated(32), 64u);
    pool.free(p, __FILE__, __LINE__);
  });
  t.join();
  EXPECT_EQ(pool.currentAllocated(32), 0u);
  pool.close();
}

TEST(AudxMemPool, AFailedAllocationIsReportedThroughTheGlobalCallback) {
  // Static because the callback is a lambda without captures, which is what lets it convert to a
  // plain function pointer; it could not reach ordinary locals.
  static int reports = 0;
  static unsigned int reportedSize = 0;
  // The callback belongs to the whole process, so the old one is kept and put back at the end, or
  // later failures would still be reported here.
  AUDX::SystemCallback old = AUDX::gGlobal->systemCallback;
  AUDX::gGlobal->systemCallback = [](AUDX::System* s, int type, void* text, void* size) {
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(type, 1);
    // The text carries the line number given to alloc, 77, in brackets. The size comes through the
    // pointer argument as a plain number, not as an address to read.
    EXPECT_NE(std::strstr(static_cast<const char*>(text), "(77)"), nullptr);
    reportedSize = static_cast<unsigned int>(reinterpret_cast<uintptr_t>(size));
    ++reports;
    return AUDX_OK;
  };
  MemPool pool;
  pool.setCallbacks([](unsigned int, unsigned int) -> void* { return nullptr; }, hostRealloc, hostFree);
  EXPECT_EQ(pool.alloc(123, "file.cpp", 77), nullptr);
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(reportedSize, 123u);
  AUDX::gGlobal->systemCallback = old;
  pool.close();
}

// Eight threads allocate and free at once; the counters come back to zero.
TEST(AudxMemPool, EightThreadsAllocatingLeaveTheCountersAtZero) {
  MemPool pool;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&pool, t] {
      // Seeding with the thread's index gives each thread its own sequence, the same on every run;
      // only the interleaving varies.
      std::mt19937 rng(static_cast<unsigned>(t));
      std::vector<void*> held;
      for (int i = 0; i < 2000; ++i) {
        // The empty check comes first, so back() is not called on an empty list. Otherwise about
        // two draws in three allocate, which lets the number of held blocks grow.
        if (held.empty() || rng() % 3) {
          held.push_back(pool.alloc(16 + rng() % 4080, __FILE__, __LINE__));
        } else {
          pool.free(held.back(), __FILE__, __LINE__);
          held.pop_back();
        }
      }
      // What is still held goes back before the thread gives up its entry, so the frees are
      // counted under the same identity as the allocations.
      for (void* p : held) pool.free(p, __FILE__, __LINE__);
      pool.releaseCurrentThread();
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(pool.currentAllocated(0), 0u);
  // A peak above zero shows that the counters did move, so the zero total is not merely their
  // starting value.
  EXPECT_GT(pool.maxAllocated(), 0u);
  pool.close();
}

TEST(AudxMemPool, TheFixedSpaceServesWithoutGrowthAndRefusesTinyOrMissingBlocks) {
  alignas(256) static unsigned char block[64 * 1024];
  MemPool pool;
  EXPECT_EQ(pool.init(nullptr, sizeof block, 256), AUDX_ERR_MEMORY);
  EXPECT_EQ(pool.init(block, 0, 256), AUDX_ERR_MEMORY);
  EXPECT_EQ(pool.init(block, 504, 256), AUDX_ERR_MEMORY);
  EXPECT_EQ(pool.init(block, 768, 256), AUDX_OK);
  pool.setCallbacks(nullptr, nullptr, nullptr);
  EXPECT_NE(pool.alloc(100, __FILE__, __LINE__), nullptr);
  EXPECT_EQ(pool.alloc(1000, __FILE__, __LINE__), nullptr);  // no growth
  pool.close();

  // After close the same pool can be given the same memory again, this time all 64 KB of it.
  ASSERT_EQ(pool.init(block, sizeof block, 256), AUDX_OK);
  pool.setCallbacks(nullptr, nullptr, nullptr);
  ASSERT_TRUE(pool.usesSpace());
  std::vector<void*> held;
  for (;;) {
    void* p = pool.alloc(1000, __FILE__, __LINE__);
    if (!p) break;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    EXPECT_GE(static_cast<unsigned char*>(p), block);
    EXPECT_LE(static_cast<unsigned char*>(p) + 1000, block + sizeof block);
    std::memset(p, 0x5A, 1000);
    held.push_back(p);
  }
  // 65536 / 1000 is 65.5, so 65 blocks are the most that can fit. The lower bound limits the
  // overhead: 51 blocks leave at most 1285 bytes for each.
  EXPECT_GT(held.size(), 50u);
  EXPECT_LT(held.size(), 66u);
  // Everything back: merged neighbours serve one large block again.
  for (void* p : held) pool.free(p, __FILE__, __LINE__);
  void* big = pool.alloc(60 * 1024, __FILE__, __LINE__);
  EXPECT_NE(big, nullptr);
  // 60 KB and 62 KB do not fit side by side in 64 KB, so the block has to grow over its own space
  // instead of being copied to a second one.
  big = pool.realloc(big, 62 * 1024, __FILE__, __LINE__);
  EXPECT_NE(big, nullptr);
  // The null result is not stored in big, which still points at the 62 KB block and can be freed
  // below.
  EXPECT_EQ(pool.realloc(big, 70 * 1024, __FILE__, __LINE__), nullptr);
  pool.free(big, __FILE__, __LINE__);
  pool.close();
}

TEST(AudxMemArena, RandomAllocationsNeverOverlapAndAllComeBack) {
  alignas(256) static unsigned char block[256 * 1024];
  AUDX::MemArena* a = AUDX::MemArena::create(block, sizeof block);
  ASSERT_NE(a, nullptr);
  // Taken after create, so the arena's own bookkeeping is already left out and the final
  // comparison can be exact.
  unsigned int empty = a->freeBytes();
  std::mt19937 rng(7);
  // Each block is filled with its own byte value. If two blocks overlapped, writing one would
  // spoil the other's pattern, and the check made before a block is resized or freed would find
  // it.
  struct Held {
    unsigned char* p;
    unsigned int n;
    unsigned char v;
  };
  std::vector<Held> held;
  for (int i = 0; i < 20000; ++i) {
    if (held.empty() || rng() % 2) {
      unsigned int n = 1 + rng() % 3000;
      unsigned char* p = static_cast<unsigned char*>(a->alloc(n));
      if (!p) continue;
      unsigned char v = static_cast<unsigned char>(rng());
      std::memset(p, v, n);
      held.push_back({p, n, v});
    } else {
      size_t k = rng() % held.size();
      for (unsigned int j = 0; j < held[k].n; ++j) ASSERT_EQ(held[k].p[j], held[k].v);
      if (rng() % 4 == 0) {
        unsigned int n = 1 + rng() % 4000;
        unsigned char* p = static_cast<unsigned char*>(a->realloc(held[k].p, n));
        // When realloc fails the entry keeps its old pointer, size and value, so a later check
        // also proves that the old block was left alone.
        if (p) {
          // Only the shorter length must survive: going from 200 to 50 bytes keeps 50, from 50 to
          // 200 also 50. The whole block is then filled again so that later checks cover the new
          // part.
          unsigned int keep = std::min(n, held[k].n);
          for (unsigned int j = 0; j < keep; ++j) ASSERT_EQ(p[j], held[k].v);
          std::memset(p, held[k].v, n);
          held[k].p = p;
          held[k].n = n;
        }
      } else {
        a->free(held[k].p);
        held.erase(held.begin() + static_cast<long>(k));
      }
    }
  }
  for (const Held& h : held) a->free(h.p);
  EXPECT_EQ(a->freeBytes(), empty);
  // Pointers it does not hold in use are ignored.
  int outside = 0;
  a->free(&outside);
  // This address lies inside the arena's memory but is not the start of a block, so a range check
  // alone would not be enough to reject it.
  a->free(block + 1);
  EXPECT_EQ(a->realloc(&outside, 10), nullptr);
  EXPECT_EQ(a->freeBytes(), empty);
}

TEST(AudxMemPool, TheSharedBlockLivesWhileReferencedAndTheTallySumsByBits) {
  AUDX::MemSingleton single;
  single.free(__FILE__, __LINE__);  // without an alloc: nothing happens
  EXPECT_EQ(single.references(), 0);
  // The second alloc returns the first one's block and adds a reference, so it takes two frees to
  // bring the count to 0.
  void* a = single.alloc(64, __FILE__, __LINE__);
  void* b = single.alloc(64, __FILE__, __LINE__);
  EXPECT_EQ(a, b);
  single.free(__FILE__, __LINE__);
  EXPECT_EQ(single.references(), 1);
  single.free(__FILE__, __LINE__);
  EXPECT_EQ(single.references(), 0);

  AUDX::MemoryTracker t;
  AUDX::MemoryTracker::add(&t, 8, 100);
  AUDX::MemoryTracker::add(&t, 13, 7);
  AUDX::MemoryTracker::add(&t, 22, 5);
  AUDX::MemoryTracker::add(nullptr, 8, 100);
  EXPECT_EQ(t.getMemUsedFromBits(0, 0), 0u);
  EXPECT_EQ(t.getMemUsedFromBits(1u << 8, 0), 100u);
  // Bit n of the first mask selects type n, here 100 + 7. The 1 in the second mask brings in the 5
  // added under type 22, which makes 112.
  EXPECT_EQ(t.getMemUsedFromBits((1u << 8) | (1u << 13), 1), 112u);
}

}  // namespace
