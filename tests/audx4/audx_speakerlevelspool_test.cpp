// Level matrices lent to channels, and the listener's defaults.
#include <gtest/gtest.h>

#include "audx_speakerlevelspool.h"
#include "audx_systemi.h"

namespace {

// A system whose speaker mode and input channel count a test sets.
struct ModeSystem : AUDX::SystemI {
  explicit ModeSystem(AUDX_SPEAKERMODE mode, int maxInputs) {
    mSpeakerMode = mode;
    mMaxInputChannels = maxInputs;
  }
};

TEST(AudxSpeakerLevelsPool, AFreedMatrixIsLentAgainClearedAndSizedByMode) {
  ModeSystem system(AUDX_SPEAKERMODE_STEREO, 6);
  ASSERT_EQ(system.allocChannels(4), AUDX_OK);
  AUDX::SpeakerLevelsPool pool;
  pool.setSystem(&system);
  EXPECT_EQ(pool.matrixFloats(), 12u);
  float* first = nullptr;
  float* second = nullptr;
  ASSERT_EQ(pool.alloc(&first), AUDX_OK);
  ASSERT_EQ(pool.alloc(&second), AUDX_OK);
  EXPECT_NE(first, second);
  for (unsigned i = 0; i < pool.matrixFloats(); ++i) first[i] = 1.0f;
  ASSERT_EQ(pool.free(first), AUDX_OK);
  float* third = nullptr;
  ASSERT_EQ(pool.alloc(&third), AUDX_OK);
  EXPECT_EQ(third, first);
  for (unsigned i = 0; i < pool.matrixFloats(); ++i) EXPECT_EQ(third[i], 0.0f);
  // One matrix a channel: a fifth request with four lent is refused.
  float* m = nullptr;
  ASSERT_EQ(pool.alloc(&m), AUDX_OK);
  ASSERT_EQ(pool.alloc(&m), AUDX_OK);
  EXPECT_EQ(pool.alloc(&m), AUDX_ERR_CHANNEL_ALLOC);
  EXPECT_EQ(pool.release(), AUDX_OK);

  ModeSystem prologic(AUDX_SPEAKERMODE_PROLOGIC, 16);
  AUDX::SpeakerLevelsPool p2;
  p2.setSystem(&prologic);
  EXPECT_EQ(p2.matrixFloats(), 6u * 16u);
}

TEST(AudxListener, ANewListenerLooksForwardWithUpUp) {
  AUDX::Listener l;
  const float up[3] = {0, 1, 0}, forward[3] = {0, 0, 1}, right[3] = {1, 0, 0};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(l.up[i], up[i]);
    EXPECT_EQ(l.forward[i], forward[i]);
    EXPECT_EQ(l.right[i], right[i]);
    EXPECT_EQ(l.position[i], 0.0f);
  }
  EXPECT_FALSE(l.moved);
}

}  // namespace
