// Connections of the mixing graph: ramps, levels, pan laws, the mix paths and
// the pool's blocks.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "audx_dspconnectioni.h"
#include "audx_dspconnectionpool.h"
#include "audx_dspi.h"
#include "audx_systemi.h"

namespace {

using AUDX::DSPConnectionI;
using AUDX::DSPConnectionPool;

// A connection with its own level storage (2 rows, `columns` columns).
struct Conn {
  // Room for three sets of levels of 2 rows each, with at least 2 columns: 12 floats for one or
  // two columns, 36 for six. The connection keeps its levels in here, so this is declared before
  // it and destroyed after it.
  std::vector<float> storage;
  DSPConnectionI c;
  AUDX::DSPI input;
  AUDX::SystemI system;
  explicit Conn(int columns = 2) : storage(static_cast<size_t>(2 * 3 * std::max(2, columns))) {
    float* cursor = storage.data();
    c.init(cursor, 2, columns);
    c.reset();
    // The connection needs an input unit that belongs to a system; without the unit, setPan fails
    // with AUDX_ERR_INTERNAL.
    input.mSystem = &system;
    c.mInputUnit = &input;
  }
};

TEST(AudxConnection, ASetMixRampsLinearlyOverSixtyFourFramesThenHoldsExactly) {
  Conn k;
  k.c.setUnity();
  ASSERT_EQ(k.c.setMix(0.5f), AUDX_OK);
  EXPECT_EQ(k.c.rampCount(), 64);
  std::vector<float> in(2 * 100, 1.0f), out(2 * 100, 0.0f);
  // 100 frames while 64 of ramp remain: 64 ramped, 36 at the final levels.
  ASSERT_EQ(k.c.mix(out.data(), in.data(), 2, 2, 100), AUDX_OK);
  // The first frame still has the old level and each later one moves by 0.5 / 64: frame 32 is at
  // 0.75 and frame 63 at about 0.508. The tolerance allows for rounding that adds up along the
  // ramp.
  for (int f = 0; f < 64; ++f) EXPECT_NEAR(out[2 * f], 1.0f - 0.5f * f / 64.0f, 1e-5f) << f;
  // Compared exactly: when the ramp ends the level must be the target itself, not the sum of 64
  // rounded steps.
  for (int f = 64; f < 100; ++f) EXPECT_EQ(out[2 * f], 0.5f) << f;
  EXPECT_EQ(k.c.current(0, 0), 0.5f);
  EXPECT_EQ(k.c.rampCount(), 0);

  // 30 frames of ramp left when a 100-frame block comes: 30 ramped, 70 mixed.
  k.c.setMix(1.0f);
  std::vector<float> part(2 * 34, 0.0f);
  k.c.mix(part.data(), in.data(), 2, 2, 34);
  EXPECT_EQ(k.c.rampCount(), 30);
  std::fill(out.begin(), out.end(), 0.0f);
  k.c.mix(out.data(), in.data(), 2, 2, 100);
  // The ramp goes on where the 34-frame block left it, at 0.5 + 0.5 * 34 / 64, about 0.77, and
  // reaches 1 at frame 30 of this block.
  EXPECT_LT(out[0], 1.0f);
  EXPECT_EQ(out[2 * 30], 1.0f);
  EXPECT_EQ(out[2 * 99 + 1], 1.0f);

  // Volumes are held to the range from -1 to 1, so -2 is accepted and stored as -1.
  EXPECT_EQ(k.c.setMix(-2.0f), AUDX_OK);
  EXPECT_EQ(k.c.volume(), -1.0f);
  // A change too small to hear starts no ramp.
  Conn q;
  q.c.setUnity();
  q.c.setMix(0.999999f);
  EXPECT_EQ(q.c.rampCount(), 0);
}

TEST(AudxConnection, LevelsAreSetAndReadByColumnsAndUnityIsChecked) {
  Conn k;
  // With one column there is a single value for each row: 0.25 for left and 0.75 for right.
  const float levels[] = {0.25f, 0.75f};
  EXPECT_EQ(k.c.setLevels(nullptr, 1), AUDX_ERR_INVALID_PARAM);
  // Zero columns is accepted and changes nothing, so the connection doesn't count as having had
  // its levels set.
  EXPECT_EQ(k.c.setLevels(levels, 0), AUDX_OK);
  EXPECT_EQ(k.c.mLevelsSet, 0);
  ASSERT_EQ(k.c.setLevels(levels, 1), AUDX_OK);
  EXPECT_EQ(k.c.target(0, 0), 0.25f);
  // Columns the caller didn't supply are set to zero, not left as they were.
  EXPECT_EQ(k.c.target(0, 1), 0.0f);
  EXPECT_EQ(k.c.target(1, 0), 0.75f);
  EXPECT_EQ(k.c.target(1, 1), 0.0f);
  float got[8];
  std::fill(got, got + 8, -1.0f);
  // Rows are laid out 4 apart as asked, so the right row starts at index 4. Columns the connection
  // doesn't have are written as zero, which the -1 filling would reveal.
  ASSERT_EQ(k.c.getLevels(got, 4), AUDX_OK);
  const float expected[8] = {0.25f, 0, 0, 0, 0.75f, 0, 0, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(got[i], expected[i]) << i;

  EXPECT_EQ(k.c.checkUnity(1, 2), AUDX_ERR_INVALID_PARAM);
  k.c.setUnity();
  EXPECT_EQ(k.c.checkUnity(2, 2), AUDX_OK);
  k.c.setMix(0.5f);
  // The volume counts towards unity: an identity matrix at half volume is no longer a plain
  // pass-through.
  EXPECT_EQ(k.c.checkUnity(2, 2), AUDX_ERR_PAN);
  Conn copy;
  ASSERT_EQ(copy.c.copy(&k.c), AUDX_OK);
  EXPECT_EQ(copy.c.volume(), 0.5f);
  // The copy takes the levels as new targets and ramps to them, so its sound doesn't jump.
  EXPECT_EQ(copy.c.rampCount(), 64);
}

TEST(AudxConnection, PanLawsByInputCountAndMode) {
  // The constant-power centre: the squares of both sides add up to 1.
  const float r05 = std::sqrt(0.5f);
  struct Case {
    float pan;
    int columns;
    AUDX_SPEAKERMODE mode;
    std::vector<float> targets;  // row 0 then row 1, `columns` each
  };
  // One input in stereo keeps constant power, while the linear mode gives (1 - pan) / 2 and (1 +
  // pan) / 2, so 0.5 becomes 0.25 and 0.75. Two inputs act as a balance: at 0.5 the left falls to
  // 1 - 0.5 and the right stays at 1. An unknown mode succeeds with all levels at zero.
  const Case cases[] = {
      {-1, 1, AUDX_SPEAKERMODE_STEREO, {1, 0}},
      {0, 1, AUDX_SPEAKERMODE_STEREO, {r05, r05}},
      {0.5f, 1, AUDX_SPEAKERMODE_STEREO_LINEAR, {0.25f, 0.75f}},
      {0, 2, AUDX_SPEAKERMODE_STEREO, {1, 0, 0, 1}},
      {0.5f, 2, AUDX_SPEAKERMODE_STEREO, {0.5f, 0, 0, 1}},
      {1, 2, AUDX_SPEAKERMODE_STEREO, {0, 0, 0, 1}},
      {0, 2, AUDX_SPEAKERMODE_PROLOGIC, {1, 0, 0, 1}},
      {0, 4, AUDX_SPEAKERMODE_STEREO, {1, 0, 0.707f, -0.707f, 0, 1, 0.707f, -0.707f}},
      {-1, 4, AUDX_SPEAKERMODE_STEREO, {1, 0, 0.707f, -0.707f, 0, 0, 0, 0}},
      {0, 4, AUDX_SPEAKERMODE_QUAD, {1, 0, 0, 0, 0, 1, 0, 0}},
      {0, 1, AUDX_SPEAKERMODE_MONO, {1, 0}},
      {0, 2, AUDX_SPEAKERMODE_RAW, {1, 0, 0, 1}},
      {0, 2, static_cast<AUDX_SPEAKERMODE>(42), {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pan " << c.pan << " columns " << c.columns << " mode " << c.mode);
    Conn k(c.columns);
    ASSERT_EQ(k.c.setPan(c.pan, 2, c.columns, c.mode), AUDX_OK);
    // Reads targets and not current levels, since no frames have been mixed to carry the ramp
    // through.
    for (int r = 0; r < 2; ++r)
      for (int col = 0; col < c.columns; ++col)
        EXPECT_FLOAT_EQ(k.c.target(r, col), c.targets[static_cast<size_t>(r * c.columns + col)]) << r << "," << col;
  }
  Conn orphan;
  orphan.c.mInputUnit = nullptr;
  EXPECT_EQ(orphan.c.setPan(0, 2, 2, AUDX_SPEAKERMODE_STEREO), AUDX_ERR_INTERNAL);
}

// Every mix path against the plain sum, on odd frame counts and an output
// that starts off the 16-byte boundary.
TEST(AudxConnection, EveryMixPathAddsThePlainSum) {
  // A fixed seed makes a failure repeat with the same numbers.
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(-1, 1);
  struct Shape {
    int out, in;
    bool cross;  // stereo levels with cross terms
  };
  // The kernel depends on the input and output counts and on whether the stereo levels have cross
  // terms, so each shape is there to reach a different path.
  const Shape shapes[] = {{2, 1, false}, {2, 2, false}, {2, 2, true}, {1, 2, false}, {2, 6, false}};
  for (const Shape& s : shapes) {
    SCOPED_TRACE(testing::Message() << s.out << "<-" << s.in << (s.cross ? " cross" : ""));
    Conn k(6);
    std::vector<float> levels(static_cast<size_t>(2 * s.in));
    // Without cross terms the two off-diagonal stereo levels are exactly zero; the other shapes
    // get random levels throughout.
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < s.in; ++c) levels[static_cast<size_t>(r * s.in + c)] = (s.in == 2 && !s.cross && r != c) ? 0 : u(rng);
    k.c.setLevels(levels.data(), s.in);
    // Let the ramp finish first.
    std::vector<float> scratch(static_cast<size_t>(64 * 8));
    std::vector<float> zeros(static_cast<size_t>(64 * 8));
    // Mixing 64 frames of silence uses up the ramp, so the block measured below is mixed at
    // constant levels.
    k.c.mix(scratch.data(), zeros.data(), s.out, s.in, 64);
    // One frame more than a multiple of four, so a loop that takes several frames at a time is
    // left with a remainder to handle.
    const unsigned frames = 101;
    std::vector<float> in(frames * static_cast<unsigned>(s.in));
    for (float& v : in) v = u(rng);
    alignas(16) float buffer[2 * 110 + 4];
    float* out = buffer + 2;  // 8 bytes past the boundary
    std::vector<float> expect(frames * static_cast<unsigned>(s.out));
    // The output starts with noise, the same in both buffers, so a path that overwrites instead of
    // adding fails.
    for (unsigned f = 0; f < frames * static_cast<unsigned>(s.out); ++f) out[f] = expect[f] = u(rng);
    for (unsigned f = 0; f < frames; ++f)
      for (int r = 0; r < s.out && r < 2; ++r) {
        float sum = 0;
        for (int c = 0; c < s.in; ++c) sum += in[f * static_cast<unsigned>(s.in) + static_cast<unsigned>(c)] * k.c.current(r, c);
        expect[f * static_cast<unsigned>(s.out) + static_cast<unsigned>(r)] += sum;
      }
    ASSERT_EQ(k.c.mix(out, in.data(), s.out, s.in, frames), AUDX_OK);
    for (unsigned f = 0; f < frames * static_cast<unsigned>(s.out); ++f) ASSERT_NEAR(out[f], expect[f], 1e-5f) << f;
  }
}

TEST(AudxConnection, VectorKernelsEqualTheScalarPathLaneForLane) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(-2, 2);
  // Covers no frames, fewer than one vector, exact multiples and multiples with a remainder. The
  // largest, 1031, must fit the 1040-frame buffers below.
  for (unsigned frames : {0u, 1u, 3u, 4u, 7u, 8u, 15u, 1024u, 1031u}) {
    SCOPED_TRACE(frames);
    std::vector<float> mono(frames), stereo(2 * frames);
    for (float& v : mono) v = u(rng);
    for (float& v : stereo) v = u(rng);
    alignas(16) static float a[2 * 1040], b[2 * 1040];
    for (unsigned i = 0; i < 2 * frames; ++i) a[i] = b[i] = u(rng);
    // The stereo kernels then add to what the mono ones left in a and b, so one comparison covers
    // both pairs. It is exact, so the vector code must do the same operations in the same order as
    // the scalar code.
    AUDX::AUDX_DSP_Connection_MixMonoToStereo_SIMD(mono.data(), a, frames, 0.3f, -0.7f);
    AUDX::AUDX_DSP_Connection_MixMonoToStereo_Scalar(mono.data(), b, frames, 0.3f, -0.7f);
    AUDX::AUDX_DSP_Connection_MixStereoToStereo_SIMD(stereo.data(), a, frames, 1.1f, 0.9f);
    AUDX::AUDX_DSP_Connection_MixStereoToStereo_Scalar(stereo.data(), b, frames, 1.1f, 0.9f);
    for (unsigned i = 0; i < 2 * frames; ++i) ASSERT_EQ(a[i], b[i]) << i;
  }
}

TEST(AudxConnectionPool, BlocksOfAtLeast128ReusedLastInFirstOutAndAtMost128Blocks) {
  DSPConnectionPool pool;
  EXPECT_EQ(pool.init(nullptr, -1, 2, 2), AUDX_ERR_INVALID_PARAM);
  // The number asked for is not the block size: 128 gives blocks of 256 and 0 gives 128. A second
  // init before anything is lent sets the size anew.
  ASSERT_EQ(pool.init(nullptr, 128, 2, 6), AUDX_OK);
  EXPECT_EQ(pool.perBlock(), 256);
  ASSERT_EQ(pool.init(nullptr, 0, 2, 2), AUDX_OK);
  EXPECT_EQ(pool.perBlock(), 128);
  EXPECT_EQ(pool.alloc(nullptr), AUDX_ERR_INVALID_PARAM);
  DSPConnectionI* a = nullptr;
  DSPConnectionI* b = nullptr;
  ASSERT_EQ(pool.alloc(&a), AUDX_OK);
  ASSERT_EQ(pool.alloc(&b), AUDX_OK);
  EXPECT_NE(a, b);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
  // A freed connection must come back unlinked and with its node's data cleared, so nothing of its
  // last use reaches the next borrower.
  ASSERT_EQ(pool.free(a), AUDX_OK);
  EXPECT_TRUE(a->mInputNode.isEmpty());
  EXPECT_EQ(a->mInputNode.data, nullptr);
  DSPConnectionI* again = nullptr;
  ASSERT_EQ(pool.alloc(&again), AUDX_OK);
  EXPECT_EQ(again, a);  // the one freed last comes out first
  // Fill all 128 blocks; the 129th block request fails.
  std::vector<DSPConnectionI*> held;
  AUDX_RESULT r = AUDX_OK;
  DSPConnectionI* c = nullptr;
  while ((r = pool.alloc(&c)) == AUDX_OK) held.push_back(c);
  EXPECT_EQ(r, AUDX_ERR_INTERNAL);
  // The 2 added are b and the reused a, still lent: 16382 + 2 = 128 * 128. That holds because
  // every block has 128 connections here.
  EXPECT_EQ(held.size() + 2, 128u * 128u);
  EXPECT_EQ(pool.blocksInUse(), 128);
  // A full pool isn't stuck: one connection given back is enough for the next request.
  ASSERT_EQ(pool.free(held.back()), AUDX_OK);
  EXPECT_EQ(pool.alloc(&c), AUDX_OK);
  EXPECT_EQ(pool.free(nullptr), AUDX_ERR_INVALID_PARAM);
  // Close gives up the blocks even though connections are still lent, so none of the pointers
  // gathered above may be used after it.
  EXPECT_EQ(pool.close(), AUDX_OK);
  EXPECT_EQ(pool.blocksInUse(), 0);
}

// The owner changes levels while the mixer mixes: no torn state and no race
// (checked by the thread sanitizer).
TEST(AudxConnection, LevelChangesWhileMixingAreSafe) {
  Conn k;
  k.c.setUnity();
  std::atomic<bool> stop{false};
  // The buffers belong to this thread; the connection and the stop flag are what the two threads
  // share. A failed ASSERT here leaves just the lambda, and the thread can still be joined.
  std::thread mixer([&] {
    alignas(16) float out[2 * 256];
    std::vector<float> in(2 * 256, 0.5f);
    while (!stop.load()) {
      std::fill(out, out + 512, 0.0f);
      k.c.mix(out, in.data(), 2, 2, 256);
      for (float v : out) ASSERT_TRUE(std::isfinite(v));
    }
  });
  // Volumes run from 0 to 0.9 and pans from -1 to 1 in steps of 0.1. As 10 and 21 share no factor,
  // all 210 pairs come up. New targets keep arriving while earlier ramps may still be running.
  for (int i = 0; i < 2000; ++i) {
    k.c.setMix((i % 10) / 10.0f);
    k.c.setPan((i % 21) / 10.0f - 1.0f, 2, 2, AUDX_SPEAKERMODE_STEREO);
  }
  // Must be set before the join, or the mixer would loop for ever and the join never return.
  stop = true;
  mixer.join();
}

}  // namespace
