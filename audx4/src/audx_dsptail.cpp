// The tail that finishes a cut input's last frame, and the connection's
// record of what it last added to its output unit.
#include "audx_dsptail.h"

#include <cmath>

#include "audx_dspconnectioni.h"

namespace AUDX {

namespace {
// Raised cosine from 1 (frame 0) to 0 (frame kFrames), by frame.
struct FallTable {
  float w[DSPTail::kFrames + 1];
  FallTable() {
    for (int j = 0; j <= DSPTail::kFrames; ++j)
      w[j] = static_cast<float>(0.5 + 0.5 * std::cos(3.14159265358979 * j / DSPTail::kFrames));
  }
};
const FallTable kFall;

float slopeWeight(int j) {
  if (j >= DSPTail::kSlopeFrames) return 0.0f;
  const float t = 1.0f - static_cast<float>(j) / DSPTail::kSlopeFrames;
  return static_cast<float>(j) * t * t;
}
}  // namespace

// The tail's value j frames after its last cut (j = 0 is that cut's last frame).
float DSPTail::at(int c, int j) const { return mValue[c] * kFall.w[j] + mSlope[c] * slopeWeight(j); }

void DSPTail::add(const float* frame, const float* step, int channels) {
  if (channels > kMaxChannels) channels = kMaxChannels;
  float loudest = 0.0f;
  for (int c = 0; c < channels; ++c) loudest = std::fmax(loudest, std::fabs(frame[c]) + std::fabs(step[c]));
  if (loudest < DSPConnectionI::kSilence) return;
  if (mFrames == 0) mChannels = 0;
  for (int c = 0; c < kMaxChannels; ++c) {
    // What is still falling carries on from where it is.
    const float now = c < mChannels ? at(c, mDone) : 0.0f;
    const float before = c < mChannels && mDone > 0 ? at(c, mDone - 1) : now - (c < mChannels ? mSlope[c] : 0.0f);
    float v = now, s = now - before;
    if (c < channels) {
      v += frame[c];
      s += step[c];
    }
    mValue[c] = v;
    mSlope[c] = std::fmax(-kMaxSlope, std::fmin(kMaxSlope, s));
  }
  if (channels > mChannels) mChannels = channels;
  mFrames = kFrames;
  mDone = 0;
}

bool DSPTail::mix(float* out, int channels, unsigned int frames) {
  if (mFrames == 0) return false;
  const int n = frames < static_cast<unsigned int>(mFrames) ? static_cast<int>(frames) : mFrames;
  const int used = channels < mChannels ? channels : mChannels;
  for (int f = 0; f < n; ++f) {
    float* o = out + static_cast<size_t>(f) * static_cast<size_t>(channels);
    const int j = mDone + f + 1;
    for (int c = 0; c < used; ++c) o[c] += at(c, j);
  }
  mDone += n;
  mFrames -= n;
  return true;
}

void DSPConnectionI::noteSounded(const float* last, const float* before, int outchannels, int inchannels, bool unity,
                                 unsigned int tick) {
  mSounding = 1;
  mSoundedTick = tick;
  if (!last) {
    mLastOutChannels = 0;
    return;
  }
  // With one frame in the block, the step is taken from the last block's frame.
  float prev[DSPTail::kMaxChannels];
  for (int r = 0; r < DSPTail::kMaxChannels; ++r) prev[r] = r < mLastOutChannels ? mLastOut[r] : 0.0f;
  int n;
  if (unity) {
    n = inchannels < DSPTail::kMaxChannels ? inchannels : DSPTail::kMaxChannels;
    for (int c = 0; c < n; ++c) {
      mLastOut[c] = last[c];
      mLastStep[c] = last[c] - (before ? before[c] : prev[c]);
    }
  } else {
    n = outchannels < _storedRows() ? outchannels : _storedRows();
    const int cols = inchannels < mColumns ? inchannels : mColumns;
    for (int r = 0; r < n; ++r) {
      float sum = 0.0f, sumBefore = 0.0f;
      for (int c = 0; c < cols; ++c) {
        const float l = current(r, c);
        sum += last[c] * l;
        if (before) sumBefore += before[c] * l;
      }
      mLastOut[r] = sum;
      mLastStep[r] = sum - (before ? sumBefore : prev[r]);
    }
  }
  mLastOutChannels = static_cast<short>(n);
}

void DSPConnectionI::fallSilent(DSPTail* tail, unsigned int lastTick) {
  if (mSounding != 1) return;
  if (tail && mSoundedTick == lastTick) tail->add(mLastOut, mLastStep, mLastOutChannels);
  mSounding = 2;
}

void DSPConnectionI::rampFromSilence() {
  for (int r = 0; r < _storedRows(); ++r)
    for (int c = 0; c < mColumns; ++c)
      std::atomic_ref<float>(mLevelCurrent[r][c]).store(0.0f, std::memory_order_relaxed);
  rampTo();
}

}  // namespace AUDX
