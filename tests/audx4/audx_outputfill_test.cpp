// The device output's fill policy on a clock of frames played: what each
// sequence of mixer wakes (the device's count of dry spells, what it still
// had queued) makes the mixer keep, and the growths a host logs.
#include <gtest/gtest.h>

#include <vector>

#include "audx_outputfill.h"

// Named: the unity build puts this file beside others' constants.
namespace audx_outputfill_test {

using AUDX::OutputFill;

// The game's device output: four blocks of 256 frames at 24,000 Hz, 19
// blocks (a fifth of a second) after the first gap, up to 75 (four fifths),
// halved after two minutes of quiet play.
constexpr unsigned int kBase = 1024, kFirst = 4864, kMost = 19200, kBlock = 256, kRate = 24000, kQuiet = 120;
// What a mixer that keeps up finds at its wake: the fill less the callback
// that woke it.
constexpr unsigned int kKeptUp = kBase - 256;

struct Wake {
  double seconds;  // played when the mixer wakes
  unsigned int queued;
  unsigned int underruns;  // since the device opened
  unsigned int fill;       // expected afterwards
  bool busy = false;       // the machine runs a thread for each processor
};

struct Case {
  const char* name;
  std::vector<Wake> wakes;
  unsigned int growths;
};

TEST(AudxOutputFill, GrowsAtOnceOnADryOrNearlyDryDeviceAndHalvesAfterQuietPlayOnAQuietMachine) {
  const Case cases[] = {
      {"a mixer that keeps up keeps the start's fill",
       {{0.01, kKeptUp, 0, kBase}, {300, kKeptUp, 0, kBase}, {900, 256, 0, kBase}},
       0},
      {"an underrun grows the fill at once",
       {{1, kKeptUp, 0, kBase}, {2, 0, 1, kFirst}, {2.01, kFirst - 256, 1, kFirst}},
       1},
      {"a wake with less than a quarter queued grows it before any gap",
       {{1, 256, 0, kBase}, {2, 255, 0, kFirst}},
       1},
      {"a grown fill doubles at a wake with less than half of it queued",
       {{1, 0, 1, kFirst}, {2, kFirst / 2, 1, kFirst}, {3, kFirst / 2 - 1, 1, 2 * kFirst}},
       2},
      {"two minutes of quiet play halve it, in whole blocks, down to the start's",
       {{10, 0, 1, kFirst},
        {129.9, kFirst - 256, 1, kFirst},
        {130, kFirst - 256, 1, 2560},  // 2,432 rounded up to whole blocks
        {249.9, 2560 - 256, 1, 2560},
        {250, 2560 - 256, 1, 1280},
        {370, 1280 - 256, 1, kBase},
        {1000, kKeptUp, 1, kBase}},
       1},
      {"each gap or near miss while grown doubles it, up to the most",
       {{10, 0, 1, kFirst},
        {11, 0, 3, 2 * kFirst},                 // two dry spells since the last wake: one growth
        {12, 2 * kFirst / 4 - 1, 3, kMost},     // 9,728 doubled is past the most
        {13, 0, 4, kMost},                      // no further
        {132.9, kMost - 256, 4, kMost},
        {133, kMost - 256, 4, 9728},
        {140, 9728 / 4 - 1, 4, kMost}},         // a near miss at the halved fill
       4},
      {"a quiet time in which half the fill would have been a near miss keeps it, and starts another",
       {{10, 0, 1, kFirst},
        {60, 3647, 1, kFirst},  // under three quarters of 4,864 (3,648)
        {130, kFirst - 256, 1, kFirst},
        {249.9, 3648, 1, kFirst},
        {250, kFirst - 256, 1, 2560}},
       1},
      {"a busy machine keeps the grown fill through its quiet times",
       {{10, 0, 1, kFirst},
        {130, kFirst - 256, 1, kFirst, true},
        {250, kFirst - 256, 1, kFirst, true},
        {369.9, kFirst - 256, 1, kFirst},
        {370, kFirst - 256, 1, 2560}},
       1},
      {"a gap after it shrank part way back doubles what is left",
       {{10, 0, 1, kFirst}, {130, kFirst, 1, 2560}, {250, 2560, 1, 1280}, {251, 0, 2, 2560}},
       2},
      {"a gap after it shrank back grows it from the start again",
       {{10, 0, 1, kFirst},
        {130, kFirst, 1, 2560},
        {250, 2560, 1, 1280},
        {370, 1280, 1, kBase},
        {371, 0, 2, kFirst}},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OutputFill fill(kBase, kFirst, kMost, kBlock, kRate, kQuiet);
    EXPECT_EQ(fill.fill(), kBase);
    for (const Wake& w : c.wakes) {
      SCOPED_TRACE(w.seconds);
      const auto played = static_cast<unsigned long long>(w.seconds * kRate);
      EXPECT_EQ(fill.next(played, w.queued, w.underruns, w.busy), w.fill);
      EXPECT_EQ(fill.fill(), w.fill);
    }
    EXPECT_EQ(fill.growths(), c.growths);
  }
}

// A device whose ring is already as large as the most (a large ring asked
// for) never grows.
TEST(AudxOutputFill, AFillAlreadyAtTheMostNeverGrows) {
  OutputFill fill(kMost, kFirst, kBase, kBlock, kRate, kQuiet);
  EXPECT_EQ(fill.next(kRate, 0, 1, true), kMost);
  EXPECT_EQ(fill.next(2 * kRate, 10, 1, true), kMost);
  EXPECT_EQ(fill.growths(), 0u);
}

// Started for the machine's load as the device opens (threads running for
// each processor): grown at one, twice as much at two; the first wakes keep
// it, quiet play on a quiet machine halves it as after a gap.
TEST(AudxOutputFill, StartsGrownForABusyMachineAndShrinksAfterQuietPlay) {
  const struct {
    double load;
    unsigned int most, start, growths;
  } cases[] = {
      {0.0, kMost, kBase, 0},       {0.99, kMost, kBase, 0},      {1.0, kMost, kFirst, 1},
      {1.99, kMost, kFirst, 1},     {2.0, kMost, 2 * kFirst, 1},  {6.0, kMost, 2 * kFirst, 1},
      {2.0, 6400, 6400, 1},  // twice the first is past the most
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.load);
    OutputFill fill(kBase, kFirst, c.most, kBlock, kRate, kQuiet);
    fill.startFor(c.load);
    EXPECT_EQ(fill.fill(), c.start);
    EXPECT_EQ(fill.growths(), c.growths);
    EXPECT_EQ(fill.next(kRate, c.start - 256, 0, false), c.start);
    if (c.start == kFirst) {
      EXPECT_EQ(fill.next(kQuiet * kRate, kFirst - 256, 0, false), 2560u);
    }
  }
}

}  // namespace audx_outputfill_test
