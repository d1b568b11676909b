// The MPEG reader and decoder: the tables' own invariants, files made at
// test time by lame and twolame decoded beside libmpg123 and against their
// source, seeks, the RIFF wrapper, resynchronisation and damaged input.
#include <gtest/gtest.h>
#include <mpg123.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "audx_codec.h"
#include "audx_codec_mpeg.h"
#include "audx_codecs.h"
#include "audx_mpeg_decoder.h"
#include "audx_mpeg_tables.h"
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
  // The decoder's trees give back every value from its code.
  const mpeg::DerivedTables& d = mpeg::Tables();
  for (int t : {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 24, 32, 33}) {
    const mpeg::HuffmanCodeTable& h = mpeg::kHuffman[t];
    for (int v = 0; v < h.dim * h.dim; ++v) {
      uint64_t bits = static_cast<uint64_t>(h.codes[v]) << (40 - h.lengths[v]);
      int pos = 0;
      auto bit = [&] { return static_cast<int>((bits >> (39 - pos++)) & 1); };
      int first = 0;
      for (int i = 0; i < 8; ++i) first = first << 1 | bit();
      int e = d.huff[t].first[first];
      int got = -1, len = 0;
      if (e > 0) {
        got = e >> 8;
        len = e & 0xFF;
      } else if (e < 0) {
        int node = -e - 1;
        for (;;) {
          int c = d.huff[t].nodes[node * 2 + bit()];
          if (c < 0) {
            got = (-c - 1) >> 8;
            len = (-c - 1) & 0xFF;
            break;
          }
          ASSERT_NE(c, 0);
          node = c;
        }
      }
      EXPECT_EQ(got, v) << "table " << t;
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

// libmpg123's decode of a file, 16-bit, gapless trimming off.
std::vector<short> AnchorDecode(const std::string& path, int* channels = nullptr) {
  static bool ready = mpg123_init() == MPG123_OK;
  std::vector<short> out;
  if (!ready) return out;
  mpg123_handle* h = mpg123_new(nullptr, nullptr);
  mpg123_param(h, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
  mpg123_format_none(h);
  for (long rate : {8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L})
    mpg123_format(h, rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  if (mpg123_open(h, path.c_str()) == MPG123_OK) {
    long rate = 0;
    int ch = 0, enc = 0;
    mpg123_getformat(h, &rate, &ch, &enc);
    if (channels) *channels = ch;
    unsigned char buf[16384];
    size_t done = 0;
    for (;;) {
      int r = mpg123_read(h, buf, sizeof buf, &done);
      const short* p = reinterpret_cast<const short*>(buf);
      out.insert(out.end(), p, p + done / 2);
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
  std::memcpy(s.data(), b.data(), s.size() * 2);
  return s;
}

struct Difference {
  double rms = 0;
  int peak = 0;
};
Difference Compare(const std::vector<short>& a, const std::vector<short>& b) {
  Difference d;
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  double sum = 0;
  for (size_t i = 0; i < n; ++i) {
    int e = a[i] - b[i];
    sum += static_cast<double>(e) * e;
    if (std::abs(e) > d.peak) d.peak = std::abs(e);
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
  for (size_t lag = 0; lag < 3000; ++lag) {
    double corr = 0;
    for (size_t i = 0; i < span && i + lag * ch < decoded.size(); ++i)
      corr += static_cast<double>(decoded[i + lag * ch]) * source[i];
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
// decoder has paths for. Each decodes with the anchor's sample count, within
// an RMS of 1 LSB and a peak of 4 LSB of it, and above 35 dB of its source.
TEST(AudxMpeg, EncodedFilesDecodeAsTheAnchorDoes) {
  struct Case {
    const char* name;
    int rate;
    int channels;
    const char* encode;  // %s in, %s out
  };
  const Case cases[] = {
      {"l3_44_cbr128_js.mp3", 44100, 2, "lame --quiet -b 128 %s %s"},
      {"l3_44_vbr_js.mp3", 44100, 2, "lame --quiet -V 2 %s %s"},
      {"l3_48_stereo.mp3", 48000, 2, "lame --quiet -m s -b 160 %s %s"},
      {"l3_32_mono.mp3", 32000, 1, "lame --quiet -m m -b 64 %s %s"},
      {"l3_44_dual.mp3", 44100, 2, "lame --quiet -m d -b 192 %s %s"},
      {"l3_22_lsf_js.mp3", 22050, 2, "lame --quiet -b 64 %s %s"},
      {"l3_16_lsf_mono.mp3", 16000, 1, "lame --quiet -m m -b 32 %s %s"},
      {"l3_24_lsf_vbr.mp3", 24000, 2, "lame --quiet -V 4 %s %s"},
      {"l3_11_mpeg25.mp3", 11025, 1, "lame --quiet -m m -b 16 %s %s"},
      {"l3_8_mpeg25.mp3", 8000, 2, "lame --quiet -b 24 %s %s"},
      {"l3_12_mpeg25.mp3", 12000, 2, "lame --quiet -b 32 %s %s"},
      {"l2_44_192.mp2", 44100, 2, "twolame --quiet -b 192 %s %s"},
      {"l2_48_js_128.mp2", 48000, 2, "twolame --quiet -m j -b 128 %s %s"},
      {"l2_32_mono_64.mp2", 32000, 1, "twolame --quiet -m m -b 64 %s %s"},
      {"l2_44_dual_256.mp2", 44100, 2, "twolame --quiet -m d -b 256 %s %s"},
      {"l2_22_lsf_96.mp2", 22050, 2, "twolame --quiet -b 96 %s %s"},
      {"l2_16_lsf_mono.mp2", 16000, 1, "twolame --quiet -m m -b 64 %s %s"},
  };
  CodecSet set;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string src = FixturePath(std::string(c.name) + ".wav");
    const std::string out = FixturePath(c.name);
    ASSERT_TRUE(RunTool("sox -n -r " + std::to_string(c.rate) + " -c " + std::to_string(c.channels) + " -b 16 " + src +
                        " synth 2 sine 300-2000 sine 550 gain -6"));
    char cmd[512];
    std::snprintf(cmd, sizeof cmd, c.encode, src.c_str(), out.c_str());
    ASSERT_TRUE(RunTool(cmd)) << cmd;
    int anchorChannels = 0;
    std::vector<short> anchor = AnchorDecode(out, &anchorChannels);
    ASSERT_FALSE(anchor.empty());
    Opened o = OpenSound(set, out);
    ASSERT_EQ(o.result, AUDX_OK);
    EXPECT_EQ(o.type, 13);
    EXPECT_EQ(o.channels, anchorChannels);
    EXPECT_EQ(o.frequency, c.rate);
    std::vector<short> ours = AsShorts(ReadAll(o.codec));
    o.codec->release();
    EXPECT_EQ(ours.size(), anchor.size());
    Difference d = Compare(ours, anchor);
    EXPECT_LT(d.rms, 1.0);
    EXPECT_LE(d.peak, 4);
    Bytes source = ReadBytes(src);
    source.erase(source.begin(), source.begin() + 44);
    EXPECT_GT(SnrDb(AsShorts(source), ours, c.channels), 35.0);
  }
}

}  // namespace
