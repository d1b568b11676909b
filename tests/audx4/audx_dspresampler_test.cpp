// Resamplers and the wave table on ramps (sample value = source frame), so
// every output sample names the frame it came from.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "audx_dspconnectioni.h"
#include "audx_dspresampler.h"
#include "audx_systemi.h"

namespace {

using AUDX::DSPResampler;
using AUDX::DSPWaveTable;

constexpr unsigned int kRsBlock = 1024;

struct RampSource {
  unsigned int next = 0;
  int fills = 0;
  int failAt = -1;
};
AUDX_RESULT rampFill(AUDX::AUDX_DSP_STATE* s, float*, float* out, unsigned int length, int, int) {
  RampSource* r = static_cast<RampSource*>(static_cast<AUDX::DSPI*>(s->instance)->description().userdata);
  for (unsigned int f = 0; f < length; ++f) out[f] = static_cast<float>(r->next++);
  return r->fills++ == r->failAt ? AUDX_ERR_FILE_EOF : AUDX_OK;
}

struct Resample : ::testing::Test {
  AUDX::SystemI sys;
  RampSource src;
  DSPResampler unit;
  unsigned int tick = 1;
  void SetUp() override {
    sys.mDSPBlockSize = kRsBlock;
    sys.mOutputRate = 48000;
    ASSERT_EQ(sys.initMixer(), AUDX_OK);
    AUDX::AUDX_DSP_DESCRIPTION_EX d{};
    d.channels = 1;
    d.format = AUDX_SOUND_FORMAT_PCMFLOAT;
    d.read = rampFill;
    d.userdata = &src;
    d.category = AUDX::AUDX_DSP_CATEGORY_DSPCODECRAW;
    unit.mSystem = &sys;
    ASSERT_EQ(unit.alloc(&d), AUDX_OK);
    unit.setFrequency(48000.0f);
    unit.setFinished(false, false);
  }
  void TearDown() override { unit.release(false); }
  std::vector<float> pull() {
    std::vector<float> buf(kRsBlock, -1.0f);
    float* data = nullptr;
    unsigned int length = kRsBlock;
    int ch = 0;
    EXPECT_EQ(unit.execute(buf.data(), &data, &length, 2, &ch, AUDX_SPEAKERMODE_STEREO, tick++), AUDX_OK);
    sys.mDSPClock += kRsBlock;
    if (!data) return {};  // produced nothing
    EXPECT_EQ(ch, 1);
    return std::vector<float>(data, data + kRsBlock);
  }
};

// Mono 16-bit linear interpolation (eight frames at a time where the
// processor allows) gives each frame a + (b - a) x t in single precision, to
// the bit, from any position and speed, over block lengths that do and do
// not fill its lanes, and leaves the position where the plain step does. The
// source ends right after the last sample the call reads, so a read past it
// is caught.
TEST(ResampleKernel, MonoSixteenBitLinearIsThePlainFormulaToTheBit) {
  std::mt19937 rng(11);
  std::vector<int16_t> source(5000);
  for (int16_t& v : source) v = static_cast<int16_t>(static_cast<int>(rng() % 65536) - 32768);
  struct Case {
    uint64_t start, speed;
    unsigned int frames;
  };
  const Case cases[] = {{0, AUDX::kSpeedOne, 64},         {0x12345678ull, 0x8000'0000ull, 1000},
                        {7ull << 32, 0x1'0000'0001ull, 13}, {123ull << 32 | 0xFFFFFFFFu, 0x2'7A3B'1C4Dull, 1500},
                        {5, 0x3FFFull, 7},                   {40ull << 32, 0xE8BA'2E8Bull, 4000},
                        {3ull << 32 | 0x80000000u, 0xFFFF'FFFFull, 1003}, {9ull << 32, 0xFFFF'FFFFull, 9},
                        {0xFFFFFFFFull, 0xDB6D'B6DBull, 17},    {100ull << 32, 0x10ull, 24},
                        {11ull << 32, 0x1'8000'0000ull, 40}};
  std::vector<Case> all(std::begin(cases), std::end(cases));
  // And random starts, speeds up to 2 and lengths.
  for (int k = 0; k < 40; ++k)
    all.push_back({(static_cast<uint64_t>(rng() % 100) << 32) | rng(), (static_cast<uint64_t>(rng() % 2) << 32) | rng(),
                   1 + static_cast<unsigned int>(rng() % 1000)});
  for (const Case& c : all) {
    SCOPED_TRACE(testing::Message() << c.frames << " frames at " << c.speed);
    std::vector<float> out(c.frames + 1, -9.0f);
    uint64_t position = c.start;
    const size_t lastRead = ((c.start + (c.frames - 1) * c.speed) >> 32) + 1;
    const std::vector<int16_t> exact(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(lastRead) + 1);
    AUDX::AUDX_Resampler_Linear(out.data(), c.frames, exact.data(), AUDX_SOUND_FORMAT_PCM16, &position, &c.speed, 1);
    uint64_t at = c.start;
    for (unsigned int f = 0; f < c.frames; ++f, at += c.speed) {
      const size_t i = static_cast<size_t>(at >> 32);
      const float t = static_cast<float>(static_cast<uint32_t>(at)) * (1.0f / 4294967296.0f);
      const float a = source[i] * (1.0f / 32768.0f), b = source[i + 1] * (1.0f / 32768.0f);
      const float want = a + (b - a) * t;
      ASSERT_EQ(std::memcmp(&out[f], &want, sizeof want), 0) << f << ": " << out[f] << " " << want;
    }
    EXPECT_EQ(out[c.frames], -9.0f);
    EXPECT_EQ(position, at);
  }
}

TEST_F(Resample, ANewResamplerIsFinishedUntilStarted) {
  DSPResampler fresh;
  fresh.mSystem = &sys;
  AUDX::AUDX_DSP_DESCRIPTION_EX d = unit.description();
  ASSERT_EQ(fresh.alloc(&d), AUDX_OK);
  std::vector<float> buf(kRsBlock);
  float* data = nullptr;
  unsigned int length = kRsBlock;
  int ch = 0;
  fresh.execute(buf.data(), &data, &length, 1, &ch, AUDX_SPEAKERMODE_STEREO, 1);
  EXPECT_TRUE(fresh.flags() & AUDX::DSPI::kFlagIdle);
  fresh.release(false);
}

TEST_F(Resample, SpeedOneCopiesTheSourceFrameForFrame) {
  EXPECT_EQ(unit.mSpeed, AUDX::kSpeedOne);
  sys.mResampler = 1;
  for (int b = 0; b < 3; ++b) {
    std::vector<float> out = pull();
    for (unsigned int f = 0; f < kRsBlock; ++f) ASSERT_EQ(out[f], static_cast<float>(b * kRsBlock + f)) << b << " " << f;
  }
  EXPECT_EQ(unit.mPosition >> 32, 3u * kRsBlock);
}

TEST_F(Resample, HalfSpeedInterpolatesLinearlyBetweenFrames) {
  unit.setFrequency(24000.0f);
  std::vector<float> out = pull();
  for (unsigned int f = 0; f < kRsBlock; ++f) ASSERT_EQ(out[f], 0.5f * f) << f;
  out = pull();
  for (unsigned int f = 0; f < kRsBlock; ++f) ASSERT_EQ(out[f], 0.5f * (kRsBlock + f)) << f;
  sys.mResampler = 0;
  unit.setPosition(0, false);
  src.next = 0;
  out = pull();
  EXPECT_EQ(out[3], 1.0f) << "no interpolation: frame 1 held";
}

TEST_F(Resample, StartAndEndClocksCutInsideABlock) {
  unit.mPlayState->startclock = 300;
  std::vector<float> out = pull();
  for (unsigned int f = 0; f < 300; ++f) ASSERT_EQ(out[f], 0.0f);
  for (unsigned int f = 300; f < kRsBlock; ++f) ASSERT_EQ(out[f], static_cast<float>(f - 300)) << f;
  unit.mPlayState->endclock = kRsBlock + 500;
  out = pull();
  EXPECT_EQ(out[499], static_cast<float>(kRsBlock - 300 + 499));
  for (unsigned int f = 500; f < kRsBlock; ++f) ASSERT_EQ(out[f], 0.0f) << f;
  EXPECT_TRUE(unit.flags() & AUDX::DSPI::kFlagFinished);
  pull();
  EXPECT_TRUE(unit.flags() & AUDX::DSPI::kFlagIdle) << "finished from that block on";
}

TEST_F(Resample, NegativeFrequencyGoesBackwardsAtTheSameSpeedAndLoopsAreClipped) {
  unit.setFrequency(-24000.0f);
  EXPECT_EQ(unit.mDirection, 1);
  EXPECT_EQ(unit.mSpeed, AUDX::kSpeedOne / 2);
  unit.setFrequency(48000.0f);
  unit.mLength = 1500;
  unit.mPlayState->loopstart = 100;
  unit.mPlayState->looplength = 2000;
  pull();
  EXPECT_EQ(unit.mPlayState->looplength, 1400u);
  // Not looping: the reported position stops at the length.
  pull();
  EXPECT_EQ(unit.mPosition >> 32, 1500u);
}

TEST_F(Resample, AFailingReadPlaysOutWhatCameThenFinishesSilent) {
  src.failAt = 2;
  pull();
  std::vector<float> second = pull();
  EXPECT_EQ(second[0], static_cast<float>(kRsBlock));
  std::vector<float> third = pull();
  for (unsigned int f = 0; f < kRsBlock; ++f) ASSERT_EQ(third[f], static_cast<float>(2 * kRsBlock + f)) << f;
  EXPECT_TRUE(unit.flags() & AUDX::DSPI::kFlagFinished);
  EXPECT_EQ(src.fills, 3) << "nothing read after the failure";
}

struct Wave : ::testing::Test {
  AUDX::SystemI sys;
  std::vector<float> ramp;
  AUDX::AUDX_WAVETABLE_SOURCE source{};
  DSPWaveTable* unit = nullptr;
  unsigned int tick = 1;
  void SetUp() override {
    sys.mDSPBlockSize = 64;
    sys.mOutputRate = 48000;
    ASSERT_EQ(sys.initMixer(), AUDX_OK);
    ramp.resize(30 + 8);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i);
    // The ramp runs on past the data as its guard frames.
    source = {ramp.data(), AUDX_SOUND_FORMAT_PCMFLOAT, 1, 30, true};
    AUDX::DSPI* u = nullptr;
    ASSERT_EQ(sys.createDSP(DSPWaveTable::description(), &u), AUDX_OK);
    unit = static_cast<DSPWaveTable*>(u);
    unit->mSource = &source;
    unit->setFrequency(48000.0f);
  }
  void TearDown() override { unit->release(true); }
  std::vector<float> pull() {
    std::vector<float> buf(64, -1.0f);
    float* data = nullptr;
    unsigned int length = 64;
    int ch = 0;
    EXPECT_EQ(unit->execute(buf.data(), &data, &length, 2, &ch, AUDX_SPEAKERMODE_STEREO, tick++), AUDX_OK);
    return std::vector<float>(data, data + 64);
  }
};

TEST_F(Wave, LoopCountTwoPlaysTheLoopThreeTimesThenRunsToTheEnd) {
  unit->mMode = AUDX::kModeLoopNormal;
  unit->mLoopStart = 10;
  unit->mLoopLength = 10;
  unit->mLoopCount = 2;
  std::vector<float> out = pull();
  std::vector<float> want;
  for (int i = 0; i < 20; ++i) want.push_back(static_cast<float>(i));
  for (int k = 0; k < 2; ++k)
    for (int i = 10; i < 20; ++i) want.push_back(static_cast<float>(i));
  for (int i = 20; i < 30; ++i) want.push_back(static_cast<float>(i));
  want.resize(64, 0.0f);
  EXPECT_EQ(out, want);
  EXPECT_EQ(unit->mPosition >> 32, 30u);
  EXPECT_TRUE(unit->flags() & AUDX::DSPI::kFlagFinished);
}

TEST_F(Wave, PingPongTurnsAtEachEndWithoutAJump) {
  unit->mMode = AUDX::kModeLoopBidi;
  unit->mLoopStart = 5;
  unit->mLoopLength = 10;
  unit->mLoopCount = -1;
  std::vector<float> out = pull();
  std::vector<float> more = pull();
  out.insert(out.end(), more.begin(), more.end());
  for (size_t i = 1; i < out.size(); ++i) ASSERT_EQ(std::fabs(out[i] - out[i - 1]), 1.0f) << i;
  EXPECT_EQ(out[15], 15.0f);
  EXPECT_EQ(out[16], 14.0f);
  EXPECT_EQ(*std::min_element(out.begin() + 15, out.end()), 5.0f);
}

// A step that crosses a loop end is mirrored back into the loop: every pass
// spans the loop exactly, so at any speed the voice keeps its place (frame 5
// to 15 and back takes 20 frames of source) and never reads outside it.
TEST_F(Wave, PingPongPassesSpanTheLoopExactlyAtAnySpeed) {
  for (double speed : {1.5, 2.25, 3.5}) {
    SCOPED_TRACE(speed);
    unit->mMode = AUDX::kModeLoopBidi;
    unit->mLoopStart = 5;
    unit->mLoopLength = 10;
    unit->mLoopCount = -1;
    unit->mDirection = 0;
    unit->mPosition = 0;
    unit->setFrequency(static_cast<float>(48000 * speed));
    std::vector<float> out = pull();
    std::vector<float> more = pull();
    out.insert(out.end(), more.begin(), more.end());
    for (size_t i = 0; i < out.size(); ++i) {
      const double x = static_cast<double>(i) * speed;
      double want = x;
      if (x >= 15) {
        const double u = std::fmod(x - 15, 20);
        want = u <= 10 ? 15 - u : 5 + (u - 10);
      }
      ASSERT_EQ(out[i], static_cast<float>(want)) << i;
    }
  }
}

TEST_F(Wave, ASampleEndsAtItsLengthWithTheRestSilentAndPositionsAreClamped) {
  std::vector<float> out = pull();
  for (int i = 0; i < 30; ++i) EXPECT_EQ(out[i], static_cast<float>(i));
  for (int i = 30; i < 64; ++i) EXPECT_EQ(out[i], 0.0f);
  EXPECT_EQ(unit->mPosition >> 32, 30u);
  ASSERT_EQ(unit->setPendingPosition(1000), AUDX_OK);
  EXPECT_EQ(unit->mPendingPosition, 30);
  unit->mStartClock = 0;
  unit->setFrequency(24000.0f);
  unit->setPendingPosition(4);
  out = pull();
  EXPECT_EQ(out[1], 4.5f) << "linear between frames 4 and 5";
}

// Runs `work` on a thread of its own and waits a minute at most: a pull that
// never returns fails the run instead of blocking it.
void WithinDeadline(const std::function<void()>& work) {
  std::packaged_task<void()> task(work);
  std::future<void> done = task.get_future();
  std::thread worker(std::move(task));
  if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    ADD_FAILURE() << "the pull never returned";
    std::fflush(stdout);
    std::_Exit(1);
  }
  worker.join();
  done.get();
}

// Backward play in every loop mode, from the data's start, middle and end,
// at the output rate, slower, faster and barely moving: every frame is the
// ramp at the position a plain model of the loop gives (positions 32.32, the
// frame at a loop's start plays before the step below it wraps or turns),
// and a sample that does not loop ends on reaching its start, silent after
// it. An empty loop does not loop.
TEST_F(Wave, BackwardPlayFollowsEveryLoopModeAtAnySpeed) {
  struct Case {
    const char* name;
    unsigned int mode, loopStart, loopLength;
    double start;
  };
  const Case cases[] = {{"off from the end", 0, 0, 30, 30},
                        {"off from the middle", 0, 0, 30, 17.25},
                        {"off from the start", 0, 0, 30, 0},
                        {"normal, whole, from the start", AUDX::kModeLoopNormal, 0, 30, 0},
                        {"normal, whole, from the end", AUDX::kModeLoopNormal, 0, 30, 30},
                        {"normal, inside, from above it", AUDX::kModeLoopNormal, 10, 10, 25},
                        {"normal, inside, from its start", AUDX::kModeLoopNormal, 10, 10, 10},
                        {"normal, empty", AUDX::kModeLoopNormal, 10, 0, 12},
                        {"ping-pong, inside", AUDX::kModeLoopBidi, 5, 10, 14},
                        {"ping-pong, from its start", AUDX::kModeLoopBidi, 5, 10, 5},
                        {"ping-pong, whole, from the start", AUDX::kModeLoopBidi, 0, 30, 0}};
  for (const Case& c : cases) {
    for (float hz : {-48000.0f, -100.0f, -24000.0f, -72000.0f, -44100.0f, -0.001f}) {
      SCOPED_TRACE(testing::Message() << c.name << " at " << hz << " Hz");
      unit->mMode = c.mode;
      unit->mLoopStart = c.loopStart;
      unit->mLoopLength = c.loopLength;
      unit->mLoopCount = -1;
      unit->mEndTick = 0xFFFFFFFFu;
      unit->mPosition = static_cast<uint64_t>(c.start * 4294967296.0);
      unit->setFrequency(hz);
      std::vector<float> out;
      WithinDeadline([&] {
        out = pull();
        std::vector<float> more = pull();
        out.insert(out.end(), more.begin(), more.end());
      });
      const int64_t speed = static_cast<int64_t>(unit->mSpeed);
      const int64_t L = static_cast<int64_t>(c.loopStart) << 32;
      const int64_t E = static_cast<int64_t>(c.loopStart + c.loopLength) << 32;
      const bool loops = c.mode != 0 && c.loopLength != 0;
      int64_t p = static_cast<int64_t>(c.start * 4294967296.0), step = -speed;
      bool ended = p == 0 && !loops;
      for (size_t k = 0; k < out.size(); ++k) {
        // At the output rate the frames are copied, else interpolated.
        const float t = speed == static_cast<int64_t>(AUDX::kSpeedOne)
                            ? 0.0f
                            : static_cast<float>(static_cast<uint32_t>(p)) * (1.0f / 4294967296.0f);
        const float want = ended ? 0.0f : static_cast<float>(p >> 32) + t;
        ASSERT_EQ(out[k], want) << k;
        if (ended) continue;
        p += step;
        if (!loops) {
          ended = p <= 0;
        } else if (c.mode == AUDX::kModeLoopNormal) {
          while (p < L) p += E - L;
        } else if (step < 0 && p < L) {
          p = 2 * L - p;
          step = speed;
        } else if (step > 0 && p >= E) {
          p = 2 * E - p;
          step = -speed;
        }
      }
      EXPECT_EQ(static_cast<bool>(unit->flags() & AUDX::DSPI::kFlagFinished), ended);
    }
  }
}

// A wave table asked to add its mono block straight into a stereo mix adds
// exactly what the block mixed afterwards through the same gains adds, and
// keeps its place, direction and end as the plain pull does: at the output
// rate, slower and faster, backward, in normal and ping-pong loops, running
// off the end (the fall after it included), on memory without guard
// frames, starting inside a block, in 8-bit, and with gains below the
// normal range. A stereo source is not added: its block comes back whole.
TEST(WaveMix, AddingIntoTheMixMatchesMixingThePlainBlock) {
  constexpr unsigned int kBlock = 256, kLength = 3000;
  std::mt19937 rng(5);
  std::vector<int16_t> pcm16(2 * (kLength + 8));
  for (int16_t& v : pcm16) v = static_cast<int16_t>(static_cast<int>(rng() % 65536) - 32768);
  std::vector<int8_t> pcm8(kLength + 8);
  for (int8_t& v : pcm8) v = static_cast<int8_t>(static_cast<int>(rng() % 256) - 128);
  struct Case {
    const char* name;
    float hz;
    unsigned int mode, loopStart, loopLength;
    int loopCount;
    double start;
    AUDX_SOUND_FORMAT format;
    int channels;
    bool guarded;
    unsigned long long startClock;
    float left, right;
  };
  const unsigned int normal = AUDX::kModeLoopNormal, bidi = AUDX::kModeLoopBidi;
  const Case cases[] = {
      {"output rate, looping", 48000, normal, 100, 2000, -1, 0, AUDX_SOUND_FORMAT_PCM16, 1, true, 0, 0.7f, 0.3f},
      {"slower, looping", 35040, normal, 0, 2500, -1, 10.5, AUDX_SOUND_FORMAT_PCM16, 1, true, 0, 1.0f, 0.25f},
      {"faster, looping", 65760, normal, 40, 900, -1, 3, AUDX_SOUND_FORMAT_PCM16, 1, true, 0, 0.5f, 0.5f},
      {"much faster", 150000, normal, 0, 3000, -1, 0, AUDX_SOUND_FORMAT_PCM16, 1, true, 0, 0.9f, 0.1f},
      {"backward, looping", -30000, normal, 500, 1000, -1, 2900, AUDX_SOUND_FORMAT_PCM16, 1, true, 0, 0.6f, 0.8f},
      {"ping-pong", 41000, bidi, 700, 600, -1, 650, AUDX_SOUND_FORMAT_PCM16, 1, true, 0, 0.4f, 1.0f},
      {"ping-pong backward", -52000, bidi, 200, 300, -1, 450, AUDX_SOUND_FORMAT_PCM16, 1, true, 0, 1.0f, 1.0f},
      {"loop twice, then the end", 44100, normal, 2500, 400, 2, 2000, AUDX_SOUND_FORMAT_PCM16, 1, true, 0, 0.3f,
       0.9f},
      {"off the end", 47000, 0, 0, 0, 0, 1500, AUDX_SOUND_FORMAT_PCM16, 1, true, 0, 0.75f, 0.65f},
      {"off the end, unguarded", 30000, 0, 0, 0, 0, 2200, AUDX_SOUND_FORMAT_PCM16, 1, false, 0, 0.75f, 0.65f},
      {"backward off the start", -60000, 0, 0, 0, 0, 900, AUDX_SOUND_FORMAT_PCM16, 1, false, 0, 0.2f, 0.95f},
      {"starts inside a block", 40000, normal, 0, 3000, -1, 0, AUDX_SOUND_FORMAT_PCM16, 1, true, 300, 0.5f, 0.7f},
      {"8-bit", 43000, bidi, 100, 2500, -1, 0, AUDX_SOUND_FORMAT_PCM8, 1, true, 0, 0.8f, 0.6f},
      {"gains below normal", 36000, normal, 0, 3000, -1, 0, AUDX_SOUND_FORMAT_PCM16, 1, true, 0, 1e-39f, 0.5f},
      {"stereo", 36000, normal, 0, 3000, -1, 0, AUDX_SOUND_FORMAT_PCM16, 2, true, 0, 0.5f, 0.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AUDX::SystemI sys;
    sys.mDSPBlockSize = kBlock;
    sys.mOutputRate = 48000;
    ASSERT_EQ(sys.initMixer(), AUDX_OK);
    const void* data = c.format == AUDX_SOUND_FORMAT_PCM8 ? static_cast<const void*>(pcm8.data()) : pcm16.data();
    const AUDX::AUDX_WAVETABLE_SOURCE source{data, c.format, c.channels, kLength, c.guarded};
    DSPWaveTable* units[2] = {};
    for (DSPWaveTable*& u : units) {
      AUDX::DSPI* made = nullptr;
      ASSERT_EQ(sys.createDSP(DSPWaveTable::description(), &made), AUDX_OK);
      u = static_cast<DSPWaveTable*>(made);
      u->mSource = &source;
      u->mMode = c.mode;
      u->mLoopStart = c.loopStart;
      u->mLoopLength = c.loopLength;
      u->mLoopCount = c.loopCount;
      u->mFallAtEnd = true;
      u->mStartClock = c.startClock;
      u->mPosition = static_cast<uint64_t>(c.start * 4294967296.0);
      u->setFrequency(c.hz);
    }
    DSPWaveTable& plain = *units[0];
    DSPWaveTable& direct = *units[1];
    const size_t width = static_cast<size_t>(c.channels);
    std::vector<float> mixed(2 * kBlock), want(2 * kBlock), block(kBlock * width), other(kBlock * width);
    for (size_t i = 0; i < mixed.size(); ++i) mixed[i] = want[i] = static_cast<float>(i % 7) * 0.125f - 0.25f;
    for (unsigned int tick = 1; tick <= 24; ++tick) {
      SCOPED_TRACE(tick);
      float* got = nullptr;
      unsigned int length = kBlock;
      int ch = 0;
      ASSERT_EQ(plain.execute(block.data(), &got, &length, 2, &ch, AUDX_SPEAKERMODE_STEREO, tick), AUDX_OK);
      ASSERT_EQ(length, kBlock);
      const std::vector<float> plainBlock(got, got + kBlock * width);
      if (c.channels == 1)
        AUDX::AUDX_DSP_Connection_MixMonoToStereo_Scalar(plainBlock.data(), want.data(), kBlock, c.left, c.right);
      AUDX::DSPMixRequest request{mixed.data(), c.left, c.right, false};
      direct.mMixRequest = &request;
      ASSERT_EQ(direct.execute(other.data(), &got, &length, 2, &ch, AUDX_SPEAKERMODE_STEREO, tick), AUDX_OK);
      direct.mMixRequest = nullptr;
      sys.mDSPClock += kBlock;
      EXPECT_EQ(request.done, c.channels == 1);
      if (request.done) {
        ASSERT_EQ(std::memcmp(mixed.data(), want.data(), mixed.size() * sizeof(float)), 0);
        // The frames the connections note as sounded.
        EXPECT_EQ(std::memcmp(got + kBlock - 2, &plainBlock[kBlock - 2], 2 * sizeof(float)), 0);
      } else {
        EXPECT_EQ(std::vector<float>(got, got + kBlock * width), plainBlock);
      }
      ASSERT_EQ(direct.mPosition, plain.mPosition);
      ASSERT_EQ(direct.mDirection, plain.mDirection);
      ASSERT_EQ(direct.flags() & AUDX::DSPI::kFlagFinished, plain.flags() & AUDX::DSPI::kFlagFinished);
    }
    for (DSPWaveTable* u : units) u->release(true);
  }
}

// A graph of voices (wave table, head unit, mix unit) gives the same mix
// block for block whether the voices add their blocks straight into the
// mix or, their heads keeping a history (which needs whole blocks), hand
// them on to be mixed: with pans, volume changes ramping, a voice muted and
// back, a voice running off its end into the tail, and one stopped.
TEST(WaveMix, AGraphOfVoicesMixesTheSameAddingStraightIn) {
  constexpr unsigned int kBlock = 512, kLength = 4000;
  std::mt19937 rng(8);
  std::vector<int16_t> pcm(kLength + 8);
  for (int16_t& v : pcm) v = static_cast<int16_t>(static_cast<int>(rng() % 65536) - 32768);
  const AUDX::AUDX_WAVETABLE_SOURCE source{pcm.data(), AUDX_SOUND_FORMAT_PCM16, 1, kLength, true};
  struct Voice {
    float hz, pan;
    unsigned int mode;
  };
  const Voice voices[] = {{48000, -0.5f, AUDX::kModeLoopNormal},
                          {31000, 0.25f, AUDX::kModeLoopBidi},
                          {-57000, 1.0f, AUDX::kModeLoopNormal},
                          {70000, 0.0f, 0},
                          {44100, -1.0f, AUDX::kModeLoopNormal}};
  constexpr int kVoices = static_cast<int>(std::size(voices));
  struct Mixer {
    AUDX::SystemI sys;
    AUDX::DSPI* root = nullptr;
    AUDX::DSPFilter* heads[kVoices] = {};
    DSPWaveTable* waves[kVoices] = {};
    AUDX::DSPConnectionI* edges[kVoices] = {};
    std::vector<float> out;
  };
  Mixer mixers[2];
  AUDX::AUDX_DSP_DESCRIPTION_EX plain{};
  std::strcpy(plain.name, "mix");
  plain.format = AUDX_SOUND_FORMAT_PCMFLOAT;
  for (int m = 0; m < 2; ++m) {
    Mixer& x = mixers[m];
    x.sys.mDSPBlockSize = kBlock;
    x.sys.mOutputRate = 48000;
    ASSERT_EQ(x.sys.initMixer(), AUDX_OK);
    ASSERT_EQ(x.sys.createDSP(&plain, &x.root), AUDX_OK);
    ASSERT_EQ(x.root->updateTreeLevel(0), AUDX_OK);
    x.root->setActive(true);
    for (int v = 0; v < kVoices; ++v) {
      AUDX::DSPI* head = nullptr;
      AUDX::DSPI* wave = nullptr;
      ASSERT_EQ(x.sys.createDSP(&plain, &head), AUDX_OK);
      ASSERT_EQ(x.sys.createDSP(DSPWaveTable::description(), &wave), AUDX_OK);
      x.heads[v] = static_cast<AUDX::DSPFilter*>(head);
      x.waves[v] = static_cast<DSPWaveTable*>(wave);
      DSPWaveTable& w = *x.waves[v];
      w.mSource = &source;
      w.mMode = voices[v].mode;
      w.mLoopStart = 300;
      w.mLoopLength = 3000;
      w.mLoopCount = -1;
      w.mFallAtEnd = true;
      w.mPosition = voices[v].hz < 0 ? static_cast<uint64_t>(kLength - 1) << 32 : 0;
      w.setFrequency(voices[v].hz);
      head->setActive(true);
      wave->setActive(true);
      if (m == 1) {
        ASSERT_EQ(x.heads[v]->startBuffering(kBlock), AUDX_OK);
      }
      ASSERT_EQ(head->addInputInternal(wave, true, nullptr, nullptr, true), AUDX_OK);
      ASSERT_EQ(x.root->addInputInternal(head, true, nullptr, &x.edges[v], true), AUDX_OK);
      ASSERT_EQ(x.edges[v]->setPan(voices[v].pan, 2, 1, AUDX_SPEAKERMODE_STEREO), AUDX_OK);
    }
  }
  for (unsigned int tick = 1; tick <= 30; ++tick) {
    SCOPED_TRACE(tick);
    for (Mixer& x : mixers) {
      // Volume changes glide; a muted voice comes back.
      if (tick == 3) x.edges[1]->setMix(0.3f);
      if (tick == 6) x.edges[0]->setMix(0.0f);
      if (tick == 9) x.edges[0]->setMix(0.8f);
      if (tick == 12) {
        ASSERT_EQ(x.edges[2]->setPan(-0.75f, 2, 1, AUDX_SPEAKERMODE_STEREO), AUDX_OK);
      }
      if (tick == 15) x.waves[4]->setActive(false);
      if (tick == 20) x.waves[4]->setActive(true);
      std::vector<float> caller(2 * kBlock, 0.0f);
      float* got = nullptr;
      unsigned int length = kBlock;
      int ch = 0;
      ASSERT_EQ(x.root->execute(caller.data(), &got, &length, 2, &ch, AUDX_SPEAKERMODE_STEREO, tick), AUDX_OK);
      ASSERT_EQ(ch, 2);
      x.out.assign(got, got + 2 * kBlock);
      x.sys.mDSPClock += kBlock;
    }
    ASSERT_EQ(std::memcmp(mixers[0].out.data(), mixers[1].out.data(), 2 * kBlock * sizeof(float)), 0);
  }
  for (Mixer& x : mixers) {
    x.root->release(true);
    for (int v = 0; v < kVoices; ++v) {
      x.heads[v]->release(true);
      x.waves[v]->release(true);
    }
  }
}

}  // namespace
