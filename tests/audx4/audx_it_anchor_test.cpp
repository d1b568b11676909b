// The IT player beside the anchor player: generated IT songs (background
// note fades, envelopes, with and without a low-pass on every voice) and the
// game's tunes as IT modules rendered by both at one rate, matched in overall
// level, agree in length and in the level of their 50 ms windows above
// -40 dBFS; a note of noise through the channel filter has the anchor's
// response; held ping-pong loops keep the anchor's pitch, as IT and as XM.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <complex>
#include <filesystem>
#include <string>
#include <vector>

#include "support/audx_codecfixtures.h"
#include "support/audx_itwriter.h"
#include "support/audx_modulewriters.h"
#include "support/audx_musicanchor.h"

namespace {

using namespace audxtest;

// Long case: shard 2.
TEST(AudxItAnchor, GeneratedSongsMatchTheAnchorInLengthAndLevel) {
  ExpectMatchesAnchor("it 4 channels", GeneratedIT(1, 4, false), 1.5, 882.0 + 1);
  ExpectMatchesAnchor("it 8 channels", GeneratedIT(2, 8, false), 1.5, 882.0 + 1);
  ExpectMatchesAnchor("it 4 channels filtered", GeneratedIT(3, 4, true), 1.5, 882.0 + 1);
}

// One held note of white noise played at the output rate (no resampling)
// through an instrument's filter; cutoff and resonance are file bytes, and
// `envelope` (when not INT_MIN) is a flat filter envelope at that value.
ModuleBytes NoiseNote(int cutoff, int resonance, int envelope) {
  ITWriter w;
  ITSampleSpec s;
  unsigned int state = 12345;
  s.data.resize(65536);
  for (int16_t& v : s.data) {
    state = state * 1103515245u + 12345u;
    v = static_cast<int16_t>(static_cast<int>((state >> 16) & 0x7FFF) - 16384);
  }
  s.sixteen = true;
  s.loop = true;
  s.loopEnd = 65536;
  s.c5 = 44100;
  w.samples = {s};
  ITInstrumentSpec in;
  in.cutoff = cutoff;
  in.resonance = resonance;
  if (envelope != INT_MIN) in.pitch = {1 | 0x80, {{0, envelope}, {100, envelope}}};
  w.instruments = {in};
  w.at(0, 0, 0) = {60, 1, -1, 0, 0};
  return w.write();
}

// The gain in dB of `filtered` against `plain` at `f` Hz (left side, frames
// 4,410 to 48,510): the cross spectrum over the plain one, averaged over
// half-overlapping Hann windows of 2,048 frames.
double GainAt(const Rendered& plain, const Rendered& filtered, double f) {
  std::complex<double> cross = 0;
  double power = 0;
  const size_t n = 2048;
  for (size_t at = 4410; at + n < 4410 + 44100; at += n / 2) {
    std::complex<double> x = 0, y = 0;
    for (size_t i = 0; i < n; ++i) {
      const double hann = 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / n);
      const std::complex<double> turn = std::polar(hann, -2 * M_PI * f * static_cast<double>(i) / 44100.0);
      x += static_cast<double>(plain.frames[2 * (at + i)]) * turn;
      y += static_cast<double>(filtered.frames[2 * (at + i)]) * turn;
    }
    cross += y * std::conj(x);
    power += std::norm(x);
  }
  return 20 * std::log10(std::abs(cross) / power);
}

// The channel filter answers a sweep as the anchor's does, below, at and
// above the cutoff: with no resonance (where it already rises a little
// before the cutoff), with resonance, and moved by the filter envelope.
// Long case: shard 2.
TEST(AudxItAnchor, TheChannelFilterAnswersASweepAsTheAnchorDoes) {
  const Rendered ours = RenderOurs(NoiseNote(0, 0, INT_MIN), 44100);
  const Rendered anchor = RenderAnchor(NoiseNote(0, 0, INT_MIN), 44100);
  ASSERT_TRUE(ours.ok && anchor.ok);
  struct Case {
    int cutoff, resonance, envelope;
  };
  for (const Case c : {Case{0x80 | 96, 0x80, INT_MIN}, Case{0x80 | 80, 0x80 | 16, INT_MIN},
                       Case{0x80 | 96, 0x80 | 24, 8}, Case{0x80 | 96, 0x80 | 24, -16}}) {
    SCOPED_TRACE(testing::Message() << "cutoff " << (c.cutoff & 127) << " resonance " << (c.resonance & 127)
                                    << " envelope " << c.envelope);
    const Rendered o = RenderOurs(NoiseNote(c.cutoff, c.resonance, c.envelope), 44100);
    const Rendered a = RenderAnchor(NoiseNote(c.cutoff, c.resonance, c.envelope), 44100);
    ASSERT_TRUE(o.ok && a.ok);
    for (double f : {100.0, 400.0, 700.0, 1000.0, 1500.0, 2000.0, 3000.0, 5000.0, 8000.0, 12000.0, 18000.0}) {
      const double want = GainAt(anchor, a, f);
      EXPECT_NEAR(GainAt(ours, o, f), want, want > -40 ? 0.3 : 0.6) << f << " Hz";
    }
  }
}

// The tunes are rendered at the game's mixing rate, 48 kHz, where their
// ticks are whole samples and both players keep time to the end.
// Long case: shard 1.
TEST(AudxItAnchor, GameTunesAsITMatchTheAnchorInLengthAndLevel) {
  const std::string folder =
      (std::filesystem::temp_directory_path() / ("audx_it_anchor_" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(RunSoundgen("--it", folder));
  for (const char* tune : {"menu", "city"}) {
    const Bytes file = ReadBytes(folder + "/" + tune + ".it");
    ASSERT_FALSE(file.empty()) << tune;
    ExpectMatchesAnchor(std::string(tune) + " as IT", ModuleBytes(file.begin(), file.end()), 1.5, 1200.0 + 1, 48000);
  }
  std::filesystem::remove_all(folder);
}

// Phase agreement of the left sides of two renders over frames [from, to):
// 1 when they move together.
double LeftCorrelation(const Rendered& ours, const Rendered& anchor, size_t from, size_t to) {
  double both = 0, a = 0, b = 0;
  for (size_t i = 2 * from; i < 2 * to; i += 2) {
    both += static_cast<double>(ours.frames[i]) * anchor.frames[i];
    a += static_cast<double>(ours.frames[i]) * ours.frames[i];
    b += static_cast<double>(anchor.frames[i]) * anchor.frames[i];
  }
  return both / std::sqrt(a * b);
}

// One note held for 16 rows on a ping-pong loop of every length from 16 to
// 4,096 frames stays in phase with the anchor's over the last half second:
// an IT loop turns on its end frames, a pass of twice its length less one,
// and an XM loop takes twice its length, as each format's own tracker
// plays them. A pass one frame long or short puts the renders apart long
// before then (13.6 cents at 64 frames). The notes play at 8,363 Hz, which
// both players take exactly.
TEST(AudxItAnchor, PingPongLoopsKeepTheAnchorsPitchAsITAndAsXM) {
  constexpr int kRows = 16;
  for (const bool it : {true, false}) {
    for (int length : {16, 17, 64, 255, 1024, 4096}) {
      SCOPED_TRACE(testing::Message() << (it ? "IT" : "XM") << " loop of " << length);
      std::vector<int16_t> wave;
      for (int i = 0; i < 8 + length; ++i)
        wave.push_back(static_cast<int16_t>(9000 * std::sin(i * 1.05) + 7000 * std::sin(i * 0.29 + 1)));
      ModuleBytes module;
      if (it) {
        ITWriter w;
        w.rows = {kRows};
        w.patterns = {std::vector<ITCell>(kRows * 64)};
        w.samples.resize(1);
        ITSampleSpec& s = w.samples[0];
        s.data = wave;
        s.sixteen = s.loop = s.pingPong = true;
        s.loopBegin = 8;
        s.loopEnd = 8 + length;
        w.at(0, 0, 0) = {60, 1, -1, 0, 0};
        module = w.write();
      } else {
        XMWriter x;
        x.rows = {kRows};
        x.patterns = {std::vector<XMCell>(kRows * 2)};
        x.instruments.resize(1);
        XMInstrument& in = x.instruments[0];
        in.data = wave;
        in.sixteen = true;
        in.loopKind = 2;  // ping-pong
        in.loopStart = 8;
        in.loopLength = length;
        x.at(0, 0, 0) = {49, 1, 0, 0, 0};
        module = x.write();
      }
      const Rendered ours = RenderOurs(module, 44100);
      const Rendered anchor = RenderAnchor(module, 44100);
      ASSERT_TRUE(ours.ok && anchor.ok);
      const size_t to = kRows * 6 * 882, from = to - 22050;
      ASSERT_GE(std::min(ours.frames.size(), anchor.frames.size()), 2 * to);
      EXPECT_GT(LeftCorrelation(ours, anchor, from, to), 0.99);
    }
  }
}

}  // namespace
