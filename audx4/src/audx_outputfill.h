// How much a device output's mixer keeps queued ahead of the device: little
// while the machine keeps up (a sound started now is heard after it), more
// once the mixer ran late, for a busy machine stalls it again soon.
#pragma once

namespace AUDX {

// The fill starts at `base` frames. When the mixer wakes to find the device
// ran dry since its last wake, or left with less than a quarter of the
// start's fill or half of a grown one (a near miss: the mixer ran that
// late, and later still soon after on a busy machine), the fill grows at
// once: from `base` to `first`, from a grown fill to twice it, up to
// `most`. After each `quietSeconds` the device played with neither, it
// halves, in whole blocks, down to `base`, when the machine is no longer
// busy and the half would have done as well: no wake in that time found
// less queued than three quarters of the fill (which at half the fill is a
// near miss); else a new quiet time starts, so that a machine still busy
// keeps the fill it needs. Driven by the device's own clock (frames
// played), so a paused or lost device counts no time.
class OutputFill {
 public:
  // `base`, `first` and `most` are whole blocks of `block` frames, in that
  // order.
  OutputFill(unsigned int base, unsigned int first, unsigned int most, unsigned int block, unsigned int rate,
             unsigned int quietSeconds);

  // At a mixer's wake: `played` frames the device took since it opened,
  // `queued` frames it still has, `underruns` its dry spells since it
  // opened, `busy` whether the machine runs as many threads as it has
  // processors. Returns the fill the mixer keeps now.
  unsigned int next(unsigned long long played, unsigned long long queued, unsigned int underruns, bool busy);

  // For a machine already busy as the device opens, with `loadPerProcessor`
  // threads running for each processor: from 1 the fill starts at `first`,
  // from 2 at twice it (up to `most`), counted as one growth. Before the
  // first wake only.
  void startFor(double loadPerProcessor);

  unsigned int fill() const { return mFill; }
  // Times the fill grew (from `base`, or further).
  unsigned int growths() const { return mGrowths; }

 private:
  unsigned int mBase, mFirst, mMost, mBlock;
  unsigned long long mQuietFrames;
  unsigned int mFill;
  unsigned int mSeenUnderruns = 0;
  unsigned long long mQuietFrom = 0;
  // The least queued at a wake since the quiet time started.
  unsigned long long mLeastQueued = ~0ull;
  unsigned int mGrowths = 0;
};

}  // namespace AUDX
