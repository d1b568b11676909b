// The seed of clock-seeded randomness.
#include "platform_linux/iPhoneRandomSeed.h"

#include <atomic>

#include "platform_linux/SystemClock.h"

namespace {
// Returns a stored seed or the clock's reading; the value is stored before the flag, so a reader
// that sees the flag finds the seed.
std::atomic<bool> s_given{false};
std::atomic<uint32_t> s_seed{0};
}  // namespace

void iphone_setRandomSeed(uint32_t seed) {
  s_seed.store(seed);
  s_given.store(true);
}

uint32_t iphone_randomSeed() {
  return s_given.load() ? s_seed.load() : static_cast<uint32_t>(SystemClock::Current() & 0xFFFFFFFFu);
}
