// Radix-2 decimation-in-frequency FFT over a quarter-wave cosine table, and
// the spectrum of real frames through a transform of half their length.
#include "audx_dspfft.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace AUDX {

namespace {
unsigned int reverseBits(unsigned int v, int bits) {
  unsigned int r = 0;
  for (int i = 0; i < bits; ++i) {
    r = (r << 1) | (v & 1u);
    v >>= 1;
  }
  return r;
}
}  // namespace

DSPFFT::DSPFFT() : mWork{} {
  for (int i = 0; i < kTableSize; ++i)
    mCosTable[i] = static_cast<float>(std::cos(static_cast<double>(i) * 1.5707964 / kTableSize));
}

DSPFFT& DSPFFT::instance() {
  static DSPFFT* fft = new DSPFFT();
  return *fft;
}

float DSPFFT::cosine(float x) const {
  const int k = static_cast<int>(x * 32768.0f);
  const int b = std::abs(k) % 32768;
  switch (b / 8192) {
    case 0: return mCosTable[b];
    case 1: return -mCosTable[16383 - b];
    case 2: return -mCosTable[b - 16384];
    default: return mCosTable[32767 - b];
  }
}

void DSPFFT::prepare(int bits) {
  if (bits == mPreparedBits) return;
  const int n = 1 << bits;
  for (int i = 0; i < n; ++i) mReverse[i] = static_cast<unsigned short>(reverseBits(static_cast<unsigned int>(i), bits));
  // Group g of a stage turns by e = reverse(2g) over the bits, below n / 2.
  for (int e = 0; e < n / 2; ++e)
    mTwiddle[e] = {cosine(static_cast<float>(e) / static_cast<float>(n)),
                   cosine(static_cast<float>(e) / static_cast<float>(n) - 0.25f)};
  for (int g = 0; g < n / 2; ++g) mGroupTwiddle[g] = mTwiddle[mReverse[2 * g]];
  mPreparedBits = bits;
}

void DSPFFT::prepareSplit(int bits) {
  if (bits == mSplitBits) return;
  const int n = 1 << bits;
  for (int k = 0; k < n / 2; ++k) {
    const double a = 6.283185307179586 * static_cast<double>(k) / static_cast<double>(n);
    mSplitCos[k] = static_cast<float>(std::cos(a));
    mSplitSin[k] = static_cast<float>(-std::sin(a));
  }
  mSplitBits = bits;
}

void DSPFFT::process(int bits) {
  if (bits <= 0 || bits > 14) return;
  prepare(bits);
  const int n = 1 << bits;
  int half = n / 2, groups = 1;
  for (int stage = 0; stage < bits; ++stage) {
    int g = 0;
#if defined(__SSE2__)
    // Two stages in one pass while both butterflies span two points or more:
    // the four points of a group's two butterflies and of the next stage's
    // two that take their results, loaded and stored once, with the same
    // products and sums as two passes of the loop below.
    if (half >= 4 && stage + 1 < bits) {
      const int quarter = half / 2;
      for (; g < groups; ++g) {
        float* p = &mWork[g * 2 * half].re;
        const Complex t = mGroupTwiddle[g], t0 = mGroupTwiddle[2 * g], t1 = mGroupTwiddle[2 * g + 1];
        const __m128 c = _mm_set1_ps(t.re), sn = _mm_set_ps(-t.im, t.im, -t.im, t.im);
        const __m128 c0 = _mm_set1_ps(t0.re), s0 = _mm_set_ps(-t0.im, t0.im, -t0.im, t0.im);
        const __m128 c1 = _mm_set1_ps(t1.re), s1 = _mm_set_ps(-t1.im, t1.im, -t1.im, t1.im);
        auto turn = [](__m128 q, __m128 vc, __m128 vs) {
          return _mm_add_ps(_mm_mul_ps(vc, q), _mm_mul_ps(vs, _mm_shuffle_ps(q, q, _MM_SHUFFLE(2, 3, 0, 1))));
        };
        for (int l = 0; l < 2 * quarter; l += 4) {
          float* x0 = p + l;
          float* x1 = x0 + 2 * quarter;
          float* x2 = x0 + 2 * half;
          float* x3 = x2 + 2 * quarter;
          const __m128 a0 = _mm_loadu_ps(x0), a1 = _mm_loadu_ps(x1);
          const __m128 u2 = turn(_mm_loadu_ps(x2), c, sn), u3 = turn(_mm_loadu_ps(x3), c, sn);
          const __m128 y0 = _mm_add_ps(a0, u2), y2 = _mm_sub_ps(a0, u2);
          const __m128 y1 = _mm_add_ps(a1, u3), y3 = _mm_sub_ps(a1, u3);
          const __m128 v1 = turn(y1, c0, s0), v3 = turn(y3, c1, s1);
          _mm_storeu_ps(x0, _mm_add_ps(y0, v1));
          _mm_storeu_ps(x1, _mm_sub_ps(y0, v1));
          _mm_storeu_ps(x2, _mm_add_ps(y2, v3));
          _mm_storeu_ps(x3, _mm_sub_ps(y2, v3));
        }
      }
      half /= 4;
      groups *= 4;
      ++stage;
      continue;
    }
    // The last stage pairs neighbours: two groups, each of one butterfly, at a
    // time, with the same products and sums as the loop below.
    if (half == 1) {
      for (; g + 2 <= groups; g += 2) {
        float* w = &mWork[2 * g].re;
        const Complex t0 = mGroupTwiddle[g], t1 = mGroupTwiddle[g + 1];
        const __m128 x = _mm_loadu_ps(w), y = _mm_loadu_ps(w + 4);
        const __m128 p = _mm_movelh_ps(x, y), q = _mm_movehl_ps(y, x);
        const __m128 vc = _mm_set_ps(t1.re, t1.re, t0.re, t0.re), vs = _mm_set_ps(-t1.im, t1.im, -t0.im, t0.im);
        const __m128 swapped = _mm_shuffle_ps(q, q, _MM_SHUFFLE(2, 3, 0, 1));
        const __m128 t = _mm_add_ps(_mm_mul_ps(vc, q), _mm_mul_ps(vs, swapped));
        const __m128 sum = _mm_add_ps(p, t), difference = _mm_sub_ps(p, t);
        _mm_storeu_ps(w, _mm_movelh_ps(sum, difference));
        _mm_storeu_ps(w + 4, _mm_movehl_ps(difference, sum));
      }
    }
#endif
    for (; g < groups; ++g) {
      const int base = g * 2 * half;
      const Complex tw = mGroupTwiddle[g];
      const float c = tw.re, s = tw.im;
      float* __restrict a = &mWork[base].re;
      float* __restrict b = &mWork[base + half].re;
      int l = 0;
#if defined(__SSE2__)
      // Two butterflies at a time: t = c q + s (qi, -qr).
      const __m128 vc = _mm_set1_ps(c), vs = _mm_set_ps(-s, s, -s, s);
      for (; l + 4 <= 2 * half; l += 4) {
        const __m128 p = _mm_loadu_ps(a + l), q = _mm_loadu_ps(b + l);
        const __m128 swapped = _mm_shuffle_ps(q, q, _MM_SHUFFLE(2, 3, 0, 1));
        const __m128 t = _mm_add_ps(_mm_mul_ps(vc, q), _mm_mul_ps(vs, swapped));
        _mm_storeu_ps(a + l, _mm_add_ps(p, t));
        _mm_storeu_ps(b + l, _mm_sub_ps(p, t));
      }
#endif
      for (; l < 2 * half; l += 2) {
        const float pr = a[l], pi = a[l + 1], qr = b[l], qi = b[l + 1];
        const float tr = c * qr + s * qi, ti = c * qi - s * qr;
        a[l] = pr + tr;
        a[l + 1] = pi + ti;
        b[l] = pr - tr;
        b[l + 1] = pi - ti;
      }
    }
    half /= 2;
    groups *= 2;
  }
}

AUDX_RESULT DSPFFT::getSpectrum(const float* history, unsigned int start, unsigned int historyLength,
                                float* spectrum, int points, int channel, int channelCount,
                                AUDX_DSP_FFT_WINDOW window) {
  if (!history || !spectrum || points < 2 || points > kMaxPoints || (points & (points - 1)) || historyLength == 0 ||
      channel < 0 || channel >= channelCount)
    return AUDX_ERR_INVALID_PARAM;
  std::lock_guard<std::mutex> lock(mMutex);
  int bits = 0;
  for (int n = points; n > 1; n /= 2) ++bits;
  const float n = static_cast<float>(points);
  const bool windowed = window >= AUDX_DSP_FFT_WINDOW_TRIANGLE && window <= AUDX_DSP_FFT_WINDOW_BLACKMANHARRIS;
  // Frame j goes to point j / 2, its real part when j is even, else its
  // imaginary part; the frames are read in runs up to the ring's end. The
  // rectangle (and any unknown window) is a plain scaled copy.
  float* work = &mWork[0].re;
  const float scale = 1.0f / n;
  unsigned int r = start % historyLength;
  for (int j = 0; j < points; r = 0) {
    const int run = static_cast<int>(std::min<unsigned int>(static_cast<unsigned int>(points - j), historyLength - r));
    const float* from = history + static_cast<size_t>(r) * static_cast<size_t>(channelCount) + channel;
    const size_t stride = static_cast<size_t>(channelCount);
    if (!windowed) {
      int i = 0;
#if defined(__SSE2__)
      // One channel: four frames at a time.
      const __m128 vscale = _mm_set1_ps(scale);
      for (; stride == 1 && i + 4 <= run; i += 4) _mm_storeu_ps(work + j + i, _mm_mul_ps(_mm_loadu_ps(from + i), vscale));
#endif
      for (; i < run; ++i) work[j + i] = from[static_cast<size_t>(i) * stride] * scale;
      j += run;
      continue;
    }
    for (int i = 0; i < run; ++i, ++j) {
      const float x = static_cast<float>(j) / n;
      float w = 1.0f;
      switch (window) {
        case AUDX_DSP_FFT_WINDOW_TRIANGLE: w = 1.0f - std::fabs(2.0f * j / n - 1.0f); break;
        case AUDX_DSP_FFT_WINDOW_HAMMING: w = 0.54f - 0.46f * cosine(x); break;
        case AUDX_DSP_FFT_WINDOW_HANNING: w = 0.5f * (1.0f - cosine(x)); break;
        case AUDX_DSP_FFT_WINDOW_BLACKMAN: w = 0.42f - 0.5f * cosine(x) + 0.08f * cosine(2.0f * x); break;
        case AUDX_DSP_FFT_WINDOW_BLACKMANHARRIS:
          w = 0.35875f - 0.48829f * cosine(x) + 0.14128f * cosine(2.0f * x) - 0.01168f * cosine(3.0f * x);
          break;
        default: break;
      }
      work[j] = w * from[static_cast<size_t>(i) * stride] / n;
    }
  }
  const int half = points / 2;
  prepare(bits - 1);
  process(bits - 1);
  prepareSplit(bits);
  // Z = the half-length transform, bin k read at its bit reversal. Bin k of
  // the real frames: E + W^k O, where E = (Z(k) + conj Z(half - k)) / 2 is
  // the even frames' spectrum and O = (Z(k) - conj Z(half - k)) / 2i the odd
  // frames'. Every point once carried 1e-8 in its imaginary part: that adds
  // 1e-8 N to bin 0's alone.
  const int mask = half - 1;
  auto bin = [&](int k) {
    const Complex a = mWork[mReverse[k]], b = mWork[mReverse[(half - k) & mask]];
    const float er = 0.5f * (a.re + b.re), ei = 0.5f * (a.im - b.im);
    const float orr = 0.5f * (a.im + b.im), oi = 0.5f * (b.re - a.re);
    const float xr = er + mSplitCos[k] * orr - mSplitSin[k] * oi;
    const float xi = ei + mSplitCos[k] * oi + mSplitSin[k] * orr + (k == 0 ? 1e-8f * n : 0.0f);
    const float m = 2.5f * std::sqrt(xr * xr + xi * xi);
    spectrum[k] = m < 1.0f ? m : 1.0f;
  };
  int k = 0;
#if defined(__SSE2__)
  // Four bins at a time with the same products and sums; bin 0 again below
  // for its extra part.
  const __m128 halfv = _mm_set1_ps(0.5f), scale25 = _mm_set1_ps(2.5f), one = _mm_set1_ps(1.0f);
  for (; k + 4 <= half; k += 4) {
    const Complex a0 = mWork[mReverse[k]], a1 = mWork[mReverse[k + 1]], a2 = mWork[mReverse[k + 2]],
                  a3 = mWork[mReverse[k + 3]];
    const Complex b0 = mWork[mReverse[(half - k) & mask]], b1 = mWork[mReverse[(half - k - 1) & mask]],
                  b2 = mWork[mReverse[(half - k - 2) & mask]], b3 = mWork[mReverse[(half - k - 3) & mask]];
    const __m128 ar = _mm_set_ps(a3.re, a2.re, a1.re, a0.re), ai = _mm_set_ps(a3.im, a2.im, a1.im, a0.im);
    const __m128 br = _mm_set_ps(b3.re, b2.re, b1.re, b0.re), bi = _mm_set_ps(b3.im, b2.im, b1.im, b0.im);
    const __m128 er = _mm_mul_ps(halfv, _mm_add_ps(ar, br)), ei = _mm_mul_ps(halfv, _mm_sub_ps(ai, bi));
    const __m128 orr = _mm_mul_ps(halfv, _mm_add_ps(ai, bi)), oi = _mm_mul_ps(halfv, _mm_sub_ps(br, ar));
    const __m128 c = _mm_loadu_ps(mSplitCos + k), s = _mm_loadu_ps(mSplitSin + k);
    const __m128 xr = _mm_sub_ps(_mm_add_ps(er, _mm_mul_ps(c, orr)), _mm_mul_ps(s, oi));
    const __m128 xi = _mm_add_ps(_mm_add_ps(ei, _mm_mul_ps(c, oi)), _mm_mul_ps(s, orr));
    const __m128 m = _mm_mul_ps(scale25, _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(xr, xr), _mm_mul_ps(xi, xi))));
    // A NaN magnitude gives 1, as the comparison in bin() does.
    _mm_storeu_ps(spectrum + k, _mm_min_ps(m, one));
  }
#endif
  for (; k < half; ++k) bin(k);
  bin(0);
  return AUDX_OK;
}

}  // namespace AUDX
