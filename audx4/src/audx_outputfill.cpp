// The device output's fill: grown at once on a dry or nearly dry device,
// more each time, halved after quiet play on a machine no longer busy.
#include "audx_outputfill.h"

namespace AUDX {

// Decides how many frames to keep queued, from the device's counters passed at each wake. The
// constructor forces base <= first <= most and a block of at least 1, so later divisions and
// limits hold. startFor may raise the fill once before next takes over.
OutputFill::OutputFill(unsigned int base, unsigned int first, unsigned int most, unsigned int block,
                       unsigned int rate, unsigned int quietSeconds)
    : mBase(base),
      mFirst(first < base ? base : first),
      mMost(most < mFirst ? mFirst : most),
      mBlock(block ? block : 1),
      mQuietFrames(static_cast<unsigned long long>(rate) * quietSeconds),
      mFill(base) {}

void OutputFill::startFor(double loadPerProcessor) {
  if (loadPerProcessor < 1.0) return;
  unsigned int start = mFirst;
  // Comparing with half of mMost avoids overflow in the doubling.
  if (loadPerProcessor >= 2.0) start = mFirst > mMost / 2 ? mMost : 2 * mFirst;
  if (start <= mFill) return;
  mFill = start;
  ++mGrowths;
}

unsigned int OutputFill::next(unsigned long long played, unsigned long long queued, unsigned int underruns,
                              bool busy) {
  const bool dry = underruns != mSeenUnderruns;
  mSeenUnderruns = underruns;
  // At a base of 1024 fewer than 256 queued is a near miss; at a grown 4096, fewer than 2048.
  const bool nearMiss = !dry && queued < (mFill == mBase ? mFill / 4 : mFill / 2);
  if (dry || nearMiss) {
    mQuietFrom = played;
    mLeastQueued = ~0ull;
    const unsigned int grown = mFill == mBase ? mFirst : (mFill > mMost / 2 ? mMost : 2 * mFill);
    if (grown > mFill) ++mGrowths;
    mFill = grown;
    return mFill;
  }
  if (queued < mLeastQueued) mLeastQueued = queued;
  if (mFill > mBase && played - mQuietFrom >= mQuietFrames) {
    const bool halfWouldDo = !busy && mLeastQueued * 4 >= static_cast<unsigned long long>(mFill) * 3;
    mQuietFrom = played;
    mLeastQueued = ~0ull;
    if (halfWouldDo) {
      // Rounds up to whole blocks: 3072 with block 1024 halves to 1536, kept as 2048.
      const unsigned int half = (mFill / 2 + mBlock - 1) / mBlock * mBlock;
      mFill = half < mBase ? mBase : half;
    }
  }
  return mFill;
}

}  // namespace AUDX
