// The memory report of sounds: what a sample, its data, its sync points and
// the caller's own memory add to a tally, counted afresh on every report;
// and samples on the caller's own memory, which is never read or written
// past its end.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "audx_memory.h"
#include "audx_output.h"
#include "audx_sample.h"
#include "audx_soundcreate.h"
#include "audx_soundi.h"
#include "audx_systemi.h"
#include "support/audx_codecfixtures.h"
#include "support/TestEnv.h"

namespace {

using namespace AUDX;
using audxtest::Bytes;

// A PCM16 stereo WAV image of `frames` frames.
Bytes StereoWave(unsigned int frames) {
  Bytes chunks, data(frames * 4, 0x11);
  audxtest::PutChunk(chunks, "fmt ", audxtest::FmtBody(1, 2, 44100, 4, 16));
  audxtest::PutChunk(chunks, "data", data);
  return audxtest::RiffWave(chunks);
}

struct MemoryReport {
  unsigned int used = 0;
  unsigned int details[MemoryTracker::kCounters] = {};
};

MemoryReport Report(SoundI* s) {
  MemoryReport m;
  EXPECT_EQ(reinterpret_cast<Sound*>(s)->getMemoryInfo(~0u, ~0u, &m.used, m.details), AUDX_OK);
  return m;
}

TEST(AudxSoundMemory, ASampleReportsItsDataItsSyncPointsAndNoCallerMemory) {
  System* handle = nullptr;
  SystemI* sys = nullptr;
  ASSERT_EQ(AUDX_System_Create(&handle), AUDX_OK);
  SystemI::validate(handle, &sys);
  handle->setOutput(AUDX_OUTPUTTYPE_NOSOUND_NRT);
  ASSERT_EQ(handle->init(4, 0, nullptr), AUDX_OK);
  auto open = [&](const Bytes& image, unsigned int mode) {
    AUDX_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof info;
    info.length = static_cast<unsigned int>(image.size());
    SoundI* s = nullptr;
    EXPECT_EQ(sys->createSound(reinterpret_cast<const char*>(image.data()), mode | AUDX_CREATESAMPLE, &info, &s),
              AUDX_OK);
    return s;
  };
  const Bytes small = StereoWave(1000), large = StereoWave(2000);
  SoundI* a = open(small, AUDX_OPENMEMORY);
  SoundI* b = open(large, AUDX_OPENMEMORY);
  SoundI* pointed = open(small, AUDX_OPENMEMORY_POINT);
  ASSERT_TRUE(a && b && pointed);

  const MemoryReport ra = Report(a), rb = Report(b), rp = Report(pointed);
  // 1,000 more frames of 4 bytes; the data's 2 x 16 guard bytes and 16 of
  // alignment are in both.
  EXPECT_EQ(rb.details[9] - ra.details[9], 4000u);
  EXPECT_EQ(ra.details[9] - rp.details[9], 4000u + 2 * 16 + 16);
  unsigned int sum = 0;
  for (unsigned int d : ra.details) sum += d;
  EXPECT_EQ(ra.used, sum);
  // A second report counts afresh, the same.
  const MemoryReport again = Report(a);
  EXPECT_EQ(again.used, ra.used);

  // A named sync point costs its record and its name more than an unnamed one.
  AUDX_SYNCPOINT* p = nullptr;
  ASSERT_EQ(a->addSyncPoint(10, AUDX_TIMEUNIT_PCM, "cue", &p), AUDX_OK);
  const unsigned int one = Report(a).details[21];
  ASSERT_EQ(a->addSyncPoint(20, AUDX_TIMEUNIT_PCM, nullptr, &p), AUDX_OK);
  const unsigned int two = Report(a).details[21];
  EXPECT_EQ(two - one, sizeof(AUDX_SYNCPOINT));
  EXPECT_GE(one, 3 * sizeof(AUDX_SYNCPOINT) + SoundI::kNameLength);

  for (SoundI* s : {a, b, pointed}) s->release(true);
  handle->release();
}

// A sample on the caller's own memory whose normal loop ends at the data's
// end: lock and unlock, mode and loop changes never write past the caller's
// block (it has no guard frames after it) and leave its bytes as they were.
TEST(AudxSoundMemory, ALoopOnTheCallersMemoryIsNeverPatchedPastIt) {
  System* handle = nullptr;
  SystemI* sys = nullptr;
  ASSERT_EQ(AUDX_System_Create(&handle), AUDX_OK);
  SystemI::validate(handle, &sys);
  handle->setOutput(AUDX_OUTPUTTYPE_NOSOUND_NRT);
  ASSERT_EQ(handle->init(4, 0, nullptr), AUDX_OK);
  // 32 frames of 16-bit mono on the heap, exactly as long as the data, so
  // the address checker sees a byte past it.
  std::vector<unsigned char> block(64);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<unsigned char>(i * 7 + 1);
  const std::vector<unsigned char> before = block;
  AUDX_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof info;
  info.length = 64;
  info.format = AUDX_SOUND_FORMAT_PCM16;
  info.numchannels = 1;
  info.defaultfrequency = 22050;
  SoundI* s = nullptr;
  ASSERT_EQ(sys->createSound(reinterpret_cast<const char*>(block.data()),
                             AUDX_OPENMEMORY_POINT | AUDX_OPENRAW | AUDX_CREATESAMPLE | AUDX_LOOP_NORMAL, &info, &s),
            AUDX_OK);
  Sample* sample = static_cast<Sample*>(s);
  void *p1 = nullptr, *p2 = nullptr;
  unsigned int l1 = 0, l2 = 0;
  ASSERT_EQ(sample->lock(0, 64, &p1, &p2, &l1, &l2), AUDX_OK);
  EXPECT_EQ(p1, block.data());
  ASSERT_EQ(sample->unlock(p1, p2, l1, l2), AUDX_OK);
  EXPECT_EQ(s->setMode(AUDX_LOOP_BIDI), AUDX_OK);
  EXPECT_EQ(s->setMode(AUDX_LOOP_NORMAL), AUDX_OK);
  EXPECT_EQ(s->setLoopPoints(4, AUDX_TIMEUNIT_PCM, 31, AUDX_TIMEUNIT_PCM), AUDX_OK);
  EXPECT_EQ(block, before);
  // A loop ending well inside the data is patched inside it and undone.
  EXPECT_EQ(s->setLoopPoints(0, AUDX_TIMEUNIT_PCM, 15, AUDX_TIMEUNIT_PCM), AUDX_OK);
  EXPECT_EQ(s->setMode(AUDX_LOOP_NORMAL), AUDX_OK);
  EXPECT_EQ(block[32], before[0]);
  EXPECT_EQ(s->setMode(AUDX_LOOP_OFF), AUDX_OK);
  EXPECT_EQ(block, before);
  s->release(true);
  handle->release();
}

// What a unit hears, kept in its description's user data.
AUDX_RESULT captureRead(AUDX_DSP_STATE* state, float* in, float* out, unsigned int length, int inch, int) {
  auto* heard = static_cast<std::vector<float>*>(static_cast<DSPI*>(state->instance)->description().userdata);
  heard->insert(heard->end(), in, in + static_cast<size_t>(length) * inch);
  std::memcpy(out, in, static_cast<size_t>(length) * inch * sizeof(float));
  return AUDX_OK;
}

// A system that mixes only when updated, playing raw samples.
struct RawPlayer {
  System* handle = nullptr;
  SystemI* sys = nullptr;
  std::vector<DSPI*> units;
  RawPlayer() {
    EXPECT_EQ(AUDX_System_Create(&handle), AUDX_OK);
    SystemI::validate(handle, &sys);
    handle->setSoftwareFormat(48000, AUDX_SOUND_FORMAT_PCMFLOAT, 0, 0, 1);
    handle->setOutput(AUDX_OUTPUTTYPE_NOSOUND_NRT);
    EXPECT_EQ(handle->init(8, 0, nullptr), AUDX_OK);
  }
  ~RawPlayer() {
    for (DSPI* u : units) u->release(true);
    handle->release();
  }
  // A sample of `bytes` in `format` (the caller's memory with `mode`
  // AUDX_OPENMEMORY_POINT), at 8 kHz.
  SoundI* open(const std::vector<unsigned char>& bytes, AUDX_SOUND_FORMAT format, int channels, unsigned int mode) {
    AUDX_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof info;
    info.length = static_cast<unsigned int>(bytes.size());
    info.format = format;
    info.numchannels = channels;
    info.defaultfrequency = 8000;
    SoundI* s = nullptr;
    EXPECT_EQ(sys->createSound(reinterpret_cast<const char*>(bytes.data()), mode | AUDX_OPENRAW | AUDX_CREATESAMPLE,
                               &info, &s),
              AUDX_OK);
    return s;
  }
  // Plays `sound` at `frequency` from `position` for three updates and
  // returns what the voice gave.
  std::vector<float> play(SoundI* sound, float frequency, unsigned int position) {
    std::vector<float> heard;
    AUDX_DSP_DESCRIPTION_EX d{};
    std::strcpy(d.name, "capture");
    d.read = captureRead;
    d.userdata = &heard;
    DSPI* capture = nullptr;
    EXPECT_EQ(sys->createDSP(&d, &capture), AUDX_OK);
    if (!capture) return heard;
    units.push_back(capture);
    capture->setActive(true);
    Channel* c = nullptr;
    EXPECT_EQ(handle->playSound(-1, reinterpret_cast<Sound*>(sound), true, &c), AUDX_OK);
    if (!c) return heard;
    EXPECT_EQ(c->setFrequency(frequency), AUDX_OK);
    EXPECT_EQ(c->setPosition(position, AUDX_TIMEUNIT_PCM), AUDX_OK);
    EXPECT_EQ(c->addDSP(capture, nullptr), AUDX_OK);
    c->setPaused(false);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(handle->update(), AUDX_OK);
    c->stop();
    EXPECT_EQ(handle->update(), AUDX_OK);
    return heard;
  }
};

// A sample on the caller's block, exactly as long as its data so that the
// address checker sees a byte past it, plays forward and backward (from its
// last frame), looped or not, in every raw format and channel count, as the
// same data copied into the library's own memory does: what lies past the
// data reads as the guard frames hold it there.
TEST(AudxSoundMemory, ASampleOnTheCallersMemoryPlaysAsTheLibrarysOwnCopy) {
  RawPlayer player;
  struct Format {
    AUDX_SOUND_FORMAT format;
    int bytes;
  };
  std::mt19937 rng(5);
  for (const Format f : {Format{AUDX_SOUND_FORMAT_PCM8, 1}, Format{AUDX_SOUND_FORMAT_PCM16, 2},
                         Format{AUDX_SOUND_FORMAT_PCM24, 3}, Format{AUDX_SOUND_FORMAT_PCM32, 4},
                         Format{AUDX_SOUND_FORMAT_PCMFLOAT, 4}}) {
    for (int channels : {1, 2, 3}) {
      const unsigned int frames = 37;
      std::vector<unsigned char> block(static_cast<size_t>(frames) * channels * f.bytes);
      if (f.format == AUDX_SOUND_FORMAT_PCMFLOAT) {
        std::uniform_real_distribution<float> value(-1.0f, 1.0f);
        for (size_t i = 0; i < block.size(); i += 4) {
          const float v = value(rng);
          std::memcpy(&block[i], &v, 4);
        }
      } else {
        for (unsigned char& b : block) b = static_cast<unsigned char>(rng());
      }
      for (unsigned int loop : {AUDX_LOOP_OFF, AUDX_LOOP_NORMAL, AUDX_LOOP_BIDI}) {
        SoundI* pointed = player.open(block, f.format, channels, AUDX_OPENMEMORY_POINT | loop);
        SoundI* copied = player.open(block, f.format, channels, AUDX_OPENMEMORY | loop);
        ASSERT_TRUE(pointed && copied);
        for (float hz : {6000.0f, 8000.0f, -6000.0f}) {
          SCOPED_TRACE(testing::Message() << "format " << f.format << ", " << channels << " channels, loop "
                                          << loop << ", " << hz << " Hz");
          const unsigned int from = hz < 0 ? frames - 1 : 0;
          const std::vector<float> heard = player.play(pointed, hz, from);
          EXPECT_FALSE(heard.empty());
          EXPECT_EQ(heard, player.play(copied, hz, from));
        }
        pointed->release(true);
        copied->release(true);
      }
    }
  }
}

// The fuzzer's sample on the caller's memory (raw 16-bit mono at 8 kHz,
// 19 bytes) plays on a 48 kHz mix without reading past the block, at its
// own rate and others, forward and backward.
TEST(AudxSoundMemory, TheFuzzedSampleOnTheCallersMemoryPlaysWithinIt) {
  std::ifstream in(twtest::fixturesDir() + "/fuzz/snd-heap-overflow-in-place-raw-sample-played-reads-past-end.bin",
                   std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::vector<unsigned char> block(bytes.begin(), bytes.end());  // exactly as long
  ASSERT_EQ(block.size(), 19u);
  RawPlayer player;
  SoundI* s = player.open(block, AUDX_SOUND_FORMAT_PCM16, 1, AUDX_OPENMEMORY_POINT);
  ASSERT_NE(s, nullptr);
  for (float hz : {8000.0f, 7000.0f, 11025.0f, 5000.0f, -8000.0f}) {
    SCOPED_TRACE(hz);
    EXPECT_FALSE(player.play(s, hz, hz < 0 ? 8 : 0).empty());
  }
  s->release(true);
}

}  // namespace
