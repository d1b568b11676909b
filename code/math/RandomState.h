// The program's random generator: MT19937 on a RandomState that any object
// may own, so a subsystem that seeds its own state replays the same sequence.
// mt_rand gives exactly the reference generator's numbers for the same seed.
#pragma once

#include <cstdint>

struct RandomState {
  static constexpr uint16_t n = 624;  // state words
  static constexpr uint16_t m = 397;  // twist offset
  // Index value of a state that was never seeded: its first draw seeds it
  // with kDefaultSeed.
  static constexpr int32_t kUnseeded = n + 1;
  static constexpr uint32_t kDefaultSeed = 5489u;

  // The state words live inside the record: a state needs no allocation, can
  // be copied to replay a stream, and the program-wide state is usable from
  // any static initialiser.
  uint32_t mt[n];
  int32_t index;  // next word to temper; n means a twist is due

  constexpr RandomState() : mt{}, index(kUnseeded) {}
};

// Seeds the state (reference seeding, multiplier 1812433253).
void mt_srand(unsigned seed, RandomState& state);
// Refills the state words; seeds with kDefaultSeed first when never seeded.
void mt_twist(RandomState& state);

// The next 32-bit number of the state.
inline unsigned mt_rand(RandomState& state) {
  if (static_cast<uint32_t>(state.index) >= RandomState::n) mt_twist(state);
  uint32_t y = state.mt[state.index++];
  y ^= y >> 11;
  y ^= (y << 7) & 0x9D2C5680u;
  y ^= (y << 15) & 0xEFC60000u;
  y ^= y >> 18;
  return y;
}
