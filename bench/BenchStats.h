// Figures the benchmarks share: the median of frame times and processor time.
#pragma once

#include <time.h>

#include <algorithm>
#include <vector>

// The median of the frame times in milliseconds; 0 for none.
inline double benchMedianMs(std::vector<double>& ms) {
  if (ms.empty()) return 0.0;
  std::nth_element(ms.begin(), ms.begin() + static_cast<long>(ms.size() / 2), ms.end());
  return ms[ms.size() / 2];
}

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
