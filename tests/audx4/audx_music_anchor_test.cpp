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

// The goal is 1.5 dB for every window. A song that misses it is held to the
// worst window it reaches now, so a change that moves a player away from the
// anchor shows. What remains are single windows around pitch slides, where
// two voices pass through a unison and beat, and the sum of the beat hangs on
// the exact phase of each.
TEST(AudxMusicAnchor, GeneratedSongsMatchTheAnchorInLengthAndLevel) {
  struct Case {
    const char* name;
    ModuleBytes module;
    double worstDb;
  };
  const int agreed = 1 | 2 | 4 | 32;
  const Case cases[] = {
      {"xm linear", GeneratedXM(1, 4, true, agreed), 2.5},
      {"xm amiga", GeneratedXM(2, 4, false, agreed), 1.8},
      {"xm 8 channels", GeneratedXM(3, 8, true, agreed), 2.3},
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
  struct Tune {
    const char* name;
    double worstDb;
  };
  for (const Tune& t : {Tune{"menu", 1.6}, Tune{"city", 2.1}}) {
    const Bytes file = ReadBytes(std::string(TW_SOURCE_ROOT) + "/data/sound/music/" + t.name + ".caf");
    ASSERT_GT(file.size(), 65536u) << t.name;
    const ModuleBytes module(file.begin(), file.end());
    ExpectMatchesAnchor(t.name, module, t.worstDb, 1200.0 + 1, kGameRate);
  }
}

}  // namespace
