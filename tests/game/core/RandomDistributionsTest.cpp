// Random distributions: the values and the exact number of draws each makes
// from the state it is given (the draw order is part of the simulation).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "game/core/tarnwick_random.h"

namespace {

// Runs the random functions on one seeded state and compares them with raw mt_rand draws from a
// second state with the same seed. One test measures how far each call moved its state, one
// rebuilds the results by formula from the same draws, and one checks bounds over 20000 rounds. In
// the formula test both states have to advance in step, so a call that draws too often or too
// seldom also shifts the comparisons after it.
RandomState seeded(unsigned seed = 1234) {
  RandomState s;
  mt_srand(seed, s);
  return s;
}

// Number of draws a call made: the state after it matches a copy advanced
// by that many raw draws.
int drawsMade(const std::function<void(RandomState&)>& call) {
  RandomState s = seeded();
  call(s);
  RandomState ref = seeded();
  // The comparison comes before the draw, so n is the number of draws ref has already made: a call
  // that draws nothing matches at n = 0.
  for (int n = 0; n <= 4; ++n) {
    if (std::equal(std::begin(ref.mt), std::end(ref.mt), std::begin(s.mt)) && ref.index == s.index) return n;
    mt_rand(ref);
  }
  // No case expects -1, so a call that makes more than four draws fails its case.
  return -1;
}

TEST(RandomDistributions, EachFunctionMakesItsStatedNumberOfDraws) {
  struct Case {
    const char* name;
    std::function<void(RandomState&)> call;
    int draws;
  };
  // Integer ranges leave out their upper end, so 5..6 holds one value and costs no draw.
  // GaussianFast 0..2 and 0..3 both have a half of 1 (3 / 2 rounds down): the deviation draws
  // modulo 1 cost nothing and the sign draw is left.
  const Case kCases[] = {
      {"Uint32", [](RandomState& s) { RandomUint32Uniform(s); }, 1},
      {"Uint32 n=1", [](RandomState& s) { RandomUint32Uniform(1, s); }, 0},
      {"Uint32 n=0", [](RandomState& s) { RandomUint32Uniform(0, s); }, 0},
      {"Uint32 n=7", [](RandomState& s) { RandomUint32Uniform(7, s); }, 1},
      {"Bool", [](RandomState& s) { RandomBool(s); }, 1},
      {"Double", [](RandomState& s) { RandomDoubleUniform(s); }, 1},
      {"DoubleRange", [](RandomState& s) { RandomDoubleRangeUniform(1, 2, s); }, 1},
      {"Sint32 5..6", [](RandomState& s) { RandomSint32RangeUniform(5, 6, s); }, 0},
      {"Sint32 5..5", [](RandomState& s) { RandomSint32RangeUniform(5, 5, s); }, 0},
      {"Sint32 -5..9", [](RandomState& s) { RandomSint32RangeUniform(-5, 9, s); }, 1},
      {"GaussianRight 3..4", [](RandomState& s) { RandomSint32RangeGaussianRight(3, 4, s); }, 0},
      {"GaussianRight 0..10", [](RandomState& s) { RandomSint32RangeGaussianRight(0, 10, s); }, 2},
      {"TriangleRight", [](RandomState& s) { RandomDoubleRangeTriangleRight(0, 1, s); }, 1},
      {"Triangle", [](RandomState& s) { RandomDoubleRangeTriangle(0, 1, s); }, 1},
      {"Sint32Triangle", [](RandomState& s) { RandomSint32RangeTriangle(0, 9, s); }, 1},
      {"GaussianFast 0..2", [](RandomState& s) { RandomSint32RangeGaussianFast(0, 2, s); }, 1},
      {"GaussianFast 0..3", [](RandomState& s) { RandomSint32RangeGaussianFast(0, 3, s); }, 1},
      {"GaussianFast 0..10", [](RandomState& s) { RandomSint32RangeGaussianFast(0, 10, s); }, 3},
      {"Gaussian 0..10", [](RandomState& s) { RandomSint32RangeGaussian(0, 10, s); }, 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(drawsMade(c.call), c.draws);
  }
}

TEST(RandomDistributions, ValuesFollowTheFormulasOnTheSameDraws) {
  RandomState s = seeded(7);
  RandomState ref = seeded(7);
  // Dividing by 2^32 - 1 lets the largest draw reach 1, which is why the real ranges below are
  // checked with their upper end included.
  const double kUnit = 1.0 / 4294967295.0;

  // The arguments may be evaluated in either order; that is harmless because each side draws from
  // its own state.
  EXPECT_EQ(RandomUint32Uniform(1000, s), mt_rand(ref) % 1000u);
  EXPECT_EQ(RandomBool(s), (mt_rand(ref) & 1u) != 0);
  EXPECT_EQ(RandomDoubleRangeUniform(10.0, 20.0, s), 10.0 + mt_rand(ref) * kUnit * 10.0);
  // The modulo of a signed range is taken unsigned.
  EXPECT_EQ(RandomSint32RangeUniform(-100, 100, s), -100 + static_cast<int>(mt_rand(ref) % 200u));
  {
    // The smaller of two draws favours the low end: 30 and 12 give 12.
    const uint32_t a = mt_rand(ref) % 50u, b = mt_rand(ref) % 50u;
    EXPECT_EQ(RandomSint32RangeGaussianRight(0, 50, s), static_cast<int>(std::min(a, b)));
  }
  EXPECT_EQ(RandomDoubleRangeTriangleRight(0.0, 8.0, s), 8.0 * (1.0 - std::sqrt(mt_rand(ref) * kUnit)));
  {
    const double u = mt_rand(ref) * kUnit;
    // t runs from -1 to 1 and is densest at 0. For u = 0.125 it is sqrt(0.25) - 1 = -0.5, which
    // the next line turns into -10 + 40 * 0.5 * 0.5 = 0.
    const double t = u <= 0.5 ? std::sqrt(2 * u) - 1 : 1 - std::sqrt(2 * (1 - u));
    EXPECT_EQ(RandomSint32RangeTriangle(-10, 30, s), static_cast<int>(-10 + 40 * (t + 1) * 0.5));
  }
  {
    // half = 5: deviation min(a % 5, b % 5), sign from the third draw.
    const uint32_t a = mt_rand(ref) % 5u, b = mt_rand(ref) % 5u;
    const int c = static_cast<int>(std::min(a, b));
    // The centre is 105. Deviations 3 and 1 give c = 1, so an odd third draw expects 104 and an
    // even one 106.
    const int expected = (mt_rand(ref) & 1u) ? 100 + 5 - c : 100 + 5 + c;
    EXPECT_EQ(RandomSint32RangeGaussianFast(100, 110, s), expected);
  }
}

TEST(RandomDistributions, RangesHoldOverManyDraws) {
  RandomState s = seeded(99);
  // Half of this range is 1, so the deviation can only be 0 and the centre is the one possible
  // result.
  EXPECT_EQ(RandomSint32RangeGaussianFast(0, 2, s), 1);
  for (int i = 0; i < 20000; ++i) {
    const int g = RandomSint32RangeGaussianFast(-20, 20, s);
    ASSERT_GT(g, -20);  // largest deviation is half - 1
    ASSERT_LT(g, 20);
    const int u = RandomSint32RangeUniform(-3, 4, s);
    ASSERT_GE(u, -3);
    ASSERT_LT(u, 4);
    const double t = RandomDoubleRangeTriangle(2.0, 3.0, s);
    ASSERT_GE(t, 2.0);
    ASSERT_LE(t, 3.0);
    const double d = RandomDoubleUniform(s);
    ASSERT_GE(d, 0.0);
    ASSERT_LE(d, 1.0);
  }
}

}  // namespace
