// The game's constant tables, the zoom setter and the enumeration converters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "game/core/cTW3CityCoord.h"
#include "game/core/tarnwick_constants.h"

namespace {

using namespace Tarnwick;

// Pins table entries, the stored zoom, converter look-ups and cell bounds to exact values, mostly
// by exact comparison, so a rounded or recomputed constant shows up. The zoom and its grid offset
// are static state that outlives a test; the other tests work on constants and local values.
TEST(Constants, TablesHoldTheExactValues) {
  const float delays[] = {1440.0f, 8.5714f, 2.0f, 0.66667f, 0.16438f};
  for (int i = 0; i < kGameSpeedCount; ++i) EXPECT_EQ(Constants::fSimIntervalDelay[i], delays[i]) << i;
  // The table holds the decimal 8.5714, not the quotient 60 / 7 (8.571428...), and the two differ
  // as floats.
  EXPECT_NE(Constants::fSimIntervalDelay[kTurtle], 60.0f / 7.0f);
  EXPECT_EQ(Constants::fStartingFunds[DIFF_EASY], 50000);
  EXPECT_EQ(Constants::fStartingFunds[DIFF_HARD], 10000);
  EXPECT_TRUE(Constants::fStartingFundsAreDebt[DIFF_HARD]);
  EXPECT_FALSE(Constants::fStartingFundsAreDebt[DIFF_MEDIUM]);
  EXPECT_EQ(Constants::fCitySize[CITY_SIZE_TINY], 32);
  EXPECT_EQ(Constants::fCitySize[CITY_SIZE_MASSIVE], 256);
  for (int i = 0; i < kCitySizeCount; ++i) EXPECT_EQ(Constants::fCitySize[i] % 32, 0);
}

TEST(Constants, ZoomIsClampedAndSetsTheGridOffset) {
  struct Case {
    float in, stored;
  };
  // The range is 1 to 16. NaN compares false with both limits, so plain comparisons could let it
  // through; it has to end at 1.
  static const Case kCases[] = {{0.5f, 1.0f}, {20.0f, 16.0f}, {4.0f, 4.0f}, {NAN, 1.0f}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.in);
    Constants::_set_mCurrentZoom(c.in);
    EXPECT_EQ(Constants::mCurrentZoom, c.stored);
    EXPECT_EQ(Constants::fGridColorOffsetValue, -16.0f / 255.0f);
    EXPECT_EQ(Constants::GridColorOffset.a, 0.0f);
    EXPECT_EQ(Constants::GridColorOffset.r, -16.0f / 255.0f);
  }
  Constants::_set_mCurrentZoom(1.0f);
}

TEST(CityTypes, ConvertersReadAndWriteByName) {
  int v = 0;
  EXPECT_TRUE(s_cvt_tGameSpeed_.read(&v, reinterpret_cast<const unsigned char*>("kPaused")));
  EXPECT_EQ(v, -1);
  EXPECT_FALSE(s_cvt_tGameSpeed_.read(&v, reinterpret_cast<const unsigned char*>("kWarp")));
  EXPECT_STREQ(s_cvt_tGameSpeed_.nameOf(kAfricanSwallow), "kAfricanSwallow");
  EXPECT_STREQ(s_cvt_tGameSpeed_.getEntries()[0].name, "kPaused");  // value order
  int copy = 7;
  s_cvt_tGameSpeed_.copy(&copy, nullptr);  // a missing source gives the default
  EXPECT_EQ(copy, kPaused);
  EXPECT_STREQ(s_cvt_e_Difficulty_.getName(), "e_Difficulty");
  EXPECT_EQ(s_cvt_e_Difficulty_.getDefault(), DIFF_MEDIUM);
  EXPECT_STREQ(s_cvt_e_CitySize_.nameOf(CITY_SIZE_HUGE), "CITY_SIZE_HUGE");
  EXPECT_EQ(s_cvt_e_CitySize_.getDefault(), CITY_SIZE_SMALL);
}

TEST(CityCoord, BoundsHaveAnInclusiveMaximum) {
  // A 2 by 3 occupant at cell (10, 20), altitude 4, one level high.
  const cTW3CityBounds b = cTW3CityBounds::FromCells(10, 20, 4, 2, 3);
  // Coordinates count 256 to a cell, so cell 10 starts at 2560. The maximum is the start of the
  // last cell: 10 + 2 - 1 = 11 and 20 + 3 - 1 = 22. One level high leaves both altitudes equal.
  EXPECT_EQ(b.min, cTW3CityCoord(10 << 8, 20 << 8, 4 << 8));
  EXPECT_EQ(b.max, cTW3CityCoord(11 << 8, 22 << 8, 4 << 8));
  // A view rectangle (exclusive right and bottom) of cells 3..5 by 7..8.
  const cTW3CityBounds v = cTW3CityBounds::FromViewRect(3, 7, 6, 9);
  // The exclusive right edge 6 and bottom edge 9 become the last cells 5 and 8.
  EXPECT_EQ(v.max, cTW3CityCoord(5 << 8, 8 << 8, 0));
  EXPECT_EQ(cTW3CityCoord((5 << 8) + 255, 0, 0).CellX(), 5);
  // Cell numbers round down, not towards zero: -1 lies in cell -1, while dividing by 256 would
  // give 0.
  EXPECT_EQ(cTW3CityCoord(-1, 0, 0).CellX(), -1);
  EXPECT_TRUE(b.Contains(cTW3CityCoord((11 << 8) + 0, (22 << 8), 4 << 8)));
  EXPECT_FALSE(b.Contains(cTW3CityCoord((12 << 8), (22 << 8), 4 << 8)));
}

}  // namespace
