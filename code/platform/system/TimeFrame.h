// The frame clock: measures each frame, cuts it at the longest frame counted,
// averages it and publishes the time step every subsystem reads.
#pragma once

#include <cstdint>

struct TimeFrame {
  // Clock and sleep behind the frame clock; the system's by default, and
  // replaceable so that a caller can drive the clock with its own readings.
  typedef unsigned long long (*ClockFn)();
  typedef void (*SleepFn)(unsigned long long microseconds);

  float frameTime = 0.0f;          // seconds of the last frame; 0 while time accumulates
  float timeScale = 1.0f;          // factor applied to each measured frame
  uint64_t frameCount = 0;         // frames marked so far
  uint64_t minimumFrame = 1;       // microseconds; shorter frames are slept up to it
  uint64_t maximumFrame = 100000;  // microseconds; longer frames are cut to it
  float averageTime = 0.0f;        // running mean of frameTime over up to 5 frames
  uint64_t delta = 0;              // microseconds of the current frame (cut and scaled)
  uint64_t frameStart = 0;         // clock reading at the start of the current frame
  uint64_t now = 0;                // clock reading at the last mark
  float accumulator = 0.0f;        // seconds not yet published

  ClockFn clock = nullptr;  // null: SystemClock::Current
  SleepFn sleep = nullptr;  // null: Platform::usSleep

  // Starts the clock: frame start and now = clock. When the clock does not
  // count microseconds, the minimum frame is multiplied by 1000. True.
  bool initialize();
  // Restarts the current frame at the clock, so earlier time is not counted.
  void prime();
  // Ends a frame. With a target (microseconds) not reached yet: sleeps up to it
  // and marks again when sleepToTarget, else answers false (only now and delta
  // change). Otherwise publishes the frame and answers true.
  bool mark(uint64_t target, bool sleepToTarget);

private:
  unsigned long long read() const;
  void pause(unsigned long long microseconds) const;
};

// The frame clock of the program.
extern TimeFrame g_systemFrame;
