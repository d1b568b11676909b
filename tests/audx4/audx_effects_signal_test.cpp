// Measured responses of the effects: filter magnitudes against their analytic
// curves, ramps, delay times, dynamics, generated waves, the pitch shifter's
// latency and shift, reverb freeze and the SFX reverb's dry path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "audx_dspi.h"
#include "audx_effects.h"
#include "audx_systemi.h"
#include "support/audx_effectrig.h"

namespace {

using AUDX::DSPI;
using audxtest::EffectRig;
using audxtest::Noise;
using audxtest::Sine;
using audxtest::ToneAmplitude;

constexpr double kPi = 3.14159265358979323846;

double dB(double x) { return 20.0 * std::log10(x); }

// The gain of a unit at `freq`, from one second of a 0.5 sine (the second half).
double measuredGain(EffectRig& rig, DSPI* u, double freq) {
  const std::vector<float> in = Sine(static_cast<float>(freq), 48000, 48000, 1);
  const std::vector<float> out = rig.runBlocks(u, in, 1, 1024);
  return ToneAmplitude(out, 1, 0, freq, 48000, 24000, 24000) / 0.5;
}

TEST(EffectSignals, FilterMagnitudesFollowTheirAnalyticCurves) {
  EffectRig rig;
  const double fs = 48000;
  struct Case {
    int type;
    float p0, p1, p2;
    double (*analytic)(double f, double p0, double p1, double p2, double fs);
  };
  static const auto butterworth4 = [](double f, double fc, double, double, double rate) {
    const double w = std::tan(kPi * f / rate) / std::tan(kPi * fc / rate);
    return 1.0 / std::sqrt(1.0 + std::pow(w, 8));
  };
  static const auto highpass = [](double f, double fc, double q, double, double rate) {
    const double w = std::tan(kPi * f / rate) / std::tan(kPi * fc / rate);
    return w * w / std::sqrt((1 - w * w) * (1 - w * w) + (w / q) * (w / q));
  };
  static const auto peaking = [](double f, double f0, double range, double a, double rate) {
    // Analog peaking band with Q = 1 / range at the warped frequency.
    const double w = std::tan(kPi * f / rate) / std::tan(kPi * f0 / rate);
    const double q = 1.0 / range;
    const double nr = 1 - w * w, ni = w * a / q, dr = 1 - w * w, di = w / (a * q);
    return std::sqrt((nr * nr + ni * ni) / (dr * dr + di * di));
  };
  const Case cases[] = {
      {AUDX::AUDX_DSP_TYPE_LOWPASS, 1000.0f, 1.0f, 0.0f, butterworth4},
      {AUDX::AUDX_DSP_TYPE_HIGHPASS, 2000.0f, 1.0f, 0.0f, highpass},
      {AUDX::AUDX_DSP_TYPE_HIGHPASS, 500.0f, 4.0f, 0.0f, highpass},
      {AUDX::AUDX_DSP_TYPE_PARAMEQ, 1000.0f, 1.0f, 3.0f, peaking},
      {AUDX::AUDX_DSP_TYPE_PARAMEQ, 4000.0f, 2.0f, 0.25f, peaking},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    SCOPED_TRACE(c.p0);
    for (double f : {100.0, 500.0, 1000.0, 1500.0, 3000.0, 8000.0}) {
      SCOPED_TRACE(f);
      DSPI* u = rig.make(c.type);
      u->setParameter(0, c.p0);
      u->setParameter(1, c.p1);
      if (c.type == AUDX::AUDX_DSP_TYPE_PARAMEQ) u->setParameter(2, c.p2);
      const double want = c.analytic(f, c.p0, c.p1, c.p2, fs);
      const double got = measuredGain(rig, u, f);
      if (want > 1e-3) EXPECT_NEAR(dB(got), dB(want), 0.1);
      else EXPECT_LT(got, 2e-3);
    }
  }
  // Lowpass Simple against the response of its two one-poles.
  for (double fc : {1000.0, 10000.0}) {
    double a;
    const double knee = fs / kPi;
    if (fc <= knee) {
      const double dt = 1.0 / fs, rc = 1.0 / (2 * kPi * fc);
      a = dt / (dt + rc);
    } else {
      a = 2.0 / 3.0 + (fc - knee) / (3.0 * (22000.0 - knee));
    }
    for (double f : {200.0, 2000.0, 9000.0}) {
      SCOPED_TRACE(f);
      DSPI* simple = rig.make(AUDX::AUDX_DSP_TYPE_LOWPASS_SIMPLE);
      simple->setParameter(0, static_cast<float>(fc));
      const double w = 2 * kPi * f / fs;
      const double one = a / std::sqrt(1 - 2 * (1 - a) * std::cos(w) + (1 - a) * (1 - a));
      EXPECT_NEAR(dB(measuredGain(rig, simple, f)), dB(one * one), 0.1);
    }
  }
}

TEST(EffectSignals, LowpassSimpleAt22000PassesBitExactlyAndHighpassAt1Point5Passes) {
  EffectRig rig;
  const std::vector<float> in = Noise(4096, 2, 7);
  DSPI* simple = rig.make(AUDX::AUDX_DSP_TYPE_LOWPASS_SIMPLE);
  simple->setParameter(0, 22000.0f);
  EXPECT_EQ(rig.run(simple, in, 2), in);
  DSPI* hp = rig.make(AUDX::AUDX_DSP_TYPE_HIGHPASS);
  hp->setParameter(0, 1.5f);
  rig.run(hp, in, 2);  // the ramp down to 1.5 Hz
  EXPECT_EQ(rig.run(hp, in, 2), in);
}

// The Lowpass output of an impulse on a clear history is the overall gain,
// a known function of the cutoff: it shows the cutoff of that frame.
double lowpassGainAt(double fc, double fs) {
  const double t = std::tan(kPi * fc / fs);
  double k = 1;
  for (double b1 : {0.76536697, 1.8477590}) k /= 1.0 / (t * t) + b1 / t + 1.0;
  return k;
}

TEST(EffectSignals, LowpassRampMovesOneFrameAtATimeAndLandsOnTheTarget) {
  std::vector<double> steps = {5000};
  while (steps.back() > 1000) {
    const double c = steps.back();
    const double step = c / 100 + 10;
    steps.push_back(c - step <= 1000 ? 1000 : c - step);
  }
  EXPECT_NEAR(steps[0] - steps[1], 60.0, 1e-3);
  EXPECT_NEAR(steps[1] - steps[2], 59.4, 1e-3);
  for (size_t frame : {size_t{0}, size_t{1}, steps.size() - 3, steps.size() - 2}) {
    SCOPED_TRACE(frame);
    EffectRig rig;
    DSPI* u = rig.make(AUDX::AUDX_DSP_TYPE_LOWPASS);
    u->setParameter(0, 1000.0f);
    std::vector<float> in(frame + 1, 0.0f);
    in[frame] = 1.0f;
    const std::vector<float> out = rig.run(u, in, 1);
    EXPECT_NEAR(out[frame] / lowpassGainAt(steps[frame + 1], 48000), 1.0, 1e-4);
  }
}

TEST(EffectSignals, HighpassAtItsMaximumIsSilentAndLowpassBelow10Hz) {
  EffectRig rig(22050);
  DSPI* hp = rig.make(AUDX::AUDX_DSP_TYPE_HIGHPASS);
  hp->setParameter(0, 15000.0f);
  EXPECT_FLOAT_EQ(rig.get(hp, 0), 11015.0f);
  const std::vector<float> in = Noise(22050, 2, 3);
  const std::vector<float> out = rig.runBlocks(hp, in, 2, 1024);
  for (size_t i = out.size() - 2048; i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f);
  // At 22,050 Hz the Lowpass cutoff is lowered to 11,015 Hz and passes the input.
  DSPI* lp = rig.make(AUDX::AUDX_DSP_TYPE_LOWPASS);
  lp->setParameter(0, 22000.0f);
  rig.run(lp, in, 2);
  EXPECT_EQ(rig.run(lp, in, 2), in);
}

// Once the input falls silent no recursive filter gives denormal numbers,
// whatever the channel count: a burst of noise, then five seconds of
// silence.
TEST(EffectSignals, FiltersGiveNoDenormalsAfterTheirInputFallsSilent) {
  const int types[] = {AUDX::AUDX_DSP_TYPE_LOWPASS, AUDX::AUDX_DSP_TYPE_ITLOWPASS, AUDX::AUDX_DSP_TYPE_LOWPASS_SIMPLE,
                       AUDX::AUDX_DSP_TYPE_HIGHPASS, AUDX::AUDX_DSP_TYPE_PARAMEQ};
  for (int type : types) {
    for (int channels : {1, 2, 3, 6}) {
      SCOPED_TRACE(testing::Message() << "type " << type << ", " << channels << " channels");
      EffectRig rig(48000, channels);
      DSPI* u = rig.make(type);
      ASSERT_NE(u, nullptr);
      std::vector<float> in = Noise(4800, channels, 5);
      in.resize(static_cast<size_t>(48000 * 5 + 4800) * static_cast<size_t>(channels), 0.0f);
      const std::vector<float> out = rig.runBlocks(u, in, channels, 1024);
      const size_t denormals = static_cast<size_t>(
          std::count_if(out.begin(), out.end(), [](float v) { return std::fpclassify(v) == FP_SUBNORMAL; }));
      EXPECT_EQ(denormals, 0u);
    }
  }
}

TEST(EffectSignals, ItLowpassWithoutASignalPathIsSilent) {
  EffectRig rig;
  DSPI* u = rig.make(AUDX::AUDX_DSP_TYPE_ITLOWPASS);
  u->setParameter(0, 1.0f);
  u->setParameter(1, 127.0f);
  const std::vector<float> out = rig.run(u, Noise(512, 2, 1), 2);
  for (float v : out) ASSERT_EQ(v, 0.0f);
  u->setParameter(0, 3000.0f);
  u->setParameter(1, 10.0f);
  const std::vector<float> in = Sine(500.0f, 48000, 48000, 1);
  const std::vector<float> pass = rig.runBlocks(u, in, 1, 1024);
  EXPECT_GT(ToneAmplitude(pass, 1, 0, 500.0, 48000, 24000, 24000), 0.4);
}

TEST(EffectSignals, EchoRepeatsAnImpulseEvery24000FramesAt48kHz) {
  EffectRig rig;
  DSPI* u = rig.make(AUDX::AUDX_DSP_TYPE_ECHO);
  u->setParameter(1, 1.0f);
  u->setParameter(3, 0.0f);
  std::vector<float> in(24000 * 4 * 2, 0.0f);
  in[0] = 0.5f;
  const std::vector<float> out = rig.runBlocks(u, in, 2, 1024);
  for (size_t f = 0; f < 24000 * 4; ++f) {
    const float want = (f % 24000 == 0 && f > 0) ? 0.5f : 0.0f;
    ASSERT_NEAR(out[f * 2], want, 1.0f / 32767.0f) << f;
    ASSERT_EQ(out[f * 2 + 1], 0.0f);
  }
  // Values beyond full scale are stored at the 16-bit limits.
  DSPI* hot = rig.make(AUDX::AUDX_DSP_TYPE_ECHO);
  hot->setParameter(0, 10.0f);
  hot->setParameter(3, 0.0f);
  hot->setParameter(1, 0.0f);
  std::vector<float> big(480 * 2 * 2, 0.0f);
  big[0] = 3.0f;
  big[1] = -3.0f;
  const std::vector<float> echoed = rig.run(hot, big, 2);
  EXPECT_NEAR(echoed[480 * 2], 1.0f, 1e-6f);
  EXPECT_NEAR(echoed[480 * 2 + 1], -32768.0f / 32767.0f, 1e-6f);
  // Max channels 0 on a stereo mixer: a 6-channel input passes unchanged,
  // also across a mask change.
  DSPI* wide = rig.make(AUDX::AUDX_DSP_TYPE_ECHO);
  const std::vector<float> six = Noise(2048, 6, 5);
  EXPECT_EQ(rig.run(wide, six, 6), six);
  wide->mState.speakermask = 0x5;
  EXPECT_EQ(rig.run(wide, six, 6), six);
}

// The vector line step equals the scalar one lane for lane, saturation and
// the run's ragged end included, also when input and output are one buffer.
TEST(EffectSignals, EchoLineVectorKernelEqualsTheScalarOne) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-2.0f, 2.0f);
  std::uniform_int_distribution<int> s(-32768, 32767);
  for (size_t count : {size_t{0}, size_t{1}, size_t{7}, size_t{8}, size_t{9}, size_t{1031}}) {
    for (bool inPlace : {false, true}) {
      SCOPED_TRACE(testing::Message() << count << (inPlace ? " in place" : ""));
      std::vector<float> in(count), a(count), b(count);
      std::vector<short> la(count), lb(count);
      for (size_t i = 0; i < count; ++i) {
        in[i] = u(rng);
        la[i] = lb[i] = static_cast<short>(i % 5 == 0 ? (i % 2 ? 32767 : -32768) : s(rng));
      }
      if (inPlace) a = b = in;
      AUDX::AUDX_DSP_Echo_Line_SIMD(inPlace ? a.data() : in.data(), a.data(), la.data(), count, 0.7f, 0.4f, 0.95f);
      AUDX::AUDX_DSP_Echo_Line_Scalar(inPlace ? b.data() : in.data(), b.data(), lb.data(), count, 0.7f, 0.4f, 0.95f);
      for (size_t i = 0; i < count; ++i) {
        ASSERT_EQ(a[i], b[i]) << i;
        ASSERT_EQ(la[i], lb[i]) << i;
      }
    }
  }
}

TEST(EffectSignals, ItEchoWithoutFeedbackIsAPureDelayPerSide) {
  EffectRig rig;
  DSPI* u = rig.make(AUDX::AUDX_DSP_TYPE_ITECHO);
  u->setParameter(0, 100.0f);
  u->setParameter(1, 0.0f);
  u->setParameter(2, 10.0f);
  u->setParameter(3, 25.0f);
  u->setParameter(4, 1.0f);
  const std::vector<float> in = Noise(4800, 2, 8);
  const std::vector<float> out = rig.runBlocks(u, in, 2, 1024);
  for (size_t f = 0; f < 4800; ++f) {
    ASSERT_EQ(out[f * 2], f >= 480 ? in[(f - 480) * 2] : 0.0f);
    ASSERT_EQ(out[f * 2 + 1], f >= 1200 ? in[(f - 1200) * 2 + 1] : 0.0f);
  }
}

TEST(EffectSignals, DelayCopiesAtZeroDelaysAndLowersToTheMaximum) {
  EffectRig rig;
  DSPI* u = rig.make(AUDX::AUDX_DSP_TYPE_DELAY);
  const std::vector<float> in = Noise(4096, 3, 2);
  EXPECT_EQ(rig.runBlocks(u, in, 3, 1024), in);
  u->setParameter(1, 5.0f);
  u->setParameter(2, 50.0f);
  u->mState.speakermask = 0x1;  // any processed channel delays them all
  const std::vector<float> out = rig.runBlocks(u, in, 3, 1024);
  EXPECT_FLOAT_EQ(rig.get(u, 2), 10.0f);
  for (size_t f = 1000; f < 4096; ++f) {
    ASSERT_EQ(out[f * 3], in[f * 3]);
    ASSERT_EQ(out[f * 3 + 1], in[(f - 240) * 3 + 1]);
    ASSERT_EQ(out[f * 3 + 2], in[(f - 480) * 3 + 2]);
  }
}

// A smaller maximum makes a shorter line: a delay kept from before is cut
// to the new maximum instead of reading past the line's end.
TEST(EffectSignals, ALoweredMaximumCutsTheDelaysKeptFromBefore) {
  EffectRig rig;
  DSPI* u = rig.make(AUDX::AUDX_DSP_TYPE_DELAY);
  const std::vector<float> in = Noise(4096, 2, 5);
  u->setParameter(16, 100.0f);
  u->setParameter(1, 80.0f);
  rig.runBlocks(u, in, 2, 1024);
  u->setParameter(16, 10.0f);  // channel 1 still asks for 80 ms
  const std::vector<float> out = rig.runBlocks(u, in, 2, 1024);
  for (size_t f = 1000; f < 4096; ++f) ASSERT_EQ(out[f * 2 + 1], in[(f - 480) * 2 + 1]) << f;
}

TEST(EffectSignals, FlangeAndChorusUseTheirMinimumLines) {
  EffectRig rig;
  std::vector<float> impulse(256 * 2, 0.0f);
  impulse[0] = impulse[1] = 0.5f;
  DSPI* flange = rig.make(AUDX::AUDX_DSP_TYPE_FLANGE);
  flange->setParameter(0, 0.0f);
  flange->setParameter(1, 1.0f);
  flange->setParameter(2, 0.01f);
  DSPI* chorus = rig.make(AUDX::AUDX_DSP_TYPE_CHORUS);
  chorus->setParameter(0, 0.0f);
  chorus->setParameter(4, 0.0f);
  for (DSPI* u : {flange, chorus}) {
    const std::vector<float> out = rig.run(u, impulse, 2);
    double early = 0, late = 0;
    for (size_t f = 0; f < 256; ++f) (f < 12 ? early : late) += std::fabs(out[f * 2]);
    EXPECT_GT(early, 0.1);
    EXPECT_LT(late, 0.02);
  }
}

TEST(EffectSignals, CompressorSettlesAtTheThreshold) {
  EffectRig rig;
  DSPI* u = rig.make(AUDX::AUDX_DSP_TYPE_COMPRESSOR);
  const std::vector<float> quiet = Sine(1000.0f, 48000, 4800, 2, 0.5f);
  EXPECT_EQ(rig.runBlocks(u, quiet, 2, 1024), quiet);
  u->setParameter(0, -20.0f);
  const std::vector<float> loud = Sine(1000.0f, 48000, 48000, 2, 1.0f);
  const std::vector<float> out = rig.runBlocks(u, loud, 2, 1024);
  EXPECT_NEAR(ToneAmplitude(out, 2, 0, 1000.0, 48000, 36000, 12000), 0.1, 0.01);
}

TEST(EffectSignals, NormalizeFollowsPeaksAndFallsByOneASample) {
  EffectRig rig;
  DSPI* u = rig.make(AUDX::AUDX_DSP_TYPE_NORMALIZE);
  u->setParameter(0, 0.0f);
  std::vector<float> in = {0.25f, 0.0f, 0.0f, 0.001f};
  const std::vector<float> out = rig.run(u, in, 1);
  EXPECT_FLOAT_EQ(out[0], 1.0f);
  EXPECT_FLOAT_EQ(out[3], 0.001f * 10.0f);  // the lowest volume 0.1 holds the gain at 10
}

TEST(EffectSignals, DistortionLevelsZeroAndOne) {
  EffectRig rig;
  DSPI* u = rig.make(AUDX::AUDX_DSP_TYPE_DISTORTION);
  u->setParameter(0, 0.0f);
  const std::vector<float> in = Noise(1000, 2, 4);
  EXPECT_EQ(rig.run(u, in, 2), in);
  u->setParameter(0, 1.0f);
  EXPECT_NEAR(rig.run(u, std::vector<float>{0.5f}, 1)[0], 0.99995f, 1e-5f);
}

TEST(EffectSignals, DistortionIsTheClipperSampleForSample) {
  // Every sample g x / (1 + k |x|) exactly, whichever run the processor
  // takes, over lengths that leave a remainder and in place.
  EffectRig rig;
  DSPI* u = rig.make(AUDX::AUDX_DSP_TYPE_DISTORTION);
  for (float level : {0.01f, 0.5f, 0.99f, 1.0f}) {
    u->setParameter(0, level);
    const float k = level < 1.0f ? 2.0f * level / (1.0f - level) : 19994.681640625f;
    const float g = k + 1.0f;
    for (int channels : {1, 2, 6}) {
      SCOPED_TRACE(testing::Message() << level << " " << channels);
      std::vector<float> x = Noise(1021, channels, 8, 1.3f);
      const std::vector<float> in = x;
      u->mState.instance = u;
      u->description().read(&u->mState, x.data(), x.data(), 1021, channels, channels);
      for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(x[i], g * in[i] / (1.0f + k * std::fabs(in[i]))) << i;
    }
  }
}

TEST(EffectSignals, OscillatorSquareTurnsOncePerPhaseCycle) {
  EffectRig rig(44100);
  DSPI* u = rig.make(AUDX::AUDX_DSP_TYPE_OSCILLATOR);
  u->setParameter(0, 1.0f);
  u->setParameter(1, 11025.0f);
  const std::vector<float> out = rig.run(u, std::vector<float>(24, 0.0f), 1);
  for (size_t i = 0; i < 24; ++i) EXPECT_EQ(out[i], (i / 4) % 2 == 0 ? 1.0f : -1.0f) << i;
  // Sine at the set frequency, triangle at half of it.
  u->setParameter(0, 0.0f);
  u->setParameter(1, 441.0f);
  const std::vector<float> sine = rig.run(u, std::vector<float>(44100, 0.0f), 1);
  EXPECT_NEAR(ToneAmplitude(sine, 1, 0, 441.0, 44100, 0, 44100), 1.0, 1e-3);
}

TEST(EffectSignals, TremoloSquareSwitchesAtAQuarterAndThreeQuarters) {
  EffectRig rig;
  DSPI* u = rig.make(AUDX::AUDX_DSP_TYPE_TREMOLO);
  u->setParameter(0, 20.0f);  // 2400 frames a cycle
  u->setParameter(5, 1.0f);
  std::vector<float> ones(2400 * 4, 1.0f);
  const std::vector<float> out = rig.runBlocks(u, ones, 1, 1024);
  for (size_t f = 2400; f < 2400 * 4; ++f) {
    const size_t p = f % 2400;
    ASSERT_NEAR(out[f], (p >= 600 && p < 1800) ? 1.0f : 0.0f, 1e-5f) << f;
  }
  // Depth 0 passes the signal at level 1.
  DSPI* flat = rig.make(AUDX::AUDX_DSP_TYPE_TREMOLO);
  flat->setParameter(1, 0.0f);
  const std::vector<float> same = rig.runBlocks(flat, ones, 1, 1024);
  for (size_t f = 256; f < same.size(); ++f) ASSERT_NEAR(same[f], 1.0f, 1e-5f);
  // Spread 1 on two channels puts them half a cycle apart.
  DSPI* spread = rig.make(AUDX::AUDX_DSP_TYPE_TREMOLO);
  spread->setParameter(0, 20.0f);
  spread->setParameter(5, 1.0f);
  spread->setParameter(7, 1.0f);
  const std::vector<float> two = rig.runBlocks(spread, std::vector<float>(2400 * 4 * 2, 1.0f), 2, 1024);
  for (size_t f = 2400; f < 2400 * 4; ++f) ASSERT_NEAR(two[f * 2], 1.0f - two[f * 2 + 1], 1e-5f) << f;
}

// A frame of N samples is complete only once its oldest hop has had all its
// overlaps, so pitch 1.0 gives the input back, at unity gain, N frames later.
TEST(EffectSignals, PitchShifterOneIsADelayedCopyAndTwoDoublesASine) {
  EffectRig rig;
  DSPI* one = rig.make(AUDX::AUDX_DSP_TYPE_PITCHSHIFT);
  const std::vector<float> in = Noise(48000, 2, 31);
  const std::vector<float> out = rig.runBlocks(one, in, 2, 1024);
  double err = 0, ref = 0;
  for (size_t f = 4096; f < 48000; ++f) {
    err += std::pow(out[f * 2] - in[(f - 1024) * 2], 2);
    ref += std::pow(in[(f - 1024) * 2], 2);
  }
  EXPECT_LT(err / ref, 0.02);  // about -21 dB of vocoder error on noise
  // Two units of different sizes at once, each doubling its sine.
  DSPI* a = rig.make(AUDX::AUDX_DSP_TYPE_PITCHSHIFT);
  DSPI* b = rig.make(AUDX::AUDX_DSP_TYPE_PITCHSHIFT);
  a->setParameter(0, 2.0f);
  b->setParameter(0, 2.0f);
  b->setParameter(1, 4096.0f);
  const std::vector<float> tone = Sine(1500.0f, 48000, 48000, 1, 0.5f);
  std::vector<float> oa(tone.size()), ob(tone.size());
  for (size_t f = 0; f < tone.size(); f += 1024) {
    std::vector<float> block(tone.begin() + static_cast<long>(f), tone.begin() + static_cast<long>(f + 1024 < tone.size() ? f + 1024 : tone.size()));
    const std::vector<float> ra = rig.run(a, block, 1), rb = rig.run(b, block, 1);
    std::copy(ra.begin(), ra.end(), oa.begin() + static_cast<long>(f));
    std::copy(rb.begin(), rb.end(), ob.begin() + static_cast<long>(f));
  }
  for (const std::vector<float>* o : {&oa, &ob}) {
    const double at = ToneAmplitude(*o, 1, 0, 3000.0, 48000, 16000, 32000);
    const double off = ToneAmplitude(*o, 1, 0, 3000.0 + 47.0 * 3, 48000, 16000, 32000);
    const double orig = ToneAmplitude(*o, 1, 0, 1500.0, 48000, 16000, 32000);
    EXPECT_GT(at, 0.2);
    EXPECT_LT(off, at / 10);
    EXPECT_LT(orig, at / 10);
  }
  // A silent block writes zeros and leaves the state where it stood.
  const std::vector<float> quiet(1024 * 2, 0.0f);
  EXPECT_EQ(rig.run(one, quiet, 2), quiet);
  // Max channels 2 on a 6-channel input: fewer states than channels, a copy.
  one->setParameter(3, 2.0f);
  const std::vector<float> six = Noise(1024, 6, 1);
  EXPECT_EQ(rig.run(one, six, 6), six);
}

TEST(EffectSignals, ReverbFreezeKeepsItsEnergyAndMonoStaysInItsChannel) {
  EffectRig rig;
  DSPI* u = rig.make(AUDX::AUDX_DSP_TYPE_REVERB);
  u->setParameter(3, 0.0f);
  std::vector<float> impulse(4800 * 2, 0.0f);
  impulse[0] = impulse[1] = 1.0f;
  rig.runBlocks(u, impulse, 2, 1024);
  u->setParameter(5, 1.0f);
  const std::vector<float> silence(48000 * 11 * 2, 0.0f);
  const std::vector<float> out = rig.runBlocks(u, silence, 2, 1024);
  auto energy = [&out](size_t second) {
    double e = 0;
    for (size_t i = second * 96000; i < (second + 1) * 96000; ++i) e += static_cast<double>(out[i]) * out[i];
    return e;
  };
  // The lines lose nothing; what is heard beats a little from second to
  // second as the combs' periods drift against each other.
  double first = 0, last = 0;
  for (size_t k = 1; k <= 5; ++k) first += energy(k);
  for (size_t k = 6; k <= 10; ++k) last += energy(k);
  ASSERT_GT(first, 1e-3);
  EXPECT_NEAR(last / first, 1.0, 0.01);
  for (size_t k = 1; k <= 10; ++k) EXPECT_NEAR(energy(k) / energy(1), 1.0, 0.03) << k;
  // Mono: both sides fed from channel 0; only channel 0 written.
  DSPI* mono = rig.make(AUDX::AUDX_DSP_TYPE_REVERB);
  std::vector<float> one(4096, 0.0f);
  one[0] = 1.0f;
  const std::vector<float> wet = rig.run(mono, one, 1);
  double tail = 0;
  for (size_t i = 2000; i < 4096; ++i) tail += std::fabs(wet[i]);
  EXPECT_GT(tail, 0.01);
  // Wet 0 and dry 0.5 give the input.
  DSPI* dry = rig.make(AUDX::AUDX_DSP_TYPE_REVERB);
  dry->setParameter(2, 0.0f);
  dry->setParameter(3, 0.5f);
  const std::vector<float> in = Noise(2048, 2, 3);
  EXPECT_EQ(rig.run(dry, in, 2), in);
}

TEST(EffectSignals, ReverbIsTheSameWhateverTheBlockLength) {
  // The combs run whole stretches of their lines at once: blocks of 1 and
  // 37 frames (every stretch a remainder) must give what 1,024 give, over
  // several turns of every line, in stereo and in mono.
  EffectRig rig;
  for (int channels : {2, 1}) {
    const std::vector<float> in = Noise(6000, channels, 12, 0.8f);
    std::vector<std::vector<float>> outs;
    for (unsigned int block : {1024u, 37u, 1u}) {
      DSPI* u = rig.make(AUDX::AUDX_DSP_TYPE_REVERB);
      u->setParameter(0, 0.9f);
      u->setParameter(1, 0.3f);
      outs.push_back(rig.runBlocks(u, in, channels, block));
    }
    for (size_t b = 1; b < outs.size(); ++b)
      for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(outs[b][i], outs[0][i]) << channels << " " << b << " " << i;
  }
}

TEST(EffectSignals, SfxReverbPassesTheDrySignalAndAppliesChangesAtTheCoresUpdate) {
  EffectRig rig;
  DSPI* u = rig.make(AUDX::AUDX_DSP_TYPE_SFXREVERB);
  rig.sys.flushDSPConnectionRequests(true);
  const std::vector<float> in = Noise(8192, 2, 6);
  const std::vector<float> out = rig.runBlocks(u, in, 2, 1024);
  for (size_t i = 0; i < in.size(); ++i) ASSERT_NEAR(out[i], in[i], 1e-4f);
  u->setParameter(1, -1000.0f);
  EXPECT_EQ(rig.get(u, 1), -10000.0f);
  rig.sys.flushDSPConnectionRequests(true);
  EXPECT_EQ(rig.get(u, 1), -1000.0f);
  // With the room up the reverberation is heard after the input stops.
  u->setParameter(1, 0.0f);
  u->setParameter(8, 0.0f);
  rig.sys.flushDSPConnectionRequests(true);
  std::vector<float> burst(48000 * 2, 0.0f);
  for (size_t i = 0; i < 4800 * 2; ++i) burst[i] = in[i];
  const std::vector<float> tail = rig.runBlocks(u, burst, 2, 1024);
  double e = 0;
  for (size_t i = 9600 * 2; i < 24000 * 2; ++i) e += std::fabs(tail[i]);
  EXPECT_GT(e, 1.0);
  // Input and output channel counts that differ: only the output is written.
  const std::vector<float> six = Noise(1024, 6, 2);
  const std::vector<float> two = rig.run(u, six, 6, 2);
  EXPECT_EQ(two.size(), 2048u);
}

}  // namespace
