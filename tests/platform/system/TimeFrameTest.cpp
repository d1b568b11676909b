// The frame clock, driven by explicit clock readings.
#include <gtest/gtest.h>

#include <vector>

#include "platform/system/TimeFrame.h"
#include "platform_linux/SystemClock.h"

namespace {

// Drives TimeFrame with a clock that moves only when a test or the fake sleep moves it, so frame
// lengths come out exact. The fixture installs both functions, initializes the frame at 1,000,000
// µs, and the tests advance g_now and call mark. They check the frame time, its running mean, the
// limits on long and short frames and the waiting for a target length. The last test uses the real
// clock and checks only lower bounds.
unsigned long long g_now = 0;
std::vector<unsigned long long> g_sleeps;

unsigned long long fakeClock() { return g_now; }
// Sleeping moves the clock by exactly the requested time, so a single sleep is enough to reach a
// target.
void fakeSleep(unsigned long long us) {
  g_sleeps.push_back(us);
  g_now += us;
}

class TimeFrameTest : public ::testing::Test {
protected:
  void SetUp() override {
    g_now = 1000000;
    g_sleeps.clear();
    m_savedUs = SystemClock::usTimer;
    // Has to be set before initialize, which picks minimumFrame from it: 1000 for a millisecond
    // clock. The flag is static, so TearDown restores it for other tests.
    SystemClock::usTimer = true;
    m_frame.clock = &fakeClock;
    m_frame.sleep = &fakeSleep;
    ASSERT_TRUE(m_frame.initialize());
  }
  void TearDown() override { SystemClock::usTimer = m_savedUs; }

  // Lets us of time pass and marks the frame with target 0.
  void frame(unsigned long long us) {
    // The length is added to the current reading, so it is the exact frame length only while the
    // last frame ended without overshoot, as it does with target 0.
    g_now += us;
    ASSERT_TRUE(m_frame.mark(0, false));
  }

  TimeFrame m_frame;
  bool m_savedUs = false;
};

TEST_F(TimeFrameTest, StartValuesAndInitialize) {
  TimeFrame f;
  EXPECT_EQ(f.frameTime, 0.0f);
  EXPECT_EQ(f.timeScale, 1.0f);
  EXPECT_EQ(f.minimumFrame, 1u);
  EXPECT_EQ(f.maximumFrame, 100000u);
  EXPECT_EQ(m_frame.frameStart, 1000000u);
  EXPECT_EQ(m_frame.now, 1000000u);

  SystemClock::usTimer = false;  // a clock of milliseconds
  f.clock = &fakeClock;
  f.initialize();
  EXPECT_EQ(f.minimumFrame, 1000u);
}

TEST_F(TimeFrameTest, RunningMeanOverTheLastFiveFrames) {
  struct Step {
    unsigned long long us;
    float average;
  };
  // The mean is updated from its own old value with a weight that stops at 5. The sixth step gives
  // (0.030 * 4 + 0.060) / 5 = 0.036, whereas a true average of the last five frames would be
  // 0.040.
  static const Step kSteps[] = {{10000, 0.010f}, {20000, 0.015f}, {30000, 0.020f},
                                {40000, 0.025f}, {50000, 0.030f}, {60000, 0.036f}};
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.us);
    frame(s.us);
    EXPECT_FLOAT_EQ(m_frame.frameTime, static_cast<float>(s.us) / 1000000.0f);
    EXPECT_NEAR(m_frame.averageTime, s.average, 1e-6f);
    EXPECT_EQ(m_frame.frameStart, g_now);
  }
  EXPECT_EQ(m_frame.frameCount, 6u);
}

TEST_F(TimeFrameTest, LongFrameIsCutAndKeptOutOfTheMean) {
  frame(20000);
  // 250,000 µs exceeds maximumFrame and is cut to 100,000. The mean stays at 0.02, yet frameCount
  // still advances.
  frame(250000);
  EXPECT_FLOAT_EQ(m_frame.frameTime, 0.1f);
  EXPECT_EQ(m_frame.delta, 100000u);
  EXPECT_FLOAT_EQ(m_frame.averageTime, 0.02f);
  EXPECT_EQ(m_frame.frameCount, 2u);

  // The cut comes before the scale: 300,000 is cut to 100,000 and then halved to 0.05 s. Scaling
  // first would give 150,000, cut to 0.1 s.
  m_frame.timeScale = 0.5f;
  frame(300000);
  EXPECT_FLOAT_EQ(m_frame.frameTime, 0.05f);
  EXPECT_FLOAT_EQ(m_frame.averageTime, 0.02f);

  // The next uncut frame counts frame 4 of the mean: (0.02 * 3 + 0.01) / 4.
  frame(20000);
  EXPECT_FLOAT_EQ(m_frame.frameTime, 0.01f);
  EXPECT_NEAR(m_frame.averageTime, 0.0175f, 1e-6f);
}

TEST_F(TimeFrameTest, ShortFramesAccumulateBeforePublishing) {
  frame(300);
  EXPECT_EQ(m_frame.frameTime, 0.0f);
  EXPECT_EQ(m_frame.averageTime, 0.0f);
  frame(300);
  EXPECT_EQ(m_frame.frameTime, 0.0f);
  frame(300);
  EXPECT_NEAR(m_frame.frameTime, 0.0009f, 1e-7f);
  // Publishing empties the accumulator, so the 900 µs gathered over three frames are not counted
  // again.
  EXPECT_EQ(m_frame.accumulator, 0.0f);
  EXPECT_NEAR(m_frame.averageTime, 0.0003f, 1e-7f);  // (0 * 2 + 0.0009) / 3
}

TEST_F(TimeFrameTest, FrameBelowTheMinimumSleepsUpToIt) {
  // The clock has not moved, so the frame sleeps 1 µs to reach minimumFrame.
  frame(0);
  ASSERT_EQ(g_sleeps.size(), 1u);
  EXPECT_EQ(g_sleeps[0], 1u);
  EXPECT_EQ(m_frame.delta, 1u);

  g_sleeps.clear();
  m_frame.timeScale = -2.0f;  // a negative scale counts as no time
  frame(5000);
  EXPECT_EQ(m_frame.delta, 1u);
  EXPECT_EQ(g_sleeps.size(), 1u);
}

TEST_F(TimeFrameTest, TargetNotReached) {
  const unsigned long long start = m_frame.frameStart;
  // Short of the target, mark updates now and delta but leaves frameStart and frameCount alone, so
  // the same frame keeps growing.
  g_now += 500;
  EXPECT_FALSE(m_frame.mark(1000, false));
  EXPECT_EQ(m_frame.frameStart, start);
  EXPECT_EQ(m_frame.now, g_now);
  EXPECT_EQ(m_frame.delta, 500u);
  EXPECT_EQ(m_frame.frameCount, 0u);

  // Later the frame is long enough; the overshoot starts the next frame early.
  g_now += 600;
  EXPECT_TRUE(m_frame.mark(1000, false));
  // 500 + 600 µs is 100 past the target. The published time covers all 1100 µs, and the extra 100
  // also count towards the next frame.
  EXPECT_EQ(m_frame.frameStart, g_now - 100);
  EXPECT_FLOAT_EQ(m_frame.frameTime, 0.0011f);

  // With sleeping, the clock waits out the rest of the target.
  g_sleeps.clear();
  const unsigned long long frameStart = m_frame.frameStart;
  // Set from frameStart because 100 µs of this frame have already passed. At 400 of 1000 µs the
  // sleep is 600, which leaves no overshoot.
  g_now = frameStart + 400;
  EXPECT_TRUE(m_frame.mark(1000, true));
  ASSERT_EQ(g_sleeps.size(), 1u);
  EXPECT_EQ(g_sleeps[0], 600u);
  EXPECT_EQ(m_frame.frameStart, g_now);
}

TEST(TimeFrameSystemClockTest, RealClockMarksFrames) {
  TimeFrame f;
  f.initialize();
  EXPECT_TRUE(f.mark(0, false));
  EXPECT_GE(f.delta, 1u);
  EXPECT_EQ(f.frameCount, 1u);
}

}  // namespace
