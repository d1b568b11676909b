// Figures the benchmarks share: the median of frame times and processor time.
#pragma once

#include <time.h>

#include <algorithm>
#include <vector>

// The frame time in milliseconds that `percent` of the frames reach or stay
// under (the element at percent/100 of the sorted count); 0 for none.
inline double benchPercentileMs(std::vector<double>& ms, unsigned percent) {
  if (ms.empty()) return 0.0;
  const size_t at = std::min(ms.size() - 1, ms.size() * percent / 100);
  std::nth_element(ms.begin(), ms.begin() + static_cast<long>(at), ms.end());
  return ms[at];
}

// The median of the frame times in milliseconds; 0 for none.
inline double benchMedianMs(std::vector<double>& ms) { return benchPercentileMs(ms, 50); }

// A processor-time clock in milliseconds.
inline double benchCpuMs(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1.0e6;
}

// The calling thread's processor time in milliseconds: on a loaded machine
// the part of a frame that is its own work, not its wait for a core.
inline double benchThreadCpuMs() { return benchCpuMs(CLOCK_THREAD_CPUTIME_ID); }

// All the process's threads' processor time (the loaders' as well).
inline double benchProcessCpuMs() { return benchCpuMs(CLOCK_PROCESS_CPUTIME_ID); }
