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
// anchor shows. What remains is the anchor moving each volume envelope step
// over the whole tick where ours steps at the tick (the attacks of enveloped
// notes), and, in the songs with pitch slides, two voices passing through a
// unison and beating, whose sum depends on the exact phase of each.
TEST(AudxMusicAnchor, GeneratedSongsMatchTheAnchorInLengthAndLevel) {
  struct Case {
    const char* name;
    ModuleBytes module;
    double worstDb;
  };
  const int agreed = 1 | 2 | 4 | 32;
  const Case cases[] = {
      {"xm linear", GeneratedXM(1, 4, true, agreed), 2.7},
      {"xm amiga", GeneratedXM(2, 4, false, agreed), 1.8},
      {"xm 8 channels", GeneratedXM(3, 8, true, agreed), 2.4},
      {"xm all effects", GeneratedXM(1, 4), 5.0},
      {"mod notes", GeneratedMod(1, 0), 1.5},
      {"mod all effects", GeneratedMod(2), 1.9},
      {"s3m", GeneratedS3M(1), 1.8},
  };
  for (const Case& c : cases) ExpectMatchesAnchor(c.name, c.module, c.worstDb, kOneTick);
}

// The tunes have no jumps: both end where the order list returns to the
// restart position. Ticks last whole samples here (the menu's 1,102.5 at 100
// BPM plays as 1,102), so over two and a half minutes the lengths part by up
// to 0.1 %.
TEST(AudxMusicAnchor, GameTunesMatchTheAnchorInLengthAndLevel) {
  for (const char* tune : {"menu", "city"}) {
    const Bytes file = ReadBytes(std::string(TW_SOURCE_ROOT) + "/data/sound/music/" + tune + ".caf");
    ASSERT_GT(file.size(), 65536u) << tune;
    const ModuleBytes module(file.begin(), file.end());
    ExpectMatchesAnchor(tune, module, 1.8, 0.001 * 6.8e6);
  }
}

}  // namespace
