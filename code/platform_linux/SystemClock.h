// The engine's microsecond clock (monotonic: only differences of readings mean anything).
#pragma once

class SystemClock {
public:
  // True once Initialize ran: readings are in microseconds.
  static bool usTimer;

  static void Initialize();
  static void Shutdown();
  // Microseconds of the monotonic clock, in 64 bits.
  static unsigned long long Current();
};
