// The tracker players beside the anchor player: the game's two tunes and
// generated MOD, S3M and XM songs rendered by both at one rate, matched in
// overall level, agree in length and in the level of their 50 ms windows
// above -40 dBFS; a held ping-pong loop stays in phase with the anchor's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "support/audx_codecfixtures.h"
#include "support/audx_modulewriters.h"
#include "support/audx_musicanchor.h"

namespace {

using namespace audxtest;

// Our length counts the tick that finds the song's end.
constexpr double kOneTick = 882.0 + 1;

// Every window is held to 1.5 dB. The songs leave out the effects whose
// rules the two players take apart on purpose; each shows where a voice
// passes through a unison with another and the two beat, and each is pinned
// by a tick-stepped test of its own:
// - an XM arpeggio takes its first note on tick 1 and its second on tick 2,
//   where the anchor at speed 6 takes them the other way round;
// - an XM vibrato first raises the pitch, the anchor's first lowers it (with
//   it the song with volume slides reaches 3.9 dB, 0.7 dB without);
// - an S3M arpeggio moves only the period delta, which the next row clears,
//   so a portamento after it slides from the note; the anchor's slides from
//   the arpeggio's last note (with it the song reaches 1.65 dB, 0.7 dB
//   without);
// and S3M notes take the period table's own entries (906 for a B, where the
// anchor has 907). The MOD song with every effect is held to 1.65 dB: in
// tune with the anchor, one of its 614 windows lies 1.61 dB apart.
TEST(AudxMusicAnchor, GeneratedSongsMatchTheAnchorInLengthAndLevel) {
  const int xmAgreed = 2 | 4 | 32;
  const int xmSlides = xmAgreed | 16;
  const int s3mAgreed = 2 | 4 | 8 | 16;
  const std::pair<const char*, ModuleBytes> cases[] = {
      {"xm linear", GeneratedXM(1, 4, true, xmAgreed)},
      {"xm amiga", GeneratedXM(2, 4, false, xmAgreed)},
      {"xm 8 channels", GeneratedXM(3, 8, true, xmAgreed)},
      {"xm volume slides", GeneratedXM(1, 4, true, xmSlides)},
      {"mod notes", GeneratedMod(1, 0)},
      {"mod all effects", GeneratedMod(2)},
      {"s3m", GeneratedS3M(1, s3mAgreed)},
  };
  for (const auto& [name, module] : cases)
    ExpectMatchesAnchor(name, module, std::string(name) == "mod all effects" ? 1.65 : 1.5, kOneTick);
}

// The tunes have no jumps: both end where the order list returns to the
// restart position. They are rendered at the game's mixing rate, 48 kHz,
// where their tempos (100 and 120 beats a minute) make ticks of whole
// samples, so both players keep time to the end.
TEST(AudxMusicAnchor, GameTunesMatchTheAnchorInLengthAndLevel) {
  constexpr int kGameRate = 48000;
  for (const char* name : {"menu", "city"}) {
    const Bytes file = ReadBytes(std::string(TW_SOURCE_ROOT) + "/data/sound/music/" + name + ".caf");
    ASSERT_GT(file.size(), 65536u) << name;
    const ModuleBytes module(file.begin(), file.end());
    ExpectMatchesAnchor(name, module, 1.5, 1200.0 + 1, kGameRate);
  }
}

// Phase agreement of two renders over frames [from, to): 1 when they move
// together.
double Correlation(const Rendered& ours, const Rendered& anchor, size_t from, size_t to) {
  double both = 0, a = 0, b = 0;
  for (size_t i = 2 * from; i < 2 * to; ++i) {
    both += static_cast<double>(ours.frames[i]) * anchor.frames[i];
    a += static_cast<double>(ours.frames[i]) * ours.frames[i];
    b += static_cast<double>(anchor.frames[i]) * anchor.frames[i];
  }
  return both / std::sqrt(a * b);
}

// Two notes held on a ping-pong loop, at steps that cross the loop's ends
// at every fraction of a frame, stay in phase with the anchor's to the end
// of the pattern: a turn that lost or gained part of a step would put the
// renders hundreds of frames apart by then. The notes are C-4 and C-6,
// whose frequencies (8363 and 33452 Hz) both players take exactly.
TEST(AudxMusicAnchor, APingPongLoopKeepsItsPlaceBesideTheAnchor) {
  XMWriter x;
  XMInstrument in;
  for (int i = 0; i < 200; ++i)
    in.data.push_back(static_cast<int16_t>(8000 * std::sin(i * 0.37) + 6000 * std::sin(i * 0.113 + 1)));
  in.sixteen = true;
  in.loopKind = 2;
  in.loopStart = 50;
  in.loopLength = 150;
  x.instruments = {in};
  x.at(0, 0, 0) = {49, 1, 0, 0, 0};
  x.at(0, 0, 1) = {73, 1, 0, 0, 0};
  const ModuleBytes module = x.write();
  const Rendered ours = RenderOurs(module, 44100);
  const Rendered anchor = RenderAnchor(module, 44100);
  ASSERT_TRUE(ours.ok);
  ASSERT_TRUE(anchor.ok);
  // The pattern's last second (64 rows of 5,292 frames).
  const size_t to = 64 * 5292, from = to - 44100;
  ASSERT_GE(std::min(ours.frames.size(), anchor.frames.size()), 2 * to);
  EXPECT_GT(Correlation(ours, anchor, from, to), 0.99);
}


// A MOD note held for a pattern stays in phase with the anchor's to the end
// of it: the Amiga's clock of 7,093,789.2 Hz against the period table puts
// note 49 (period 428) at 8,287 Hz. A clock 0.9% fast (15.6 cents sharp)
// puts the renders out of phase within a second (the two players' 8-bit
// interpolation keeps them a little apart in shape).
TEST(AudxMusicAnchor, AModNoteIsInTuneWithTheAnchor) {
  ModWriter m;
  ModSample s;
  for (int i = 0; i < 64; ++i) s.data.push_back(static_cast<int8_t>(100 * std::sin(i * 2 * M_PI / 32)));
  s.loopStartWords = 0;
  s.loopLengthWords = 32;
  m.samples = {s};
  m.at(0, 0, 0) = {49, 1, 0, 0};
  const ModuleBytes module = m.write();
  const Rendered ours = RenderOurs(module, 44100);
  const Rendered anchor = RenderAnchor(module, 44100);
  ASSERT_TRUE(ours.ok);
  ASSERT_TRUE(anchor.ok);
  const size_t to = 64 * 5292, from = to - 44100;
  ASSERT_GE(std::min(ours.frames.size(), anchor.frames.size()), 2 * to);
  EXPECT_GT(Correlation(ours, anchor, from, to), 0.95);
}

// An XM retrigger (E9x) starts the instrument's volume envelope again, and
// after a pattern loop (E60, E61) the next pattern starts on the row the
// anchor (and the format's own tracker) starts it: both songs match the
// anchor's levels. The loop's patterns mark each row by its volume, so a
// start on another row shows as a level apart.
TEST(AudxMusicAnchor, XmRetriggersAndLoopsBeforeABreakPlayAsTheAnchor) {
  XMInstrument in;
  in.data = SineWave(256, 64, 12000);
  in.sixteen = true;
  in.loopKind = 1;
  in.loopStart = 0;
  in.loopLength = 256;
  in.volumeEnvelope.points = {{0, 64}, {6, 16}, {40, 2}, {200, 0}};
  in.volumeEnvelope.type = 1;

  XMWriter retrig;
  retrig.instruments = {in};
  for (int row = 0; row < 64; row += 8) {
    retrig.at(0, row, 0) = {49 + (row / 8) % 3, 1, 0, 0xE, row % 16 ? 0x93 : 0x92};
    retrig.at(0, row + 4, 1) = {61, 1, 0x30, 0, 0};
  }
  ExpectMatchesAnchor("xm retrigger", retrig.write(), 1.5, kOneTick);

  XMInstrument flat = in;
  flat.volumeEnvelope = XMEnvelope{};
  XMWriter loop;
  loop.instruments = {flat};
  loop.addPattern(64);
  loop.addPattern(64);
  loop.orders = {0, 1, 2};
  for (int pattern = 0; pattern < 3; ++pattern)
    for (int row = 0; row < 64; row += 2) loop.at(pattern, row, 0) = {49 + row % 12, 1, 0x10 + row, 0, 0};
  // A loop, then the pattern's end: the next pattern starts on the loop's
  // first row (16), which skips its own loop; its break then starts the
  // last pattern on row 4.
  loop.at(0, 16, 1) = {0, 0, 0, 0xE, 0x60};
  loop.at(0, 20, 1) = {0, 0, 0, 0xE, 0x61};
  loop.at(1, 8, 1) = {0, 0, 0, 0xE, 0x60};
  loop.at(1, 12, 1) = {0, 0, 0, 0xE, 0x62};
  loop.at(1, 40, 1) = {0, 0, 0, 0xD, 0x04};
  ExpectMatchesAnchor("xm loop and break", loop.write(), 1.5, kOneTick);
}

}  // namespace
