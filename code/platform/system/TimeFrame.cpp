// The frame clock: cut, scale, minimum, accumulation and the running mean.
#include "platform/system/TimeFrame.h"

#include <cstdint>

#include "platform_linux/Platform.h"
#include "platform_linux/SystemClock.h"

// Turns clock readings into scaled, bounded frame times. initialize or prime sets the starting
// point, then each successful mark closes a frame and starts the next one. Readings are in
// microseconds, while frameTime and averageTime are in seconds.
TimeFrame g_systemFrame;

namespace {
const uint64_t kAverageFrames = 5;
const float kPublishThreshold = 0.00075f;
}  // namespace

unsigned long long TimeFrame::read() const { return clock ? clock() : SystemClock::Current(); }

void TimeFrame::pause(unsigned long long microseconds) const {
  if (sleep) sleep(microseconds);
  else Platform::usSleep(microseconds);
}

bool TimeFrame::initialize() {
  frameStart = read();
  now = frameStart;
  if (!SystemClock::usTimer) minimumFrame *= 1000;
  return true;
}

void TimeFrame::prime() {
  frameStart = read();
  now = frameStart;
}

bool TimeFrame::mark(uint64_t target, bool sleepToTarget) {
  for (;;) {
    now = read();
    delta = now - frameStart;
    if (delta >= target) break;
    // Too early and not allowed to sleep: frameStart stays, so the next call measures the same
    // frame further.
    if (!sleepToTarget) return false;
    pause(target - delta);
  }
  // Taken before the cut and credited to the next frame: with a target of 16000 and 16500 elapsed,
  // the next start is set back by 500.
  const uint64_t overshoot = target == 0 ? 0 : delta - target;
  bool cut = false;
  if (delta > maximumFrame) {
    delta = maximumFrame;
    cut = true;
  }
  // Scale in single precision on the low 32 bits, as a signed count; a
  // negative or invalid product counts as no time.
  const float scaled = static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(delta))) * timeScale;
  delta = scaled > 0.0f && scaled < 1.8e19f ? static_cast<uint64_t>(scaled) : 0;
  ++frameCount;
  if (delta < minimumFrame) {
    pause(minimumFrame - delta);
    delta = minimumFrame;
  }
  frameTime = 0.0f;
  accumulator += static_cast<float>(delta) / 1000000.0f;
  // Very short frames are saved up: two of 500 microseconds publish 0, then 0.001.
  if (accumulator > kPublishThreshold) {
    frameTime = accumulator;
    accumulator = 0.0f;
  }
  if (!cut) {
    const uint64_t n = frameCount;
    // The third frame weighs the old mean by 2 and divides by 3; from the fifth on it is 4 and 5.
    const uint64_t kept = n - 1 < kAverageFrames - 1 ? n - 1 : kAverageFrames - 1;
    const uint64_t count = n < kAverageFrames ? n : kAverageFrames;
    averageTime = (averageTime * static_cast<float>(kept) + frameTime) / static_cast<float>(count);
  }
  frameStart = read() - overshoot;
  return true;
}
