// The occlusion low-pass of software voices: made with init flags 0x8 and
// 0x10, open (bypassed) until occlusion or direction lowers the cutoff.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include "audx.h"
#include "audx_channeli.h"
#include "audx_dspi.h"
#include "audx_effects.h"
#include "audx_output.h"
#include "audx_systemi.h"
#include "audx_voice.h"
#include "audx_voice_lowpass.h"

namespace {

using AUDX::AUDX_VECTOR;

TEST(VoiceLowpass, CutoffFollowsOcclusionDirectionAndGain) {
  const AUDX_VECTOR origin{0, 0, 0}, ahead{0, 0, 1}, behind{0, 0, -5}, right{3, 0, 0}, front{0, 0, 2};
  struct Case {
    float occlusion, gain;
    bool angle;
    AUDX_VECTOR sound;
    float cutoff;
  };
  // Occlusion scales 22050 Hz linearly, so 0.5 leaves 11025, while gain counts squared: 0.5 gives
  // 0.25 * 22050 = 5512.5. With the angle on, a sound straight behind keeps a quarter, and one at
  // the side keeps the midpoint between 1 and 0.25, 0.625 * 22050 = 13781.25. A sound at the
  // listener's own position has no direction and stays open.
  const Case cases[] = {
      {0.0f, 1.0f, false, behind, 22050.0f},  {0.5f, 1.0f, false, front, 11025.0f},
      {1.0f, 1.0f, false, front, 0.0f},       {0.0f, 1.0f, true, front, 22050.0f},
      {0.0f, 1.0f, true, behind, 5512.5f},    {0.0f, 1.0f, true, right, 13781.25f},
      {0.0f, 0.5f, false, front, 5512.5f},    {0.0f, 1.0f, true, origin, 22050.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cutoff);
    EXPECT_FLOAT_EQ(AUDX::VoiceLowpass_Cutoff(c.occlusion, c.gain, c.angle, origin, ahead, c.sound), c.cutoff);
  }
}

// Returns the first software voice in the pool that has a parent, so a caller must have just one
// sound playing to know which voice it gets. Null means that no voice was taken.
AUDX::ChannelSoftware* lowpassVoice(AUDX::SystemI* sys) {
  for (int i = 0; i < sys->mSoftwarePool->mNumChannels; ++i) {
    auto* v = dynamic_cast<AUDX::ChannelSoftware*>(sys->mSoftwarePool->mChannel[i]);
    if (v && v->mParent) return v;
  }
  return nullptr;
}

TEST(VoiceLowpass, OcclusionUnbypassesTheVoicesLowpassOnlyWithTheInitFlag) {
  // Each pass builds a fresh system, because the flags are given once, at init.
  for (unsigned int flags : {0u, 0x8u}) {
    SCOPED_TRACE(flags);
    AUDX::System* handle = nullptr;
    AUDX::SystemI* sys = nullptr;
    ASSERT_EQ(AUDX_System_Create(&handle), AUDX_OK);
    ASSERT_EQ(AUDX::SystemI::validate(handle, &sys), AUDX_OK);
    handle->setOutput(AUDX::AUDX_OUTPUTTYPE_NOSOUND_NRT);
    ASSERT_EQ(handle->init(4, flags, nullptr), AUDX_OK);
    AUDX::DSPI* tone = nullptr;
    ASSERT_EQ(sys->createDSPByType(AUDX::AUDX_DSP_TYPE_OSCILLATOR, &tone), AUDX_OK);
    tone->setDefaults(48000.0f, 1.0f, 0.0f, 128);
    AUDX::Channel* c = nullptr;
    ASSERT_EQ(handle->playDSP(-1, tone, false, &c), AUDX_OK);
    handle->update();
    AUDX::ChannelSoftware* v = lowpassVoice(sys);
    ASSERT_NE(v, nullptr);
    if (!flags) {
      EXPECT_EQ(v->mLowPass, nullptr);
    } else {
      // With the flag, the unit exists from the start and is only bypassed.
      ASSERT_NE(v->mLowPass, nullptr);
      EXPECT_TRUE(v->mLowPass->flags() & AUDX::DSPI::kFlagBypass);
      AUDX::ChannelI* ci = nullptr;
      ASSERT_EQ(AUDX::ChannelI::validate(c, &ci), AUDX_OK);
      ASSERT_EQ(ci->set3DOcclusion(0.5f, 0.0f), AUDX_OK);
      // The new occlusion is checked after an update, on the voice's own unit.
      handle->update();
      EXPECT_FALSE(v->mLowPass->flags() & AUDX::DSPI::kFlagBypass);
      float cutoff = 0;
      v->mLowPass->getParameter(0, &cutoff, nullptr, 0);
      // Half occlusion leaves 22050 * (1 - 0.5), as in the table above.
      EXPECT_FLOAT_EQ(cutoff, 11025.0f);
      ASSERT_EQ(ci->set3DOcclusion(0.0f, 0.0f), AUDX_OK);
      handle->update();
      EXPECT_TRUE(v->mLowPass->flags() & AUDX::DSPI::kFlagBypass);
    }
    c->stop();
    // The tone came from this system, so it goes before the system does.
    tone->release(true);
    handle->release();
  }
}

}  // namespace
