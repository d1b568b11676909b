// Range draws (bounds in either order, both included, whole ranges) and the
// prime lookup.
#include <gtest/gtest.h>

#include <climits>

#include "math/Math.h"
#include "MathTestUtil.h"

using mathtest::drawsBetween;
using mathtest::stateWithNext;

// Checks random draws by planting or replaying generator states, and the prime lookup against
// trial division. Planted states make the next raw number known, so the expected result can be
// worked out by hand, and comparing with a copy of the state tells how many numbers a call took.
// Two states with the same seed stay in step as long as both sides draw equally often.
TEST(MathRandom, FloatBoundsInEitherOrderGiveTheSameValue) {
  RandomState a, b;
  mt_srand(99u, a);
  mt_srand(99u, b);
  for (int i = 0; i < 100; ++i) {
    float x = Math::random(2.0f, 1.0f, a);
    float y = Math::random(1.0f, 2.0f, b);
    ASSERT_EQ(x, y);
    ASSERT_GE(x, 1.0f);
    ASSERT_LE(x, 2.0f);
  }
}

TEST(MathRandom, EqualBoundsDrawNothing) {
  RandomState s;
  mt_srand(3u, s);
  const RandomState before = s;
  // Equal bounds must not advance the generator, or later draws from the same state would shift.
  // The extreme values also show that the span calculation does not trip at the ends of the type.
  EXPECT_EQ(Math::random(3.0f, 3.0f, s), 3.0f);
  EXPECT_EQ(Math::random(5, 5, s), 5);
  EXPECT_EQ(Math::random(INT_MIN, INT_MIN, s), INT_MIN);
  EXPECT_EQ(Math::random(7u, 7u, s), 7u);
  EXPECT_EQ(Math::random(UINT_MAX, UINT_MAX, s), UINT_MAX);
  EXPECT_TRUE(mathtest::sameState(before, s));
}

TEST(MathRandom, FloatReachesBothBounds) {
  RandomState low = stateWithNext(0u);
  EXPECT_EQ(Math::random(-4.0f, 6.0f, low), -4.0f);
  // Draws of 4294967168 and above round to 2^32 as floats: u is exactly 1.
  RandomState top = stateWithNext(4294967168u);
  EXPECT_EQ(Math::random(-4.0f, 6.0f, top), 6.0f);
  // This draw rounds down to 4294967040, the next float below 2^32, so u stays just under 1 and
  // the upper bound is not reached.
  RandomState below = stateWithNext(4294967167u);
  EXPECT_LT(Math::random(-4.0f, 6.0f, below), 6.0f);
}

TEST(MathRandom, IntegerDrawsTakeOneNumberAndIncludeBothBounds) {
  struct Case { int a, b; uint32_t draw; int expect; };
  // The result is the lower bound plus the draw modulo the number of values. 1..6 has six: draw 5
  // gives 6 and draw 6 wraps to 1. The whole signed range has 2^32, so 0x80000000 lands on INT_MIN
  // + 2^31 = 0. INT_MIN..0 has 0x80000001, so the largest draw leaves 0x7FFFFFFE and gives -2.
  static const Case kCases[] = {
      {1, 6, 0u, 1},          {1, 6, 5u, 6},           {6, 1, 6u, 1},  // r mod 6
      {-5, 5, 10u, 5},        {-5, 5, 11u, -5},        {5, -5, 0u, -5},
      // Whole signed range: the span does not fit 32 bits but still works.
      {INT_MIN, INT_MAX, 0u, INT_MIN},
      {INT_MIN, INT_MAX, 0xFFFFFFFFu, INT_MAX},
      {INT_MAX, INT_MIN, 0x80000000u, 0},
      {INT_MIN, 0, 0xFFFFFFFFu, INT_MIN + int(0xFFFFFFFFu % 0x80000001u)},
      {-1, INT_MAX, 0xFFFFFFFFu, -1 + int(0xFFFFFFFFu % 0x80000001u)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.a << ".." << c.b << " draw " << c.draw);
    RandomState s = stateWithNext(c.draw);
    const RandomState before = s;
    EXPECT_EQ(Math::random(c.a, c.b, s), c.expect);
    EXPECT_EQ(drawsBetween(before, s), 1);
  }
}

TEST(MathRandom, UnsignedDrawsIncludingTheWholeRange) {
  struct Case { unsigned a, b; uint32_t draw; unsigned expect; };
  // 10..20 has eleven values, so draw 10 gives 20 and draw 11 wraps to 10. 1..UINT_MAX has 2^32 -
  // 1, so only the largest draw wraps, back to 1.
  static const Case kCases[] = {
      {10u, 20u, 10u, 20u},       {20u, 10u, 11u, 10u},
      {0u, UINT_MAX, 0u, 0u},     {0u, UINT_MAX, 0xFFFFFFFFu, UINT_MAX},
      {UINT_MAX, 0u, 0x12345678u, 0x12345678u},
      {1u, UINT_MAX, 0xFFFFFFFFu, 1u},  // span 2^32 - 1
      {UINT_MAX - 1, UINT_MAX, 3u, UINT_MAX},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.a << ".." << c.b << " draw " << c.draw);
    RandomState s = stateWithNext(c.draw);
    EXPECT_EQ(Math::random(c.a, c.b, s), c.expect);
  }
}

TEST(MathRandom, SmallRangeHitsEveryValue) {
  RandomState s;
  mt_srand(2024u, s);
  bool seen[6] = {};
  // With 600 draws a fair die misses a given face with a chance of about 1e-47, and the fixed seed
  // makes each run the same.
  for (int i = 0; i < 600; ++i) {
    int v = Math::random(1, 6, s);
    ASSERT_GE(v, 1);
    ASSERT_LE(v, 6);
    seen[v - 1] = true;
  }
  for (bool b : seen) EXPECT_TRUE(b);
}

TEST(MathRandom, DefaultStateIsTheProgramWideOne) {
  // The shared state is put back at the end so that this test does not disturb others. EXPECT
  // rather than ASSERT matters here, as a failed ASSERT would return before the restore.
  RandomState saved = Math::mtState;
  mt_srand(11u, Math::mtState);
  RandomState mine;
  mt_srand(11u, mine);
  EXPECT_EQ(Math::random(0, 1000), Math::random(0, 1000, mine));
  Math::mtState = saved;
}

namespace {
bool isPrime(unsigned n) {
  if (n < 2) return false;
  // Trial division up to the square root is enough, and d * d cannot overflow for the small n used
  // here.
  for (unsigned d = 2; d * d <= n; ++d)
    if (n % d == 0) return false;
  return true;
}
}

TEST(MathPrimes, TableHoldsEveryPrimeUpTo4127) {
  unsigned next = 0;
  for (unsigned n = 2; n <= 4127; ++n) {
    if (!isPrime(n)) continue;
    // Checked before the read, so a table that is too short fails instead of being read past its
    // end.
    ASSERT_LT(next, unsigned(Math::kPrimeCount));
    ASSERT_EQ(Math::sc_primes[next++], n);
  }
  EXPECT_EQ(next, unsigned(Math::kPrimeCount));
}

TEST(MathPrimes, NearestPrimeCases) {
  struct Case { unsigned n, expect; };
  // Despite the name, the answer is not always the closest prime: 100 gives 97 although 101 is
  // nearer, and 1000 gives 1009 although 997 is. Below 2 the answer is 2, and above the table it
  // stays at 4127.
  static const Case kCases[] = {
      {0, 2},      {1, 2},         {2, 2},       {3, 3},       {4, 5},        {10, 11},
      {100, 97},   {1000, 1009},   {4111, 4111}, {4112, 4127}, {4127, 4127},  {4128, 4127},
      {UINT_MAX, 4127},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(Math::getNearestPrime(c.n), c.expect);
  }
}

TEST(MathPrimes, AlwaysOneOfTheTwoPrimesAround) {
  for (unsigned n = 2; n <= 4127; ++n) {
    unsigned p = Math::getNearestPrime(n);
    ASSERT_TRUE(isPrime(p)) << n;
    if (isPrime(n)) {
      ASSERT_EQ(p, n);
      continue;
    }
    // Here n is composite, so it is at least 4. The searches end at 2 and at 4127 at the latest,
    // both of them primes.
    unsigned below = n, above = n;
    while (!isPrime(below)) --below;
    while (!isPrime(above)) ++above;
    ASSERT_TRUE(p == below || p == above) << n << " gave " << p;
  }
}
