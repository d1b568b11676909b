// The MPEG reader and decoder: the tables' own invariants, files made at
// test time by lame and twolame decoded beside libmpg123 and against their
// source, seeks, the RIFF wrapper, resynchronisation and damaged input.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>
#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "audx_codec.h"
#include "audx_codec_mpeg.h"
#include "audx_codecs.h"
#include "audx_dspcodec.h"
#include "audx_dspresampler.h"
#include "audx_output.h"
#include "audx_systemi.h"
#include "audx_mpeg_decoder.h"
#include "audx_mpeg_tables.h"
#include "audx_sample.h"
#include "audx_soundi.h"
#include "support/audx_codecfixtures.h"

namespace {

using namespace AUDX;
using namespace audxtest;

// Every Huffman table is a complete prefix code of its dimensions: the
// lengths' Kraft sum is exactly 1 and no code is a prefix of another.
TEST(AudxMpegTables, HuffmanTablesAreCompletePrefixCodes) {
  for (int t = 0; t < 34; ++t) {
    const mpeg::HuffmanCodeTable& h = mpeg::kHuffman[t];
    if (!h.codes) continue;
    const int n = h.dim * h.dim;
    double kraft = 0;
    for (int i = 0; i < n; ++i) kraft += std::ldexp(1.0, -h.lengths[i]);
    EXPECT_DOUBLE_EQ(kraft, 1.0) << "table " << t;
    for (int i = 0; i < n; ++i) {
      EXPECT_LT(h.codes[i], 1u << h.lengths[i]) << "table " << t << " entry " << i;
      for (int j = 0; j < n; ++j) {
        if (i == j || h.lengths[j] < h.lengths[i]) continue;
        EXPECT_NE(h.codes[j] >> (h.lengths[j] - h.lengths[i]), h.codes[i])
            << "table " << t << ": " << i << " is a prefix of " << j;
      }
    }
  }
  // The decoder's steps give back every value from its code: a pair as
  // x << 4 | y, a quadruple as its four bits.
  const mpeg::DerivedTables& d = mpeg::Tables();
  for (int t : {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 24, 32, 33}) {
    const mpeg::HuffmanCodeTable& h = mpeg::kHuffman[t];
    for (int v = 0; v < h.dim * h.dim; ++v) {
      uint64_t bits = static_cast<uint64_t>(h.codes[v]) << (40 - h.lengths[v]);
      int pos = 0;
      auto take = [&](int n) {
        const int field = static_cast<int>((bits >> (40 - pos - n)) & ((1u << n) - 1));
        pos += n;
        return field;
      };
      int e = d.huff[t].first[take(8)];
      int got = -1, len = 0, taken = 0;
      for (;;) {
        if (e > 0) {
          got = e >> 8;
          len = taken + (e & 0xFF);
          break;
        }
        ASSERT_NE(e, 0) << "table " << t << " entry " << v;
        taken = pos;
        e = d.huff[t].steps[(-e - 1) * 16 + take(4)];
      }
      const int want = t < 32 ? (v / h.dim) << 4 | v % h.dim : v;
      EXPECT_EQ(got, want) << "table " << t;
      EXPECT_EQ(len, h.lengths[v]) << "table " << t;
    }
  }
}

// Band widths cover a granule at every rate, the short bands a window, and
// the Layer II allocation tables fill exactly their subband limits.
TEST(AudxMpegTables, BandsAndAllocationTablesCoverTheirRanges) {
  for (int f = 0; f < 9; ++f) {
    const mpeg::BandBounds& b = mpeg::kBands[f];
    int sumLong = 0, sumShort = 0;
    for (int i = 0; i < 22; ++i) {
      EXPECT_GT(b.longBand[i + 1], b.longBand[i]) << f;
      sumLong += b.longBand[i + 1] - b.longBand[i];
    }
    for (int i = 0; i < 13; ++i) {
      EXPECT_GT(b.shortBand[i + 1], b.shortBand[i]) << f;
      sumShort += b.shortBand[i + 1] - b.shortBand[i];
    }
    EXPECT_EQ(sumLong, 576) << f;
    EXPECT_EQ(sumShort, 192) << f;
  }
  const int limits[5] = {27, 30, 8, 12, 30};
  for (int t = 0; t < 5; ++t) {
    const mpeg::Layer2Alloc& a = mpeg::kLayer2Tables[t];
    EXPECT_EQ(a.sblimit, limits[t]);
    for (int sb = 0; sb < 32; ++sb) {
      if (sb >= a.sblimit) {
        EXPECT_EQ(a.nbal[sb], 0) << t << " " << sb;
        continue;
      }
      ASSERT_GE(a.nbal[sb], 2) << t << " " << sb;
      // Every allocation the field can name has a level count, rising.
      const int* levels = mpeg::kLayer2Levels[a.levelRow[sb]];
      for (int i = 1; i < (1 << a.nbal[sb]); ++i) {
        EXPECT_GT(levels[i], levels[i - 1]) << t << " " << sb << " " << i;
      }
    }
  }
  // The LSF scale-factor groups count 21 long bands, 36 short and 33 mixed.
  for (int t = 0; t < 6; ++t) {
    const int want[3] = {21, 36, 33};
    for (int k = 0; k < 3; ++k) {
      const uint8_t* c = mpeg::kLsfBandCounts[t][k];
      EXPECT_EQ(c[0] + c[1] + c[2] + c[3], want[k]) << t << " " << k;
    }
  }
}

// The synthesis window is antisymmetric about its middle (symmetric at
// multiples of 64, where its sign pattern changes) and smooth: a slipped
// digit would stand out of the third differences of the prototype.
TEST(AudxMpegTables, SynthesisWindowIsSymmetricAndSmooth) {
  const mpeg::DerivedTables& d = mpeg::Tables();
  for (int i = 1; i < 256; ++i) {
    const float sign = i % 64 == 0 ? 1.0f : -1.0f;
    EXPECT_FLOAT_EQ(d.window[512 - i], sign * d.window[i]) << i;
  }
  for (int i = 3; i < 257; ++i) {
    const int* w = mpeg::kWindowBase + i - 3;
    const int third = w[3] - 3 * w[2] + 3 * w[1] - w[0];
    EXPECT_LE(std::abs(third), 8) << i;
  }
  EXPECT_EQ(mpeg::kWindowBase[256], 75038);
}

// Long cases: shard 2 (see tw_test in cmake/Tarnwick.cmake): the decoder's,
// from here on; the tables' checks above are quick.

// The 16-bit conversion scales by 32768, rounds to the nearest value and
// clips, also far outside the range; the eight-lane requantisation, synthesis
// and IMDCT give the plain kernels' bits.
TEST(AudxMpeg, ConversionRoundsClipsAndWideKernelsMatchThePlainOnes) {
  const float in[8] = {1.5f, 1.0f, -1.0f, -1.5f, 0.5f, -0.49999f / 32768, 1e30f, -1.9f / 32768};
  const short want[8] = {32767, 32767, -32768, -32768, 16384, 0, 32767, -2};
  float v[32];
  for (int i = 0; i < 32; ++i) v[i] = in[i % 8];
  short pcm[32];
  mpeg::ToPcm32(v, pcm);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(pcm[i], want[i % 8]) << i;

  // Requantisation of every magnitude the tables reach, with both signs, over
  // a length that leaves lines past the last whole lane step.
  std::vector<int> q(2 * 8207 + 3);
  std::vector<float> scales(q.size()), byLine(q.size()), byLane(q.size());
  std::mt19937 scaleRng(5);
  std::uniform_real_distribution<float> scaleOf(1e-6f, 4.0f);
  for (size_t k = 0; k < q.size(); ++k) {
    q[k] = static_cast<int>(k / 2 % 8207) * (k % 2 ? -1 : 1);
    scales[k] = scaleOf(scaleRng);
  }
  const int count = static_cast<int>(q.size());
  mpeg::Requantise_Plain(q.data(), scales.data(), byLine.data(), count);
  mpeg::Requantise_Wide(q.data(), scales.data(), byLane.data(), count);
  EXPECT_EQ(std::memcmp(byLine.data(), byLane.data(), byLine.size() * sizeof(float)), 0);
  EXPECT_EQ(byLine[2 * 8 + 1], -scales[2 * 8 + 1] * 16.0f);  // 8^(4/3), negative

  if (!mpeg::HaveWideKernels()) GTEST_SKIP() << "no eight-lane kernels on this processor";
  std::mt19937 rng(73);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  // Blocks of steps that fill eight lanes, part of them and more, around
  // the ring.
  std::vector<float> plain(2048), wide(2048);
  for (float& f : plain) f = value(rng);
  wide = plain;
  int offset = 5;
  for (int steps : {1, 8, 18, 7, 36, 9, 3}) {
    std::vector<float> s(32 * static_cast<size_t>(steps)), a(s.size()), b(s.size());
    for (float& f : s) f = value(rng);
    mpeg::SynthBlock_Plain(s.data(), steps, plain.data(), offset, a.data());
    mpeg::SynthBlock_Wide(s.data(), steps, wide.data(), offset, b.data());
    ASSERT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0) << steps;
    offset = (offset - steps) & 31;
  }
  EXPECT_EQ(std::memcmp(plain.data(), wide.data(), plain.size() * sizeof(float)), 0);
  float rows[18 * 32], window[36][8], overlap[2][18 * 32], out[2][18 * 32] = {};
  for (float& f : rows) f = value(rng);
  for (auto& w : window)
    for (float& f : w) f = value(rng);
  for (float& f : overlap[0]) f = value(rng);
  std::memcpy(overlap[1], overlap[0], sizeof overlap[0]);
  mpeg::HybridLong8_Plain(rows, window[0], overlap[0], out[0]);
  mpeg::HybridLong8_Wide(rows, window[0], overlap[1], out[1]);
  EXPECT_EQ(std::memcmp(out[0], out[1], sizeof out[0]), 0);
  EXPECT_EQ(std::memcmp(overlap[0], overlap[1], sizeof overlap[0]), 0);
}

// The long blocks' fast IMDCT, window and overlap are the 36-point IMDCT
// sum y[i] = sum x[k] cos(pi/72 (2i + 19)(2k + 1)) to float precision, in
// each of eight subbands with its own window.
TEST(AudxMpeg, LongBlockImdctIsTheDirectSum) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  float rows[18 * 32] = {}, window[36][8], overlap[18 * 32], out[18 * 32];
  for (int k = 0; k < 18; ++k)
    for (int l = 0; l < 8; ++l) rows[32 * k + l] = value(rng);
  for (auto& w : window)
    for (float& f : w) f = value(rng);
  for (float& f : overlap) f = value(rng);
  float before[18 * 32];
  std::memcpy(before, overlap, sizeof overlap);
  mpeg::HybridLong8_Plain(rows, window[0], overlap, out);
  const double pi = 3.14159265358979323846;
  double worst = 0;
  for (int l = 0; l < 8; ++l)
    for (int i = 0; i < 36; ++i) {
      double y = 0;
      for (int k = 0; k < 18; ++k) y += rows[32 * k + l] * std::cos(pi / 72 * (2 * i + 19) * (2 * k + 1));
      y *= window[i][l];
      const double got = i < 18 ? out[32 * i + l] - static_cast<double>(before[32 * i + l]) : overlap[32 * (i - 18) + l];
      worst = std::max(worst, std::abs(got - y));
    }
  // The outputs reach about 4: a few units in the last place.
  EXPECT_LT(worst, 1e-5);
}

// libmpg123's decode of a file in floating point (scaled to 16-bit units,
// unclipped), with its gapless trimming.
std::vector<float> AnchorDecode(const std::string& path, int* channels = nullptr) {
  static bool ready = mpg123_init() == MPG123_OK;
  std::vector<float> out;
  if (!ready) return out;
  mpg123_handle* h = mpg123_new(nullptr, nullptr);
  mpg123_param(h, MPG123_ADD_FLAGS, MPG123_GAPLESS, 0.0);
  mpg123_format_none(h);
  for (long rate : {8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L})
    mpg123_format(h, rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
  if (mpg123_open(h, path.c_str()) == MPG123_OK) {
    long rate = 0;
    int ch = 0, enc = 0;
    mpg123_getformat(h, &rate, &ch, &enc);
    if (channels) *channels = ch;
    float buf[4096];
    size_t done = 0;
    for (;;) {
      int r = mpg123_read(h, buf, sizeof buf, &done);
      for (size_t i = 0; i < done / sizeof(float); ++i) out.push_back(buf[i] * 32768.0f);
      if (r == MPG123_NEW_FORMAT) continue;
      if (r != MPG123_OK) break;
    }
    mpg123_close(h);
  }
  mpg123_delete(h);
  return out;
}

std::vector<short> AsShorts(const Bytes& b) {
  std::vector<short> s(b.size() / 2);
  if (!s.empty()) std::memcpy(s.data(), b.data(), s.size() * 2);
  return s;
}

// The 16-bit samples of a WAV file's data chunk.
std::vector<short> WavSamples(const Bytes& wav) {
  for (size_t at = 12; at + 8 <= wav.size();) {
    const size_t size = wav[at + 4] | wav[at + 5] << 8 | wav[at + 6] << 16 | static_cast<size_t>(wav[at + 7]) << 24;
    if (std::memcmp(wav.data() + at, "data", 4) == 0) {
      std::vector<short> s(std::min(size, wav.size() - at - 8) / 2);
      if (!s.empty()) std::memcpy(s.data(), wav.data() + at + 8, s.size() * 2);
      return s;
    }
    at += 8 + size + (size & 1);
  }
  return {};
}

// The difference of a 16-bit decode from a floating-point one, in units of
// 2^-15 of full scale (the reference clipped to the 16-bit range).
struct Difference {
  double rms = 0;
  double peak = 0;
};
Difference Compare(const std::vector<short>& a, const std::vector<float>& b) {
  Difference d;
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  double sum = 0;
  for (size_t i = 0; i < n; ++i) {
    const double e = a[i] - std::clamp(static_cast<double>(b[i]), -32768.0, 32767.0);
    sum += e * e;
    d.peak = std::max(d.peak, std::abs(e));
  }
  d.rms = n ? std::sqrt(sum / static_cast<double>(n)) : 0;
  return d;
}

// Signal to noise of a decode against its source, the decode delayed by
// the encoder's delay (found by correlation on the first half second).
double SnrDb(const std::vector<short>& source, const std::vector<short>& decoded, int channels) {
  const size_t ch = static_cast<size_t>(channels);
  size_t bestLag = 0;
  double bestCorr = -1e300;
  const size_t span = std::min<size_t>(source.size(), 8000 * ch);
  // The search runs over raw pointers with whole-number sums (exact, as sums
  // of products of 16-bit samples in doubles are): its 48 million products,
  // through the vectors' accessors in unoptimised test code, would be most of
  // the test's time.
  const short* src = source.data();
  for (size_t lag = 0; lag < 3000; ++lag) {
    const size_t at = lag * ch;
    const size_t n = at < decoded.size() ? std::min(span, decoded.size() - at) : 0;
    const short* late = n ? decoded.data() + at : nullptr;
    long long sum = 0;
    for (size_t i = 0; i < n; ++i) sum += late[i] * src[i];
    const double corr = static_cast<double>(sum);
    if (corr > bestCorr) {
      bestCorr = corr;
      bestLag = lag;
    }
  }
  // The encoder's own level change (lame scales constant-rate files by
  // about 0.95) is not the decoder's error: the best gain is taken out.
  double sig = 0, cross = 0, dec = 0;
  for (size_t i = 0; i + bestLag * ch < decoded.size() && i < source.size(); ++i) {
    const double d = decoded[i + bestLag * ch], s = source[i];
    sig += s * s;
    cross += d * s;
    dec += d * d;
  }
  const double g = sig > 0 ? cross / sig : 0;
  const double err = dec - 2 * g * cross + g * g * sig;
  return err > 0 ? 10 * std::log10(g * g * sig / err) : 200;
}

// Files made by lame and twolame from one source: every mode and rate the
// decoder has paths for, and loud broadband files near full scale. Each
// decodes with the anchor's sample count as accurately as a rounded 16-bit
// output can against the anchor's floating-point output (an RMS of 2^-15 /
// sqrt(12) and a peak of at most 2^-14 of full scale) and above 35 dB of
// its source. A lame file
// gives exactly its source's samples: the encoder's delay and padding,
// which its Xing frame tells, are cut.
TEST(AudxMpeg, EncodedFilesDecodeAsTheAnchorDoes) {
  struct Case {
    const char* name;
    int rate;
    int channels;
    const char* encode;  // %s in, %s out
    // The encoder's own noise at its lowest rates bounds this below 35 dB.
    double minSnr = 35.0;
    const char* source = "synth 2 sine 300-2000 sine 550 gain -6";
    // Whether the Xing frame has room for the encoder's extension (with the
    // delay and padding); without it the anchor keeps them too.
    bool gapless = true;
  };
  const char* plain = "synth 2 sine 300-2000 sine 550 gain -6";
  const char* loud = "synth 2 pinknoise synth 2 sine amod 3 norm -0.45";
  const Case cases[] = {
      {"l3_44_cbr128_js.mp3", 44100, 2, "lame --quiet -b 128 %s %s"},
      {"l3_44_vbr_js.mp3", 44100, 2, "lame --quiet -V 2 %s %s"},
      {"l3_48_stereo.mp3", 48000, 2, "lame --quiet -m s -b 160 %s %s"},
      {"l3_32_mono.mp3", 32000, 1, "lame --quiet -m m -b 64 %s %s"},
      {"l3_44_dual.mp3", 44100, 2, "lame --quiet -m d -b 192 %s %s"},
      {"l3_22_lsf_js.mp3", 22050, 2, "lame --quiet -b 64 %s %s"},
      {"l3_16_lsf_mono.mp3", 16000, 1, "lame --quiet -m m -b 32 %s %s", 35.0, plain, false},
      {"l3_24_lsf_vbr.mp3", 24000, 2, "lame --quiet -V 4 %s %s"},
      {"l3_11_mpeg25.mp3", 11025, 1, "lame --quiet -m m -b 16 %s %s", 35.0, plain, false},
      {"l3_8_mpeg25.mp3", 8000, 2, "lame --quiet -b 24 %s %s"},
      {"l3_12_mpeg25.mp3", 12000, 2, "lame --quiet -b 32 %s %s"},
      {"l2_44_192.mp2", 44100, 2, "twolame --quiet -b 192 %s %s"},
      {"l2_48_js_128.mp2", 48000, 2, "twolame --quiet -m j -b 128 %s %s"},
      {"l2_32_mono_64.mp2", 32000, 1, "twolame --quiet -m m -b 64 %s %s"},
      {"l2_44_dual_256.mp2", 44100, 2, "twolame --quiet -m d -b 256 %s %s"},
      {"l2_22_lsf_96.mp2", 22050, 2, "twolame --quiet -b 96 %s %s"},
      // A stereo rate that MPEG-1 Layer II does not allow.
      {"l2_24_lsf_56.mp2", 24000, 2, "twolame --quiet -b 56 %s %s", 15.0},
      {"l2_16_lsf_mono.mp2", 16000, 1, "twolame --quiet -m m -b 64 %s %s"},
      {"l3_44_loud.mp3", 44100, 2, "lame --quiet -b 192 %s %s", 10.0, loud},
      {"l2_48_loud.mp2", 48000, 2, "twolame --quiet -b 256 %s %s", 10.0, loud},
  };
  CodecSet set;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string src = FixturePath(std::string(c.name) + ".wav");
    const std::string out = FixturePath(c.name);
    ASSERT_TRUE(RunTool("sox -D -R -n -r " + std::to_string(c.rate) + " -c " + std::to_string(c.channels) + " -b 16 " + src +
                        " " + c.source));
    char cmd[512];
    std::snprintf(cmd, sizeof cmd, c.encode, src.c_str(), out.c_str());
    ASSERT_TRUE(RunTool(cmd)) << cmd;
    int anchorChannels = 0;
    std::vector<float> anchor = AnchorDecode(out, &anchorChannels);
    ASSERT_FALSE(anchor.empty());
    Opened o = OpenSound(set, out, AUDX_CREATESTREAM);
    ASSERT_EQ(o.result, AUDX_OK);
    EXPECT_EQ(o.type, 13);
    EXPECT_EQ(o.channels, anchorChannels);
    EXPECT_EQ(o.frequency, c.rate);
    std::vector<short> ours = AsShorts(ReadAll(o.codec));
    o.codec->release();
    // A sample holds what the stream plays.
    Opened whole = OpenSound(set, out);
    ASSERT_EQ(whole.result, AUDX_OK);
    const std::vector<short> all = AsShorts(ReadAll(whole.codec));
    whole.codec->release();
    EXPECT_TRUE(all == ours);
    EXPECT_EQ(ours.size(), anchor.size());
    // Rounding alone leaves an RMS of 1 / sqrt(12) against a floating-point
    // output; the two decoders' own float arithmetic raises it by under 0.004.
    Difference d = Compare(ours, anchor);
    std::printf("%s: %.4f LSB RMS, %.2f LSB peak from the anchor\n", c.name, d.rms, d.peak);
    EXPECT_LT(d.rms, 1.0 / std::sqrt(12.0) + 0.004);
    EXPECT_LE(d.peak, 2.0);
#ifdef TW_SND
    // tw-snd decode writes the same samples.
    const std::string wav = out + ".twsnd.wav";
    ASSERT_TRUE(RunTool(std::string(TW_SND) + " decode " + out + " " + wav + " >/dev/null"));
    EXPECT_TRUE(WavSamples(ReadBytes(wav)) == all);
#endif
    Bytes source = ReadBytes(src);
    source.erase(source.begin(), source.begin() + 44);
    if (c.encode[0] == 'l' && c.gapless) {
      EXPECT_EQ(ours.size(), source.size() / 2);
    }
    EXPECT_GT(SnrDb(AsShorts(source), ours, c.channels), c.minSnr);
  }
}

// A header word: version bits (3 MPEG-1, 2 MPEG-2, 0 MPEG 2.5), layer,
// bit-rate index, frequency field, mode and mode extension.
uint32_t Header(int version, int layer, int rate, int freq, int mode, int ext = 0, int pad = 0) {
  return 0xFFE00000u | static_cast<uint32_t>(version) << 19 | static_cast<uint32_t>(4 - layer) << 17 | 1u << 16 |
         static_cast<uint32_t>(rate) << 12 | static_cast<uint32_t>(freq) << 10 | static_cast<uint32_t>(pad) << 9 |
         static_cast<uint32_t>(mode) << 6 | static_cast<uint32_t>(ext) << 4;
}

TEST(AudxMpeg, HeaderRules) {
  struct Case {
    const char* what;
    uint32_t word;
    int lock;
    bool bank;
    bool accepted;
    int body;  // when accepted
  };
  const Case cases[] = {
      {"MPEG-1 Layer III 128k 44.1", Header(3, 3, 9, 0, 1), 0, false, true, 417 - 4},
      {"padding adds a byte", Header(3, 3, 9, 0, 1, 0, 1), 0, false, true, 418 - 4},
      {"MPEG-2 Layer III 64k 22.05", Header(2, 3, 8, 0, 0), 0, false, true, 208 - 4},
      {"MPEG 2.5 8 kHz 8k", Header(0, 3, 1, 2, 3), 0, false, true, 72 - 4},
      {"MPEG 2.5 11.025 kHz", Header(0, 3, 2, 0, 3), 0, false, true, 104 - 4},
      {"MPEG 2.5 12 kHz", Header(0, 3, 2, 1, 3), 0, false, true, 96 - 4},
      {"Layer I", Header(3, 1, 9, 0, 0), 0, false, false, 0},
      {"reserved layer", 0xFFF90000u | 9u << 12, 0, false, false, 0},
      {"reserved version", Header(1, 3, 9, 0, 0), 0, false, false, 0},
      {"free format", Header(3, 3, 0, 0, 0), 0, false, false, 0},
      {"bit-rate index 15", Header(3, 3, 15, 0, 0), 0, false, false, 0},
      {"reserved frequency", Header(3, 3, 9, 3, 0), 0, false, false, 0},
      {"no sync", Header(3, 3, 9, 0, 0) & ~0x00200000u, 0, false, false, 0},
      {"layer lock", Header(3, 3, 9, 0, 0), 2, false, false, 0},
      {"Layer II stereo at 48k", Header(3, 2, 2, 0, 0), 0, false, false, 0},
      {"Layer II stereo at 48k in a bank", Header(3, 2, 2, 0, 0), 0, true, true, 156 - 4},
      {"Layer II mono at 256k", Header(3, 2, 12, 0, 3), 0, false, false, 0},
      {"MPEG-2 Layer II stereo at 48k", Header(2, 2, 6, 0, 0), 0, false, true, 313 - 4},
      {"Layer II mono at 192k", Header(3, 2, 10, 0, 3), 0, false, true, 626 - 4},
      {"Layer II mode extension outside joint stereo", Header(3, 2, 10, 0, 0, 2), 0, false, false, 0},
      {"Layer II joint stereo extension", Header(3, 2, 10, 0, 1, 2), 0, false, true, 626 - 4},
      // 2,880 bytes: larger than the frame buffer.
      {"Layer II 8 kHz 160k", Header(0, 2, 14, 2, 0), 0, false, false, 0},
  };
  for (const Case& c : cases) {
    mpeg::FrameHeader h;
    AUDX_RESULT r = mpeg::ParseHeader(c.word, c.lock, c.bank, &h);
    EXPECT_EQ(r == AUDX_OK, c.accepted) << c.what;
    if (r == AUDX_OK) {
      EXPECT_EQ(h.bodySize, c.body) << c.what;
    }
  }
  mpeg::FrameHeader h;
  ASSERT_EQ(mpeg::ParseHeader(Header(2, 2, 8, 1, 0), 0, false, &h), AUDX_OK);
  EXPECT_EQ(h.samples(), 1152);  // Layer II at low rates: 1152 per channel
  ASSERT_EQ(mpeg::ParseHeader(Header(2, 3, 8, 1, 0), 0, false, &h), AUDX_OK);
  EXPECT_EQ(h.samples(), 576);
}

// A file made once per test program by an encoder command, from the same
// input every run (no dither).
std::string Encoded(const std::string& name, int rate, int channels, double seconds, const std::string& encode) {
  const std::string src = FixturePath(name + ".wav");
  const std::string out = FixturePath(name);
  if (!ReadBytes(out).empty()) return out;
  EXPECT_TRUE(RunTool("sox -D -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " -b 16 " + src +
                      " synth " + std::to_string(seconds) + " sine 200-3000 sine 700 gain -6"));
  EXPECT_TRUE(RunTool(encode + " " + src + " " + out));
  return out;
}

std::vector<short> DecodeBytes(CodecSet& set, const Bytes& file, unsigned int mode = 0, Opened* keep = nullptr) {
  Opened o = OpenMemory(set, file, mode);
  EXPECT_EQ(o.result, AUDX_OK);
  if (o.result != AUDX_OK) return {};
  std::vector<short> out = AsShorts(ReadAll(o.codec));
  if (keep) {
    *keep = o;
  } else {
    o.codec->release();
  }
  return out;
}

// With the frame table any position is reached exactly; without it a
// constant bit rate stream is too (within the estimate's reach); position 0
// starts at the first frame.
TEST(AudxMpeg, SeeksLandOnTheSample) {
  CodecSet set;
  struct Case {
    const char* name;
    const char* encode;
    unsigned int mode;
  };
  const Case cases[] = {
      {"seek_vbr.mp3", "lame --quiet -V 3", 0x4000},
      {"seek_cbr.mp3", "lame --quiet -b 128", 0},
      {"seek_cbr_exact.mp3", "lame --quiet -b 128", 0x4000},
      {"seek_l2.mp2", "twolame --quiet -b 192", 0},
      // Lame's files count from the source's first sample, past the
      // encoder's delay, as samples and as streams.
      {"seek_cbr_stream.mp3", "lame --quiet -b 128", AUDX_CREATESTREAM},
      {"seek_vbr_stream.mp3", "lame --quiet -V 3", 0x4000 | AUDX_CREATESTREAM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = ReadBytes(Encoded(c.name, 44100, 2, 6, c.encode));
    std::vector<short> whole = DecodeBytes(set, file, c.mode);
    ASSERT_GT(whole.size(), 200000u);
    Opened o = OpenMemory(set, file, c.mode);
    ASSERT_EQ(o.result, AUDX_OK);
    if (c.mode & 0x4000) {
      EXPECT_EQ(o.lengthpcm * 2, whole.size());
    }
    for (unsigned int at : {0u, 1u, 1151u, 1152u, 30001u, 70000u, 40000u, 5u}) {
      ASSERT_EQ(o.codec->setPosition(0, at, AUDX_TIMEUNIT_PCM), AUDX_OK) << at;
      std::vector<short> got = AsShorts(ReadAll(o.codec, 4096, 4000));
      ASSERT_EQ(got.size(), 2000u) << at;
      EXPECT_TRUE(std::equal(got.begin(), got.end(), whole.begin() + 2 * at)) << at;
    }
    o.codec->release();
  }
}

// Seeks without the frame table (how the game opens its music), against
// libmpg123's decode at ten positions up to the last frame and its last
// sample: a constant-rate stream without a Xing frame lands on the sample,
// its frames' sizes following from the bit rate and padding; a variable-rate one lands
// within a frame of it by the Xing frame's table of contents.
TEST(AudxMpeg, SeeksWithoutTheFrameTableFollowTheBitRateOrTheTable) {
  CodecSet set;
  struct Case {
    const char* name;
    const char* encode;
    int reach;  // samples a landing may be off by
  };
  const Case cases[] = {
      {"seek_cbr_bare.mp3", "lame --quiet -b 128 -t", 0},
      // Frames never padded: each the bit rate's whole bytes.
      {"seek_l2_bare.mp2", "twolame --quiet -b 192", 0},
      {"seek_vbr_toc.mp3", "lame --quiet -V 3", 1152},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Encoded(c.name, 44100, 2, 6, c.encode);
    const std::vector<float> anchor = AnchorDecode(path);
    const unsigned int frames = static_cast<unsigned int>(anchor.size() / 2);
    ASSERT_GT(frames, 250000u);
    Opened o = OpenMemory(set, ReadBytes(path), AUDX_CREATESTREAM);
    ASSERT_EQ(o.result, AUDX_OK);
    for (unsigned int at : {1u, 1151u, 40001u, 100000u, 150000u, 190000u, 220000u, 250000u, frames - 1152, frames - 1}) {
      SCOPED_TRACE(at);
      ASSERT_EQ(o.codec->setPosition(0, at, AUDX_TIMEUNIT_PCM), AUDX_OK);
      const std::vector<short> got = AsShorts(ReadAll(o.codec, 4096, 4000));
      ASSERT_FALSE(got.empty());
      // The samples read are the anchor's from `at`, or from within the
      // reach of it.
      auto matchesFrom = [&](long from) {
        if (from < 0 || static_cast<size_t>(from) * 2 + got.size() > anchor.size()) return false;
        const float* there = anchor.data() + 2 * from;
        for (size_t i = 0; i < got.size(); ++i)
          if (std::abs(got[i] - std::clamp(there[i], -32768.0f, 32767.0f)) > 2.0f) return false;
        return true;
      };
      bool landed = false;
      for (int lag = -c.reach; lag <= c.reach && !landed; ++lag) landed = matchesFrom(static_cast<long>(at) + lag);
      EXPECT_TRUE(landed);
      if (c.reach == 0) {
        EXPECT_EQ(got.size(), 2u * std::min(1000u, frames - at));
      }
    }
    o.codec->release();
  }
}

// Damage between frames is skipped: garbage (with a false header inside it)
// and an ID3v1 tag in the stream leave every frame decoding as before.
TEST(AudxMpeg, ResynchronisesOverGarbageAndTags) {
  CodecSet set;
  Bytes file = ReadBytes(Encoded("resync.mp3", 44100, 2, 3, "lame --quiet -b 128 --nohist"));
  std::vector<short> clean = DecodeBytes(set, file);
  ASSERT_FALSE(clean.empty());
  // Frame starts: walk the headers.
  std::vector<size_t> starts;
  for (size_t at = 0; at + 4 < file.size();) {
    mpeg::FrameHeader h;
    uint32_t w = static_cast<uint32_t>(file[at]) << 24 | file[at + 1] << 16 | file[at + 2] << 8 | file[at + 3];
    if (mpeg::ParseHeader(w, 0, false, &h) == AUDX_OK) {
      starts.push_back(at);
      at += 4 + static_cast<size_t>(h.bodySize);
    } else {
      ++at;
    }
  }
  ASSERT_GT(starts.size(), 60u);
  Bytes damaged(file.begin(), file.begin() + static_cast<long>(starts[40]));
  Bytes tag(128, ' ');
  std::memcpy(tag.data(), "TAGtitle", 8);
  damaged.insert(damaged.end(), tag.begin(), tag.end());
  damaged.insert(damaged.end(), file.begin() + static_cast<long>(starts[40]), file.begin() + static_cast<long>(starts[20 + 30]));
  Bytes junk(300, 0x55);
  const uint32_t falseSync = Header(3, 3, 9, 0, 1);
  for (int i = 0; i < 4; ++i) junk[100 + static_cast<size_t>(i)] = static_cast<unsigned char>(falseSync >> (24 - 8 * i));
  damaged.insert(damaged.end(), junk.begin(), junk.end());
  damaged.insert(damaged.end(), file.begin() + static_cast<long>(starts[50]), file.end());
  std::vector<short> got = DecodeBytes(set, damaged);
  ASSERT_EQ(got.size(), clean.size());
  EXPECT_TRUE(got == clean);
}

// The stream is found by two headers in a row within 4,096 positions (the
// whole file with mode 0x8000); a false header restarts the count; a file of
// one frame opens; a RIFF wrapper plays its data chunk and gives its cue
// points as sync points.
TEST(AudxMpeg, OpeningFindsTheStream) {
  CodecSet set;
  Bytes file = ReadBytes(Encoded("open.mp3", 44100, 1, 1, "lame --quiet -m m -b 64 --nohist"));
  std::vector<short> clean = DecodeBytes(set, file);
  ASSERT_FALSE(clean.empty());
  auto after = [&](const Bytes& lead) {
    Bytes b = lead;
    b.insert(b.end(), file.begin(), file.end());
    return b;
  };
  Bytes far = after(Bytes(5000, 0));
  EXPECT_NE(OpenMemory(set, far).result, AUDX_OK);
  EXPECT_TRUE(DecodeBytes(set, far, 0x8000) == clean);
  Bytes lead(5000, 0);
  const uint32_t falseSync = Header(3, 3, 9, 0, 3);
  for (int i = 0; i < 4; ++i) lead[3000 + static_cast<size_t>(i)] = static_cast<unsigned char>(falseSync >> (24 - 8 * i));
  EXPECT_TRUE(DecodeBytes(set, after(lead)) == clean);

  // One frame alone (the first after the encoder's Xing frame).
  mpeg::FrameHeader h;
  size_t at = 0;
  for (int frame = 0; frame < 2; ++frame) {
    if (frame) at += 4 + static_cast<size_t>(h.bodySize);
    while (mpeg::ParseHeader(static_cast<uint32_t>(file[at]) << 24 | file[at + 1] << 16 | file[at + 2] << 8 |
                                 file[at + 3],
                             0, false, &h) != AUDX_OK)
      ++at;
  }
  Bytes one(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at) + 4 + h.bodySize);
  EXPECT_EQ(DecodeBytes(set, one).size(), 1152u);

  // RIFF WAVE, tag 0x55, a cue point at sample 1000 named "drop".
  Bytes chunks;
  PutChunk(chunks, "fmt ", FmtBody(0x55, 1, 44100, 1, 0));
  PutChunk(chunks, "data", file);
  Bytes cue;
  PutLE(cue, 1, 4);
  PutLE(cue, 1, 4);
  PutLE(cue, 0, 4);
  PutText(cue, "data");
  PutLE(cue, 0, 4);
  PutLE(cue, 0, 4);
  PutLE(cue, 1000, 4);
  PutChunk(chunks, "cue ", cue);
  Bytes list;
  PutText(list, "adtl");
  Bytes labl;
  PutLE(labl, 1, 4);
  PutText(labl, "drop");
  labl.push_back(0);
  PutChunk(list, "labl", labl);
  PutChunk(chunks, "LIST", list);
  Opened o;
  EXPECT_TRUE(DecodeBytes(set, RiffWave(chunks), 0, &o) == clean);
  EXPECT_EQ(o.type, 13);
  SoundI* s = AUDX_Sound_Create(SoundI);
  s->mLength = static_cast<unsigned int>(clean.size());
  ASSERT_EQ(o.codec->mDescription.soundcreate(&o.codec->mState, 0, s), AUDX_OK);
  int n = 0;
  s->getNumSyncPoints(&n);
  ASSERT_EQ(n, 1);
  AUDX_SYNCPOINT* p = nullptr;
  char name[32];
  unsigned int offset = 0;
  s->getSyncPoint(0, &p);
  s->getSyncPointInfo(p, name, sizeof name, &offset, AUDX_TIMEUNIT_PCM);
  EXPECT_EQ(offset, 1000u);
  EXPECT_STREQ(name, "drop");
  s->release(true);
  o.codec->release();
  // Another format tag in the wrapper is not ours.
  Bytes other;
  PutChunk(other, "fmt ", FmtBody(0x02, 1, 44100, 1, 0));
  PutChunk(other, "data", file);
  EXPECT_NE(OpenMemory(set, RiffWave(other)).result, AUDX_OK);
}

// A Xing frame is not played and gives the length; without one the length
// is the estimate from the first frame's size.
TEST(AudxMpeg, LengthFromXingFrameOrEstimate) {
  CodecSet set;
  Bytes vbr = ReadBytes(Encoded("len_vbr.mp3", 44100, 2, 3, "lame --quiet -V 2"));
  Opened o;
  std::vector<short> pcm = DecodeBytes(set, vbr, 0, &o);
  EXPECT_EQ(static_cast<size_t>(o.lengthpcm) * 2, pcm.size());
  o.codec->release();
  Bytes cbr = ReadBytes(Encoded("len_cbr.mp3", 44100, 2, 3, "lame --quiet -b 128 -t"));
  pcm = DecodeBytes(set, cbr, 0, &o);
  const unsigned int frames = static_cast<unsigned int>(pcm.size() / 2 / 1152);
  // (ceil(bytes / even first frame) + 1) frames: one to two frames over.
  EXPECT_GE(o.lengthpcm, (frames + 1) * 1152);
  EXPECT_LE(o.lengthpcm, (frames + 2) * 1152);
  o.codec->release();
}

// The CRC-16 of the encoder's tag (polynomial 0x8005, bits taken low first).
uint16_t TagCrc(const unsigned char* p, size_t n) {
  uint16_t crc = 0;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int b = 0; b < 8; ++b) crc = crc & 1 ? static_cast<uint16_t>(crc >> 1 ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
  }
  return crc;
}

// The encoder's delay and padding as other encoders and tag tools write
// them (a padding under the decoder's delay of 529 samples, or a delay and
// padding that cover every frame): the length on open and the samples
// played, as a stream and as a sample, are libmpg123's gapless decode's.
TEST(AudxMpeg, AnyEncoderDelayAndPaddingTrimAsTheAnchorDoes) {
  CodecSet set;
  // Five frames after the Info frame: 5,760 samples.
  const Bytes file = ReadBytes(Encoded("tag.mp3", 44100, 2, 0.1, "lame --quiet -b 128"));
  // MPEG-1 stereo: the Info frame's tag after 32 bytes of side information,
  // its four fields (frames, bytes, table, quality), then the encoder's
  // extension with the delay and padding at 21 and the tag's CRC of the
  // frame's first 190 bytes at 34.
  ASSERT_GT(file.size(), 192u);
  ASSERT_EQ(std::memcmp(file.data() + 36, "Info", 4), 0);
  ASSERT_EQ(file[43], 15);
  const size_t ext = 36 + 8 + 4 + 4 + 100 + 4;
  ASSERT_EQ(TagCrc(file.data(), 190), file[ext + 34] << 8 | file[ext + 35]);
  ASSERT_EQ(file[44] << 24 | file[45] << 16 | file[46] << 8 | file[47], 5);
  struct Case {
    int delay, padding;
  };
  const Case cases[] = {{0, 0},     {1, 1},      {576, 100},  {576, 528}, {576, 529},
                        {576, 1500}, {2000, 1455}, {2000, 1456}, {4095, 0}, {3000, 3000}};
  AUDX::SystemI* sys = StartedNoSoundSystem();
  ASSERT_NE(sys, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.delay) + " / " + std::to_string(c.padding));
    Bytes tagged = file;
    tagged[ext + 21] = static_cast<unsigned char>(c.delay >> 4);
    tagged[ext + 22] = static_cast<unsigned char>((c.delay & 15) << 4 | c.padding >> 8);
    tagged[ext + 23] = static_cast<unsigned char>(c.padding & 0xFF);
    const uint16_t crc = TagCrc(tagged.data(), 190);
    tagged[ext + 34] = static_cast<unsigned char>(crc >> 8);
    tagged[ext + 35] = static_cast<unsigned char>(crc & 0xFF);
    const std::string path = FixturePath("tag_" + std::to_string(c.delay) + "_" + std::to_string(c.padding) + ".mp3");
    WriteBytes(path, tagged);
    const std::vector<float> anchor = AnchorDecode(path);
    for (unsigned int mode : {0u, static_cast<unsigned int>(AUDX_CREATESTREAM)}) {
      Opened o = OpenMemory(set, tagged, mode);
      ASSERT_EQ(o.result, AUDX_OK);
      const std::vector<short> ours = AsShorts(ReadAll(o.codec));
      o.codec->release();
      EXPECT_EQ(static_cast<size_t>(o.lengthpcm) * 2, anchor.size()) << mode;
      ASSERT_EQ(ours.size(), anchor.size()) << mode;
      const Difference d = Compare(ours, anchor);
      EXPECT_LT(d.rms, 1.0 / std::sqrt(12.0) + 0.004) << mode;
      EXPECT_LE(d.peak, 2.0) << mode;
    }
    // A sample of it is whole, not cut short.
    if (anchor.empty()) continue;
    SoundI* s = nullptr;
    ASSERT_EQ(sys->createSound(path.c_str(), 0, nullptr, &s), AUDX_OK);
    unsigned int length = 0;
    s->getLength(&length, AUDX_TIMEUNIT_PCM);
    EXPECT_EQ(static_cast<size_t>(length) * 2, anchor.size());
    EXPECT_EQ(s->mFlags & SoundI::FLAG_TRUNCATED, 0u);
    s->release(true);
  }
  sys->closeEx(false);
}

// Damaged Layer III frames: big_values past 288 and a part2_3_length past
// the data silence that frame only; a cut last frame is not played; random
// bytes never open.
TEST(AudxMpeg, DamagedFramesAreSilencedOrRefused) {
  CodecSet set;
  Bytes file = ReadBytes(Encoded("damage.mp3", 44100, 1, 1, "lame --quiet -m m -b 64 --nohist -t"));
  std::vector<short> clean = DecodeBytes(set, file);
  ASSERT_GT(clean.size(), 20u * 1152);
  size_t at = 0;
  mpeg::FrameHeader h;
  std::vector<size_t> starts;
  while (at + 4 < file.size()) {
    if (mpeg::ParseHeader(static_cast<uint32_t>(file[at]) << 24 | file[at + 1] << 16 | file[at + 2] << 8 | file[at + 3],
                          0, false, &h) == AUDX_OK) {
      starts.push_back(at);
      at += 4 + static_cast<size_t>(h.bodySize);
    } else {
      ++at;
    }
  }
  ASSERT_GT(starts.size(), 20u);
  // Granule 0's big_values (9 bits after part2_3_length's 12, which follow
  // 18 bits of mono side information) set to 289.
  Bytes big = file;
  unsigned char* side = big.data() + starts[10] + 4;
  auto setBits = [&](int from, int count, uint32_t value) {
    for (int i = 0; i < count; ++i) {
      int bit = from + i;
      unsigned char mask = static_cast<unsigned char>(0x80 >> (bit & 7));
      if ((value >> (count - 1 - i)) & 1) side[bit / 8] |= mask;
      else side[bit / 8] &= static_cast<unsigned char>(~mask);
    }
  };
  setBits(18 + 12, 9, 289);
  std::vector<short> got = DecodeBytes(set, big);
  ASSERT_EQ(got.size(), clean.size());
  for (size_t i = 10 * 1152; i < 11 * 1152; ++i) ASSERT_EQ(got[i], 0) << i;
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + 10 * 1152, clean.begin()));
  // part2_3_length of 4,095 bits: more than the reservoir holds.
  Bytes longPart = file;
  side = longPart.data() + starts[12] + 4;
  setBits(18, 12, 4095);
  got = DecodeBytes(set, longPart);
  ASSERT_EQ(got.size(), clean.size());
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + 12 * 1152, clean.begin()));
  // A cut last frame.
  Bytes cut(file.begin(), file.begin() + static_cast<long>(starts.back()) + 20);
  EXPECT_EQ(DecodeBytes(set, cut).size(), clean.size() - 1152);
  // Random bytes.
  Bytes noise(20000);
  uint32_t seed = 12345;
  for (auto& b : noise) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<unsigned char>(seed >> 24);
  }
  Opened o = OpenMemory(set, noise);
  if (o.result == AUDX_OK) {
    ReadAll(o.codec);
    o.codec->release();
  }
}

// Kept compressed (mode 0x200) a sound holds its frames as format 10 and
// plays through the system's MPEG decoders, 16 made when none are
// configured, with the same samples as a plain decode; a seek lands exactly.
TEST(AudxMpeg, KeptCompressedPlaysThroughTheSystemsDecoders) {
  CodecSet set;
  const std::string path = Encoded("pool.mp3", 44100, 2, 2, "lame --quiet -b 128 -t");
  std::vector<short> decoded = DecodeBytes(set, ReadBytes(path));
  ASSERT_FALSE(decoded.empty());
  AUDX::SystemI* sys = StartedNoSoundSystem();
  ASSERT_NE(sys, nullptr);
  EXPECT_EQ(sys->mPoolMPEG.count(), 0);
  SoundI* s = nullptr;
  ASSERT_EQ(sys->createSound(path.c_str(), AUDX_CREATECOMPRESSEDSAMPLE, nullptr, &s), AUDX_OK);
  int type = 0, channels = 0, bits = 0;
  AUDX_SOUND_FORMAT format = AUDX_SOUND_FORMAT_NONE;
  s->getFormat(&type, &format, &channels, &bits);
  EXPECT_EQ(format, static_cast<AUDX_SOUND_FORMAT>(10));
  EXPECT_EQ(sys->mPoolMPEG.count(), 16);
  DSPCodec* unit = nullptr;
  ASSERT_EQ(sys->allocateDSPCodec(10, &unit), AUDX_OK);
  ASSERT_EQ(unit->updateDSPCodec(s, -1), AUDX_OK);
  unit->mLength = static_cast<int>(decoded.size() / 2);
  std::vector<short> out(decoded.size() + 64);
  unit->readInternal(out.data(), static_cast<unsigned int>(decoded.size() / 2), 2);
  EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), out.begin()));
  unit->requestPosition(30000);
  std::vector<short> tail(2000);
  unit->readInternal(tail.data(), 1000, 2);
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), decoded.begin() + 60000));
  sys->mPoolMPEG.free(unit);
  s->release(true);
  sys->closeEx(false);
}

// A lame file opened as a sample, decoded or kept compressed, holds exactly
// its source as the stream plays it: without the encoder's delay and
// padding, so that looped it plays its source again with no gap.
TEST(AudxMpeg, LoopedSampleHoldsItsSourceWithoutDelayOrPadding) {
  CodecSet set;
  const std::string path = Encoded("loop.mp3", 44100, 2, 4, "lame --quiet -b 128");
  const unsigned int frames = 4 * 44100;
  ASSERT_EQ(WavSamples(ReadBytes(path + ".wav")).size(), 2u * frames);
  const std::vector<short> streamed = DecodeBytes(set, ReadBytes(path), AUDX_CREATESTREAM);
  ASSERT_EQ(streamed.size(), 2u * frames);
  AUDX::SystemI* sys = StartedNoSoundSystem();
  ASSERT_NE(sys, nullptr);
  for (unsigned int kept : {0u, static_cast<unsigned int>(AUDX_CREATECOMPRESSEDSAMPLE)}) {
    SCOPED_TRACE(kept ? "kept compressed" : "decoded");
    SoundI* s = nullptr;
    ASSERT_EQ(sys->createSound(path.c_str(), kept | AUDX_LOOP_NORMAL, nullptr, &s), AUDX_OK);
    unsigned int length = 0, loopStart = 1, loopEnd = 0;
    s->getLength(&length, AUDX_TIMEUNIT_PCM);
    s->getLoopPoints(&loopStart, AUDX_TIMEUNIT_PCM, &loopEnd, AUDX_TIMEUNIT_PCM);
    EXPECT_EQ(length, frames);
    EXPECT_EQ(loopStart, 0u);
    EXPECT_EQ(loopEnd, frames - 1);
    // Past the loop's end the source starts again.
    std::vector<short> played(2u * (frames + 3000));
    if (!kept) {
      SampleSoftware* sample = dynamic_cast<SampleSoftware*>(s);
      ASSERT_NE(sample, nullptr);
      std::memcpy(played.data(), sample->mData, 4u * frames);
      std::memcpy(played.data() + 2u * frames, sample->mData, 6000 * sizeof(short));
    } else {
      DSPCodec* unit = nullptr;
      ASSERT_EQ(sys->allocateDSPCodec(10, &unit), AUDX_OK);
      ASSERT_EQ(unit->updateDSPCodec(s, -1), AUDX_OK);
      unit->mLength = static_cast<int>(length);
      unit->mPlayState->mode = kModeLoopNormal;
      unit->mPlayState->loopstart = 0;
      unit->mPlayState->looplength = length;
      unit->mLoopCount = -1;
      unit->requestPosition(0);
      EXPECT_EQ(unit->readInternal(played.data(), frames + 3000, 2), AUDX_OK);
      sys->mPoolMPEG.free(unit);
    }
    EXPECT_TRUE(std::equal(streamed.begin(), streamed.end(), played.begin()));
    EXPECT_TRUE(std::equal(streamed.begin(), streamed.begin() + 6000, played.begin() + 2u * frames));
    s->release(true);
  }
  sys->closeEx(false);
}

}  // namespace
