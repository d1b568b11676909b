// Microsecond clock on the monotonic system clock.
#include "platform_linux/SystemClock.h"

#include <ctime>

// Initialize only raises this flag; Current never reads it and works without it, cutting
// nanoseconds down to whole microseconds.
bool SystemClock::usTimer = false;

void SystemClock::Initialize() { usTimer = true; }

void SystemClock::Shutdown() {}

unsigned long long SystemClock::Current() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<unsigned long long>(ts.tv_sec) * 1000000ull + static_cast<unsigned long long>(ts.tv_nsec) / 1000ull;
}
