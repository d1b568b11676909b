// One-bit cell maps: addressing, word operations and growth, checked against
// a plain boolean-grid dilation.
#include <gtest/gtest.h>

#include <vector>

#include "game/core/tarnwick_bit1.h"
#include "game/core/tarnwick_random.h"

namespace {

// Packs a square cell map 32 cells to a word and checks the word-wise operations against results
// worked out cell by cell. Tests set cells through Map, run an operation on its words, then
// compare counts, single cells or the whole grid from toGrid with what dilate gives. The side must
// be a multiple of 32 so that each row fills whole words. Copying a Map copies its words, so two
// variants of an operation can start from the same cells.
struct Map {
  uint32_t n;
  std::vector<uint32_t> words;
  explicit Map(uint32_t side) : n(side), words(side * side / 32, 0u) {}
  uint32_t* bits() { return words.data(); }
  void set(uint32_t x, uint32_t z) { Bit1_PixelSet(bits(), n, x, z); }
  bool test(uint32_t x, uint32_t z) const { return Bit1_PixelTest(words.data(), n, x, z) != 0; }
};

// Reference: one 3 by 3 dilation step on a boolean grid.
std::vector<bool> dilate(const std::vector<bool>& g, uint32_t n) {
  // The step writes to a second grid; writing into g would let a cell set in this step spread
  // again within it.
  std::vector<bool> out(g.size(), false);
  for (uint32_t z = 0; z < n; ++z)
    for (uint32_t x = 0; x < n; ++x) {
      bool v = false;
      for (int dz = -1; dz <= 1; ++dz)
        for (int dx = -1; dx <= 1; ++dx) {
          const int xx = int(x) + dx, zz = int(z) + dz;
          // Neighbours off the map count as clear, so nothing wraps from one row's end to the next
          // row.
          if (xx >= 0 && zz >= 0 && xx < int(n) && zz < int(n)) v = v || g[zz * n + xx];
        }
      out[z * n + x] = v;
    }
  return out;
}

std::vector<bool> toGrid(const Map& m) {
  std::vector<bool> g(m.n * m.n);
  for (uint32_t z = 0; z < m.n; ++z)
    for (uint32_t x = 0; x < m.n; ++x) g[z * m.n + x] = m.test(x, z);
  return g;
}

TEST(Bit1, CellAddressingFollowsTheRowLayout) {
  Map m(64);
  m.set(33, 2);
  // At side 64 a row takes two words: row 2 starts at word 4, and x 33 is bit 1 of that row's
  // second word, index 5.
  EXPECT_EQ(m.words[2 * 2 + 1], 1u << 1);
  EXPECT_EQ(Bit1_Count(m.bits(), 64), 1u);
  Bit1_PixelClear(m.bits(), 64, 33, 2);
  EXPECT_EQ(Bit1_Count(m.bits(), 64), 0u);
}

TEST(Bit1, WordOperations) {
  Map a(32), b(32);
  a.set(1, 1);
  a.set(2, 1);
  b.set(2, 1);
  b.set(5, 5);
  Map c(32);
  Bit1_Copy(c.bits(), a.bits(), 32);
  // Xor drops the shared cell (2, 1) and keeps (1, 1) and (5, 5), each set in one map only.
  Bit1_Xor(c.bits(), b.bits(), 32);
  EXPECT_TRUE(c.test(1, 1));
  EXPECT_FALSE(c.test(2, 1));
  EXPECT_TRUE(c.test(5, 5));
  // This is a union into the first map: two cells each with (2, 1) in common leave three.
  Bit1_SelectionSet(a.bits(), b.bits(), 32);
  EXPECT_EQ(Bit1_Count(a.bits(), 32), 3u);
  Bit1_Clear(a.bits(), 32);
  EXPECT_EQ(Bit1_Count(a.bits(), 32), 0u);
}

TEST(Bit1, OneStepGrowsACellIntoItsSquareAndCarriesAcrossWords) {
  struct Case {
    uint32_t x, z, cells;
  };
  // Inner cells grow to 9, corners to 4, and the edge cell (0, 20) to 2 columns by 3 rows, 6.
  // Columns 31 and 32 lie on either side of a word boundary, so their growth has to carry into the
  // neighbouring word.
  static const Case kCases[] = {{10, 10, 9}, {0, 0, 4}, {31, 5, 9}, {32, 5, 9}, {63, 63, 4}, {0, 20, 6}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.z);
    Map m(64);
    m.set(c.x, c.z);
    EXPECT_EQ(Bit1_Grow(m.bits(), 64, 1), 1u);
    EXPECT_EQ(Bit1_Count(m.bits(), 64), c.cells);
    EXPECT_EQ(toGrid(m), [&] {
      Map r(64);
      r.set(c.x, c.z);
      return dilate(toGrid(r), 64);
    }());
  }
}

TEST(Bit1, GrowthStopsWhenNothingChanges) {
  Map empty(32);
  // The step that finds no change is counted too, so an empty map answers 1; with a limit of 0 no
  // step runs.
  EXPECT_EQ(Bit1_Grow(empty.bits(), 32, 5), 1u);
  EXPECT_EQ(Bit1_Grow(empty.bits(), 32, 0), 0u);
  Map m(32);
  m.set(0, 0);
  // 31 steps fill the map, the 32nd changes nothing.
  EXPECT_EQ(Bit1_Grow(m.bits(), 32, 100), 32u);
  EXPECT_EQ(Bit1_Count(m.bits(), 32), 32u * 32u);
}

TEST(Bit1, RangedGrowthMatchesWholeMapGrowth) {
  RandomState s;
  mt_srand(5, s);
  for (int round = 0; round < 20; ++round) {
    // Side 96 gives three words to a row, so the middle word has a neighbour on both sides.
    Map m(96);
    std::vector<bool> ref(96 * 96, false);
    for (int i = 0; i < 6; ++i) {
      const uint32_t x = RandomUint32Uniform(96, s), z = RandomUint32Uniform(96, s);
      m.set(x, z);
      ref[z * 96 + x] = true;
    }
    const uint32_t steps = 1 + RandomUint32Uniform(6, s);
    Map whole = m;
    Bit1_Grow(whole.bits(), 96, steps);
    for (uint32_t i = 0; i < steps; ++i) ref = dilate(ref, 96);
    EXPECT_EQ(toGrid(whole), ref);
    Map ranged = m;
    Bit1_Grow(ranged.bits(), 96, steps, 0, 96);
    EXPECT_EQ(ranged.words, whole.words);
  }
}

TEST(Bit1, SelectionGrowsOnlyInsideTheMaskAndReportsItsRows) {
  Map mask(32), sel(32);
  for (uint32_t x = 0; x < 32; ++x) mask.set(x, 10);  // one row corridor
  for (uint32_t z = 10; z < 20; ++z) mask.set(5, z);  // and a column down from it
  sel.set(0, 10);
  // The selected rows go in as a half-open range, here row 10 alone, and come back widened: the
  // column ends at row 19, so the end becomes 20.
  uint32_t rb = 10, re = 11;
  const uint32_t run = Bit1_SelectionGrow(sel.bits(), mask.bits(), 32, 100, rb, re);
  EXPECT_EQ(sel.words, mask.words);
  EXPECT_LT(run, 100u);  // stopped once the corridor was full
  EXPECT_EQ(rb, 10u);
  EXPECT_EQ(re, 20u);
}

TEST(Bit1, SelectionCellsOutsideTheMaskKeepTheStepsRunning) {
  Map mask(32), sel(32);
  mask.set(3, 3);
  sel.set(20, 20);  // outside the mask: stays set, counts as a change
  uint32_t rb = 20, re = 21;
  // Only the limit of 7 ends this run. The cell at (3, 3) stays unselected because growth from
  // (20, 20) never enters the mask.
  EXPECT_EQ(Bit1_SelectionGrow(sel.bits(), mask.bits(), 32, 7, rb, re), 7u);
  EXPECT_EQ(Bit1_Count(sel.bits(), 32), 1u);
}

}  // namespace
