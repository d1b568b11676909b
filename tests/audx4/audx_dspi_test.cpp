// Speaker level matrices and sample conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "audx_dspi.h"

namespace {

using AUDX::DSPI;

// Runs two static DSPI functions over tables of cases: the one that turns eight speaker levels
// into a gain matrix, and the one that converts samples between float and integer formats. A case
// lists its levels by position, a to h, and those it leaves out stay 0; matrix then hands back one
// row of gains per output speaker with one column per input channel. Most conversions take a
// single sample, and a last run of 1024 checks that two output strides agree.
struct Levels {
  float a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, g = 0, h = 0;
};

std::vector<float> matrix(const Levels& l, AUDX_SPEAKERMODE mode, int in, AUDX_SPEAKERMAPTYPE map, int* count) {
  // -99 marks entries never written, which a refused case must leave in place. The buffer is later
  // cut to rows x inputs, the block that each expected list spells out row by row.
  std::vector<float> m(8 * 16, -99.0f);
  DSPI::calculateSpeakerLevels(l.a, l.b, l.c, l.d, l.e, l.f, l.g, l.h, mode, in, map, m.data(), count);
  m.resize(static_cast<size_t>(DSPI::speakerRows(mode) * in));
  return m;
}

TEST(AudxSpeakerLevels, MatricesByModeInputsAndMap) {
  const float s15 = std::sqrt(1.5f);
  struct Case {
    const char* what;
    Levels l;
    AUDX_SPEAKERMODE mode;
    int in;
    AUDX_SPEAKERMAPTYPE map;
    std::vector<float> expected;  // empty: nothing written, count 0
  };
  // Stereo from mono with a = c = 1 gives sqrt(1.5) left and sqrt(0.5) right, which fits the root
  // of a squared plus half of c squared. Quad from mono gives a + c = 4 and b + c = 5, then e and
  // f. Prologic squares: 2 x 2 = 4, 3 x 3 = 9, and halved for the rear, 16 / 2 = 8 and 25 / 2 =
  // 12.5. Levels that are powers of two show which one landed where: in the alternative order the
  // left row 1, 2, 0, 8, 0, 4 is a, c/2, nothing, e/2, nothing, d/2.
  const Case cases[] = {
      {"stereo, mono in, a = b = 1", {1, 1}, AUDX_SPEAKERMODE_STEREO, 1, AUDX_SPEAKERMAPTYPE_DEFAULT, {1, 1}},
      {"stereo, mono in, a = c = 1", {1, 0, 1}, AUDX_SPEAKERMODE_STEREO, 1, AUDX_SPEAKERMAPTYPE_DEFAULT, {s15, std::sqrt(0.5f)}},
      {"mono, stereo in", {1, 1}, AUDX_SPEAKERMODE_MONO, 2, AUDX_SPEAKERMAPTYPE_DEFAULT, {1, 0}},
      {"stereo, 3 in", {1, 1}, AUDX_SPEAKERMODE_STEREO, 3, AUDX_SPEAKERMAPTYPE_DEFAULT, {}},
      {"stereo, all stereo, 4 in", {0.5f, 0.25f}, AUDX_SPEAKERMODE_STEREO, 4, AUDX_SPEAKERMAPTYPE_ALLSTEREO,
       {0.5f, 0, 0.5f, 0, 0, 0.25f, 0, 0.25f}},
      {"stereo, all mono, 2 in", {0, 0, 1}, AUDX_SPEAKERMODE_STEREO, 2, AUDX_SPEAKERMAPTYPE_ALLMONO,
       {0.707f, 0.707f, 0.707f, 0.707f}},
      {"stereo, 6 in, alternative order", {1, 2, 4, 8, 16, 32}, AUDX_SPEAKERMODE_STEREO, 6, AUDX_SPEAKERMAPTYPE_51_PROTOOLS,
       {1, 2, 0, 8, 0, 4, 0, 2, 2, 0, 16, 4}},
      {"prologic, 4 in, squared", {2, 3, 0, 0, 4, 5}, AUDX_SPEAKERMODE_PROLOGIC, 4, AUDX_SPEAKERMAPTYPE_DEFAULT,
       {4, 0, 8, 0, 0, 9, 0, 12.5f}},
      {"prologic, 8 in", {1, 1}, AUDX_SPEAKERMODE_PROLOGIC, 8, AUDX_SPEAKERMAPTYPE_DEFAULT, {}},
      {"quad, mono in", {1, 2, 3, 0, 5, 6}, AUDX_SPEAKERMODE_QUAD, 1, AUDX_SPEAKERMAPTYPE_DEFAULT, {4, 5, 5, 6}},
      {"5.1, stereo in", {1, 2, 4, 8, 16, 32}, AUDX_SPEAKERMODE_5POINT1, 2, AUDX_SPEAKERMAPTYPE_DEFAULT,
       {1, 0, 0, 2, 2, 2, 4, 4, 16, 0, 0, 32}},
      {"surround, 6 in drops LFE", {1, 2, 4, 8, 16, 32}, AUDX_SPEAKERMODE_SURROUND, 6, AUDX_SPEAKERMAPTYPE_DEFAULT,
       {1, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 32}},
      {"raw mode", {1, 1}, AUDX_SPEAKERMODE_RAW, 1, AUDX_SPEAKERMAPTYPE_DEFAULT, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int count = -1;
    std::vector<float> m = matrix(c.l, c.mode, c.in, c.map, &count);
    if (c.expected.empty()) {
      EXPECT_EQ(count, 0);
      for (float v : m) EXPECT_EQ(v, -99.0f);  // untouched
      continue;
    }
    EXPECT_EQ(count, c.in);
    ASSERT_EQ(m.size(), c.expected.size());
    for (size_t i = 0; i < m.size(); ++i) EXPECT_FLOAT_EQ(m[i], c.expected[i]) << "entry " << i;
  }
}

TEST(AudxConvert, FloatAndIntegerFormatsClampAndTruncate) {
  struct ToInt {
    float in;
    AUDX_SOUND_FORMAT format;
    int32_t expected;
  };
  // Samples are scaled, clamped and cut towards zero: 0.5 x 32768 = 16384, 1.0 stops at 32767, and
  // -0.00002 x 32768 = -0.66 becomes 0, not -1. PCM32 stops at -2147483647, one short of the
  // type's minimum, and NaN gives 0.
  const ToInt cases[] = {
      {1.0f, AUDX_SOUND_FORMAT_PCM16, 32767},        {-1.0f, AUDX_SOUND_FORMAT_PCM16, -32768},
      {2.0f, AUDX_SOUND_FORMAT_PCM16, 32767},        {0.5f, AUDX_SOUND_FORMAT_PCM16, 16384},
      {-0.00002f, AUDX_SOUND_FORMAT_PCM16, 0},       {1.0f, AUDX_SOUND_FORMAT_PCM8, 127},
      {-2.0f, AUDX_SOUND_FORMAT_PCM8, -128},         {-2.0f, AUDX_SOUND_FORMAT_PCM32, -2147483647},
      {2.0f, AUDX_SOUND_FORMAT_PCM32, 2147483647},   {1.0f, AUDX_SOUND_FORMAT_PCM24, 8388607},
      {-0.5f, AUDX_SOUND_FORMAT_PCM24, -4194304},    {NAN, AUDX_SOUND_FORMAT_PCM16, 0},
  };
  for (const ToInt& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in << " format " << c.format);
    unsigned char out[4] = {};
    ASSERT_EQ(DSPI::convert(out, &c.in, c.format, AUDX_SOUND_FORMAT_PCMFLOAT, 1, 1, 1, 1.0f), AUDX_OK);
    int32_t got = 0;
    switch (c.format) {
      case AUDX_SOUND_FORMAT_PCM8: got = static_cast<int8_t>(out[0]); break;
      case AUDX_SOUND_FORMAT_PCM16: got = static_cast<int16_t>(out[0] | out[1] << 8); break;
      // The shift up and back down copies bit 23 into the top byte, so 0xC00000 reads as -4194304.
      case AUDX_SOUND_FORMAT_PCM24: got = (out[0] | out[1] << 8 | out[2] << 16) << 8 >> 8; break;
      default: got = static_cast<int32_t>(out[0] | out[1] << 8 | out[2] << 16 | static_cast<uint32_t>(out[3]) << 24);
    }
    EXPECT_EQ(got, c.expected);
  }

  int8_t pcm8 = -128;
  float f = 0;
  ASSERT_EQ(DSPI::convert(&f, &pcm8, AUDX_SOUND_FORMAT_PCMFLOAT, AUDX_SOUND_FORMAT_PCM8, 1, 1, 1, 1.0f), AUDX_OK);
  EXPECT_EQ(f, -1.0f);
  // Float to float is clamped; integers to float are not.
  float loud = 3.0f;
  DSPI::convert(&f, &loud, AUDX_SOUND_FORMAT_PCMFLOAT, AUDX_SOUND_FORMAT_PCMFLOAT, 1, 1, 1, 1.0f);
  EXPECT_EQ(f, 1.0f);
  int16_t full = 32767;
  DSPI::convert(&f, &full, AUDX_SOUND_FORMAT_PCMFLOAT, AUDX_SOUND_FORMAT_PCM16, 1, 1, 1, 2.0f);
  EXPECT_FLOAT_EQ(f, 2.0f * 32767.0f / 32768.0f);

  // PCM24 stereo with a stride of 2: each sample's three consecutive bytes.
  const unsigned char pcm24[] = {0x00, 0x00, 0x40, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xC0, 0x01, 0x00, 0x00};
  float left[2] = {};
  // The last four arguments are sample count, output stride, input stride and gain. The second
  // left sample therefore starts at byte 6: 0xC00000 is -4194304, and over 8388608 that gives
  // -0.5.
  ASSERT_EQ(DSPI::convert(left, pcm24, AUDX_SOUND_FORMAT_PCMFLOAT, AUDX_SOUND_FORMAT_PCM24, 2, 1, 2, 1.0f), AUDX_OK);
  EXPECT_EQ(left[0], 0.5f);
  EXPECT_EQ(left[1], -0.5f);

  int16_t a = 1, b = 0;
  EXPECT_EQ(DSPI::convert(&b, &a, AUDX_SOUND_FORMAT_PCM16, AUDX_SOUND_FORMAT_PCM16, 1, 1, 1, 1.0f), AUDX_ERR_DSP_FORMAT);
  EXPECT_EQ(b, 0);
  // An unknown output format is answered with AUDX_OK but writes nothing: f is still about 2 here,
  // so a converted sample would show in b.
  EXPECT_EQ(DSPI::convert(&b, &f, static_cast<AUDX_SOUND_FORMAT>(9), AUDX_SOUND_FORMAT_PCMFLOAT, 1, 1, 1, 1.0f), AUDX_OK);
  EXPECT_EQ(b, 0);

  // The unit-stride path of the output conversion equals the general one.
  std::vector<float> in(1024);
  // With the gain of 0.8 the peak is 1.3 x 0.8 = 1.04, past full scale, so clamping is compared as
  // well.
  for (size_t i = 0; i < in.size(); ++i) in[i] = std::sin(static_cast<float>(i) * 0.37f) * 1.3f;
  in[5] = NAN;
  in[700] = INFINITY;
  in[701] = -INFINITY;
  std::vector<int16_t> fast(1024), general(2048);
  DSPI::convert(fast.data(), in.data(), AUDX_SOUND_FORMAT_PCM16, AUDX_SOUND_FORMAT_PCMFLOAT, 1024, 1, 1, 0.8f);
  DSPI::convert(general.data(), in.data(), AUDX_SOUND_FORMAT_PCM16, AUDX_SOUND_FORMAT_PCMFLOAT, 1024, 2, 1, 0.8f);
  for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(fast[i], general[2 * i]);
}

}  // namespace
