// The record arena (blocks with free masks, reset as a whole) and the square
// bit matrix (row layout, bounds, deep copies between categories).
#include "common/BitMatrix.h"
#include "common/ObjectArena.h"

#include <cstdint>
#include <set>
#include <vector>

#include "common/ContainerFixture.h"

namespace {

using ArenaMatrixTest = ContainerTest;

// A 16-byte draw record, as the geometry lists keep them.
struct Cmd16 {
  uint32_t prim, first, count, pad;
};
using CmdArena = ObjectArena<Cmd16, ContainerTest::kCat, 4096, 16>;

TEST_F(ArenaMatrixTest, ArenaTakesRecordsInOrderAndGrowsByBlocks) {
  EXPECT_EQ(CmdArena::kPerBlock, 256u);
  EXPECT_EQ(CmdArena::kMaskWords, 9u);
  CmdArena arena;
  EXPECT_EQ(arena.getBlockCount(), 0u);
  EXPECT_EQ(inUse(), 0u) << "no block before the first record";

  std::vector<Cmd16*> first;
  for (unsigned i = 0; i < 256; ++i) {
    Cmd16* c = arena.alloc();
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(fromCat(c));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(c) % 16, 0u);
    if (i) {
      EXPECT_EQ(c, first.back() + 1) << "lowest free record first";
    }
    c->prim = 0xDEADBEEF;
    first.push_back(c);
  }
  EXPECT_EQ(arena.getBlockCount(), 1u);
  EXPECT_EQ(arena.getFreeCount(), 0u);
  Cmd16* next = arena.alloc();
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(arena.getBlockCount(), 2u);
  EXPECT_EQ(arena.getFreeCount(), 255u);
  EXPECT_EQ(std::set<Cmd16*>(first.begin(), first.end()).count(next), 0u);

  // A reset keeps both blocks and hands the first block's records out again,
  // zero-filled, before it moves on to the second.
  const uint32_t before = inUse();
  arena.reset();
  EXPECT_EQ(inUse(), before);
  EXPECT_EQ(arena.getFreeCount(), 512u);
  EXPECT_EQ(arena.getUsedCount(), 0u);
  Cmd16* again = arena.alloc();
  EXPECT_EQ(again, first[0]);
  EXPECT_EQ(again->prim, 0u);
  for (unsigned i = 1; i < 256; ++i) arena.alloc();
  EXPECT_EQ(arena.alloc(), next) << "the full block is left for the next one";
  EXPECT_EQ(arena.getBlockCount(), 2u);

  // A reset after a use of the first block alone, then of both: every
  // record of both blocks is handed out once more, without a third block.
  arena.reset();
  for (int i = 0; i < 10; ++i) arena.alloc();
  arena.reset();
  std::set<Cmd16*> all;
  for (unsigned i = 0; i < 512; ++i) all.insert(arena.alloc());
  EXPECT_EQ(all.size(), 512u);
  EXPECT_EQ(all.count(nullptr), 0u);
  EXPECT_EQ(arena.getBlockCount(), 2u);
  EXPECT_EQ(arena.getFreeCount(), 0u);
}

TEST_F(ArenaMatrixTest, ArenaMadeWithBlocksAndRefusedByItsCategory) {
  {
    CmdArena arena(1);
    EXPECT_EQ(arena.getBlockCount(), 1u);
    EXPECT_EQ(arena.getFreeCount(), 256u);
    EXPECT_GT(inUse(), 4096u);
  }
  EXPECT_EQ(inUse(), 0u);

  // Blocks of 1 MiB in a 4 MiB category: the fourth is refused; the arena
  // keeps what it has and answers null.
  struct Rec {
    unsigned char bytes[4096];
  };
  HalvexMemoryBlock* block = MemoryManager::getBlock(kCat);
  block->setOverflow(false);
  ObjectArena<Rec, kCat, 1u << 20, 16> big;
  unsigned taken = 0;
  while (taken < 4096 && big.alloc()) ++taken;
  EXPECT_EQ(big.getBlockCount(), 3u);
  EXPECT_EQ(taken, 3u * 256u);
  EXPECT_EQ(big.getFreeCount(), 0u);
  EXPECT_EQ(big.alloc(), nullptr);
  block->setOverflow(true);
  big.reset();
  EXPECT_NE(big.alloc(), nullptr);
}

// Records that do not fill whole mask words: every record is handed out
// once, and a full block is never taken from.
TEST_F(ArenaMatrixTest, ArenaWithAPartialMaskWord) {
  struct Rec {
    unsigned char bytes[48];
  };
  using Arena = ObjectArena<Rec, kCat, 4096, 16>;
  EXPECT_EQ(Arena::kPerBlock, 85u);
  EXPECT_EQ(Arena::kMaskWords, 3u);
  Arena arena;
  std::set<Rec*> seen;
  for (unsigned i = 0; i < 3 * 85; ++i) {
    Rec* r = arena.alloc();
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(seen.insert(r).second) << i;
  }
  EXPECT_EQ(arena.getBlockCount(), 3u);
  EXPECT_EQ(arena.getFreeCount(), 0u);
}

TEST_F(ArenaMatrixTest, MatrixLayoutAndBounds) {
  BitMatrix<0u, kCat> m;
  EXPECT_EQ(m.getSize(), 0u);
  EXPECT_FALSE(m.set(0, 0)) << "an empty matrix holds no bit";
  EXPECT_FALSE(m.test(0, 0));
  EXPECT_EQ(m.getWords(), nullptr);

  ASSERT_TRUE(m.init(40));
  EXPECT_EQ(m.getWordsPerRow(), 2u);
  EXPECT_TRUE(fromCat(m.getWords()));
  struct Case {
    unsigned row, column, word;
    uint32_t mask;
  };
  const Case cases[] = {{0, 0, 0, 1u}, {0, 31, 0, 0x80000000u}, {0, 32, 1, 1u}, {1, 33, 3, 2u}, {39, 39, 79, 1u << 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.row << "," << c.column);
    ASSERT_TRUE(m.set(c.row, c.column));
    EXPECT_TRUE(m.test(c.row, c.column));
    EXPECT_EQ(m.getWords()[c.word] & c.mask, c.mask);
    EXPECT_EQ(m.getRow(c.row), m.getWords() + c.row * 2);
  }
  EXPECT_FALSE(m.test(1, 0)) << "rows are not symmetric";
  EXPECT_FALSE(m.set(40, 0));
  EXPECT_FALSE(m.set(0, 40));
  EXPECT_FALSE(m.test(0, 40)) << "column 40 would be a padding bit of row 0";
  EXPECT_EQ(m.getRow(40), nullptr);
  EXPECT_TRUE(m.clear(1, 33));
  EXPECT_FALSE(m.test(1, 33));

  // A new size gives a new, clear matrix; size 0 gives the storage back.
  ASSERT_TRUE(m.init(33));
  EXPECT_FALSE(m.any());
  EXPECT_EQ(m.getWordsPerRow(), 2u);
  ASSERT_TRUE(m.init(0));
  EXPECT_EQ(inUse(), 0u);
}

TEST_F(ArenaMatrixTest, MatrixCopiesAreDeepAndRefusalsChangeNothing) {
  BitMatrix<0u, kCat> source;
  ASSERT_TRUE(source.init(70));
  source.set(69, 3);
  source.set(5, 64);
  BitMatrix<0u, MEM_MAIN> copy;
  ASSERT_TRUE(copy.copyFrom(source));
  EXPECT_EQ(copy.getSize(), 70u);
  EXPECT_FALSE(fromCat(copy.getWords())) << "the copy owns words of its own category";
  EXPECT_TRUE(copy.test(69, 3));
  EXPECT_TRUE(copy.test(5, 64));
  source.clear(69, 3);
  EXPECT_TRUE(copy.test(69, 3));

  BitMatrix<0u, kCat> empty;
  ASSERT_TRUE(copy.copyFrom(empty));
  EXPECT_EQ(copy.getSize(), 0u);

  // 8192 rows of 256 words do not fit the 4 MiB category: the matrix keeps
  // its size and bits.
  MemoryManager::getBlock(kCat)->setOverflow(false);
  EXPECT_FALSE(source.init(8192));
  MemoryManager::getBlock(kCat)->setOverflow(true);
  EXPECT_EQ(source.getSize(), 70u);
  EXPECT_TRUE(source.test(5, 64));

  // A fixed size lives in the object and accepts only its own size.
  BitMatrix<1024u, kCat> pairs;
  EXPECT_EQ(pairs.getSize(), 1024u);
  EXPECT_EQ(pairs.getWordsPerRow(), 32u);
  EXPECT_FALSE(pairs.any());
  EXPECT_TRUE(pairs.set(1023, 1000));
  EXPECT_FALSE(pairs.copyFrom(source));
  EXPECT_TRUE(pairs.test(1023, 1000));
  EXPECT_TRUE(pairs.init(1024));
  EXPECT_FALSE(pairs.test(1023, 1000));
}

}  // namespace
