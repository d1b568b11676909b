// Cell grids: addressing, the save and load form with its refusals, the
// changed-area rectangle, the patterned sweep and the shuffled square order.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "game/sim/tarnwick_cellmapsized.h"
#include "math/Math.h"
#include "platform/memory/MemoryManager.h"

using namespace Tarnwick;

namespace {

// Saves whatever `write` puts into a fresh document and hands back a reading cursor over it.
template <class F>
void roundTrip(gvFileIter& reader, F&& write) {
  // The ASSERT macros return only from this helper, or from the lambda they stand in, so after a
  // failure here the calling test still runs on, with a reader that holds no document.
  gvFileIter w(GV_WRITE);
  write(w);
  uint8_t* bin = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(w.save(true, &bin, &size, MEM_TEMP), GV_WRITE);
  ASSERT_EQ(reader.load(bin, size), GV_READ);
  // The callers read their values after this free, so they count on load() keeping no pointer into
  // bin. The heap named here must be the one passed to save().
  MemoryManager::Free(MEM_TEMP, bin);
}

// A cell coordinate is shifted right to find its element: at shift 1 an 8 by 8 map stores 4 by 4
// elements, and cells (4..5, 6..7) all land on element (2, 3), which is Data()[2 * 4 + 3] =
// Data()[11].
TEST(CellGrid, ShiftOneSquareSharesOneElement) {
  CellMapSized<uint8_t> g;
  ASSERT_TRUE(g.Create(8, 8, 1));
  EXPECT_EQ(g.StoredWidth(), 4u);
  g.At(4, 6) = 9;
  EXPECT_EQ(g.At(5, 6), 9);
  EXPECT_EQ(g.At(4, 7), 9);
  EXPECT_EQ(g.At(5, 7), 9);
  EXPECT_EQ(g.Data()[2 * 4 + 3], 9);  // x-major
  // Shifts run from 0 to 4, so 5 is refused whatever the size.
  EXPECT_FALSE(g.Create(8, 8, 5));
  // One cell shifted right by 1 leaves no element at all, so there is nothing to create.
  EXPECT_FALSE(g.Create(1, 1, 1));
}

TEST(CellGrid, SizedRoundTripIsByteExact) {
  CellMapSized<int32_t> g;
  ASSERT_TRUE(g.Create(16, 16, 2));
  // The multiplier has four different bytes, so swapped, dropped or shifted bytes show up in the
  // comparison below.
  for (uint32_t i = 0; i < g.Count(); ++i) g.Data()[i] = int32_t(i * 0x01020304u) - 77;
  gvFileIter r(GV_READ);
  roundTrip(r, [&](gvFileIter& w) { ASSERT_TRUE(CellGrid::Save(&w, "AirModMap", g)); });
  // The count is in bytes: 16 >> 2 gives 4 elements a side, 4 * 4 = 16 elements of 4 bytes, 64 in
  // all.
  EXPECT_EQ(r.getValueType("AirModMap").getCount(), 4u * 4u * 4u);
  CellMapSized<int32_t> back;
  // The grid is not created beforehand. Load gets the shift from the document and the side from
  // the city, and must arrive at the same shape.
  ASSERT_EQ(CellGrid::Load(&r, "AirModMap", back, 16), kGridLoad_Ok);
  EXPECT_EQ(back.Shift(), 2);
  EXPECT_EQ(back.Width(), 16u);
  EXPECT_EQ(std::memcmp(back.Data(), g.Data(), g.ByteSize()), 0);
}

// The stored side is the square root of the element count, and shifted left by the saved shift it
// must equal the city's side. 16384 bytes give 128, and 128 << 1 = 256 suits a 256 city but not a
// 128 one.
TEST(CellGrid, LoadFormTable) {
  struct Case {
    const char* what;
    uint32_t bytes;  // buffer length
    int shift;       // -1: no shift value saved
    uint32_t citySide;
    e_GridLoad expect;
    uint32_t stored;  // elements per side when loaded
  };
  // Both bad shifts come with sizes that would otherwise pass, so only the range check can refuse
  // them: 64 bytes are 8 a side and 8 << 5 = 256 matches the city, while 8 matches a city of 8 if
  // -3 were taken as 0.
  static const Case kU8[] = {
      {"16384 bytes shift 1 is a 256 city", 16384, 1, 256, kGridLoad_Ok, 128},
      {"no shift reads 0", 4096, -1, 64, kGridLoad_Ok, 64},
      {"side does not fit the city", 16384, 1, 128, kGridLoad_Corrupt, 0},
      {"shift outside 0-4", 64, 5, 256, kGridLoad_Corrupt, 0},
      {"negative shift", 64, -3, 8, kGridLoad_Corrupt, 0},
      {"not square", 15, 0, 4, kGridLoad_Corrupt, 0},
  };
  for (const Case& c : kU8) {
    SCOPED_TRACE(c.what);
    gvFileIter r(GV_READ);
    roundTrip(r, [&](gvFileIter& w) {
      std::vector<uint8_t> bytes(c.bytes, 3);
      // -1 is the table's mark for leaving the value out, which is why the negative case uses -3.
      if (c.shift != -1) {
        int s = c.shift;
        ASSERT_EQ(w.updateValue("CellMap_Shift", &s, 0), GV_WRITE);
      }
      ASSERT_EQ(w.updateValue("CellMap", static_cast<void*>(bytes.data()), c.bytes), GV_WRITE);
    });
    CellMapSized<uint8_t> g;
    EXPECT_EQ(CellGrid::Load(&r, "CellMap", g, c.citySide), c.expect);
    // A refused load must leave the grid invalid, not half filled.
    EXPECT_EQ(g.IsValid(), c.expect == kGridLoad_Ok);
    if (g.IsValid()) {
      EXPECT_EQ(g.StoredWidth(), c.stored);
      EXPECT_EQ(g.Width(), c.citySide);
      // The far corner reaches the last stored element: in the first case cell (255, 255) is
      // element (127, 127), index 16383.
      EXPECT_EQ(g.At(c.citySide - 1, c.citySide - 1), 3);
    }
  }
}

// The buffer length is in bytes, not elements. A 256 city at shift 1 needs 128 * 128 elements of 2
// bytes, exactly 32768. One byte less must be refused, not rounded down to a smaller grid.
TEST(CellGrid, I16BufferMustHoldWholeSquare) {
  for (uint32_t bytes : {32768u, 32767u}) {
    SCOPED_TRACE(bytes);
    gvFileIter r(GV_READ);
    roundTrip(r, [&](gvFileIter& w) {
      std::vector<uint8_t> b(bytes, 1);
      int s = 1;
      ASSERT_EQ(w.updateValue("ModifierMap_Shift", &s, 0), GV_WRITE);
      ASSERT_EQ(w.updateValue("ModifierMap", static_cast<void*>(b.data()), bytes), GV_WRITE);
    });
    CellMapSized<int16_t> g;
    EXPECT_EQ(CellGrid::Load(&r, "ModifierMap", g, 256), bytes == 32768u ? kGridLoad_Ok : kGridLoad_Corrupt);
  }
}

TEST(CellGrid, AbsentAndPlainGrids) {
  CellMap<MEM_OBJECT, uint16_t> plain;
  ASSERT_TRUE(plain.Create(8, 8));
  plain.At(7, 1) = 0xBEEF;
  gvFileIter r(GV_READ);
  roundTrip(r, [&](gvFileIter& w) { ASSERT_TRUE(CellGrid::SavePlain(&w, "GarbageMap", plain)); });
  // A plain grid has one element per cell, so no shift value is written beside it.
  EXPECT_EQ(r.getValueType("GarbageMap_Shift").type, VAL_UNKNOWN);
  CellMap<MEM_OBJECT, uint16_t> back;
  ASSERT_EQ(CellGrid::LoadPlain(&r, "GarbageMap", back, 8), kGridLoad_Ok);
  EXPECT_EQ(back.At(7, 1), 0xBEEF);
  // The target still holds the good grid from the load above. A misfit (8 a side for a city of 16)
  // must also drop those old contents.
  EXPECT_EQ(CellGrid::LoadPlain(&r, "GarbageMap", back, 16), kGridLoad_Corrupt);
  EXPECT_FALSE(back.IsValid());
  CellMapSized<uint8_t> none;
  EXPECT_EQ(CellGrid::Load(&r, "CellMap", none, 8), kGridLoad_Absent);
  // Report tells callers whether loading may go on: an absent grid is acceptable, a corrupt one is
  // not.
  EXPECT_TRUE(CellGrid::Report("goTest", "CellMap", kGridLoad_Absent));
  EXPECT_FALSE(CellGrid::Report("goTest", "CellMap", kGridLoad_Corrupt));
}

// The end coordinates are one past the last changed cell, so the single cell (5, 7) gives 5..6 by
// 7..8 and a width of 1.
TEST(CellGrid, ChangedAreaRectangle) {
  cChangedArea a;
  EXPECT_TRUE(a.IsEmpty());
  a.Include(5, 7);
  EXPECT_FALSE(a.IsEmpty());
  EXPECT_EQ(a.minX, 5);
  EXPECT_EQ(a.minZ, 7);
  EXPECT_EQ(a.endX, 6);
  EXPECT_EQ(a.endZ, 8);
  a.Reset();
  EXPECT_TRUE(a.IsEmpty());
}

// Positions fall on multiples of step / 4. On a 64 map, step 16 gives 64 / 4 = 16 positions a
// side, 256 a pass; step 8 gives 32 a side, 1024 a pass.
TEST(CellGrid, SweepVisitsEveryShiftTwoElementOncePerPass) {
  struct Case {
    const tSweepOffset* pattern;
    uint32_t step, perPass;
  };
  static const Case kCases[] = {{kSweepPatternService, 16, 256}, {kSweepPatternAura, 16, 256},
                                {kSweepPatternLandValue, 8, 1024}};
  for (const Case& c : kCases) {
    cPatternedSweep sweep(c.pattern, c.step);
    std::set<std::pair<uint32_t, uint32_t>> seen;
    int passes = 0;
    uint32_t steps = 0;
    // The loop ends when Advance calls back at the end of a pass. An insert that fails before then
    // means a position came up twice.
    while (passes == 0) {
      EXPECT_TRUE(seen.insert({sweep.X(), sweep.Z()}).second);
      const uint8_t phase = sweep.Phase();
      sweep.Advance(64, 64, [&] { ++passes; });
      // A pass has 16 phases, each covering the map once at the full step, so the phase may change
      // only after a multiple of perPass / 16 steps: 16 for step 16, 64 for step 8.
      if (sweep.Phase() != phase) EXPECT_EQ(++steps % (c.perPass / 16), 0u);
      else ++steps;
    }
    EXPECT_EQ(seen.size(), c.perPass);
    for (const auto& p : seen) {
      EXPECT_EQ(p.first % (c.step / 4), 0u);
      EXPECT_EQ(p.second % (c.step / 4), 0u);
    }
    // After a whole pass the sweep stands on the first offset of its pattern again, ready for the
    // next one.
    EXPECT_EQ(sweep.X(), c.pattern[0].x);
    EXPECT_EQ(sweep.Z(), c.pattern[0].z);
  }
}

TEST(CellGrid, ShuffleIsAPermutationAndFollowsTheDraws) {
  for (uint32_t n : {1u, 2u, 3u, 1024u, 2304u, 16384u, 99991u}) {
    SCOPED_TRACE(n);
    std::vector<uint32_t> order(n);
    // The state is copied before the shuffle draws from it, so the replay below starts from the
    // same point.
    RandomState saved = Math::mtState;
    ShuffleSquares(order.data(), n);
    std::set<uint32_t> all(order.begin(), order.end());
    // A set of n entries rules out duplicates; the comparison with the replayed order also fixes
    // their range.
    EXPECT_EQ(all.size(), n);
    // The same draws by hand give the same order.
    RandomState replay = saved;
    std::vector<uint32_t> expect(n);
    for (uint32_t i = 0; i < n; ++i) expect[i] = i;
    // There are n / 2 swaps with two draws each, so n = 1 draws nothing and keeps its order.
    for (uint32_t k = 0; k < n / 2; ++k) {
      const uint32_t i = mt_rand(replay) % n;
      uint32_t j = mt_rand(replay) % n;
      // Equal draws move j on by one, wrapping at n, so each swap moves two entries. For n = 2 the
      // single swap therefore always gives 1, 0.
      if (j == i) j = (j + 1) % n;
      std::swap(expect[i], expect[j]);
    }
    EXPECT_EQ(order, expect);
  }
}

}  // namespace
