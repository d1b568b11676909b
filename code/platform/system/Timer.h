// Microsecond stopwatch on SystemClock; log() reports through the special log entry.
#pragma once

#include <cstdint>

struct Timer {
  uint64_t m_start = 0;           // clock at the last begin (or log)
  uint64_t m_end = 0;             // clock at the last end, add or log
  int64_t m_elapsed = 0;          // measured microseconds
  const char* m_label = nullptr;  // printed by log; not owned

  // Keeps the label unless null; start = clock.
  void begin(const char* label = nullptr);
  // end = clock; elapsed = end - start.
  void end();
  // end = clock; elapsed += end - start (start is kept).
  void add();
  // Writes "[TIMER] label: elapsed" (information: shown at the run-time log
  // level "info" only, TARNWICK_LOG), then
  // restarts. A timer still running since begin is measured up to now first.
  // A null label keeps the stored one (or the empty text).
  void log(const char* label = nullptr);
  // The elapsed microseconds in groups of three digits, then " " and the
  // micro sign (byte 0xB5): "1,000,000 \xB5". Cut to size - 1 characters.
  char* print(char* buffer, unsigned long size) const;
};
