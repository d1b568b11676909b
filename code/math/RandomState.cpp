// MT19937 seeding and twist, following the published reference generator.
#include "math/RandomState.h"

namespace {
constexpr uint32_t kMatrixA = 0x9908B0DFu;
constexpr uint32_t kUpper = 0x80000000u;
constexpr uint32_t kLower = 0x7FFFFFFFu;

inline uint32_t twistWord(uint32_t cur, uint32_t next, uint32_t far) {
  uint32_t y = (cur & kUpper) | (next & kLower);
  return far ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
}
}

void mt_srand(unsigned seed, RandomState& s) {
  s.mt[0] = seed;
  for (uint32_t i = 1; i < RandomState::n; ++i)
    s.mt[i] = 1812433253u * (s.mt[i - 1] ^ (s.mt[i - 1] >> 30)) + i;
  s.index = RandomState::n;
}

void mt_twist(RandomState& s) {
  // Any index outside 0..n (never seeded, or a state that was never set up)
  // starts from the default seed rather than reading past the words.
  if (static_cast<uint32_t>(s.index) > RandomState::n) mt_srand(RandomState::kDefaultSeed, s);
  constexpr uint32_t N = RandomState::n, M = RandomState::m;
  uint32_t* mt = s.mt;
  uint32_t i = 0;
  for (; i < N - M; ++i) mt[i] = twistWord(mt[i], mt[i + 1], mt[i + M]);
  for (; i < N - 1; ++i) mt[i] = twistWord(mt[i], mt[i + 1], mt[i + M - N]);
  mt[N - 1] = twistWord(mt[N - 1], mt[0], mt[M - 1]);
  s.index = 0;
}
