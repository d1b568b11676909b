// Pool slot order, FIFO reuse, growth, allocation at an index and the
// storage drawn from the pool's category.
#include "common/Pool.h"

#include "common/ContainerFixture.h"

namespace {

// s_live counts the Items constructed and not yet destroyed. value is set to -1 only on
// construction, so a value that survives reuse shows that no constructor ran.
struct Item {
  int value = -1;
  static int s_live;
  Item() { ++s_live; }
  ~Item() { --s_live; }
};
int Item::s_live = 0;

using PoolTest = ContainerTest;

int indexOf(Pool<Item, ContainerTest::kCat>& pool, Item* item) { return pool.getIndex(item); }

TEST_F(PoolTest, FreshChunkHandsOutHighestIndexFirst) {
  // Two slots at the start and a grow size of 0, so the pool never grows through alloc().
  Pool<Item, kCat> pool(2, 0);
  pool.initialize();
  // -5 is neither a slot index nor the -1 of a failed alloc, so the checks prove that alloc()
  // writes the index.
  int i = -5;
  Item* a = pool.alloc(&i);
  EXPECT_EQ(i, 1);
  Item* b = pool.alloc(&i);
  EXPECT_EQ(i, 0);
  EXPECT_EQ(pool.alloc(&i), nullptr);
  EXPECT_EQ(i, -1);
  pool.free(a);
  EXPECT_EQ(pool.alloc(), a);
  EXPECT_EQ(pool.getCount(), 2);
  EXPECT_TRUE(fromCat(a) && fromCat(b));
}

TEST_F(PoolTest, GrowsByGrowSizeOnlyWhenEmpty) {
  Pool<Item, kCat> pool(2, 2);
  pool.initialize();
  pool.alloc();
  pool.alloc();
  int i;
  // Both slots are taken, so this call adds a chunk with the indices 2 and 3 and hands out the
  // higher one first.
  pool.alloc(&i);
  EXPECT_EQ(i, 3);
  EXPECT_EQ(pool.getSize(), 4);
  pool.alloc(&i);
  EXPECT_EQ(i, 2);
}

TEST_F(PoolTest, ReturnedObjectsReusedInOrderAfterWaitingSlots) {
  Pool<Item, kCat> pool(4, 0);
  pool.initialize();
  Item* a = pool.alloc();  // 3
  Item* b = pool.alloc();  // 2
  // Freed slots join the end of the queue. It holds 1, 0 at this point and 1, 0, 3, 2 after both
  // frees.
  pool.free(a);
  pool.free(b);
  const int expected[] = {1, 0, 3, 2};
  for (int e : expected) EXPECT_EQ(indexOf(pool, pool.alloc()), e);
  EXPECT_EQ(pool.alloc(), nullptr);
}

TEST_F(PoolTest, AllocAtIndexGrowsAndTakesSlotFromQueue) {
  Pool<Item, kCat> pool(4, 2);
  pool.initialize();
  // Index 9 lies beyond the 4 slots. Six more are needed to reach it, which is three times the
  // grow size of 2.
  Item* nine = pool.allocAt(9);
  ASSERT_NE(nine, nullptr);
  EXPECT_EQ(pool.getSize(), 10);  // one chunk of 6 (indices 4..9)
  EXPECT_EQ(indexOf(pool, nine), 9);
  EXPECT_EQ(pool.allocAt(9), nullptr);
  EXPECT_EQ(pool.allocAt(-1), nullptr);
  int i;
  pool.alloc(&i);
  // 8 comes before the slots 3 to 0 that have waited since initialize(), so the new chunk goes to
  // the front of the queue.
  EXPECT_EQ(i, 8);
  // Taking the tail of the queue keeps the queue sound.
  Pool<Item, kCat> small(3, 0);
  small.initialize();
  EXPECT_NE(small.allocAt(0), nullptr);  // 0 is the queue's tail
  small.alloc(&i);
  EXPECT_EQ(i, 2);
  small.alloc(&i);
  EXPECT_EQ(i, 1);
  EXPECT_EQ(small.alloc(), nullptr);
  // The queue is empty here, so this free has to set up its head and its tail again.
  small.freeIndex(1);
  EXPECT_EQ(indexOf(small, small.alloc()), 1);
  Pool<Item, kCat> fixed(1, 0);  // even a pool that never grows
  fixed.initialize();
  EXPECT_NE(fixed.allocAt(3), nullptr);
  // Indices 0 to 3 make 4 slots: with a grow size of 0 the pool adds just what the index needs.
  EXPECT_EQ(fixed.getSize(), 4);
}

TEST_F(PoolTest, GetFreeAndForeignObjects) {
  Pool<Item, kCat> pool(4, 0);
  pool.initialize();
  int i;
  Item* a = pool.alloc(&i);
  a->value = 42;
  EXPECT_EQ(pool.get(i), a);
  pool.freeIndex(i);
  // get() returns null for a free slot as well as for an index out of range.
  EXPECT_EQ(pool.get(i), nullptr);
  EXPECT_EQ(pool.get(-1), nullptr);
  EXPECT_EQ(pool.get(4), nullptr);
  Item outside;
  pool.free(&outside);  // ignored
  // Queueing the slot a second time would hand the same object to two callers.
  pool.free(a);         // twice: ignored
  EXPECT_EQ(pool.getCount(), 0);
  // The queue is untouched by the ignored frees: 2, 1, 0, then 3 again.
  const int expected[] = {2, 1, 0, 3};
  Item* got = nullptr;
  for (int e : expected) EXPECT_EQ(indexOf(pool, got = pool.alloc()), e);
  EXPECT_EQ(got, a);
  EXPECT_EQ(a->value, 42);  // reuse neither constructs nor destroys
  EXPECT_EQ(pool.alloc(), nullptr);
}

TEST_F(PoolTest, ObjectsBuiltPerChunkAndDestroyedOnReinitialize) {
  // Counts are compared with this baseline, so Items alive elsewhere do not matter.
  const int before = Item::s_live;
  {
    Pool<Item, kCat> pool(8, 4);
    pool.initialize();
    EXPECT_EQ(Item::s_live, before + 8);
    // Eight allocations use up the first chunk and the ninth adds one of 4, so 12 objects exist.
    for (int k = 0; k < 9; ++k) pool.alloc();
    EXPECT_EQ(Item::s_live, before + 12);
    // A second initialize() destroys all 12 objects, including those handed out, and builds 8 new
    // ones. Pointers from before are dead.
    pool.initialize();
    EXPECT_EQ(Item::s_live, before + 8);
    EXPECT_EQ(pool.getCount(), 0);
    EXPECT_EQ(pool.getSize(), 8);
  }
  EXPECT_EQ(Item::s_live, before);
}

TEST_F(PoolTest, PoolObjectItselfFromCategory) {
  Pool<Item, kCat>* pool = new Pool<Item, kCat>(2, 2);
  ASSERT_TRUE(fromCat(pool));
  pool->initialize();
  // The pool is deleted after initialize(), so its chunk has to go along with the pool object.
  delete pool;
}

}  // namespace
