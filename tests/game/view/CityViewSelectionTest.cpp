// Cell selections: rectangles appended column by column (and safely when
// they reach below cell 0), appending another selection, clones that keep
// the cursor, and Unique against a sort-and-unique oracle.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "game/view/tarnwick_cityviewselection.h"

namespace {

using namespace Tarnwick;

// Rewinds and then drains the selection in batches of seven, so longer selections are read across
// batch borders. The loop ends on a count of zero, not on what Next returns, and the selection's
// cursor is left moved.
std::vector<cTW3CityCoord> all(cSLCityViewSelection& s) {
  s.Reset();
  std::vector<cTW3CityCoord> out;
  cTW3CityCoord batch[7];
  uint32_t got = 0;
  while (s.Next(7, batch, got), got) out.insert(out.end(), batch, batch + got);
  return out;
}

TEST(CityViewSelectionTest, RectanglesAppendColumnByColumnAndStopAtCellZero) {
  struct Case {
    const char* what;
    cTW3CityBounds bounds;
    std::vector<cTW3CityCoord> expected;
  };
  // Both corners are inclusive and cells lie 256 units apart: (0, 0) to (512, 256) gives x 0, 256,
  // 512 and z 0, 256, so six cells, with z running fastest.
  const Case cases[] = {
      {"two by three", cTW3CityBounds({0, 0, 0}, {512, 256, 0}),
       {{0, 0, 0}, {0, 256, 0}, {256, 0, 0}, {256, 256, 0}, {512, 0, 0}, {512, 256, 0}}},
      {"x1 below x0", cTW3CityBounds({512, 0, 0}, {0, 256, 0}), {}},
      {"altitude1 below altitude0", cTW3CityBounds({0, 0, 5}, {0, 0, 4}), {}},
      {"reaching below cell 0", cTW3CityBounds({-512, -256, 0}, {256, 0, 0}), {{0, 0, 0}, {256, 0, 0}}},
      {"wholly below cell 0", cTW3CityBounds({-512, -512, 0}, {-256, -1, 0}), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cSLCityViewSelection s;
    s.Append(c.bounds);
    EXPECT_EQ(all(s), c.expected);
  }
}

TEST(CityViewSelectionTest, ClonesKeepTheCursorAndSelectionsAppendWhole) {
  cSLCityViewSelection s;
  for (int i = 0; i < 10; ++i) s.Append(cTW3CityCoord(i * 256, 0, 0));
  // Skip counts from the cursor, so rewinding first makes the sixth cell, x = 1280, the next one.
  s.Reset();
  s.Skip(5);
  cSLCityViewSelection* copy = s.Clone();
  cTW3CityCoord next;
  uint32_t got = 0;
  copy->Next(1, &next, got);
  EXPECT_EQ(next, cTW3CityCoord(5 * 256, 0, 0));
  // The source has already skipped five cells, yet appending must bring all ten, not the five
  // left.
  cSLCityViewSelection joined;
  joined.Append(s);
  EXPECT_EQ(all(joined).size(), 10u);
  // The caller owns the clone.
  delete copy;
}

TEST(CityViewSelectionTest, UniqueMatchesASortAndUniqueOracle) {
  std::mt19937 random(11);
  for (int round = 0; round < 20; ++round) {
    cSLCityViewSelection s;
    std::vector<cTW3CityCoord> input;
    // From 0 to 299 cells, so an empty selection is possible.
    const int n = (int)(random() % 300);
    for (int i = 0; i < n; ++i) {
      // Only 144 (x, z) pairs exist, so repeats are common, often at differing altitudes.
      const cTW3CityCoord c((int)(random() % 12) * 256, (int)(random() % 12) * 256, (int)(random() % 3));
      input.push_back(c);
      s.Append(c);
    }
    s.Unique();
    // The oracle: first occurrences by (x, z), in their order.
    std::vector<std::pair<int, int>> keys;
    for (const cTW3CityCoord& c : input) keys.push_back({c.x, c.z});
    std::vector<std::pair<int, int>> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    const std::vector<cTW3CityCoord> got = all(s);
    ASSERT_EQ(got.size(), sorted.size());
    std::vector<std::pair<int, int>> gotKeys;
    for (const cTW3CityCoord& c : got) gotKeys.push_back({c.x, c.z});
    for (size_t i = 0; i < got.size(); ++i) {
      const size_t first = (size_t)(std::find(keys.begin(), keys.end(), gotKeys[i]) - keys.begin());
      EXPECT_EQ(got[i], input[first]);  // the first occurrence, altitude included
      if (i) {
        // First positions must rise strictly, which rules out both reordering and repeats: inputs
        // A, B, A, C give 0, 1, 3.
        EXPECT_LT((size_t)(std::find(keys.begin(), keys.end(), gotKeys[i - 1]) - keys.begin()), first);
      }
    }
  }
}

}  // namespace
