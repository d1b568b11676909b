// The generator must give exactly the reference MT19937 stream.
#include <gtest/gtest.h>

#include <random>

#include "math/RandomState.h"
#include "MathTestUtil.h"

// Compares mt_rand with the standard library's generator and with the 10000th output that the C++
// standard gives for the default seed. The remaining tests cover the state itself: starting
// unseeded, reseeding, copying and a damaged index.
TEST(RandomState, DefaultSeedMatchesReferenceAt10000th) {
  RandomState s;
  mt_srand(5489u, s);
  unsigned v = 0;
  for (int i = 0; i < 10000; ++i) v = mt_rand(s);
  EXPECT_EQ(v, 4123659995u);
}

TEST(RandomState, NeverSeededStartsFromDefaultSeed) {
  RandomState unseeded, seeded;
  EXPECT_EQ(unseeded.index, RandomState::kUnseeded);
  mt_srand(RandomState::kDefaultSeed, seeded);
  // The first draw from an unseeded state must seed it. 1500 draws go past two refills of the 624
  // words.
  for (int i = 0; i < 1500; ++i) ASSERT_EQ(mt_rand(unseeded), mt_rand(seeded)) << i;
}

TEST(RandomState, MatchesStdMt19937ForSeveralSeeds) {
  // Crosses several twists, including seeds with the top bit set.
  for (unsigned seed : {0u, 1u, 5489u, 0x80000000u, 0xFFFFFFFFu, 123456789u}) {
    SCOPED_TRACE(seed);
    RandomState s;
    mt_srand(seed, s);
    std::mt19937 ref(seed);
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(mt_rand(s), ref()) << i;
  }
}

TEST(RandomState, ReseedRestartsAndCopiesReplay) {
  RandomState s;
  mt_srand(42u, s);
  // 700 draws stop 76 numbers into the second block, so the copy has to carry both the words and
  // the position.
  for (int i = 0; i < 700; ++i) mt_rand(s);
  RandomState copy = s;
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(mt_rand(s), mt_rand(copy));

  mt_srand(42u, s);
  std::mt19937 ref(42u);
  EXPECT_EQ(mt_rand(s), ref());
}

TEST(RandomState, CorruptIndexReseedsInsteadOfReadingPastTheWords) {
  RandomState s;
  mt_srand(7u, s);
  s.index = -3;
  RandomState fresh;
  // A negative index counts as never seeded, so the stream restarts from the default seed and not
  // from 7.
  EXPECT_EQ(mt_rand(s), mt_rand(fresh));
}

TEST(RandomState, TestHelperPlantsTheNextDraw) {
  // Other math tests build their expected values on this helper, so it is checked at the extremes
  // too.
  for (uint32_t x : {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0xDEADBEEFu}) {
    RandomState s = mathtest::stateWithNext(x);
    EXPECT_EQ(mt_rand(s), x);
  }
}
