// Radix-2 decimation-in-frequency FFT over a quarter-wave cosine table.
#include "audx_dspfft.h"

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

void DSPFFT::process(int bits) {
  if (bits <= 0 || bits > 14) return;
  prepare(bits);
  const int n = 1 << bits;
  int half = n / 2, groups = 1;
  for (int stage = 0; stage < bits; ++stage) {
    int g = 0;
#if defined(__SSE2__)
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
  unsigned int r = start % historyLength;
  const bool windowed = window >= AUDX_DSP_FFT_WINDOW_TRIANGLE && window <= AUDX_DSP_FFT_WINDOW_BLACKMANHARRIS;
  // The rectangle (and any unknown window) is a plain scaled copy.
  const float scale = 1.0f / n;
  for (int j = 0; !windowed && j < points; ++j) {
    mWork[j] = {history[static_cast<size_t>(r) * static_cast<size_t>(channelCount) + channel] * scale, 1e-8f};
    if (++r >= historyLength) r = 0;
  }
  for (int j = 0; windowed && j < points; ++j) {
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
    const float sample = history[static_cast<size_t>(r) * static_cast<size_t>(channelCount) + channel];
    mWork[j] = {w * sample / n, 1e-8f};
    if (++r >= historyLength) r = 0;
  }
  prepare(bits);
  process(bits);
  int k = 0;
#if defined(__SSE2__)
  // Four bins at a time; the square root is exact either way.
  const __m128 scale25 = _mm_set1_ps(2.5f), one = _mm_set1_ps(1.0f);
  for (; k + 4 <= points / 2; k += 4) {
    const Complex v0 = mWork[mReverse[k]], v1 = mWork[mReverse[k + 1]], v2 = mWork[mReverse[k + 2]],
                  v3 = mWork[mReverse[k + 3]];
    const __m128 re = _mm_set_ps(v3.re, v2.re, v1.re, v0.re), im = _mm_set_ps(v3.im, v2.im, v1.im, v0.im);
    const __m128 m = _mm_mul_ps(scale25, _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(re, re), _mm_mul_ps(im, im))));
    // A NaN magnitude gives 1, as the comparison below does.
    _mm_storeu_ps(spectrum + k, _mm_min_ps(m, one));
  }
#endif
  for (; k < points / 2; ++k) {
    const Complex v = mWork[mReverse[k]];
    const float m = 2.5f * std::sqrt(v.re * v.re + v.im * v.im);
    spectrum[k] = m < 1.0f ? m : 1.0f;
  }
  return AUDX_OK;
}

}  // namespace AUDX
