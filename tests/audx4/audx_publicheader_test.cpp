// The public header alone is enough to call the library: this source includes
// nothing else of it, yet builds every value the channel, sound and system
// calls take and reads what they hand back.
#include <gtest/gtest.h>

#include "audx.h"

namespace {

using namespace AUDX;

void callTheChannel(Channel* c) {
  const AUDX_VECTOR position{1.0f, 2.0f, 3.0f}, velocity{0.0f, 0.0f, 0.5f}, facing{0.0f, 0.0f, 1.0f};
  c->set3DAttributes(&position, &velocity);
  c->set3DConeOrientation(&facing);
  AUDX_REVERB_CHANNELPROPERTIES reverb{};
  reverb.room = -100;
  c->setReverbProperties(&reverb);
  c->getReverbProperties(&reverb);
  float spectrum[64] = {};
  c->getSpectrum(spectrum, 64, 0, AUDX_DSP_FFT_WINDOW_HANNING);
  c->getWaveData(spectrum, 64, 0);
  const PublishedPosition* source = nullptr;
  if (c->getPositionSource(&source) == AUDX_OK && source) source->load();
  ChannelReal* voices = nullptr;
  int count = 0;
  c->getRealChannel(&voices, &count);
  DSPI* head = nullptr;
  DSPConnectionI* connection = nullptr;
  if (c->getDSPHead(&head) == AUDX_OK) c->addDSP(head, &connection);
  unsigned int at = 0;
  c->setPosition(250, AUDX_TIMEUNIT_MS);
  c->getPosition(&at, AUDX_TIMEUNIT_PCM);
  c->setLoopPoints(0, AUDX_TIMEUNIT_PCM, 4799, AUDX_TIMEUNIT_PCMBYTES);
}

void callTheSound(Sound* sound) {
  unsigned int length = 0;
  float frequency = 0.0f;
  sound->getLength(&length, AUDX_TIMEUNIT_MS);
  sound->getDefaults(&frequency, nullptr, nullptr, nullptr);
  sound->release();
}

// A system never initialised answers each call with its fault: no sound, no
// channel; the calls above are built and linked all the same.
TEST(AudxPublicHeader, TheHeaderAloneCallsTheLibrary) {
  System* system = nullptr;
  ASSERT_EQ(AUDX_System_Create(&system), AUDX_OK);
  Sound* sound = nullptr;
  EXPECT_EQ(system->createSound("clip.wav", 0, nullptr, &sound), AUDX_ERR_UNINITIALIZED);
  Channel* channel = nullptr;
  EXPECT_NE(system->getChannel(0, &channel), AUDX_OK);
  if (sound) callTheSound(sound);
  if (channel) callTheChannel(channel);
  EXPECT_EQ(system->release(), AUDX_OK);
}

}  // namespace
