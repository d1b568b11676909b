// The program-wide random state, the prime table and the prime lookup.
#include "math/Math.h"

namespace {
constexpr std::array<unsigned, Math::kPrimeCount> makePrimeTable() {
  std::array<unsigned, Math::kPrimeCount> t{};
  int count = 0;
  for (unsigned c = 2; count < Math::kPrimeCount; ++c) {
    bool prime = true;
    // The square bound ends trial division early: 25 is tried against 2, 3 and 5, while 23 stops
    // before 5 because 25 is past it.
    for (int i = 0; i < count && t[i] * t[i] <= c; ++i)
      if (c % t[i] == 0) { prime = false; break; }
    if (prime) t[count++] = c;
  }
  return t;
}
}

// Constant initialisation is enforced here, so initialisers in other files can already use the
// state.
constinit RandomState Math::mtState;

constinit const std::array<unsigned, Math::kPrimeCount> Math::sc_primes = makePrimeTable();
// Ties kPrimeCount to the 4127 written out in getNearestPrime.
static_assert(makePrimeTable()[0] == 2 && makePrimeTable()[566] == 4127);
static_assert(makePrimeTable()[565] == 4111);

unsigned Math::getNearestPrime(unsigned n) {
  if (n < 2) return 2;
  if (n > 4127) return 4127;
  int lo = 0, hi = kPrimeCount - 1;
  unsigned p = 0;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    p = sc_primes[mid];
    if (n < p) hi = mid - 1;
    else if (n > p) lo = mid + 1;
    else return p;
  }
  return p;
}
