// How late an ordinary-priority thread that sleeps 5 ms wakes on this
// machine, for telling a starved machine from a slow sound path: the sound
// library's own thread (made as the mixer's is, at high priority: with
// AUDX_NO_REALTIME=1 or without the right to real-time scheduling, an
// ordinary thread with a 1 ms slice) beside a plain thread, for SECONDS
// seconds. Each wake's lateness is split into the time the kernel counted
// the thread as waiting on a run queue (the guest's scheduler held it off)
// and the rest (its timer fired late). A third thread spins and watches the
// clock: a hole of 20 ms or more between two reads with no switch away from
// it is time its processor did not run at all (taken by the host of a
// virtual machine); a hole with a switch is the guest's own preemption.
// Prints each stall of 100 ms or more (seconds from the start), the figures
// of each thread and the machine's load and stolen time.
// Usage: bench_audx_wake [SECONDS] [PERIOD_MS]
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "audx_os.h"

namespace {

double nowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1.0e6;
}

// The calling thread's time waiting on a run queue, in milliseconds (the
// second figure of its schedstat).
double runQueueMs() {
  FILE* f = std::fopen("/proc/thread-self/schedstat", "r");
  if (!f) return 0.0;
  unsigned long long ran = 0, waited = 0;
  if (std::fscanf(f, "%llu %llu", &ran, &waited) != 2) waited = 0;
  std::fclose(f);
  return double(waited) / 1.0e6;
}

// Jiffies the machine's processors were stolen (the eighth figure of
// /proc/stat's first line).
unsigned long long stolenTicks() {
  FILE* f = std::fopen("/proc/stat", "r");
  if (!f) return 0;
  unsigned long long v[8] = {};
  if (std::fscanf(f, "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
                  &v[7]) != 8)
    v[7] = 0;
  std::fclose(f);
  return v[7];
}

double loadAverage() {
  double l = 0.0;
  return getloadavg(&l, 1) == 1 ? l : 0.0;
}

double gStart = 0.0;
double gEnd = 0.0;
int gPeriodMs = 5;
std::mutex gPrint;

struct Sleeper {
  const char* name;
  std::vector<double> late;
  // Over the wakes 50 ms or more late: their lateness and run-queue wait.
  double bigLate = 0.0, bigQueued = 0.0;
};

void sleepLoop(Sleeper* s) {
  s->late.reserve(static_cast<size_t>((gEnd - gStart) / gPeriodMs) + 16);
  double queued = runQueueMs();
  while (nowMs() < gEnd) {
    const double before = nowMs();
    const timespec period{0, gPeriodMs * 1000000L};
    clock_nanosleep(CLOCK_MONOTONIC, 0, &period, nullptr);
    const double after = nowMs(), queuedAfter = runQueueMs();
    const double late = after - before - gPeriodMs, wait = queuedAfter - queued;
    queued = queuedAfter;
    s->late.push_back(late);
    if (late >= 50.0) {
      s->bigLate += late;
      s->bigQueued += wait;
    }
    if (late >= 100.0) {
      std::lock_guard<std::mutex> lock(gPrint);
      std::printf("%8.1f s  %-6s woke %6.1f ms late, %6.1f ms of it on a run queue\n", (before - gStart) / 1000.0,
                  s->name, late, wait);
    }
  }
}

void* oursEntry(void* arg) {
  sleepLoop(static_cast<Sleeper*>(arg));
  return nullptr;
}

struct Watch {
  int holes = 0, hostHoles = 0;
  double hostMost = 0.0, guestMost = 0.0, hostTotal = 0.0;
};

// The calling thread's switches away from the processor so far.
long switchesAway() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return u.ru_nivcsw + u.ru_nvcsw;
}

void watchLoop(Watch* w) {
  double last = nowMs();
  long switches = switchesAway();
  while (last < gEnd) {
    const double t = nowMs();
    const long now = switchesAway();
    const double hole = t - last;
    if (hole >= 20.0) {
      ++w->holes;
      if (now == switches) {
        ++w->hostHoles;
        w->hostTotal += hole;
        w->hostMost = std::max(w->hostMost, hole);
        if (hole >= 100.0) {
          std::lock_guard<std::mutex> lock(gPrint);
          std::printf("%8.1f s  spin   processor gone %6.1f ms\n", (last - gStart) / 1000.0, hole);
        }
      } else {
        w->guestMost = std::max(w->guestMost, hole);
      }
    }
    switches = now;
    last = t;
  }
}

void report(Sleeper& s) {
  std::vector<double>& v = s.late;
  if (v.empty()) return;
  std::sort(v.begin(), v.end());
  auto at = [&](double q) { return v[std::min(v.size() - 1, static_cast<size_t>(q * double(v.size())))]; };
  auto over = [&](double ms) { return v.end() - std::lower_bound(v.begin(), v.end(), ms); };
  std::printf(
      "%-6s %zu wakes; late ms: median %.2f, 99%% %.1f, 99.9%% %.1f, most %.1f; over 20 ms %ld, 50 ms %ld, "
      "100 ms %ld, 200 ms %ld; of the lateness of wakes over 50 ms, %.0f%% on a run queue\n",
      s.name, v.size(), at(0.5), at(0.99), at(0.999), v.back(), over(20), over(50), over(100), over(200),
      s.bigLate > 0 ? 100.0 * s.bigQueued / s.bigLate : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
  gPeriodMs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const unsigned long long stolenBefore = stolenTicks();
  const double loadBefore = loadAverage();
  gStart = nowMs();
  gEnd = gStart + seconds * 1000.0;
  Sleeper ours{"ours", {}}, plain{"plain", {}};
  Watch watch;
  void* handle = nullptr;
  const AUDX_RESULT made = AUDX_OS_Thread_Create("wake probe", oursEntry, &ours, AUDX_THREAD_PRIORITY_HIGH, nullptr, 0,
                                                 &handle);
  if (made != AUDX_OK) {
    std::fprintf(stderr, "no thread\n");
    return 1;
  }
  std::thread plainThread(sleepLoop, &plain);
  std::thread watcher(watchLoop, &watch);
  plainThread.join();
  watcher.join();
  AUDX_OS_Thread_Join(handle);
  const double stolenMs = double(stolenTicks() - stolenBefore) * 1000.0 / double(sysconf(_SC_CLK_TCK));
  std::printf("%.0f s, %d ms sleeps, load %.1f to %.1f on %ld processors, stolen time reported %.0f ms\n", seconds,
              gPeriodMs, loadBefore, loadAverage(), sysconf(_SC_NPROCESSORS_ONLN), stolenMs);
  report(ours);
  report(plain);
  std::printf(
      "spin   %d holes of 20 ms or more; %d with no switch away (processor gone), %.0f ms in all, most %.1f ms; most "
      "with a switch %.1f ms\n",
      watch.holes, watch.hostHoles, watch.hostTotal, watch.hostMost, watch.guestMost);
  return 0;
}
