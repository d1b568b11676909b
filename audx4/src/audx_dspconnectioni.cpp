// Connections of the mixing graph: levels, ramps, pan laws and the mix.
#include "audx_dspconnectioni.h"

#include <atomic>
#include <cmath>
#include <cstdint>

#include "audx_dspi.h"
#include "audx_memory.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace AUDX {

namespace {

// Adds interleaved input to an output buffer through a matrix of gains, with a row per output
// channel and a column per input channel. Setters such as setLevels, setMix and setPan write
// targets and call rampTo, which works out a step per frame from the current gains. mix first
// plays what is left of the ramp through mixAndRamp and then the steady rest, with vector kernels
// for stereo output. The current gains already contain the volume, while the targets do not.
// Values shared between setters and mixing go through relaxed atomics, which keep each value whole
// but set no order between them. init must hand out the gain storage before anything else is used.
template <class T>
inline T ld(const T& v) {
  return std::atomic_ref<T>(const_cast<T&>(v)).load(std::memory_order_relaxed);
}
template <class T>
inline void st(T& v, T x) {
  std::atomic_ref<T>(v).store(x, std::memory_order_relaxed);
}


// The vector and the scalar kernels share this form, so mixAligned can choose either at run time.
// Input comes before output here, the other way round from mixAligned itself.
typedef void (*StereoKernel)(const float*, float*, unsigned int, float, float);

// Frames one by one until `out` sits on a 16-byte boundary, then the vector
// kernel for the rest (the scalar one when it never gets there).
void mixAligned(float* out, const float* in, int inchannels, unsigned int frames, float left, float right,
                StereoKernel vector, StereoKernel scalar) {
  auto aligned = [&out] { return (reinterpret_cast<uintptr_t>(out) & 15) == 0; };
  // A stereo frame is 8 bytes, so an address 8 past a boundary is aligned after one frame. An
  // address 4 past it never gets there; the loop then mixes every frame itself and the final call
  // gets 0 frames.
  while (frames && !aligned()) {
    scalar(in, out, 1, left, right);
    out += 2;
    in += inchannels;
    --frames;
  }
  (aligned() ? vector : scalar)(in, out, frames, left, right);
}

}  // namespace

void AUDX_DSP_Connection_MixMonoToStereo_Scalar(const float* in, float* out, unsigned int frames, float left,
                                                float right) {
  for (unsigned int f = 0; f < frames; ++f) {
    out[2 * f] += left * in[f];
    out[2 * f + 1] += right * in[f];
  }
}

void AUDX_DSP_Connection_MixStereoToStereo_Scalar(const float* in, float* out, unsigned int frames, float left,
                                                  float right) {
  for (unsigned int f = 0; f < frames; ++f) {
    out[2 * f] += left * in[2 * f];
    out[2 * f + 1] += right * in[2 * f + 1];
  }
}

#if defined(__SSE2__)
namespace {

// `out` must sit on a 16-byte boundary, because the loads and stores on it are the aligned kind.
// The input may lie anywhere.
void mixMonoFour(const float* in, float* out, unsigned int frames, float left, float right) {
  const __m128 gain = _mm_setr_ps(left, right, left, right);
  unsigned int f = 0;
  // Four mono frames make eight output samples, so the output moves twice as far as the input. Of
  // 10 frames two rounds take 8, and the scalar call below takes the other 2.
  for (; f + 4 <= frames; f += 4) {
    __m128 x = _mm_loadu_ps(in + f);
    __m128 lo = _mm_unpacklo_ps(x, x);  // i0 i0 i1 i1
    __m128 hi = _mm_unpackhi_ps(x, x);  // i2 i2 i3 i3
    float* o = out + 2 * f;
    _mm_store_ps(o, _mm_add_ps(_mm_load_ps(o), _mm_mul_ps(lo, gain)));
    _mm_store_ps(o + 4, _mm_add_ps(_mm_load_ps(o + 4), _mm_mul_ps(hi, gain)));
  }
  AUDX_DSP_Connection_MixMonoToStereo_Scalar(in + f, out + 2 * f, frames - f, left, right);
}

// Input and output are both stereo here, so a vector holds two frames and the gains line up
// without any shuffling. The same boundary rule holds for `out` as in mixMonoFour.
void mixStereoFour(const float* in, float* out, unsigned int frames, float left, float right) {
  const __m128 gain = _mm_setr_ps(left, right, left, right);
  unsigned int f = 0;
  for (; f + 4 <= frames; f += 4) {
    const float* i = in + 2 * f;
    float* o = out + 2 * f;
    _mm_store_ps(o, _mm_add_ps(_mm_load_ps(o), _mm_mul_ps(_mm_loadu_ps(i), gain)));
    _mm_store_ps(o + 4, _mm_add_ps(_mm_load_ps(o + 4), _mm_mul_ps(_mm_loadu_ps(i + 4), gain)));
  }
  AUDX_DSP_Connection_MixStereoToStereo_Scalar(in + 2 * f, out + 2 * f, frames - f, left, right);
}

// The same sums eight frames at a time where the processor has 256-bit
// vectors: every output sample is still out + in x gain.
[[gnu::target("avx")]] void mixMonoEight(const float* in, float* out, unsigned int frames, float left, float right) {
  const __m256 gain = _mm256_setr_ps(left, right, left, right, left, right, left, right);
  // Only 16-byte alignment is promised for `out`, so the 32-byte accesses below use the unaligned
  // kind.
  unsigned int f = 0;
  for (; f + 8 <= frames; f += 8) {
    const __m256 x = _mm256_loadu_ps(in + f);
    const __m256 lo = _mm256_unpacklo_ps(x, x);  // i0 i0 i1 i1 | i4 i4 i5 i5
    const __m256 hi = _mm256_unpackhi_ps(x, x);  // i2 i2 i3 i3 | i6 i6 i7 i7
    float* o = out + 2 * f;
    // The unpack works inside each 128-bit half and leaves frames 0, 1, 4, 5 in `lo` and 2, 3, 6,
    // 7 in `hi`. Selector 0x20 joins the two lower halves into frames 0 to 3, and 0x31 the two
    // upper halves into frames 4 to 7, which restores the order of time.
    _mm256_storeu_ps(o, _mm256_add_ps(_mm256_loadu_ps(o), _mm256_mul_ps(_mm256_permute2f128_ps(lo, hi, 0x20), gain)));
    _mm256_storeu_ps(o + 8,
                     _mm256_add_ps(_mm256_loadu_ps(o + 8), _mm256_mul_ps(_mm256_permute2f128_ps(lo, hi, 0x31), gain)));
  }
  // Each round moves `out` by 64 bytes, so it is still on a 16-byte boundary for the aligned
  // kernel that takes the last 0 to 7 frames.
  mixMonoFour(in + f, out + 2 * f, frames - f, left, right);
}

[[gnu::target("avx")]] void mixStereoEight(const float* in, float* out, unsigned int frames, float left, float right) {
  const __m256 gain = _mm256_setr_ps(left, right, left, right, left, right, left, right);
  unsigned int f = 0;
  for (; f + 8 <= frames; f += 8) {
    const float* i = in + 2 * f;
    float* o = out + 2 * f;
    _mm256_storeu_ps(o, _mm256_add_ps(_mm256_loadu_ps(o), _mm256_mul_ps(_mm256_loadu_ps(i), gain)));
    _mm256_storeu_ps(o + 8, _mm256_add_ps(_mm256_loadu_ps(o + 8), _mm256_mul_ps(_mm256_loadu_ps(i + 8), gain)));
  }
  mixStereoFour(in + 2 * f, out + 2 * f, frames - f, left, right);
}

// Asks the processor once and keeps the answer. The eight-frame kernels are compiled for AVX
// regardless of the build's settings, so they may be called only after this returns true; without
// AVX they would stop on an illegal instruction.
bool haveWideMix() {
  static const bool wide = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
  }();
  return wide;
}

}  // namespace

// Callers must pass an `out` on a 16-byte boundary, as mixAligned does, since both paths can end
// in the aligned four-frame kernel.
void AUDX_DSP_Connection_MixMonoToStereo_SIMD(const float* in, float* out, unsigned int frames, float left, float right) {
  (haveWideMix() ? mixMonoEight : mixMonoFour)(in, out, frames, left, right);
}

void AUDX_DSP_Connection_MixStereoToStereo_SIMD(const float* in, float* out, unsigned int frames, float left,
                                                float right) {
  (haveWideMix() ? mixStereoEight : mixStereoFour)(in, out, frames, left, right);
}
#else
// Without SSE2 the same names lead to the scalar kernels, so mix needs no conditions of its own.
void AUDX_DSP_Connection_MixMonoToStereo_SIMD(const float* in, float* out, unsigned int frames, float left, float right) {
  AUDX_DSP_Connection_MixMonoToStereo_Scalar(in, out, frames, left, right);
}
void AUDX_DSP_Connection_MixStereoToStereo_SIMD(const float* in, float* out, unsigned int frames, float left,
                                                float right) {
  AUDX_DSP_Connection_MixStereoToStereo_Scalar(in, out, frames, left, right);
}
#endif

DSPConnectionI::DSPConnectionI() {
  mInputNode.data = nullptr;
  mOutputNode.data = nullptr;
}

// Counts the object alone; the gain rows lie in a buffer supplied to init and are not part of this
// figure.
AUDX_RESULT DSPConnectionI::getMemoryUsedImpl(MemoryTracker* tracker) {
  MemoryTracker::add(tracker, 13, sizeof(DSPConnectionI));
  return AUDX_OK;
}

AUDX_RESULT DSPConnectionI::getMemoryUsed(MemoryTracker* tracker) {
  return getMemoryUsedOnce(mCounted, tracker, [this](MemoryTracker* t) { return getMemoryUsedImpl(t); });
}

// Cuts the gain rows out of a buffer owned by the caller and moves `cursor` past them, so several
// connections can share one block. The buffer must outlive the connection. Each row takes three
// runs of `mColumns` floats: target, current and step. There are at least as many columns as rows,
// so an identity matrix fits: 2 rows and 1 column become 2 by 2 and use 12 floats.
void DSPConnectionI::init(float*& cursor, int rows, int columns) {
  mRows = static_cast<short>(rows);
  mColumns = static_cast<short>(columns > rows ? columns : rows);
  for (int r = 0; r < kMaxRows; ++r) {
    if (r < rows) {
      mLevel[r] = cursor;
      mLevelCurrent[r] = cursor + mColumns;
      mLevelDelta[r] = cursor + 2 * mColumns;
      cursor += 3 * mColumns;
    } else {
      mLevel[r] = mLevelCurrent[r] = mLevelDelta[r] = nullptr;
    }
  }
}

float DSPConnectionI::volume() const { return ld(mVolume); }
int DSPConnectionI::rampCount() const { return ld(mRampCount); }
short DSPConnectionI::levelsSet() const { return ld(mLevelsSet); }
void DSPConnectionI::markLevelsSet() { st(mLevelsSet, static_cast<short>(1)); }
float DSPConnectionI::target(int r, int c) const { return ld(mLevel[r][c]); }
float DSPConnectionI::current(int r, int c) const { return ld(mLevelCurrent[r][c]); }
void DSPConnectionI::_setTarget(int r, int c, float v) { st(mLevel[r][c], v); }

// Leaves the volume at 1 but all gains at 0, so the connection is silent until levels are set. The
// ramp length goes back to its default as well.
void DSPConnectionI::reset() {
  st(mVolume, 1.0f);
  mReserved = 0;
  st(mRampCount, short(0));
  for (int r = 0; r < _storedRows(); ++r)
    for (int c = 0; c < mColumns; ++c) {
      st(mLevel[r][c], 0.0f);
      st(mLevelCurrent[r][c], 0.0f);
      st(mLevelDelta[r][c], 0.0f);
    }
  st(mLevelsSet, static_cast<short>(0));
  mRampFrames = kRampFrames;
  mSounding = 0;
}

void DSPConnectionI::setRampFrames(int frames) {
  // At least 1, because rampTo divides by this value, and at most what a short can hold.
  mRampFrames = static_cast<short>(frames < 1 ? 1 : frames > 32767 ? 32767 : frames);
}

// Writes targets and current gains together, so the change is immediate. The steps may stay as
// they are, since mix does not use them while the ramp count is 0.
void DSPConnectionI::setUnity() {
  for (int r = 0; r < _storedRows(); ++r)
    for (int c = 0; c < mColumns; ++c) {
      float v = r == c ? 1.0f : 0.0f;
      st(mLevel[r][c], v);
      st(mLevelCurrent[r][c], v);
    }
  st(mVolume, 1.0f);
  st(mRampCount, short(0));
}

// Jumps to the end of any ramp: the current gains become target times volume, exactly what
// mixAndRamp stores when a ramp runs out.
void DSPConnectionI::snapRamp() {
  const float vol = ld(mVolume);
  for (int r = 0; r < _storedRows(); ++r)
    for (int c = 0; c < mColumns; ++c) {
      st(mLevelCurrent[r][c], ld(mLevel[r][c]) * vol);
      st(mLevelDelta[r][c], 0.0f);
    }
  st(mRampCount, short(0));
}

// Starts from the gains in use at this moment, so a new target set in the middle of a ramp bends
// its course without a jump.
AUDX_RESULT DSPConnectionI::rampTo() {
  const float vol = ld(mVolume);
  float sum = 0.0f;
  for (int r = 0; r < _storedRows(); ++r)
    for (int c = 0; c < mColumns; ++c) {
      // Whether a change counts is judged on the 64-frame step whatever
      // the ramp's length.
      const float change = ld(mLevel[r][c]) * vol - ld(mLevelCurrent[r][c]);
      const float d = change * 0.015625f;
      // From 0 to 1 over 64 frames the step is 0.015625; over 256 frames it is 0.0039, while the
      // sum still uses 0.015625.
      st(mLevelDelta[r][c], mRampFrames == kRampFrames ? d : change / mRampFrames);
      sum += std::fabs(d);
    }
  // A change too small to hear starts no ramp and leaves the current gains alone. The next call
  // measures from those same gains, so small changes add up until they count. A ramp already
  // running keeps its remaining length.
  if (sum >= kSilence) st(mRampCount, mRampFrames);
  return AUDX_OK;
}

AUDX_RESULT DSPConnectionI::setLevels(const float* levels, int count) {
  if (!levels) return AUDX_ERR_INVALID_PARAM;
  if (count <= 0) return AUDX_OK;
  // `count` is the row length of the caller's array, which must hold that many floats for every
  // stored row. Columns the array does not cover get a target of 0.
  for (int r = 0; r < _storedRows(); ++r)
    for (int c = 0; c < mColumns; ++c) _setTarget(r, c, c < count ? levels[r * count + c] : 0.0f);
  st(mLevelsSet, static_cast<short>(1));
  return rampTo();
}

// Returns the targets without the volume and regardless of a running ramp. Columns this connection
// lacks are filled with 0.
AUDX_RESULT DSPConnectionI::getLevels(float* levels, int count) const {
  if (!levels) return AUDX_ERR_INVALID_PARAM;
  for (int r = 0; r < _storedRows(); ++r)
    for (int c = 0; c < count; ++c) levels[r * count + c] = c < mColumns ? ld(mLevel[r][c]) : 0.0f;
  return AUDX_OK;
}

// Limits the volume to -1 to 1; a negative value turns the signal over. Setting the present volume
// again returns early and does not disturb a running ramp.
AUDX_RESULT DSPConnectionI::setMix(float volume) {
  if (volume > 1.0f) volume = 1.0f;
  if (volume < -1.0f) volume = -1.0f;
  if (volume == ld(mVolume)) return AUDX_OK;
  st(mVolume, volume);
  return rampTo();
}

AUDX_RESULT DSPConnectionI::setPan(float pan, int rows, int columns, AUDX_SPEAKERMODE mode) {
  if (!mInputUnit || !mInputUnit->mSystem) return AUDX_ERR_INTERNAL;
  // Limits the work to the stored matrix. Cells outside this area keep their earlier targets.
  if (rows > _storedRows()) rows = _storedRows();
  if (columns > mColumns) columns = mColumns;
  // The branches below write only the cells they use, so the rest must be cleared first. These are
  // targets, not the gains being played, so clearing them makes no gap in the sound.
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) _setTarget(r, c, 0.0f);
  const float x = 0.5f + 0.5f * pan;
  // At the centre both branches give 1 for each side, so the strict and the loose comparison lead
  // to the same gains there.
  const bool leftSide = mode == AUDX_SPEAKERMODE_PROLOGIC ? x < 0.5f : x <= 0.5f;
  // A balance law for material with several channels: the side panned towards stays at 1 and the
  // other falls in a straight line. A pan of 0.5 gives x = 0.75, hence left 0.5 and right 1.
  const float left = leftSide ? 1.0f : 2.0f * (1.0f - x);
  const float right = leftSide ? 2.0f * x : 1.0f;
  auto identity = [&] {
    for (int r = 0; r < rows; ++r)
      if (r < columns) _setTarget(r, r, 1.0f);
  };
  // Drops cells the matrix does not have, so the branches can name row 1 even when there is one
  // row.
  auto set = [&](int r, int c, float v) {
    if (r < rows && c < columns) _setTarget(r, c, v);
  };
  const bool stereoLaw = mode == AUDX_SPEAKERMODE_STEREO || mode == AUDX_SPEAKERMODE_STEREO_LINEAR;
  if (mode == AUDX_SPEAKERMODE_RAW) {
    identity();
  } else if (mode == AUDX_SPEAKERMODE_MONO) {
    // Every input goes into the single output at full gain; the pan has no effect.
    for (int c = 0; c < columns; ++c) set(0, c, 1.0f);
  } else if (stereoLaw || (mode >= AUDX_SPEAKERMODE_QUAD && mode <= AUDX_SPEAKERMODE_PROLOGIC)) {
    if (columns == 1) {
      // A mono source is split between the sides. The linear law gives each 0.5 in the centre, so
      // the gains add up to 1. The other law takes square roots, about 0.707 each, so the power
      // stays constant as the sound moves.
      if (mode == AUDX_SPEAKERMODE_STEREO_LINEAR) {
        set(0, 0, 1.0f - x);
        set(1, 0, x);
      } else {
        set(0, 0, std::sqrt(1.0f - x));
        set(1, 0, std::sqrt(x));
      }
    } else if (columns == 2) {
      set(0, 0, left);
      set(1, 1, right);
    } else if (stereoLaw && (columns == 4 || columns == 6 || columns == 8)) {
      // Downmix: gain of each input in the left row (x left) and the right
      // row (x right).
      static const float down4[4][2] = {{1, 0}, {0, 1}, {kLevel707, kLevel707}, {-kLevel707, -kLevel707}};
      // The column at index 3 has no gain in either row, so that input is left out of the stereo
      // result. Negative entries are mixed in with reversed sign.
      static const float down8[8][2] = {{1, 0}, {0, 1}, {kLevel707, kLevel707}, {0, 0}, {-kLevel872, kLevel49}, {-kLevel49, kLevel872}, {1, 0}, {0, 1}};
      // Six columns use the first six lines of the table for eight. With a pan of 0.5, column 0
      // reaches the left at 0.5 and column 1 reaches the right at 1.
      const float(*table)[2] = columns == 4 ? down4 : down8;
      for (int c = 0; c < columns; ++c) {
        set(0, c, table[c][0] * left);
        set(1, c, table[c][1] * right);
      }
    } else {
      // Other layouts pass straight through, channel to channel, and ignore the pan.
      identity();
    }
  }
  st(mLevelsSet, static_cast<short>(1));
  return rampTo();
}

// Answers OK only if the connection would leave the signal unchanged: equal channel counts, no
// ramp in progress, volume exactly 1 and an exact identity matrix.
AUDX_RESULT DSPConnectionI::checkUnity(int inchannels, int channels) const {
  if (inchannels != channels) return AUDX_ERR_INVALID_PARAM;
  if (ld(mRampCount) != 0 || ld(mVolume) != 1.0f) return AUDX_ERR_PAN;
  for (int r = 0; r < channels && r < _storedRows(); ++r)
    for (int c = 0; c < channels && c < mColumns; ++c)
      if (ld(mLevel[r][c]) != (r == c ? 1.0f : 0.0f)) return AUDX_ERR_PAN;
  return AUDX_OK;
}

// Takes over the current gains, steps and remaining frames along with the targets, so a ramp under
// way goes on from the same point. Only the cells both matrices have are copied.
AUDX_RESULT DSPConnectionI::copy(const DSPConnectionI* source) {
  if (!source) return AUDX_ERR_INVALID_PARAM;
  st(mVolume, ld(source->mVolume));
  for (int r = 0; r < _storedRows() && r < source->_storedRows(); ++r)
    for (int c = 0; c < mColumns && c < source->mColumns; ++c) {
      st(mLevel[r][c], ld(source->mLevel[r][c]));
      st(mLevelCurrent[r][c], ld(source->mLevelCurrent[r][c]));
      st(mLevelDelta[r][c], ld(source->mLevelDelta[r][c]));
    }
  st(mRampCount, ld(source->mRampCount));
  st(mLevelsSet, source->levelsSet());
  mSounding = 0;
  return AUDX_OK;
}

// Mixes `frames` frames while the gains move. mix never asks for more frames than the ramp has
// left, so no gain is carried past its target.
AUDX_RESULT DSPConnectionI::mixAndRamp(float* out, const float* in, int outchannels, int inchannels, unsigned int frames) {
  const int rows = outchannels < _storedRows() ? outchannels : _storedRows();
  const int cols = inchannels < mColumns ? inchannels : mColumns;
  // Works on local copies, so the inner loops need no atomic access and a setter cannot change a
  // gain in the middle of the block.
  float cur[kMaxRows][kMaxColumns] = {};
  float del[kMaxRows][kMaxColumns] = {};
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      cur[r][c] = ld(mLevelCurrent[r][c]);
      del[r][c] = ld(mLevelDelta[r][c]);
    }
  if (rows == 2 && cols == 1 && inchannels == 1 && outchannels == 2) {
    // A mono voice into stereo, the common case of long ramps: the same
    // sums as the general loop below, kept in registers.
    float l = cur[0][0], r = cur[1][0];
    const float dl = del[0][0], dr = del[1][0];
    for (unsigned int f = 0; f < frames; ++f) {
      const float x = in[f];
      out[2 * f] += x * l;
      out[2 * f + 1] += x * r;
      l += dl;
      r += dr;
    }
    cur[0][0] = l;
    cur[1][0] = r;
  } else {
    for (unsigned int f = 0; f < frames; ++f) {
      const float* i = in + static_cast<size_t>(f) * static_cast<size_t>(inchannels);
      float* o = out + static_cast<size_t>(f) * static_cast<size_t>(outchannels);
      for (int r = 0; r < rows; ++r) {
        float sum = 0.0f;
        for (int c = 0; c < cols; ++c) {
          // The gain is used before it moves, so the first frame still has the old level and the
          // change begins with the second.
          sum += i[c] * cur[r][c];
          cur[r][c] += del[r][c];
        }
        o[r] += sum;
      }
    }
  }
  int left = ld(mRampCount) - static_cast<int>(frames);
  // At the end of the ramp the gains are set to target times volume, which removes the rounding
  // gathered by the additions. This covers all stored cells, including those outside the channels
  // just mixed.
  if (left <= 0) {
    const float vol = ld(mVolume);
    for (int r = 0; r < _storedRows(); ++r)
      for (int c = 0; c < mColumns; ++c) st(mLevelCurrent[r][c], ld(mLevel[r][c]) * vol);
    st(mRampCount, short(0));
  } else {
    // The ramp goes on in a later call. A ramp of 64 frames and a block of 48 leave 16 to play
    // next time.
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) st(mLevelCurrent[r][c], cur[r][c]);
    st(mRampCount, static_cast<short>(left));
  }
  return AUDX_OK;
}

AUDX_RESULT DSPConnectionI::mix(float* out, const float* in, int outchannels, int inchannels, unsigned int frames) {
  if (!in) return AUDX_OK;
  // The count is read again on each round, so a ramp started by a setter in the meantime is picked
  // up too.
  while (frames) {
    unsigned int ramp = static_cast<unsigned int>(ld(mRampCount));
    if (!ramp) break;
    unsigned int n = ramp < frames ? ramp : frames;
    mixAndRamp(out, in, outchannels, inchannels, n);
    out += static_cast<size_t>(n) * static_cast<size_t>(outchannels);
    in += static_cast<size_t>(n) * static_cast<size_t>(inchannels);
    frames -= n;
  }
  // This test comes after the ramp, so a fade to volume 0 is played to its end before the
  // connection starts to skip its work.
  if (!frames || std::fabs(ld(mVolume)) < kSilence) return AUDX_OK;

  // Starts as zeros, so a cell the connection does not store, such as row 1 when there is only one
  // row, adds nothing in the fixed stereo cases below.
  float level[kMaxRows][kMaxColumns] = {};
  const int cols = inchannels < mColumns ? inchannels : mColumns;
  for (int r = 0; r < _storedRows(); ++r)
    for (int c = 0; c < cols; ++c) level[r][c] = ld(mLevelCurrent[r][c]);

  if (outchannels == 2 && inchannels == 1) {
    mixAligned(out, in, 1, frames, level[0][0], level[1][0], AUDX_DSP_Connection_MixMonoToStereo_SIMD,
               AUDX_DSP_Connection_MixMonoToStereo_Scalar);
    return AUDX_OK;
  }
  if (outchannels == 2 && inchannels == 2) {
    // When neither input crosses to the other side, two gains are enough and the vector kernel can
    // be used; otherwise the full 2 by 2 sum below is needed.
    if (std::fabs(level[0][1]) < kSilence && std::fabs(level[1][0]) < kSilence) {
      mixAligned(out, in, 2, frames, level[0][0], level[1][1], AUDX_DSP_Connection_MixStereoToStereo_SIMD,
                 AUDX_DSP_Connection_MixStereoToStereo_Scalar);
      return AUDX_OK;
    }
    const float l00 = level[0][0], l01 = level[0][1], l10 = level[1][0], l11 = level[1][1];
    for (unsigned int f = 0; f < frames; ++f) {
      const float a = in[2 * f], b = in[2 * f + 1];
      out[2 * f] += l00 * a + l01 * b;
      out[2 * f + 1] += l10 * a + l11 * b;
    }
    return AUDX_OK;
  }
  // Covers the remaining channel counts. Outputs beyond the stored rows are left as they are, and
  // inputs beyond the columns are ignored, but both still count in the distance from frame to
  // frame.
  const int rows = outchannels < _storedRows() ? outchannels : _storedRows();
  for (unsigned int f = 0; f < frames; ++f) {
    const float* i = in + static_cast<size_t>(f) * static_cast<size_t>(inchannels);
    float* o = out + static_cast<size_t>(f) * static_cast<size_t>(outchannels);
    for (int r = 0; r < rows; ++r) {
      float sum = 0.0f;
      for (int c = 0; c < cols; ++c) sum += i[c] * level[r][c];
      o[r] += sum;
    }
  }
  return AUDX_OK;
}

}  // namespace AUDX
