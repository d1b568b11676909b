// Random draws over ranges, the program-wide random state and the prime
// lookup that sizes hash tables. Every result depends only on the arguments
// and the state passed in, so a seeded state replays the same sequence.
#pragma once

#include <array>
#include <cstdint>

#include "math/RandomState.h"

class Math {
public:
  // The program-wide random state; the application seeds it from the clock
  // at start-up. Objects that need a reproducible stream own their own.
  static RandomState mtState;

  static constexpr int kPrimeCount = 567;
  // Every prime from 2 to 4127, ascending.
  static const std::array<unsigned, kPrimeCount> sc_primes;

  // One number r drawn as a float in [0, 1]: r * 2^-32 with r rounded to
  // float (draws from 4294967168 up give exactly 1.0).
  static float unitFloat(RandomState& state) { return float(mt_rand(state)) * 0x1p-32f; }

  // A float between the bounds, given in either order: lo + (hi - lo) * u.
  // Both bounds are reachable. Equal bounds answer lo and draw nothing.
  static float random(float a, float b, RandomState& state = mtState) {
    float lo = a < b ? a : b, hi = a < b ? b : a;
    if (!(hi - lo > 0.0f)) return lo;
    return lo + (hi - lo) * unitFloat(state);
  }
  // An integer between the bounds, given in either order, both included:
  // lo + (r mod (hi - lo + 1)). Equal bounds answer lo and draw nothing. The
  // span is taken in 64 bits, so the whole int range works.
  static int random(int a, int b, RandomState& state = mtState) {
    int lo = a < b ? a : b, hi = a < b ? b : a;
    int64_t span = int64_t(hi) - lo;  // 0 .. 2^32 - 1
    if (span <= 0) return lo;
    uint64_t r = mt_rand(state);
    return int(int64_t(lo) + int64_t(r % uint64_t(span + 1)));
  }
  // The same over unsigned bounds; 0 .. 4294967295 answers the raw draw.
  static unsigned random(unsigned a, unsigned b, RandomState& state = mtState) {
    unsigned lo = a < b ? a : b, hi = a < b ? b : a;
    if (hi == lo) return lo;
    uint64_t span = uint64_t(hi) - lo + 1;  // 2 .. 2^32
    uint64_t r = mt_rand(state);
    return unsigned(lo + r % span);
  }

  // A prime near n for sizing hash tables: 2 below 2, 4127 above 4127, n
  // itself when prime, else one of the two primes around n (the last one a
  // binary search of sc_primes probes; not always the nearer: 100 gives 97,
  // 1000 gives 1009).
  static unsigned getNearestPrime(unsigned n);
};
