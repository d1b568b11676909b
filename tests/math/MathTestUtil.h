// Helpers shared by the math tests: states whose next draw is chosen, and
// draw counting by comparing against a copy.
#pragma once

#include <cstdint>
#include <cstring>

#include "math/RandomState.h"

namespace mathtest {

// Inverts y ^= (y << shift) & mask (or >> when shift is negative) by
// fixed-point iteration; 32 rounds always settle.
inline uint32_t undoShiftXor(uint32_t y, int shift, uint32_t mask) {
  uint32_t x = y;
  for (int i = 0; i < 32; ++i)
    x = y ^ ((shift > 0 ? (x << shift) : (x >> -shift)) & mask);
  return x;
}

// A state whose next mt_rand answers `next` (the tempering undone into the
// word about to be read).
inline RandomState stateWithNext(uint32_t next) {
  RandomState s;
  std::memset(s.mt, 0, sizeof s.mt);
  uint32_t y = next;
  y = undoShiftXor(y, -18, 0xFFFFFFFFu);
  y = undoShiftXor(y, 15, 0xEFC60000u);
  y = undoShiftXor(y, 7, 0x9D2C5680u);
  y = undoShiftXor(y, -11, 0xFFFFFFFFu);
  s.index = RandomState::n - 1;
  s.mt[RandomState::n - 1] = y;
  return s;
}

inline bool sameState(const RandomState& a, const RandomState& b) {
  return a.index == b.index && std::memcmp(a.mt, b.mt, sizeof a.mt) == 0;
}

// How many numbers `after` is ahead of `before` (up to `limit`), or -1.
inline int drawsBetween(RandomState before, const RandomState& after, int limit = 16) {
  for (int i = 0; i <= limit; ++i) {
    if (sameState(before, after)) return i;
    mt_rand(before);
  }
  return -1;
}

}  // namespace mathtest
