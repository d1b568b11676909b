// The game's start-up and frame calls against SDL's dummy driver: 200
// channels on the device output, groups, listener moves, 64 sounds (samples
// and tones) starting and stopping, 30 updates a second. Every handle answers
// and nothing is left behind. The run lasts
// TW_AUDX_GAME_SECONDS seconds (5 by default; the long run takes 60).
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "audx_dspi.h"
#include "audx_memory.h"
#include "audx_output.h"
#include "audx_output_sdl.h"
#include "audx_pluginfactory.h"
#include "audx_soundcreate.h"
#include "audx_soundi.h"
#include "audx_systemi.h"
#include "support/audx_rawtestcodec.h"

namespace {

using namespace AUDX;

// A tone unit: a 0.2 sine whose pitch comes from its index.
struct GameTone {
  float hz;
  unsigned int frame = 0;
  static AUDX_RESULT read(AUDX_DSP_STATE* st, float*, float* out, unsigned int length, int, int outch) {
    GameTone* t = static_cast<GameTone*>(static_cast<DSPI*>(st->instance)->description().userdata);
    for (unsigned int f = 0; f < length; ++f, ++t->frame)
      for (int c = 0; c < outch; ++c)
        out[f * outch + c] = 0.2f * static_cast<float>(std::sin(6.283185307 * t->hz * t->frame / 48000.0));
    return AUDX_OK;
  }
};

int gEnded = 0;
AUDX_RESULT countEnd(Channel*, int type, void*, void*) {
  if (type == 0) ++gEnded;
  return AUDX_OK;
}

TEST(AudxGameRun, StartUpAndFrameCallsOnTheDummyDevice) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const char* secondsText = std::getenv("TW_AUDX_GAME_SECONDS");
  const int seconds = secondsText ? std::atoi(secondsText) : 5;
  ASSERT_GT(seconds, 0);
  System* handle = nullptr;
  SystemI* s = nullptr;
  ASSERT_EQ(AUDX_System_Create(&handle), AUDX_OK);
  SystemI::validate(handle, &s);
  ASSERT_EQ(handle->setDSPBufferSize(1024, 10), AUDX_OK);
  ASSERT_EQ(handle->setOutput(AUDX_OUTPUTTYPE_DEVICE), AUDX_OK);
  unsigned int codec = 0;
  ASSERT_EQ(s->mPluginFactory->registerCodec(audxtest::RawTestCodecDescription(), &codec, 1), AUDX_OK);
  ASSERT_EQ(handle->init(200, 0, nullptr), AUDX_OK);
  const unsigned int underrunsBefore = OutputSDL::underruns();
  ASSERT_EQ(handle->set3DSettings(1.0f, 1.0f, 1.0f), AUDX_OK);
  ChannelGroup *master = nullptr, *sfx = nullptr, *ambience = nullptr;
  ASSERT_EQ(handle->getMasterChannelGroup(&master), AUDX_OK);
  ASSERT_EQ(handle->createChannelGroup("sfx", &sfx), AUDX_OK);
  ASSERT_EQ(handle->createChannelGroup("ambience", &ambience), AUDX_OK);
  master->setVolume(0.8f);

  // 32 samples from memory (a quarter second each) and 32 tones.
  std::vector<SoundI*> samples;
  for (int i = 0; i < 32; ++i) {
    audxtest::RawTestSubSound a;
    a.channels = 1;
    a.frequency = 22050 + 1000 * i;
    for (int n = 0; n < 12000; ++n) a.samples.push_back(static_cast<int16_t>((n * (i + 3)) % 4000 - 2000));
    std::vector<unsigned char> bytes = audxtest::RawTestFile({a});
    AUDX_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof info;
    info.length = static_cast<unsigned int>(bytes.size());
    SoundI* sound = nullptr;
    ASSERT_EQ(s->createSound(reinterpret_cast<const char*>(bytes.data()),
                             AUDX_OPENMEMORY | AUDX_CREATESAMPLE | (i % 4 == 0 ? AUDX_LOOP_NORMAL : 0u) | AUDX_3D, &info,
                             &sound),
              AUDX_OK);
    samples.push_back(sound);
  }
  std::vector<GameTone> tones(32);
  std::vector<DSPI*> units;
  for (int i = 0; i < 32; ++i) {
    tones[i].hz = 200.0f + 25.0f * i;
    AUDX_DSP_DESCRIPTION_EX d{};
    std::strcpy(d.name, "game tone");
    d.channels = 1;
    d.read = GameTone::read;
    d.userdata = &tones[i];
    DSPI* u = nullptr;
    ASSERT_EQ(s->createDSP(&d, &u), AUDX_OK);
    u->setDefaults(48000.0f, 1.0f, 0.0f, 128);
    u->setActive(true);
    units.push_back(u);
  }

  // Closed however the test ends: the mixer stops before the units go.
  struct Cleanup {
    SystemI* s;
    std::vector<SoundI*>* samples;
    std::vector<DSPI*>* units;
    ~Cleanup() {
      for (SoundI* snd : *samples) snd->release(true);
      s->closeEx(false);
      for (DSPI* u : *units) u->release(true);
      s->mSystemNode.removeNode();
      s->~SystemI();
      AUDX_Memory_Free(s);
    }
  } cleanup{s, &samples, &units};
  std::vector<Channel*> playing(64, nullptr);
  gEnded = 0;
  const int frames = seconds * 30;
  int stale = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int frame = 0; frame < frames; ++frame) {
    // Each frame a few sounds start or stop, by a fixed pattern.
    for (int k = 0; k < 3; ++k) {
      const int i = (frame * 7 + k * 23) % 64;
      if (playing[i] && (frame + i) % 5 == 0) {
        playing[i]->stop();
        playing[i] = nullptr;
        continue;
      }
      // A sound still playing starts again; a unit plays on one channel at a
      // time. A handle that ended or was taken answers a result.
      if (playing[i] && playing[i]->stop() != AUDX_OK) ++stale;
      Channel* c = nullptr;
      if (i < 32) {
        ASSERT_EQ(handle->playSound(-1, reinterpret_cast<Sound*>(samples[i]), true, &c), AUDX_OK);
        AUDX_VECTOR pos{static_cast<float>(i % 8) - 4.0f, 0.0f, static_cast<float>(i / 8) * 3.0f};
        c->set3DAttributes(&pos, nullptr);
        c->setChannelGroup(sfx);
      } else {
        ASSERT_EQ(handle->playDSP(-1, units[i - 32], true, &c), AUDX_OK);
        c->setVolume(0.3f);
        c->setPan(static_cast<float>(i % 5) * 0.5f - 1.0f);
        c->setChannelGroup(ambience);
      }
      c->setPriority(64 + i);
      c->setCallback(countEnd);
      c->setPaused(false);
      playing[i] = c;
    }
    const float t = static_cast<float>(frame) / 30.0f;
    AUDX_VECTOR listener{std::sin(t) * 3.0f, 0.0f, std::cos(t) * 3.0f}, velocity{0, 0, 0};
    AUDX_VECTOR forward{0, 0, 1}, up{0, 1, 0};
    ASSERT_EQ(handle->set3DListenerAttributes(0, &listener, &velocity, &forward, &up), AUDX_OK);
    if (frame % 90 == 45) ambience->setPaused(true);
    if (frame % 90 == 60) ambience->setPaused(false);
    ASSERT_EQ(handle->update(), AUDX_OK);
    std::this_thread::sleep_until(start + std::chrono::microseconds(33333LL * (frame + 1)));
  }
  int count = 0;
  handle->getChannelsPlaying(&count);
  EXPECT_GT(count, 0);
  EXPECT_GT(gEnded, 0);
  // The device pulled the mix. Whether it kept up with the wall clock and never
  // underran depends on the machine's load (a sanitized build on two busy
  // cores falls behind), so both are reported, not held.
  EXPECT_GT(s->mDSPClock.load(), 0u);
  const unsigned long long wall = static_cast<unsigned long long>(seconds) * static_cast<unsigned int>(s->mOutputRate);
  RecordProperty("mixed_per_mille", static_cast<int>(s->mDSPClock.load() * 1000 / wall));
  RecordProperty("underruns", static_cast<int>(OutputSDL::underruns() - underrunsBefore));
  EXPECT_GT(stale, 0);
}

}  // namespace

namespace {

// Sounds released while they play: the device's mixer runs on its own thread
// throughout, and a release must stop the sound's channels before its
// samples' memory goes. Each round plays 12 samples, looping and resampled,
// on 5 channels each, lets the mixer run for 0 to 3 ms, then releases them
// one by one. The memory of a released sample is freed, so a mixer still
// reading it is a heap-use-after-free under the address checker and a race
// under the thread checker.
TEST(AudxGameRun, SoundsReleasedWhilePlayingOnTheDummyDevice) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  System* handle = nullptr;
  SystemI* s = nullptr;
  ASSERT_EQ(AUDX_System_Create(&handle), AUDX_OK);
  SystemI::validate(handle, &s);
  struct Close {
    SystemI* s;
    ~Close() {
      s->closeEx(false);
      s->mSystemNode.removeNode();
      s->~SystemI();
      AUDX_Memory_Free(s);
    }
  } close{s};
  ASSERT_EQ(handle->setDSPBufferSize(256, 4), AUDX_OK);
  ASSERT_EQ(handle->setOutput(AUDX_OUTPUTTYPE_DEVICE), AUDX_OK);
  unsigned int codec = 0;
  ASSERT_EQ(s->mPluginFactory->registerCodec(audxtest::RawTestCodecDescription(), &codec, 1), AUDX_OK);
  ASSERT_EQ(handle->init(200, 0, nullptr), AUDX_OK);
  constexpr int kSounds = 12, kChannelsEach = 5, kRounds = 60;
  std::vector<std::vector<unsigned char>> files;
  for (int i = 0; i < kSounds; ++i) {
    audxtest::RawTestSubSound a;
    a.channels = 1 + i % 2;
    a.frequency = 19000 + 1500 * i;
    for (int n = 0; n < 8000 * a.channels; ++n) a.samples.push_back(static_cast<int16_t>((n * (i + 5)) % 6000 - 3000));
    files.push_back(audxtest::RawTestFile({a}));
  }
  const unsigned long long mixedBefore = s->mDSPClock.load();
  int stopped = 0;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<SoundI*> sounds;
    std::vector<Channel*> channels;
    for (const std::vector<unsigned char>& bytes : files) {
      AUDX_CREATESOUNDEXINFO info{};
      info.cbsize = sizeof info;
      info.length = static_cast<unsigned int>(bytes.size());
      SoundI* sound = nullptr;
      ASSERT_EQ(s->createSound(reinterpret_cast<const char*>(bytes.data()),
                               AUDX_OPENMEMORY | AUDX_CREATESAMPLE | AUDX_LOOP_NORMAL, &info, &sound),
                AUDX_OK);
      sounds.push_back(sound);
      for (int k = 0; k < kChannelsEach; ++k) {
        Channel* c = nullptr;
        ASSERT_EQ(handle->playSound(-1, reinterpret_cast<Sound*>(sound), false, &c), AUDX_OK);
        c->setPosition(static_cast<unsigned int>(k * 700), AUDX_TIMEUNIT_PCM);
        channels.push_back(c);
      }
    }
    ASSERT_EQ(handle->update(), AUDX_OK);
    std::this_thread::sleep_for(std::chrono::microseconds(1000 * (round % 4)));
    for (SoundI* sound : sounds) ASSERT_EQ(sound->release(true), AUDX_OK);
    for (Channel* c : channels) {
      bool playing = true;
      if (c->isPlaying(&playing) != AUDX_OK || !playing) ++stopped;
    }
    ASSERT_EQ(handle->update(), AUDX_OK);
  }
  EXPECT_EQ(stopped, kRounds * kSounds * kChannelsEach);
  // The device pulled mixes all along.
  EXPECT_GT(s->mDSPClock.load(), mixedBefore);
}

}  // namespace
