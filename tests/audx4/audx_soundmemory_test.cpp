// The memory report of sounds: what a sample, its data, its sync points and
// the caller's own memory add to a tally, counted afresh on every report.
#include <gtest/gtest.h>

#include <string>

#include "audx_memory.h"
#include "audx_output.h"
#include "audx_soundcreate.h"
#include "audx_soundi.h"
#include "audx_systemi.h"
#include "support/audx_codecfixtures.h"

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

}  // namespace
