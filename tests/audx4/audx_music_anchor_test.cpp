// The tracker players beside the anchor player: the game's two tunes and
// generated MOD, S3M and XM songs rendered by both at one rate, matched in
// overall level, agree in length and in the level of their 50 ms windows
// above -40 dBFS.
#include <gtest/gtest.h>

#include <string>

#include "support/audx_codecfixtures.h"
#include "support/audx_modulewriters.h"
#include "support/audx_musicanchor.h"

namespace {

using namespace audxtest;

// Our length counts the tick that finds the song's end.
constexpr double kOneTick = 882.0 + 1;

// The goal is 1.5 dB for every window. Two songs are held to the worst
// window they reach now, so a change that moves a player further from the
// anchor shows. They carry effects the two players take apart on purpose,
// which show where a voice passes through a unison with another and the two
// beat:
// - an XM arpeggio takes its first note on tick 1 and its second on tick 2,
//   where the anchor at speed 6 takes them the other way round (so the XM
//   songs held to the goal leave the arpeggio out);
// - an XM vibrato first raises the pitch, the anchor's first lowers it;
// - after an S3M arpeggio our voice returns to its note on the next row,
//   the anchor's stays on the arpeggio's last note through a slide that
//   follows; and S3M notes take the period table's own entries (906 for
//   a B, where the anchor has 907).
TEST(AudxMusicAnchor, GeneratedSongsMatchTheAnchorInLengthAndLevel) {
  struct Case {
    const char* name;
    ModuleBytes module;
    double worstDb;
  };
  const int agreed = 2 | 4 | 32;
  const Case cases[] = {
      {"xm linear", GeneratedXM(1, 4, true, agreed), 1.5},
      {"xm amiga", GeneratedXM(2, 4, false, agreed), 1.5},
      {"xm 8 channels", GeneratedXM(3, 8, true, agreed), 1.5},
      {"xm all effects", GeneratedXM(1, 4), 4.1},
      {"mod notes", GeneratedMod(1, 0), 1.5},
      {"mod all effects", GeneratedMod(2), 1.5},
      {"s3m", GeneratedS3M(1), 1.8},
  };
  for (const Case& c : cases) ExpectMatchesAnchor(c.name, c.module, c.worstDb, kOneTick);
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

}  // namespace
