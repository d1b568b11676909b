// Managed heap blocks: best fit, split threshold, merging, reuse order,
// overflow, resizing, status and the invariant that an empty heap books
// exactly one header.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "platform/log/logClient_Capture.h"
#include "platform/memory/HeapBlock.h"

namespace {

// Exercises a small managed heap through its public calls and compares the results with the node
// headers in front of the payloads. The fixture hands tests an initialised 4096-byte heap and
// shuts it down afterwards; the later tests build heaps of their own with other sizes and kinds.
// Expected values are mostly written in terms of H, because an empty heap with a region still
// books the header of its single free node. A test that ends with a current size of H has
// therefore shown that its releases and merges left nothing booked.
constexpr uint32_t H = kMemNodeHeaderSize;
constexpr uint32_t kRegion = 4096;

class HeapBlockTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(m_heap.initialize()); }
  void TearDown() override { m_heap.shutdown(); }

  // Walks the free list through listNext. One node means that all free space has merged, zero
  // means that a single allocation took everything.
  int freeNodes() const {
    int n = 0;
    for (const memNode_s* f = m_heap.getFreeList(); f; f = f->listNext) ++n;
    return n;
  }
  // Reads the node size from the header, which can be larger than the request because of rounding
  // or spare bytes that were not split off. The pointer must have a heap header in front of it.
  static uint32_t sizeOf(void* p) { return memNode_s::fromPayload(p)->size; }

  // The last argument makes this a heap with bookkeeping. The same constructor with size 0 and a
  // last argument of 0 gives a pass-through heap.
  HeapBlock m_heap{"TESTHEAP", kRegion, 1};
};

TEST_F(HeapBlockTest, FreshRegionIsOneFreeNode) {
  EXPECT_TRUE(m_heap.isReady());
  EXPECT_EQ(m_heap.getCurrentSize(), H);
  ASSERT_EQ(freeNodes(), 1);
  EXPECT_EQ(m_heap.getFreeList()->size, kRegion - H);
  EXPECT_EQ(m_heap.getStatus(), 0);
  EXPECT_FALSE(m_heap.initialize());  // a region is held already
}

TEST_F(HeapBlockTest, SplitOnlyBeyondSlack) {
  // The largest possible payload is the region less one header, since the free node's own header
  // lies inside the region.
  const uint32_t payload = kRegion - H;
  // Leaving exactly the slack keeps the whole node.
  void* whole = m_heap.Alloc(payload - kMemNodeSplitSlack);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(sizeOf(whole), payload);
  EXPECT_EQ(freeNodes(), 0);
  // The release has to come first, so that the second case starts again from one node covering the
  // whole region.
  m_heap.Free(whole);
  // One byte more spare splits it.
  void* split = m_heap.Alloc(payload - kMemNodeSplitSlack - 1);
  ASSERT_NE(split, nullptr);
  EXPECT_LT(sizeOf(split), payload);
  EXPECT_EQ(freeNodes(), 1);
  // Splitting creates a second header out of the old payload, so the taken part, that header and
  // the remaining free part must add up to the old size.
  EXPECT_EQ(sizeOf(split) + H + m_heap.getFreeList()->size, payload);
  m_heap.Free(split);
  EXPECT_EQ(m_heap.getCurrentSize(), H);
}

TEST_F(HeapBlockTest, PayloadsAlignedAndHeadersOnBoundary) {
  // The sizes lie on both sides of the 16-byte steps: 16 fits a step exactly, while 17 needs the
  // next one.
  const unsigned long sizes[] = {1, 7, 16, 17, 33, 100, 255};
  std::vector<void*> ps;
  for (unsigned long n : sizes) {
    SCOPED_TRACE(n);
    void* p = m_heap.Alloc(n);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    // The header is measured from the start of the region, not as an absolute address, so this
    // checks the layout inside the heap.
    const uintptr_t headerOff = reinterpret_cast<uintptr_t>(memNode_s::fromPayload(p)) -
                                reinterpret_cast<uintptr_t>(m_heap.getRegion());
    EXPECT_EQ(headerOff % kMemNodeAlign, 0u);
    ps.push_back(p);
  }
  // Released in allocation order, so the blocks must merge one after another until a single node
  // is left.
  for (void* p : ps) m_heap.Free(p);
  EXPECT_EQ(m_heap.getCurrentSize(), H);
  EXPECT_EQ(freeNodes(), 1);
}

TEST_F(HeapBlockTest, EqualSizesReuseLatestFreedFirst) {
  void* a = m_heap.Alloc(100);
  // x keeps a and b apart, and y keeps b away from the free tail. Without them the released nodes
  // would merge and there would be no two equal sizes to choose between.
  void* x = m_heap.Alloc(100);
  void* b = m_heap.Alloc(100);
  void* y = m_heap.Alloc(100);
  m_heap.Free(a);
  m_heap.Free(b);
  // a and b fit equally well and b was released last, so it comes first. The tail fits too but is
  // larger, so best fit passes it over.
  EXPECT_EQ(m_heap.Alloc(100), b);
  EXPECT_EQ(m_heap.Alloc(100), a);
  // Both pointers are valid again here, because the two allocations above returned the same
  // addresses.
  for (void* p : {a, b, x, y}) m_heap.Free(p);
  EXPECT_EQ(m_heap.getCurrentSize(), H);
}

TEST_F(HeapBlockTest, SmallestFittingNodeIsTaken) {
  void* big = m_heap.Alloc(600);
  // s1 and s2 stay allocated so that big, small and the tail remain three separate free nodes.
  void* s1 = m_heap.Alloc(40);
  void* small = m_heap.Alloc(200);
  void* s2 = m_heap.Alloc(40);
  m_heap.Free(big);
  m_heap.Free(small);
  // 150 bytes fit the 600-byte node, the 200-byte node and the tail, so the choice rests on size
  // alone.
  EXPECT_EQ(m_heap.Alloc(150), small);
  for (void* p : {small, s1, s2}) m_heap.Free(p);
  EXPECT_EQ(m_heap.getCurrentSize(), H);
}

TEST_F(HeapBlockTest, NeighboursMergeIntoOneNode) {
  void* a = m_heap.Alloc(200);
  void* b = m_heap.Alloc(200);
  // Separates b from the free tail, so that releasing a and b merges just those two.
  void* guard = m_heap.Alloc(200);
  const uint32_t sa = sizeOf(a), sb = sizeOf(b);
  const uint32_t before = m_heap.getCurrentSize();
  m_heap.Free(a);
  m_heap.Free(b);
  ASSERT_EQ(freeNodes(), 2);  // the merged pair and the tail
  // The merged node lives on under the header of a, the lower of the two. The header of b becomes
  // ordinary payload.
  const memNode_s* merged = memNode_s::fromPayload(a);
  EXPECT_EQ(merged->magic, memNode_s::kFree);
  EXPECT_EQ(merged->size, sa + sb + H);
  // Two payloads leave the booked size, and so does one header, because two nodes became one.
  EXPECT_EQ(m_heap.getCurrentSize(), before - sa - sb - H);
  // The guard has free nodes on both sides, so this one release must join three nodes into one.
  m_heap.Free(guard);
  EXPECT_EQ(freeNodes(), 1);
  EXPECT_EQ(m_heap.getFreeList()->size, kRegion - H);
  EXPECT_EQ(m_heap.getCurrentSize(), H);
  EXPECT_EQ(m_heap.getAllocCount(), m_heap.getFreeCount());
}

TEST_F(HeapBlockTest, RandomTrafficReturnsToOneHeader) {
  // The fixed seed gives the same sequence of requests on every run, so a failure can be repeated.
  std::mt19937 rng(1234);
  std::vector<void*> live;
  for (int step = 0; step < 2000; ++step) {
    // About two steps in three allocate, so the live blocks soon outgrow the 4096-byte region and
    // later requests also go through the overflow path.
    if (live.empty() || rng() % 3 != 0) {
      void* p = m_heap.Alloc(1 + rng() % 300);
      if (p) {
        // Fills up to the node size instead of the request. If a node claimed more than it owns,
        // this would run over the next header.
        std::memset(p, 0xAB, sizeOf(p));  // whole payload is ours
        live.push_back(p);
      }
    } else {
      const size_t i = rng() % live.size();
      m_heap.Free(live[i]);
      // Removed at once, so that no later step releases the same pointer again.
      live.erase(live.begin() + static_cast<long>(i));
    }
    if (step % 100 == 0) {
      ASSERT_NE(m_heap.getStatus(), 2);
    }
  }
  // The remaining blocks come from the region and from overflow, so the checks below cover the
  // bookkeeping of both.
  for (void* p : live) m_heap.Free(p);
  EXPECT_EQ(m_heap.getCurrentSize(), H);
  EXPECT_EQ(freeNodes(), 1);
  EXPECT_EQ(m_heap.getStatus(), 0);
}

TEST_F(HeapBlockTest, OverflowServedBySystemAndOwned) {
  void* p = m_heap.Alloc(10000);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
  const memNode_s* n = memNode_s::fromPayload(p);
  EXPECT_EQ(n->magic, memNode_s::kOverflow);
  EXPECT_EQ(n->owner(), &m_heap);
  EXPECT_TRUE(m_heap.isFrom(p));
  EXPECT_EQ(m_heap.getOverflowCount(), 1u);
  // The first H is the free node of the untouched region, the second is the header of the overflow
  // node. 10000 is a multiple of 16, so rounding adds nothing.
  EXPECT_EQ(m_heap.getCurrentSize(), H + H + 10000);
  m_heap.Free(p);
  EXPECT_FALSE(m_heap.isFrom(p));
  EXPECT_EQ(m_heap.getCurrentSize(), H);

  // With overflow off, a request larger than the region fails instead of going to the system.
  m_heap.setOverflow(false);
  EXPECT_EQ(m_heap.Alloc(10000), nullptr);
  EXPECT_EQ(m_heap.getAllocCount(), 1u);  // the refusal counted nothing
}

TEST_F(HeapBlockTest, ForeignPointersAreNotOwnedAndIgnored) {
  int local = 0;
  std::vector<char> other(64);
  EXPECT_FALSE(m_heap.isFrom(&local));
  // The pointer lies 48 bytes into the buffer, so that looking at the bytes just in front of it
  // stays inside the vector.
  EXPECT_FALSE(m_heap.isFrom(other.data() + 48));
  m_heap.Free(other.data() + 48);  // unknown: nothing happens
  void* p = m_heap.Alloc(64);
  m_heap.Free(p);
  m_heap.Free(p);  // twice: ignored
  // Only the first release of p counts; the foreign pointer and the repeated release leave the
  // counter alone.
  EXPECT_EQ(m_heap.getFreeCount(), 1u);
  EXPECT_EQ(m_heap.getCurrentSize(), H);
}

TEST_F(HeapBlockTest, ResizeKeepsGrowsAndKeepsOldOnFailure) {
  char* p = static_cast<char*>(m_heap.Alloc(100));
  std::strcpy(p, "payload");
  EXPECT_EQ(m_heap.Resize(p, 50), p);
  // Growing up to the node size needs no move, because the rounded payload already belongs to the
  // block.
  EXPECT_EQ(m_heap.Resize(p, sizeOf(p)), p);
  // Beyond the node size the content moves to a new node and the old one is released. From here on
  // p must not be used; the single release of q at the end brings the heap back to H.
  char* q = static_cast<char*>(m_heap.Resize(p, 1000));
  ASSERT_NE(q, nullptr);
  EXPECT_NE(q, p);
  EXPECT_STREQ(q, "payload");

  m_heap.setOverflow(false);
  // 100000 bytes cannot fit the region and overflow is off, so the resize must fail without giving
  // up q.
  EXPECT_EQ(m_heap.Resize(q, 100000), nullptr);
  EXPECT_STREQ(q, "payload");  // the old allocation is still ours
  EXPECT_EQ(memNode_s::fromPayload(q)->magic, memNode_s::kAllocated);
  int local;
  EXPECT_EQ(m_heap.Resize(&local, 10), nullptr);
  m_heap.Free(q);
  EXPECT_EQ(m_heap.getCurrentSize(), H);
}

TEST_F(HeapBlockTest, StatusInUseAndOverwrite) {
  void* p = m_heap.Alloc(64);
  EXPECT_EQ(m_heap.getStatus(), 1);
  // Counts the allocated node with its header. The header of the free tail is left out.
  EXPECT_EQ(m_heap.getActualMemorySize(), H + sizeOf(p));
  memNode_s::fromPayload(p)->magic = 0x12345678u;
  EXPECT_EQ(m_heap.getStatus(), 1);  // in use is reported first
  m_heap.Free(p);                    // header not recognised: found through the list
  EXPECT_EQ(m_heap.getCurrentSize(), H);
  void* r = m_heap.Alloc(64);
  memNode_s::fromPayload(r)->magic = 0x12345678u;
  // Empties the heap without releasing r, whose damaged header therefore no longer matters. The
  // pointer is dead afterwards.
  m_heap.reset();
  EXPECT_EQ(m_heap.getStatus(), 0);

}

// Exposes the check that skips the in-use test.
struct ProbeHeap : HeapBlock {
  ProbeHeap() : HeapBlock("PROBE", kRegion, 1) {}
  using HeapBlock::_checkMemory;
};

TEST(HeapBlockCheck, OverwrittenFreeNodeIsReported) {
  ProbeHeap heap;
  ASSERT_TRUE(heap.initialize());
  void* a = heap.Alloc(64);
  void* b = heap.Alloc(64);
  // b stays allocated behind a, so a remains a free node of its own with a header that can be
  // damaged.
  heap.Free(a);
  EXPECT_EQ(heap._checkMemory(false), 0);
  memNode_s::fromPayload(a)->magic = 0;  // a free node overwritten
  EXPECT_EQ(heap._checkMemory(false), 2);
  EXPECT_EQ(heap.getStatus(), 1);  // memory in use is reported first
  heap.Free(b);
  heap.shutdown();
}

TEST_F(HeapBlockTest, ReportShowsStatusAndNanFragmentation) {
  logClient_Capture capture;
  // The log level is shared by the whole process, so it is kept here and put back after the last
  // report.
  const int level = logServer::s_getLogLevel();
  logServer::s_setLogLevel(logServer::LEVEL_INFORMATION);
  // Takes the whole payload of the only free node. With no free space left the fragmentation
  // figure has no value and is printed as nan.
  void* all = m_heap.Alloc(kRegion - H);  // free list now empty
  ASSERT_NE(all, nullptr);
  EXPECT_TRUE(m_heap.report(false));
  // The same live block is acceptable in an interim report but counts as a leak in a final one,
  // which makes the result false.
  EXPECT_FALSE(m_heap.report(true));
  m_heap.Free(all);
  EXPECT_TRUE(m_heap.report(true));
  logServer::s_setLogLevel(level);
  const std::string text = capture.text();
  EXPECT_NE(text.find("In-use"), std::string::npos);
  EXPECT_NE(text.find("Leak"), std::string::npos);
  EXPECT_NE(text.find("Normal"), std::string::npos);
  EXPECT_NE(text.find("nan"), std::string::npos);
  EXPECT_NE(text.find("TESTHEAP"), std::string::npos);
}

TEST(HeapBlockStatusText, Table) {
  struct Case { int status; bool final; const char* text; };
  // Status 1 appears twice because its text depends on the final flag. 7 is outside the known
  // values and must give the fallback text.
  const Case cases[] = {{0, false, "^GNormal^^"}, {1, true, "^RLeak^^"}, {1, false, "^GIn-use^^"},
                        {2, true, "^ROverwrite^^"}, {7, false, "Unknown"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_STREQ(HeapBlock::statusText(c.status, c.final), c.text);
  }
}

TEST(HeapBlockKinds, WithoutRegionEverythingOverflows) {
  HeapBlock heap("NOREGION", 0, 1);
  ASSERT_TRUE(heap.initialize());
  // Without a region there is no free node and no header to book, so the empty size is 0 and not
  // H.
  EXPECT_EQ(heap.getCurrentSize(), 0u);
  void* p = heap.Alloc(32);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(heap.isFrom(p));
  EXPECT_EQ(heap.getStatus(), 1);
  heap.Free(p);
  EXPECT_EQ(heap.getCurrentSize(), 0u);
  EXPECT_EQ(heap.getStatus(), 0);
  heap.shutdown();
}

TEST(HeapBlockKinds, TooSmallRegionRefused) {
  // A region of exactly one header has no byte left for payload, so it is refused.
  HeapBlock heap("TINY", H, 1);
  EXPECT_FALSE(heap.initialize());
}

TEST(HeapBlockKinds, PassThroughOwnsNothing) {
  HeapBlock heap("PASS", 0, 0);
  ASSERT_TRUE(heap.initialize());
  EXPECT_TRUE(heap.isPassThrough());
  void* p = heap.Alloc(100);
  ASSERT_NE(p, nullptr);
  EXPECT_FALSE(heap.isFrom(p));
  // The block is live, yet a pass-through heap keeps no record of it and reports neither use nor
  // size.
  EXPECT_EQ(heap.getStatus(), 0);
  EXPECT_EQ(heap.getCurrentSize(), 0u);
  std::memset(p, 1, 100);
  void* q = heap.Resize(p, 4000);
  ASSERT_NE(q, nullptr);
  // Index 99 is the last byte that was filled, so the whole old content has come along to the
  // larger block.
  EXPECT_EQ(static_cast<unsigned char*>(q)[99], 1);
  EXPECT_EQ(heap.Resize(q, 0), nullptr);  // size 0: q untouched
  heap.Free(q);
  EXPECT_EQ(heap.Alloc(0), nullptr);
}

}  // namespace
