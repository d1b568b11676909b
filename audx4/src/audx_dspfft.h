// The spectrum of what a unit produced: windows the latest N frames of one
// channel of its history, transforms them as N/2 complex points (even frames
// real, odd frames imaginary) by a radix-2 FFT with a quarter-wave cosine
// table, splits that into the N-point spectrum of the real frames and
// returns N/2 magnitudes. One object serves every caller, one at a time.
#pragma once

#include <mutex>

#include "audx.h"

namespace AUDX {

class DSPFFT {
 public:
  static constexpr int kMaxPoints = 16384;
  static constexpr int kTableSize = 8192;

  DSPFFT();
  // The shared object, made on first use.
  static DSPFFT& instance();
  // cos(2 pi x) from the table.
  float cosine(float x) const;
  // In-place FFT of 2^bits points of the work buffer (bit-reversed order out).
  void process(int bits);
  // N/2 magnitudes (x 2.5, at most 1) of the N frames of `channel` starting at
  // frame `start` of a ring of `historyLength` frames; N a power of two up to
  // 16,384 (else AUDX_ERR_INVALID_PARAM). Callers on several threads take turns.
  AUDX_RESULT getSpectrum(const float* history, unsigned int start, unsigned int historyLength, float* spectrum,
                          int points, int channel, int channelCount, AUDX_DSP_FFT_WINDOW window);

 private:
  struct Complex {
    float re, im;
  };
  // Makes the twiddle and bit-reversal tables for 2^bits points (kept until
  // another size is asked for).
  void prepare(int bits);
  // Makes the split's twiddles e^(-2 pi i k / N), k < N/2, for N = 2^bits.
  void prepareSplit(int bits);

  Complex mWork[kMaxPoints];
  float mCosTable[kTableSize];
  int mPreparedBits = -1;
  Complex mTwiddle[kMaxPoints / 2];
  // The twiddle of group g of any stage, mTwiddle[mReverse[2 g]], in order.
  Complex mGroupTwiddle[kMaxPoints / 2];
  unsigned short mReverse[kMaxPoints];
  int mSplitBits = -1;
  float mSplitCos[kMaxPoints / 2];
  float mSplitSin[kMaxPoints / 2];
  std::mutex mMutex;
};

}  // namespace AUDX
