// The voice outputs: the software and emulated outputs own the system's
// voice pools and hand voices out through the output base.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include "audx_output_software.h"
#include "audx_systemi.h"
#include "audx_voice.h"

namespace {

using namespace AUDX;

struct VoiceOutputSys {
  System* handle = nullptr;
  SystemI* s = nullptr;
  explicit VoiceOutputSys(int software) {
    EXPECT_EQ(AUDX_System_Create(&handle), AUDX_OK);
    SystemI::validate(handle, &s);
    handle->setOutput(AUDX_OUTPUTTYPE_NOSOUND_NRT);
    s->mMaxSoftwareChannels = software;
    EXPECT_EQ(handle->init(8, 0, nullptr), AUDX_OK);
  }
  ~VoiceOutputSys() { handle->release(); }
};

// The system's pools are its voice outputs' (one pool serving plain and 3D
// modes); voices are lent until none is free.
TEST(AudxVoiceOutputs, TheSystemsPoolsAreTheOutputsAndLendUntilEmpty) {
  VoiceOutputSys sys(3);
  OutputSoftware* soft = sys.s->mSoftwareOutput;
  ASSERT_NE(soft, nullptr);
  ASSERT_NE(sys.s->mEmulatedOutput, nullptr);
  EXPECT_EQ(soft->mChannelPool, sys.s->mSoftwarePool);
  EXPECT_EQ(soft->mChannelPool3D, soft->mChannelPool);
  EXPECT_EQ(sys.s->mEmulatedOutput->mChannelPool, sys.s->mEmulatedPool);
  EXPECT_EQ(sys.s->mSoftwarePool->mNumChannels, 3);
  EXPECT_EQ(sys.s->mEmulatedPool->mNumChannels, 8);

  int got = 0;
  EXPECT_EQ(soft->getFreeChannel(0, nullptr, 1, &got), AUDX_ERR_INVALID_PARAM);
  ChannelReal* voices[3] = {};
  ASSERT_EQ(soft->getFreeChannel(0x10, &voices[0], 1, &got), AUDX_OK);  // a 3D voice
  ASSERT_EQ(soft->getFreeChannel(0, &voices[1], 1, &got), AUDX_OK);
  ASSERT_EQ(soft->getFreeChannel(0, &voices[2], 1, &got), AUDX_OK);
  EXPECT_NE(dynamic_cast<ChannelSoftware*>(voices[0]), nullptr);
  EXPECT_NE(voices[0], voices[1]);
  ChannelReal* more = nullptr;
  EXPECT_EQ(soft->getFreeChannel(0, &more, 1, &got), AUDX_ERR_CHANNEL_ALLOC);
  voices[1]->mState = VOICE_STOPPED;  // given back
  EXPECT_EQ(soft->getFreeChannel(0x10, &more, 1, &got), AUDX_OK);
  EXPECT_EQ(more, voices[1]);
  for (ChannelReal* v : {voices[0], voices[2], more}) v->mState = VOICE_STOPPED;
}

// No software voices: the output has no pool and lends nothing; an output
// without a system makes none either.
TEST(AudxVoiceOutputs, WithoutVoicesOrSystemThereIsNoPool) {
  VoiceOutputSys sys(0);
  OutputSoftware* soft = sys.s->mSoftwareOutput;
  ASSERT_NE(soft, nullptr);
  EXPECT_EQ(soft->mChannelPool, nullptr);
  EXPECT_EQ(sys.s->mSoftwarePool, nullptr);
  ChannelReal* v = nullptr;
  int got = 0;
  EXPECT_EQ(soft->getFreeChannel(0, &v, 1, &got), AUDX_ERR_CHANNEL_ALLOC);
  EXPECT_EQ(soft->init(0, nullptr), AUDX_OK);
  EXPECT_EQ(soft->mChannelPool, nullptr);

  OutputEmulated* lone = nullptr;
  ASSERT_EQ(OutputEmulated_Create(nullptr, &lone), AUDX_OK);
  EXPECT_EQ(lone->init(4), AUDX_ERR_UNINITIALIZED);
  EXPECT_EQ(lone->mChannelPool, nullptr);
  lone->release();
}

}  // namespace
