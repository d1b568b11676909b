// Routing of the eleven categories, set-up from the shipped and from custom
// tables, releases naming the wrong category, reports and shutdown.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/log/logClient_Capture.h"
#include "platform/memory/HeapBlock.h"
#include "platform/memory/HunkBlock.h"
#include "platform/memory/MemoryManager.h"

namespace {

// Drives the manager's static calls, which pick a block by category number, against tables that
// the tests choose. The fixture creates the manager before a test and deletes it afterwards, and
// the test itself decides when the table is set up. Before set-up and after shutdown, requests go
// to the system, so the tests also follow pointers across those changes. A release is expected to
// reach the block that owns the pointer, even when the caller names another category.
constexpr uint32_t kHeader = kMemNodeHeaderSize;

// One manager per test; the destructor releases whatever is left.
class MemoryManagerTest : public ::testing::Test {
protected:
  void SetUp() override { m_manager = new MemoryManager(MEM_CATEGORY_COUNT); }
  void TearDown() override { delete m_manager; }

  // The shipped table with category 0 turned into a managed heap.
  void initWithManagedMain(uint32_t size) {
    // Works on a copy, so the shared shipped table stays as it is for the other tests.
    std::memcpy(m_table, s_MemoryBlocks, sizeof m_table);
    m_table[0].size = size;
    m_table[0].flags = MEMBLOCK_MANAGED;
    ASSERT_TRUE(MemoryManager::initMemoryBlocks(m_table, MEM_CATEGORY_COUNT));
  }

  MemoryManager* m_manager = nullptr;
  MemoryBlockData m_table[MEM_CATEGORY_COUNT];
};

TEST_F(MemoryManagerTest, ShippedTableBuildsElevenCategories) {
  ASSERT_TRUE(MemoryManager::initMemoryBlocks(s_MemoryBlocks, MEM_CATEGORY_COUNT));
  EXPECT_TRUE(MemoryManager::isInitialized());
  for (int c = 0; c < MEM_CATEGORY_COUNT; ++c) {
    SCOPED_TRACE(c);
    HalvexMemoryBlock* block = MemoryManager::getBlock(c);
    ASSERT_NE(block, nullptr);
    EXPECT_STREQ(block->getName(), s_MemoryBlocks[c].name);
    EXPECT_EQ(block->getIndex(), c);
    // Only the hunk category has a region of its own in the shipped table; the others pass their
    // requests on, so isFrom is false for them below.
    EXPECT_EQ(block->isPassThrough(), c != MEM_GFX_CMD);
    void* p = MemoryManager::Alloc(c, 24);
    ASSERT_NE(p, nullptr);
    std::memset(p, 0x5A, 24);
    EXPECT_EQ(block->isFrom(p), c == MEM_GFX_CMD);
    MemoryManager::Free(c, p);
  }
  // The cast checks the kind of block that was built, not just its name and index.
  HunkBlock* hunk = dynamic_cast<HunkBlock*>(MemoryManager::getBlock(MEM_GFX_CMD));
  ASSERT_NE(hunk, nullptr);
  EXPECT_EQ(hunk->getSize(), 262144u);
  EXPECT_EQ(MemoryManager::getBlock(MEM_CATEGORY_COUNT), nullptr);
}

TEST_F(MemoryManagerTest, RefusedRequests) {
  ASSERT_TRUE(MemoryManager::initMemoryBlocks(s_MemoryBlocks, MEM_CATEGORY_COUNT));
  // The loop runs one step past the valid range at both ends, so size 0 and null pointers are
  // checked for bad categories as well.
  for (int c = -1; c <= MEM_CATEGORY_COUNT; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(MemoryManager::Alloc(c, 0), nullptr);
    MemoryManager::Free(c, nullptr);  // nothing happens
    EXPECT_EQ(MemoryManager::Resize(c, nullptr, 0), nullptr);
  }
  EXPECT_EQ(MemoryManager::Alloc(MEM_CATEGORY_COUNT, 16), nullptr);
  EXPECT_EQ(MemoryManager::Alloc(-2, 16), nullptr);
  EXPECT_EQ(MemoryManager::Resize(MEM_CATEGORY_COUNT, nullptr, 16), nullptr);
  // A null pointer does not turn a resize into an allocation here, because a hunk refuses
  // resizing.
  EXPECT_EQ(MemoryManager::Resize(MEM_GFX_CMD, nullptr, 16), nullptr);
  void* sys = MemoryManager::Alloc(MEM_SYSTEM, 64);
  ASSERT_NE(sys, nullptr);
  MemoryManager::Free(MEM_SYSTEM, sys);
}

TEST_F(MemoryManagerTest, AllocationsBeforeSetUpReleasedAfterIt) {
  std::vector<void*> early;
  // Starts at -1, so the pointer of category c is stored at index c + 1.
  for (int c = -1; c < MEM_CATEGORY_COUNT; ++c) early.push_back(MemoryManager::Alloc(c, 40));
  for (void* p : early) ASSERT_NE(p, nullptr);
  initWithManagedMain(64 * 1024);
  // Category 0 is now a managed heap and 5 a hunk: neither owns these.
  void* grown = MemoryManager::Resize(MEM_TEMP, early[MEM_TEMP + 1], 4000);
  ASSERT_NE(grown, nullptr);
  // The resize may have moved the block, so the old pointer is replaced before the loop below
  // releases the whole list.
  early[MEM_TEMP + 1] = grown;
  // These pointers came from the system before the blocks existed. Handing them to the new heap or
  // the hunk would disturb their bookkeeping, so they must go back to the system.
  for (int c = -1; c < MEM_CATEGORY_COUNT; ++c) MemoryManager::Free(c, early[c + 1]);
  EXPECT_EQ(MemoryManager::getBlock(0)->getCurrentSize(), kHeader);
  EXPECT_EQ(MemoryManager::Alloc(MEM_GFX_CMD, 16),
            MemoryManager::getBlock(MEM_GFX_CMD)->getRegion());  // no rewind went astray
}

TEST_F(MemoryManagerTest, HunkExhaustsAtItsSizeAndRewinds) {
  ASSERT_TRUE(MemoryManager::initMemoryBlocks(s_MemoryBlocks, MEM_CATEGORY_COUNT));
  const unsigned char* start = MemoryManager::getBlock(MEM_GFX_CMD)->getRegion();
  void* first = MemoryManager::Alloc(MEM_GFX_CMD, 1024);
  EXPECT_EQ(first, start);
  // With the first block this makes 256 blocks of 1024 bytes, which is exactly 262144, so the next
  // byte is refused.
  for (int i = 1; i < 256; ++i) ASSERT_NE(MemoryManager::Alloc(MEM_GFX_CMD, 1024), nullptr);
  EXPECT_EQ(MemoryManager::Alloc(MEM_GFX_CMD, 1), nullptr);
  EXPECT_EQ(MemoryManager::Resize(MEM_GFX_CMD, first, 2048), nullptr);
  MemoryManager::Free(MEM_GFX_CMD);
  EXPECT_EQ(MemoryManager::Alloc(MEM_GFX_CMD, 1), start);
  MemoryManager::Free(MEM_GFX_CMD, first);  // any release rewinds as well
  EXPECT_EQ(MemoryManager::Alloc(MEM_GFX_CMD, 262144), start);
  MemoryManager::Free(MEM_GFX_CMD);
}

TEST_F(MemoryManagerTest, ReleaseNamingWrongCategoryReachesOwner) {
  initWithManagedMain(64 * 1024);
  HalvexMemoryBlock* main = MemoryManager::getBlock(0);
  void* p = MemoryManager::Alloc(MEM_MAIN, 100);
  ASSERT_TRUE(main->isFrom(p));
  const int categories[] = {MEM_TEMP, MEM_GFX_CMD, MEM_STRINGS};
  for (int c : categories) {
    SCOPED_TRACE(c);
    // The owner is found from the pointer, not from c. This matters most for the hunk category,
    // where a release taken at its word would rewind the hunk and leave p allocated.
    MemoryManager::Free(c, p);
    EXPECT_EQ(main->getCurrentSize(), kHeader);
    // Gives the next round a live block. The one from the last round is used by the resize below.
    p = MemoryManager::Alloc(MEM_MAIN, 100);
  }
  // Resizing through a pass-through category also stays in the owner.
  void* q = MemoryManager::Resize(MEM_TEMP, p, 2000);
  ASSERT_NE(q, nullptr);
  EXPECT_TRUE(main->isFrom(q));
  MemoryManager::Free(MEM_MAIN, q);
  EXPECT_EQ(main->getCurrentSize(), kHeader);
}

TEST_F(MemoryManagerTest, ResizeKeepsOldBlockOnFailure) {
  initWithManagedMain(4096);
  // The cast holds because the helper has built row 0 as a managed heap.
  HeapBlock* main = static_cast<HeapBlock*>(MemoryManager::getBlock(0));
  // Otherwise the system would serve the 100000 bytes and the resize would succeed.
  main->setOverflow(false);
  char* p = static_cast<char*>(MemoryManager::Alloc(MEM_MAIN, 64));
  std::strcpy(p, "kept");
  EXPECT_EQ(MemoryManager::Resize(MEM_MAIN, p, 100000), nullptr);
  EXPECT_STREQ(p, "kept");
  MemoryManager::Free(MEM_MAIN, p);
  EXPECT_EQ(main->getCurrentSize(), kHeader);

  char* s = static_cast<char*>(MemoryManager::Alloc(MEM_TEMP, 16));
  std::strcpy(s, "text");
  s = static_cast<char*>(MemoryManager::Resize(MEM_TEMP, s, 1 << 20));
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s, "text");
  MemoryManager::Free(MEM_TEMP, s);
}

TEST_F(MemoryManagerTest, UnmanagedBookkeeping) {
  ASSERT_TRUE(MemoryManager::initMemoryBlocks(s_MemoryBlocks, MEM_CATEGORY_COUNT));
  HalvexMemoryBlock* gfx = MemoryManager::getBlock(MEM_GFX_SYS);
  MemoryManager::AllocUnmanaged(MEM_GFX_SYS, 1000);
  MemoryManager::AllocUnmanaged(MEM_GFX_SYS, 500);
  MemoryManager::FreeUnmanaged(MEM_GFX_SYS, 1000);
  EXPECT_EQ(gfx->getUnmanagedSize(), 500u);
  // The peak is the highest sum reached, 1000 + 500, and stays there after the release of 1000.
  EXPECT_EQ(gfx->getUnmanagedPeak(), 1500u);
  // Releasing more than is booked stops at 0; the unsigned counter must not wrap round.
  MemoryManager::FreeUnmanaged(MEM_GFX_SYS, 9999);
  EXPECT_EQ(gfx->getUnmanagedSize(), 0u);
  MemoryManager::AllocUnmanaged(MEM_CATEGORY_COUNT, 10);  // ignored
  MemoryManager::AllocUnmanaged(-1, 10);
}

TEST_F(MemoryManagerTest, SetUpStopsAtFirstBadRow) {
  struct Case { const char* what; int index; int kind; };
  const Case cases[] = {{"unknown kind", 2, 7}, {"index out of range", 11, 0}, {"negative index", -1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Two good rows come before the bad one, so the test can tell stopping at a row from undoing
    // the whole set-up.
    MemoryBlockData table[3] = {{"A", 0, 0, 0, 0}, {"B", 1, 0, 0, 0}, {"C", c.index, c.kind, 0, 0}};
    EXPECT_FALSE(MemoryManager::initMemoryBlocks(table, 3));
    EXPECT_FALSE(MemoryManager::isInitialized());
    EXPECT_NE(MemoryManager::getBlock(1), nullptr);  // rows before stay
  }
  EXPECT_EQ(MemoryManager::addBlock(nullptr, true), -1);
  // A hunk of size 0 cannot get a region, so adding it fails although the index and kind are
  // valid.
  MemoryBlockData noRoom = {"HUNK0", 3, MEMBLOCK_HUNK, 0, 0};
  EXPECT_EQ(MemoryManager::addBlock(&noRoom, true), -1);
  // No rows counts as a successful set-up, even with a null table.
  EXPECT_TRUE(MemoryManager::initMemoryBlocks(nullptr, 0));
}

TEST_F(MemoryManagerTest, FinalReportWithLeakKeepsBlocks) {
  logClient_Capture capture;
  const int level = logServer::s_getLogLevel();
  logServer::s_setLogLevel(logServer::LEVEL_INFORMATION);
  initWithManagedMain(64 * 1024);
  void* p = MemoryManager::Alloc(MEM_MAIN, 500);
  EXPECT_TRUE(MemoryManager::reportMemory(false));
  EXPECT_NE(capture.text().find("In-use"), std::string::npos);
  EXPECT_NE(capture.text().find("_Memory_"), std::string::npos);
  // Clears the interim report, so that the text searched next comes from the shutdown alone.
  capture.clear();

  // The live block makes the final report fail. The blocks are then kept, because freeing the
  // region would leave p pointing at released memory.
  EXPECT_FALSE(MemoryManager::shutdown());
  EXPECT_NE(capture.text().find("Leak"), std::string::npos);
  EXPECT_FALSE(MemoryManager::isInitialized());
  HalvexMemoryBlock* main = MemoryManager::getBlock(0);
  ASSERT_NE(main, nullptr);  // kept, region still valid
  EXPECT_TRUE(main->isFrom(p));
  // Writes all 500 bytes to show that the memory is still usable after the failed shutdown.
  std::memset(p, 0, 500);
  MemoryManager::Free(MEM_MAIN, p);  // still reaches the kept block
  EXPECT_EQ(main->getCurrentSize(), kHeader);
  void* sys = MemoryManager::Alloc(MEM_MAIN, 10);  // uninitialised: the system
  EXPECT_FALSE(main->isFrom(sys));
  MemoryManager::Free(MEM_MAIN, sys);
  logServer::s_setLogLevel(level);
}

TEST_F(MemoryManagerTest, CleanShutdownReleasesBlocks) {
  ASSERT_TRUE(MemoryManager::initMemoryBlocks(s_MemoryBlocks, MEM_CATEGORY_COUNT));
  void* p = MemoryManager::Alloc(MEM_MAIN, 32);
  MemoryManager::Free(MEM_MAIN, p);
  EXPECT_TRUE(MemoryManager::shutdown());
  EXPECT_FALSE(MemoryManager::isInitialized());
  // With nothing left in use the blocks are gone, so block pointers fetched before the shutdown
  // must not be used any more.
  EXPECT_EQ(MemoryManager::getBlock(0), nullptr);
  void* after = MemoryManager::Alloc(MEM_GFX_CMD, 32);  // the system now
  ASSERT_NE(after, nullptr);
  MemoryManager::Free(MEM_GFX_CMD, after);
}

struct Widget {
  HX_MEMORY_CATEGORY(MEM_GFX_CMD)
public:
  int value = 7;
};

TEST_F(MemoryManagerTest, ClassCategoryMacroRoutesInstances) {
  ASSERT_TRUE(MemoryManager::initMemoryBlocks(s_MemoryBlocks, MEM_CATEGORY_COUNT));
  // A plain new expression is enough: the macro in the class sends the request to the hunk
  // category.
  Widget* w = new Widget;
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(MemoryManager::getBlock(MEM_GFX_CMD)->isFrom(w));
  EXPECT_EQ(w->value, 7);
  delete w;
  MemoryManager::Free(MEM_GFX_CMD);
}

}  // namespace
