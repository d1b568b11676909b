// The resampling kernels, the ring-reading resampler and the wave table.
#include "audx_dspresampler.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "audx_dspconnectioni.h"
#include "audx_globals.h"
#include "audx_memory.h"
#include "audx_os.h"
#include "audx_output.h"
#include "audx_systemi.h"

namespace AUDX {

namespace {

template <AUDX_SOUND_FORMAT F>
inline float sampleAt(const void* src, size_t index) {
  if constexpr (F == AUDX_SOUND_FORMAT_PCM8) {
    return static_cast<float>(static_cast<const int8_t*>(src)[index]) * (1.0f / 128.0f);
  } else if constexpr (F == AUDX_SOUND_FORMAT_PCM16) {
    return static_cast<float>(static_cast<const int16_t*>(src)[index]) * (1.0f / 32768.0f);
  } else if constexpr (F == AUDX_SOUND_FORMAT_PCM24) {
    const unsigned char* p = static_cast<const unsigned char*>(src) + index * 3;
    int32_t v = static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]) << 16 |
                                     static_cast<uint32_t>(p[2]) << 24) >> 8;
    return static_cast<float>(v) * (1.0f / 8388608.0f);
  } else if constexpr (F == AUDX_SOUND_FORMAT_PCM32) {
    return static_cast<float>(static_cast<const int32_t*>(src)[index]) * (1.0f / 2147483648.0f);
  } else {
    return static_cast<const float*>(src)[index];
  }
}

template <AUDX_SOUND_FORMAT F>
void noInterp(float* out, unsigned int frames, const void* src, uint64_t* position, uint64_t speed, int channels) {
  uint64_t pos = *position;
  if (channels == 1) {
    for (unsigned int f = 0; f < frames; ++f, pos += speed) out[f] = sampleAt<F>(src, static_cast<uint32_t>(pos >> 32));
  } else {
    for (unsigned int f = 0; f < frames; ++f, pos += speed) {
      const size_t base = static_cast<size_t>(static_cast<uint32_t>(pos >> 32)) * channels;
      for (int c = 0; c < channels; ++c) out[f * channels + c] = sampleAt<F>(src, base + c);
    }
  }
  *position = pos;
}

template <AUDX_SOUND_FORMAT F>
void linear(float* out, unsigned int frames, const void* src, uint64_t* position, uint64_t speed, int channels) {
  uint64_t pos = *position;
  constexpr float kFraction = 1.0f / 4294967296.0f;
  if (channels == 1) {
    for (unsigned int f = 0; f < frames; ++f, pos += speed) {
      const size_t i = static_cast<size_t>(pos >> 32);
      const float t = static_cast<float>(static_cast<uint32_t>(pos)) * kFraction;
      const float a = sampleAt<F>(src, i);
      out[f] = a + (sampleAt<F>(src, i + 1) - a) * t;
    }
  } else if (channels == 2) {
    for (unsigned int f = 0; f < frames; ++f, pos += speed) {
      const size_t i = static_cast<size_t>(static_cast<uint32_t>(pos >> 32)) * 2;
      const float t = static_cast<float>(static_cast<uint32_t>(pos)) * kFraction;
      const float l0 = sampleAt<F>(src, i), r0 = sampleAt<F>(src, i + 1);
      out[2 * f] = l0 + (sampleAt<F>(src, i + 2) - l0) * t;
      out[2 * f + 1] = r0 + (sampleAt<F>(src, i + 3) - r0) * t;
    }
  } else {
    for (unsigned int f = 0; f < frames; ++f, pos += speed) {
      const size_t i = static_cast<size_t>(static_cast<uint32_t>(pos >> 32)) * channels;
      const float t = static_cast<float>(static_cast<uint32_t>(pos)) * kFraction;
      for (int c = 0; c < channels; ++c) {
        const float a = sampleAt<F>(src, i + c);
        out[f * channels + c] = a + (sampleAt<F>(src, i + channels + c) - a) * t;
      }
    }
  }
  *position = pos;
}

typedef void (*Kernel)(float*, unsigned int, const void*, uint64_t*, uint64_t, int);

// The mono kernels adding into interleaved stereo instead of storing: each
// frame's sample s, made as the storing kernel makes it, adds left x s and
// right x s to its two output samples, as a mix of the stored block would.
template <AUDX_SOUND_FORMAT F>
void noInterpMix(float* out, unsigned int frames, const void* src, uint64_t* position, uint64_t speed, float left,
                 float right) {
  uint64_t pos = *position;
  for (unsigned int f = 0; f < frames; ++f, pos += speed) {
    const float x = sampleAt<F>(src, static_cast<uint32_t>(pos >> 32));
    out[2 * f] += left * x;
    out[2 * f + 1] += right * x;
  }
  *position = pos;
}

template <AUDX_SOUND_FORMAT F>
void linearMix(float* out, unsigned int frames, const void* src, uint64_t* position, uint64_t speed, float left,
               float right) {
  uint64_t pos = *position;
  constexpr float kFraction = 1.0f / 4294967296.0f;
  for (unsigned int f = 0; f < frames; ++f, pos += speed) {
    const size_t i = static_cast<size_t>(pos >> 32);
    const float t = static_cast<float>(static_cast<uint32_t>(pos)) * kFraction;
    const float a = sampleAt<F>(src, i);
    const float x = a + (sampleAt<F>(src, i + 1) - a) * t;
    out[2 * f] += left * x;
    out[2 * f + 1] += right * x;
  }
  *position = pos;
}

typedef void (*MixKernel)(float*, unsigned int, const void*, uint64_t*, uint64_t, float, float);

// Where the wide mono 16-bit kernels put eight frames: stored in frame order,
// or added into interleaved stereo through two gains. Lane k of a block
// holds frame kOrder[k]; the stereo sink's order lets the in-lane unpacks
// give four whole output frames each. With kRaw the lanes hold the frames
// unscaled (samples as whole numbers, not over 32768) and the sink's lane
// gains carry the scale: each frame scales by a power of two exactly, so
// gain x frame comes out the same.
struct StoreEight {
  float* out;
  static constexpr int kOrder[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  static constexpr bool kRaw = false;
  [[gnu::target("avx2")]] void put(unsigned int f, __m256 x) const { _mm256_storeu_ps(out + f, x); }
  void rest(unsigned int f, unsigned int frames, const void* src, uint64_t* position, uint64_t speed,
            bool interpolate) const {
    (interpolate ? linear<AUDX_SOUND_FORMAT_PCM16> : noInterp<AUDX_SOUND_FORMAT_PCM16>)(out + f, frames, src,
                                                                                      position, speed, 1);
  }
};

template <bool Raw>
struct MixEight {
  float* out;
  float left, right;          // the gains
  float laneLeft, laneRight;  // the gains the lanes take
  static constexpr int kOrder[8] = {0, 1, 4, 5, 2, 3, 6, 7};
  static constexpr bool kRaw = Raw;
  [[gnu::target("avx2")]] void put(unsigned int f, __m256 x) const {
    const __m256 l = _mm256_mul_ps(_mm256_set1_ps(laneLeft), x), r = _mm256_mul_ps(_mm256_set1_ps(laneRight), x);
    float* o = out + 2 * static_cast<size_t>(f);
    _mm256_storeu_ps(o, _mm256_add_ps(_mm256_loadu_ps(o), _mm256_unpacklo_ps(l, r)));
    _mm256_storeu_ps(o + 8, _mm256_add_ps(_mm256_loadu_ps(o + 8), _mm256_unpackhi_ps(l, r)));
  }
  void rest(unsigned int f, unsigned int frames, const void* src, uint64_t* position, uint64_t speed,
            bool interpolate) const {
    (interpolate ? linearMix<AUDX_SOUND_FORMAT_PCM16> : noInterpMix<AUDX_SOUND_FORMAT_PCM16>)(
        out + 2 * static_cast<size_t>(f), frames, src, position, speed, left, right);
  }
  // The sink from frame `f` on.
  MixEight at(unsigned int f) const { return {out + 2 * static_cast<size_t>(f), left, right, laneLeft, laneRight}; }
};

// Eight frames of the plain kernel's arithmetic in its order from their
// samples and fraction words (converted exactly, in two 16-bit halves).
[[gnu::target("avx2")]] inline __m256 lerpEight(__m256 s0, __m256 s1, __m256i frac) {
  const __m256 t = _mm256_mul_ps(
      _mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(frac, 16)), _mm256_set1_ps(65536.0f)),
                    _mm256_cvtepi32_ps(_mm256_and_si256(frac, _mm256_set1_epi32(0xFFFF)))),
      _mm256_set1_ps(1.0f / 4294967296.0f));
  return _mm256_add_ps(s0, _mm256_mul_ps(_mm256_sub_ps(s1, s0), t));
}

// Eight 16-bit samples from `at`, as floats (over 32768 unless Raw).
template <bool Raw>
[[gnu::target("avx2")]] inline __m256 eightSamples(const int16_t* at) {
  const __m256 x = _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at))));
  return Raw ? x : _mm256_mul_ps(x, _mm256_set1_ps(1.0f / 32768.0f));
}

// The mono 16-bit kernels eight frames at a time, every lane doing the plain
// kernel's arithmetic in its order, so the output is the same to the bit.
// At the output rate without interpolation the frames are the samples in
// order. Interpolating at a speed up to 1, the eight frames of a block read
// within nine samples from its first: two loads of eight (from the first
// sample and the next) and a lane shuffle give each frame its two, where the
// call reads that far; faster blocks read each frame's two samples as one
// gathered 32-bit word. Blocks whose source indices do not all fit a signed
// 32-bit lane, backward steps, and the frames after the last whole block
// take the plain kernels.
//
// The samples are asked into the cache a little ahead of the reads (a
// voice's block of samples is seldom there already).
template <class Sink>
[[gnu::target("avx2")]] void mono16Wide(const Sink sink, unsigned int frames, const void* src, uint64_t* position,
                                        uint64_t speed, bool interpolate) {
  const unsigned __int128 end = static_cast<unsigned __int128>(*position) + static_cast<unsigned __int128>(frames) * speed;
  uint64_t pos = *position;
  const unsigned int wide = frames & ~7u;
  unsigned int f = 0;
  const int16_t* samples = static_cast<const int16_t*>(src);
  constexpr size_t kAhead = 2048;  // bytes
  if (wide) {
    const char* from = reinterpret_cast<const char*>(samples + (pos >> 32));
    for (size_t k = 0; k < kAhead; k += 64) _mm_prefetch(from + k, _MM_HINT_T0);
  }
  auto ahead = [&](const void* at) { _mm_prefetch(static_cast<const char*>(at) + kAhead, _MM_HINT_T0); };
  alignas(32) int32_t order[8];
  for (int k = 0; k < 8; ++k) order[k] = Sink::kOrder[k];
  if ((end >> 32) >= 0x7FFFFFF0u || !wide) {
    // Left to the plain kernels below.
  } else if (!interpolate) {
    if (speed == kSpeedOne) {
      const __m256i lanes = _mm256_load_si256(reinterpret_cast<const __m256i*>(order));
      const int16_t* from = samples + (pos >> 32);
      for (; f < wide; f += 8) {
        ahead(from + f);
        sink.put(f, _mm256_permutevar8x32_ps(eightSamples<Sink::kRaw>(from + f), lanes));
      }
      pos += static_cast<uint64_t>(wide) << 32;
    }
  } else if (speed <= kSpeedOne) {
    // Each lane's step from the block's first position, whole and fraction.
    alignas(32) int32_t whole[8];
    alignas(32) uint32_t part[8];
    for (int k = 0; k < 8; ++k) {
      whole[k] = static_cast<int32_t>((static_cast<uint64_t>(order[k]) * speed) >> 32);
      part[k] = static_cast<uint32_t>(static_cast<uint64_t>(order[k]) * speed);
    }
    const __m256i stepWhole = _mm256_load_si256(reinterpret_cast<const __m256i*>(whole));
    const __m256i stepPart = _mm256_load_si256(reinterpret_cast<const __m256i*>(part));
    const __m256i sign = _mm256_set1_epi32(static_cast<int>(0x80000000u));
    const __m256i stepPartSigned = _mm256_xor_si256(stepPart, sign);
    // The lanes' fraction words move on by the low word of eight steps.
    const __m256i fracStep = _mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(8 * speed)));
    __m256i frac = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(pos))), stepPart);
    // The last sample the call reads: a block whose first sample lies eight
    // or more before it reads nothing beyond.
    const uint64_t lastRead = ((pos + static_cast<uint64_t>(frames - 1) * speed) >> 32) + 1;
    for (; f < wide; f += 8, pos += 8 * speed, frac = _mm256_add_epi32(frac, fracStep)) {
      const uint64_t first = pos >> 32;
      if (first + 8 > lastRead) break;
      // A lane whose fraction wrapped moves one sample further.
      const __m256i carry = _mm256_cmpgt_epi32(stepPartSigned, _mm256_xor_si256(frac, sign));
      const __m256i at = _mm256_sub_epi32(stepWhole, carry);
      const int16_t* from = samples + first;
      ahead(from);
      sink.put(f, lerpEight(_mm256_permutevar8x32_ps(eightSamples<Sink::kRaw>(from), at),
                            _mm256_permutevar8x32_ps(eightSamples<Sink::kRaw>(from + 1), at), frac));
    }
  } else {
    alignas(32) uint64_t start[8];
    for (int k = 0; k < 8; ++k) start[k] = pos + static_cast<uint64_t>(order[k]) * speed;
    __m256i low4 = _mm256_load_si256(reinterpret_cast<const __m256i*>(start));
    __m256i high4 = _mm256_load_si256(reinterpret_cast<const __m256i*>(start + 4));
    const __m256i step = _mm256_set1_epi64x(static_cast<long long>(8 * speed));
    const __m256 unit = _mm256_set1_ps(Sink::kRaw ? 1.0f : 1.0f / 32768.0f);
    const int* words = static_cast<const int*>(src);
    for (; f < wide; f += 8) {
      // Index and fraction words of the eight positions, in lane order.
      const __m256 a = _mm256_castsi256_ps(low4), b = _mm256_castsi256_ps(high4);
      const __m256i index =
          _mm256_permute4x64_epi64(_mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))), 0xD8);
      const __m256i frac =
          _mm256_permute4x64_epi64(_mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))), 0xD8);
      ahead(samples + (_mm256_extract_epi64(low4, 0) >> 32));
      const __m256i pair = _mm256_i32gather_epi32(words, index, 2);
      const __m256 s0 = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srai_epi32(_mm256_slli_epi32(pair, 16), 16)), unit);
      const __m256 s1 = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srai_epi32(pair, 16)), unit);
      sink.put(f, lerpEight(s0, s1, frac));
      low4 = _mm256_add_epi64(low4, step);
      high4 = _mm256_add_epi64(high4, step);
    }
    pos += static_cast<uint64_t>(wide) * speed;
  }
  *position = pos;
  if (f < frames) sink.rest(f, frames - f, src, position, speed, interpolate);
}

[[gnu::target("avx2")]] void linearMono16Wide(float* out, unsigned int frames, const void* src, uint64_t* position,
                                              uint64_t speed, int channels) {
  if (channels != 1) {
    linear<AUDX_SOUND_FORMAT_PCM16>(out, frames, src, position, speed, channels);
    return;
  }
  mono16Wide(StoreEight{out}, frames, src, position, speed, true);
}

// The stereo sink for two gains: raw lanes where both gains over 32768 are
// exact (not below the normal range).
template <class Run>
void withMixEight(float* out, float left, float right, Run run) {
  constexpr float kScale = 1.0f / 32768.0f;
  const float l = left * kScale, r = right * kScale;
  if (l * 32768.0f == left && r * 32768.0f == right)
    run(MixEight<true>{out, left, right, l, r});
  else
    run(MixEight<false>{out, left, right, left, right});
}

// The interpolating stereo sum sixteen frames at a time where the processor
// has 512-bit vectors, at speeds up to 1 with raw lanes (gains over 32768):
// the sixteen frames of a block read within seventeen samples from its
// first, the fraction words convert unsigned in one step (the same rounding
// as the two halves), and lane k holds frame kOrder16[k] so the unpacks give
// eight whole output frames each. Stops before a block that would read
// past the call's last sample; returns the frames done.
constexpr int kOrder16[16] = {0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15};
// (The all-lanes masked forms: the plain ones leave GCC 12 warning on their
// undefined pass-through operand.)
constexpr __mmask16 kAll = 0xFFFF;

// Sixteen 16-bit samples from `from`, as whole-number floats, lane k taking
// sample at[k].
[[gnu::target("avx512f")]] inline __m512 sixteenAt(const int16_t* from, __m512i at) {
  const __m512i wide = _mm512_maskz_cvtepi16_epi32(kAll, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)));
  return _mm512_maskz_permutexvar_ps(kAll, at, _mm512_maskz_cvtepi32_ps(kAll, wide));
}

[[gnu::target("avx512f")]] unsigned int linearMono16MixSixteen(float* out, unsigned int frames, const int16_t* samples,
                                                              uint64_t* position, uint64_t speed, float laneLeft,
                                                              float laneRight) {
  uint64_t pos = *position;
  alignas(64) int32_t whole[16];
  alignas(64) uint32_t part[16];
  for (int k = 0; k < 16; ++k) {
    whole[k] = static_cast<int32_t>((static_cast<uint64_t>(kOrder16[k]) * speed) >> 32);
    part[k] = static_cast<uint32_t>(static_cast<uint64_t>(kOrder16[k]) * speed);
  }
  const __m512i stepWhole = _mm512_load_si512(whole);
  const __m512i stepPart = _mm512_load_si512(part);
  const __m512i one = _mm512_set1_epi32(1);
  const __m512i fracStep = _mm512_set1_epi32(static_cast<int>(static_cast<uint32_t>(16 * speed)));
  __m512i frac = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(static_cast<uint32_t>(pos))), stepPart);
  const __m512 l = _mm512_set1_ps(laneLeft), r = _mm512_set1_ps(laneRight);
  const uint64_t lastRead = ((pos + static_cast<uint64_t>(frames - 1) * speed) >> 32) + 1;
  unsigned int f = 0;
  for (; f + 16 <= frames; f += 16, pos += 16 * speed, frac = _mm512_add_epi32(frac, fracStep)) {
    const uint64_t first = pos >> 32;
    if (first + 16 > lastRead) break;
    const int16_t* from = samples + first;
    _mm_prefetch(reinterpret_cast<const char*>(from) + 2048, _MM_HINT_T0);
    // A lane whose fraction wrapped moves one sample further.
    const __m512i at = _mm512_mask_add_epi32(stepWhole, _mm512_cmplt_epu32_mask(frac, stepPart), stepWhole, one);
    const __m512 s0 = sixteenAt(from, at), s1 = sixteenAt(from + 1, at);
    const __m512 t = _mm512_mul_ps(_mm512_maskz_cvtepu32_ps(kAll, frac), _mm512_set1_ps(1.0f / 4294967296.0f));
    const __m512 x = _mm512_add_ps(s0, _mm512_mul_ps(_mm512_sub_ps(s1, s0), t));
    const __m512 left = _mm512_mul_ps(l, x), right = _mm512_mul_ps(r, x);
    float* o = out + 2 * static_cast<size_t>(f);
    _mm512_storeu_ps(o, _mm512_add_ps(_mm512_loadu_ps(o), _mm512_maskz_unpacklo_ps(kAll, left, right)));
    _mm512_storeu_ps(o + 16, _mm512_add_ps(_mm512_loadu_ps(o + 16), _mm512_maskz_unpackhi_ps(kAll, left, right)));
  }
  *position = pos;
  return f;
}

bool haveWiderMix() {
  static const bool wide = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0;
  }();
  return wide;
}

[[gnu::target("avx2")]] void linearMono16MixWide(float* out, unsigned int frames, const void* src, uint64_t* position,
                                                 uint64_t speed, float left, float right) {
  withMixEight(out, left, right, [&](auto sink) {
    unsigned int done = 0;
    const unsigned __int128 end =
        static_cast<unsigned __int128>(*position) + static_cast<unsigned __int128>(frames) * speed;
    if (decltype(sink)::kRaw && speed <= kSpeedOne && frames >= 16 && (end >> 32) < 0x7FFFFFF0u && haveWiderMix())
      done = linearMono16MixSixteen(out, frames, static_cast<const int16_t*>(src), position, speed, sink.laneLeft,
                                    sink.laneRight);
    mono16Wide(sink.at(done), frames - done, src, position, speed, true);
  });
}

[[gnu::target("avx2")]] void noInterpMono16MixWide(float* out, unsigned int frames, const void* src,
                                                   uint64_t* position, uint64_t speed, float left, float right) {
  withMixEight(out, left, right, [&](auto sink) { mono16Wide(sink, frames, src, position, speed, false); });
}

bool haveWideResampler() {
  static const bool wide = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return wide;
}

Kernel pick(bool interpolate, AUDX_SOUND_FORMAT format) {
  switch (format) {
    case AUDX_SOUND_FORMAT_PCM8: return interpolate ? linear<AUDX_SOUND_FORMAT_PCM8> : noInterp<AUDX_SOUND_FORMAT_PCM8>;
    case AUDX_SOUND_FORMAT_PCM16:
      if (interpolate && haveWideResampler()) return linearMono16Wide;
      return interpolate ? linear<AUDX_SOUND_FORMAT_PCM16> : noInterp<AUDX_SOUND_FORMAT_PCM16>;
    case AUDX_SOUND_FORMAT_PCM24:
      return interpolate ? linear<AUDX_SOUND_FORMAT_PCM24> : noInterp<AUDX_SOUND_FORMAT_PCM24>;
    case AUDX_SOUND_FORMAT_PCM32:
      return interpolate ? linear<AUDX_SOUND_FORMAT_PCM32> : noInterp<AUDX_SOUND_FORMAT_PCM32>;
    default: return interpolate ? linear<AUDX_SOUND_FORMAT_PCMFLOAT> : noInterp<AUDX_SOUND_FORMAT_PCMFLOAT>;
  }
}

// The mono kernel adding into stereo that matches pick's.
MixKernel pickMix(bool interpolate, AUDX_SOUND_FORMAT format) {
  switch (format) {
    case AUDX_SOUND_FORMAT_PCM8:
      return interpolate ? linearMix<AUDX_SOUND_FORMAT_PCM8> : noInterpMix<AUDX_SOUND_FORMAT_PCM8>;
    case AUDX_SOUND_FORMAT_PCM16:
      if (haveWideResampler()) return interpolate ? linearMono16MixWide : noInterpMono16MixWide;
      return interpolate ? linearMix<AUDX_SOUND_FORMAT_PCM16> : noInterpMix<AUDX_SOUND_FORMAT_PCM16>;
    case AUDX_SOUND_FORMAT_PCM24:
      return interpolate ? linearMix<AUDX_SOUND_FORMAT_PCM24> : noInterpMix<AUDX_SOUND_FORMAT_PCM24>;
    case AUDX_SOUND_FORMAT_PCM32:
      return interpolate ? linearMix<AUDX_SOUND_FORMAT_PCM32> : noInterpMix<AUDX_SOUND_FORMAT_PCM32>;
    default: return interpolate ? linearMix<AUDX_SOUND_FORMAT_PCMFLOAT> : noInterpMix<AUDX_SOUND_FORMAT_PCMFLOAT>;
  }
}

uint64_t speedOf(float frequency, int rate) {
  double f = frequency < 0 ? -static_cast<double>(frequency) : static_cast<double>(frequency);
  return static_cast<uint64_t>(f / rate * 4294967296.0);
}

// Frames of `speed` steps needed to move `distance` (32.32), rounded up.
uint64_t framesFor(uint64_t distance, uint64_t speed) { return (distance + speed - 1) / speed; }

// A ping-pong loop turns where the step crossed its end: the part of the step
// past the end (or before the start, running backward) is mirrored back into
// the loop, so every pass spans the loop exactly whatever the speed and the
// voice never reads beyond the loop's mirrored guard frames. The position is
// 32.32; a step longer than the loop leaves it at the opposite end.
uint64_t foldIntoLoop(uint64_t position, uint64_t loopStart, uint64_t loopEnd, bool backward) {
  const uint64_t span = loopEnd - loopStart;
  if (backward) {
    const int64_t under = static_cast<int64_t>(loopStart) - static_cast<int64_t>(position);
    return loopStart + std::min(static_cast<uint64_t>(under > 0 ? under : 0), span);
  }
  const uint64_t over = position > loopEnd ? position - loopEnd : 0;
  return loopEnd - std::min(over, span);
}

// One element of PCM data of any format.
float elementAt(AUDX_SOUND_FORMAT format, const void* src, size_t index) {
  switch (format) {
    case AUDX_SOUND_FORMAT_PCM8: return sampleAt<AUDX_SOUND_FORMAT_PCM8>(src, index);
    case AUDX_SOUND_FORMAT_PCM16: return sampleAt<AUDX_SOUND_FORMAT_PCM16>(src, index);
    case AUDX_SOUND_FORMAT_PCM24: return sampleAt<AUDX_SOUND_FORMAT_PCM24>(src, index);
    case AUDX_SOUND_FORMAT_PCM32: return sampleAt<AUDX_SOUND_FORMAT_PCM32>(src, index);
    default: return sampleAt<AUDX_SOUND_FORMAT_PCMFLOAT>(src, index);
  }
}

// Frames the library keeps after its own sample data.
constexpr uint64_t kSampleGuardFrames = 4;

// A wave table's source read frame by frame, frames past the data included:
// those read what the library's own memory holds there, the loop's start
// after a normal loop that ends with the data, its last frames mirrored after
// such a ping-pong loop, else silence.
struct SourceReader {
  const AUDX_WAVETABLE_SOURCE* source;
  unsigned int mode;
  uint64_t loopStart, loopEnd;  // frames

  float at(uint64_t frame, int c) const {
    const uint64_t length = source->length;
    if (frame >= length) {
      const uint64_t k = frame - length;
      if (k >= kSampleGuardFrames || loopEnd != length || length == 0) return 0.0f;
      if (mode & kModeLoopBidi)
        frame = length - 1 >= k ? length - 1 - k : 0;
      else if (mode & kModeLoopNormal)
        frame = loopStart + k;
      else
        return 0.0f;
      if (frame >= length) return 0.0f;
    }
    return elementAt(source->format, source->data, static_cast<size_t>(frame) * source->channels + c);
  }

  // The kernels' arithmetic, one frame at a time.
  void resample(float* out, unsigned int frames, uint64_t* position, uint64_t step, bool interpolate) const {
    constexpr float kFraction = 1.0f / 4294967296.0f;
    const int ch = source->channels;
    uint64_t pos = *position;
    for (unsigned int f = 0; f < frames; ++f, pos += step) {
      const uint64_t i = static_cast<uint32_t>(pos >> 32);
      const float t = static_cast<float>(static_cast<uint32_t>(pos)) * kFraction;
      for (int c = 0; c < ch; ++c) {
        const float a = at(i, c);
        out[static_cast<size_t>(f) * ch + c] = interpolate ? a + (at(i + 1, c) - a) * t : a;
      }
    }
    *position = pos;
  }
};

// Where a mono block goes instead of a buffer: added into interleaved stereo
// (`out` the frame of the block's first) through two gains.
struct MixSink {
  float* out;
  float left, right;
  MixSink at(unsigned int frame) const { return {out + 2 * static_cast<size_t>(frame), left, right}; }
  // Adds `frames` frames stored in `in`, as the connection's mix would.
  void add(const float* in, unsigned int frames) const {
    AUDX_DSP_Connection_MixMonoToStereo_Scalar(in, out, frames, left, right);
  }
};

// The kernel's `frames` frames from `position` by `step` into `out`; with
// `mix`, added into it instead, only the last two frames stored in `out`
// (made again from their positions: every frame depends on its position
// alone).
void runKernel(bool interpolate, const AUDX_WAVETABLE_SOURCE& src, float* out, unsigned int frames,
               uint64_t* position, uint64_t step, const MixSink* mix) {
  const Kernel kernel = pick(interpolate, src.format);
  if (!mix) {
    kernel(out, frames, src.data, position, step, src.channels);
    return;
  }
  const uint64_t from = *position;
  pickMix(interpolate, src.format)(mix->out, frames, src.data, position, step, mix->left, mix->right);
  const unsigned int kept = frames < 2 ? frames : 2;
  uint64_t last = from + static_cast<uint64_t>(frames - kept) * step;
  kernel(out + (frames - kept), kept, src.data, &last, step, 1);
}

// The reader's frames, stored and, with `mix`, added into it.
void runReader(const SourceReader& reader, bool interpolate, float* out, unsigned int frames, uint64_t* position,
               uint64_t step, const MixSink* mix) {
  reader.resample(out, frames, position, step, interpolate);
  if (mix) mix->add(out, frames);
}

// `frames` frames of the source from `position` by `step` (negative steps
// run backward), into `out` or, with `mix` (a mono source), added into it.
// On memory without guard frames the frames whose reads reach past the data
// are made by the reader; the rest, and everything on guarded memory, by the
// kernel.
void playSource(const SourceReader& reader, bool interpolate, float* out, unsigned int frames, uint64_t* position,
                uint64_t step, const MixSink* mix) {
  const AUDX_WAVETABLE_SOURCE& src = *reader.source;
  if (src.guarded) {
    runKernel(interpolate, src, out, frames, position, step, mix);
    return;
  }
  // Frames at positions from `edge` on read past the data.
  const uint64_t reach = interpolate ? 1 : 0;
  const uint64_t edge = src.length > reach ? (static_cast<uint64_t>(src.length) - reach) << 32 : 0;
  const bool backward = (step >> 63) != 0;
  const uint64_t speed = backward ? ~step + 1 : step;
  const uint64_t pos = *position;
  const size_t ch = static_cast<size_t>(src.channels);
  uint64_t count = frames;
  if (!backward) {
    // Forward, those frames come last.
    if (pos >= edge)
      count = 0;
    else if (speed)
      count = std::min<uint64_t>(frames, framesFor(edge - pos, speed));
  } else {
    // Backward, they come first.
    if (pos < edge)
      count = 0;
    else if (speed)
      count = std::min<uint64_t>(frames, (pos - edge) / speed + 1);
  }
  const unsigned int n = static_cast<unsigned int>(count);
  const MixSink after = mix ? mix->at(n) : MixSink{};
  if (!backward) {
    runKernel(interpolate, src, out, n, position, step, mix);
    runReader(reader, interpolate, out + n * ch, frames - n, position, step, mix ? &after : nullptr);
  } else {
    runReader(reader, interpolate, out, n, position, step, mix);
    runKernel(interpolate, src, out + n * ch, frames - n, position, step, mix ? &after : nullptr);
  }
}

void zero(float* p, unsigned int frames, int channels) {
  if (frames) std::memset(p, 0, static_cast<size_t>(frames) * channels * sizeof(float));
}

}  // namespace

void AUDX_Resampler_NoInterp(float* out, unsigned int frames, const void* source, AUDX_SOUND_FORMAT format,
                             uint64_t* position, const uint64_t* speed, int channels) {
  pick(false, format)(out, frames, source, position, *speed, channels);
}

void AUDX_Resampler_Linear(float* out, unsigned int frames, const void* source, AUDX_SOUND_FORMAT format,
                           uint64_t* position, const uint64_t* speed, int channels) {
  pick(true, format)(out, frames, source, position, *speed, channels);
}

// ---- The ring-reading resampler ----

unsigned int DSPResampler::frameBytes() const { return bytesPerFrame(mDescription.format, mDescription.channels); }

AUDX_RESULT DSPResampler::alloc(const AUDX_DSP_DESCRIPTION_EX* description) {
  AUDX_RESULT r = DSPI::alloc(description);
  if (r != AUDX_OK) return r;
  mOutputRate = mSystem->mOutputRate;
  mPlayState = &mPlayStateData;
  if (mDescription.format == AUDX_SOUND_FORMAT_NONE) mDescription.format = AUDX_SOUND_FORMAT_PCMFLOAT;
  int sizing = mDescription.channels;
  if (mDescription.blocklength) {
    mBlockLength = mDescription.blocklength;
  } else {
    mBlockLength = static_cast<int>(mSystem->mDSPBlockSize);
    sizing = mSystem->mMaxInputChannels;
  }
  mRingLength = 2 * mBlockLength;
  const unsigned int bytes = bytesPerFrame(mDescription.format, sizing);
  mRingMemory = AUDX_Memory_Calloc(static_cast<unsigned int>(mRingLength + 16) * bytes + 16);
  if (!mRingMemory) return AUDX_ERR_MEMORY;
  uintptr_t p = reinterpret_cast<uintptr_t>(mRingMemory) + kGuard * bytes;
  mRing = reinterpret_cast<unsigned char*>((p + 15) & ~static_cast<uintptr_t>(15));
  mEndPosition = -1;
  mFillsPending = 2;
  mPosition = mRingPosition = 0;
  mPublished.store(0);
  mWritePosition = 0;
  mLastTick = 0;
  mPlayState->endtick = 0;
  mClockUnit = mDescription.clockunit ? mDescription.clockunit : mSystem->mSoundCard;
  return AUDX_OK;
}

AUDX_RESULT DSPResampler::release(bool freeThis) {
  AUDX_RESULT r = DSPFilter::release(false);
  if (mRingMemory) AUDX_Memory_Free(mRingMemory);
  mRingMemory = nullptr;
  if (freeThis) {
    this->~DSPResampler();
    AUDX_Memory_Free(this);
  }
  return r;
}

AUDX_RESULT DSPResampler::addInput(DSPI*, DSPConnectionI**) { return AUDX_ERR_DSP_CONNECTION; }

void DSPResampler::setFrequency(float frequency) {
  mDirection = frequency < 0 ? 1 : 0;
  mFrequency = frequency < 0 ? -frequency : frequency;
  mSpeed = speedOf(frequency, mOutputRate);
}

AUDX_RESULT DSPResampler::setPosition(unsigned int position, bool recurse) {
  AUDX_RESULT r = DSPI::setPosition(position, recurse);
  if (r != AUDX_OK) return r;
  mEndPosition = -1;
  mFillsPending = 2;
  mWritePosition = 0;
  mRingPosition = 0;
  mPosition = static_cast<uint64_t>(position) << 32;
  mPublished.store(position);
  return AUDX_OK;
}

AUDX_RESULT DSPResampler::setFinished(bool finished, bool immediate) {
  if (!finished) {
    mPlayState->endtick = 0xFFFFFFFFu;
    mFlags &= ~kFlagFinished;
  } else if (immediate) {
    if (mSystem->mDSPCrit) AUDX_OS_CriticalSection_Enter(mSystem->mDSPCrit);
    mPlayState->endtick = 0;
    if (mSystem->mDSPCrit) AUDX_OS_CriticalSection_Leave(mSystem->mDSPCrit);
  } else {
    mPlayState->endtick = (mClockUnit ? mClockUnit->mLastTick : 0) + 1;
  }
  return AUDX_OK;
}

AUDX_RESULT DSPResampler::getFinished(bool* finished) const {
  if (!finished) return AUDX_ERR_INVALID_PARAM;
  if (!mClockUnit) {
    *finished = true;
    return AUDX_OK;
  }
  *finished = (mPlayState->endtick < mClockUnit->mLastTick || (mFlags & kFlagFinished)) &&
              !(mFlags & kFlagDisconnectPending);
  return AUDX_OK;
}

namespace {
// The clock trims shared by the resampler and the wave table.
void trimClocks(unsigned long long clock, unsigned long long* start, unsigned long long* end,
                unsigned long long* pause, float* target, int channels, unsigned int* remaining,
                unsigned int* offset, bool* ended, bool* paused) {
  if (*end && clock + *remaining > *end) {
    unsigned long long over = clock + *remaining - *end;
    unsigned int n = over < *remaining ? static_cast<unsigned int>(over) : *remaining;
    *remaining -= n;
    zero(target + static_cast<size_t>(*remaining) * channels, n, channels);
    *ended = true;
  }
  if (*pause && clock + *remaining > *pause) {
    unsigned long long over = clock + *remaining - *pause;
    unsigned int n = over < *remaining ? static_cast<unsigned int>(over) : *remaining;
    *remaining -= n;
    zero(target + static_cast<size_t>(*remaining) * channels, n, channels);
    *paused = true;
    *pause = 0;
  }
  if (*start > clock) {
    unsigned long long ahead = *start - clock;
    unsigned int n = ahead < *remaining ? static_cast<unsigned int>(ahead) : *remaining;
    zero(target, n, channels);
    *offset = n;
    *remaining -= n;
  }
}
}  // namespace

void DSPResampler::applyClocks(float* target, unsigned int length, int channels, unsigned int tick,
                               unsigned int* remaining, unsigned int* offset) {
  *remaining = length;
  *offset = 0;
  if (!mPlayState) return;
  bool ended = false, paused = false;
  const unsigned long long clock = mSystem->mDSPClock.load(std::memory_order_relaxed);
  trimClocks(clock, &mPlayState->startclock, &mPlayState->endclock, &mPlayState->pauseclock, target, channels,
             remaining, offset, &ended, &paused);
  if (ended) {
    mPlayState->endtick = tick;
    mFlags |= kFlagFinished;
    mSystem->noteUnitEnd();
  }
  if (paused) mFlags &= ~kFlagActive;
}

AUDX_RESULT DSPResampler::execute(float* buffer, float** data, unsigned int* length, int, int* outchannels,
                                  AUDX_SPEAKERMODE, unsigned int tick) {
  if (mPlayState->endtick <= tick) {
    if (!(mFlags.fetch_or(kFlagFinished | kFlagIdle) & kFlagFinished)) mSystem->noteUnitEnd();
    return AUDX_OK;
  }
  mFlags &= ~(kFlagFinished | kFlagIdle);
  const int ch = mDescription.channels;
  const unsigned int fb = frameBytes();
  if (tick == mLastTick) {
    *data = mBuffer;
    *outchannels = ch;
    return AUDX_OK;
  }
  if (*length > mSystem->mDSPBlockSize) *length = mSystem->mDSPBlockSize;
  float* target = mBuffer ? mBuffer : buffer;
  unsigned int remaining, offset;
  applyClocks(target, *length, ch, tick, &remaining, &offset);
  const unsigned int produced0 = remaining;
  const uint64_t ringEnd = static_cast<uint64_t>(mRingLength) << 32;
  const uint64_t block = static_cast<uint64_t>(mBlockLength) << 32;
  while (remaining > 0) {
    while (mFillsPending > 0) {
      unsigned char* at = mRing + static_cast<size_t>(mWritePosition) * fb;
      bool failed = false;
      if (mEndPosition == -1 && mDescription.read) {
        mState.instance = this;
        mReadFrames = -1;
        failed = mDescription.read(&mState, nullptr, reinterpret_cast<float*>(at),
                                   static_cast<unsigned int>(mBlockLength), ch, ch) != AUDX_OK;
      } else {
        std::memset(at, 0, static_cast<size_t>(mBlockLength) * fb);
      }
      const int filled = mWritePosition;
      mWritePosition += mBlockLength;
      if (mWritePosition >= mRingLength) mWritePosition = 0;
      if (failed && mEndPosition == -1) {
        // The data ends after the frames the read delivered, else with the block.
        const int end = mReadFrames >= 0 && mReadFrames < mBlockLength ? filled + mReadFrames : filled + mBlockLength;
        mEndPosition = end > 0 ? end : mRingLength;
      }
      if (filled == 0) std::memcpy(mRing + static_cast<size_t>(mRingLength) * fb, mRing, 2 * kGuard * fb);
      --mFillsPending;
    }
    unsigned int produce = remaining;
    bool needFill = false, endOfData = false;
    if (mSpeed > 256) {
      const uint64_t blockEnd = (mRingPosition / block + 1) * block;
      uint64_t limit = blockEnd;
      if (mEndPosition != -1) {
        const uint64_t endAt = static_cast<uint64_t>(mEndPosition) << 32;
        if (endAt > mRingPosition && endAt <= blockEnd) {
          limit = endAt;
          endOfData = true;
        }
      }
      const uint64_t n = limit > mRingPosition ? framesFor(limit - mRingPosition, mSpeed) : 0;
      if (n > remaining) {
        endOfData = false;
      } else {
        produce = static_cast<unsigned int>(n);
        needFill = !endOfData;
      }
    }
    const bool interpolate = !(mSpeed == kSpeedOne) && mSystem->mResampler != 0;
    pick(interpolate, mDescription.format)(target + static_cast<size_t>(offset) * ch, produce, mRing, &mRingPosition,
                                           mSpeed, ch);
    if (mRingPosition >= ringEnd) mRingPosition -= ringEnd;
    offset += produce;
    remaining -= produce;
    if (endOfData) {
      zero(target + static_cast<size_t>(offset) * ch, *length - offset, ch);
      if (mFallAtEnd) DSPWaveTable::fallAfter(target, offset, *length - offset, ch);
      mPlayState->endtick = tick;
      mFlags |= kFlagFinished;
      mSystem->noteUnitEnd();
      break;
    }
    if (needFill) ++mFillsPending;
  }

  // The source position the voice reports, with its loop.
  AUDX_DSP_PLAYSTATE& ps = *mPlayState;
  const uint64_t L = static_cast<uint64_t>(static_cast<int64_t>(mLength));
  if (mLength >= 0 && static_cast<uint64_t>(ps.loopstart) + ps.looplength > L)
    ps.looplength = static_cast<unsigned int>(L - ps.loopstart);
  const bool looping = (ps.mode & kModeLoopNormal) && mLoopCount != 0;
  const uint64_t moved = mSpeed * produced0;
  const uint64_t s = ps.loopstart, l = ps.looplength;
  if (mDirection == 1) {
    mPosition -= moved;
    const uint64_t bound = looping ? s : 0;
    if ((mPosition >> 32) <= bound || static_cast<int64_t>(mPosition) < 0) {
      if (ps.mode & kModeLoopNormal)
        mPosition += l << 32;
      else if (mLength >= 0)
        mPosition &= 0xFFFFFFFFull;
      else
        mPosition += l << 32;
    }
  } else {
    mPosition += moved;
    const uint64_t bound = looping ? s + l : (mLength >= 0 ? L : UINT64_MAX >> 32);
    if ((mPosition >> 32) >= bound) {
      if ((ps.mode & kModeLoopNormal) || mLength < 0)
        mPosition -= l << 32;
      else
        mPosition = (mPosition & 0xFFFFFFFFull) | (L << 32);
    }
  }
  if (mLength >= 0 && mDirection == 0 && !looping && (mPosition >> 32) >= L) mPosition = L << 32;
  mPublished.store(static_cast<unsigned int>(mPosition >> 32));
  *data = target;
  *outchannels = ch;
  mLastChannels = static_cast<short>(ch);
  return AUDX_OK;
}

// ---- The wave table ----

const AUDX_DSP_DESCRIPTION_EX* DSPWaveTable::description() {
  static const AUDX_DSP_DESCRIPTION_EX d = [] {
    AUDX_DSP_DESCRIPTION_EX x{};
    std::strcpy(x.name, "AUDX WaveTable Unit");
    x.version = 0x10100;
    x.format = AUDX_SOUND_FORMAT_PCMFLOAT;
    x.type = 1000;
    x.category = AUDX_DSP_CATEGORY_WAVETABLE;
    return x;
  }();
  return &d;
}

AUDX_RESULT DSPWaveTable::alloc(const AUDX_DSP_DESCRIPTION_EX* description) {
  AUDX_RESULT r = DSPI::alloc(description);
  if (r != AUDX_OK) return r;
  mDirection = 0;
  mTargetFrequency = mSystem->mOutputRate;
  mPendingPosition = -1;
  mEndTick = 0xFFFFFFFFu;
  mLastTick = 0xFFFFFFFFu;
  mClockUnit = mDescription.clockunit ? mDescription.clockunit : mSystem->mSoundCard;
  return AUDX_OK;
}

void DSPWaveTable::setFrequency(float frequency) {
  if (frequency < 0) {
    mDirection = 1;
    frequency = -frequency;
  } else if (!((mMode & kModeLoopBidi) && mSource)) {
    mDirection = 0;
  }
  mFrequency = frequency;
  mSpeed = speedOf(frequency, mTargetFrequency);
}

AUDX_RESULT DSPWaveTable::setFinished(bool finished, bool immediate) {
  if (!finished) {
    mEndTick = 0xFFFFFFFFu;
    mFlags &= ~kFlagFinished;
  } else if (immediate) {
    if (mSystem->mDSPCrit) AUDX_OS_CriticalSection_Enter(mSystem->mDSPCrit);
    mEndTick = 0;
    if (mSystem->mDSPCrit) AUDX_OS_CriticalSection_Leave(mSystem->mDSPCrit);
  } else {
    mEndTick = (mClockUnit ? mClockUnit->mLastTick : 0) + 1;
  }
  return AUDX_OK;
}

AUDX_RESULT DSPWaveTable::getFinished(bool* finished) const {
  if (!finished) return AUDX_ERR_INVALID_PARAM;
  *finished = !mClockUnit || mEndTick < mClockUnit->mLastTick || (mFlags & kFlagFinished);
  return AUDX_OK;
}

AUDX_RESULT DSPWaveTable::setPendingPosition(unsigned int position) {
  if (!mSource) return AUDX_ERR_INVALID_PARAM;
  mPendingPosition = static_cast<int>(position < mSource->length ? position : mSource->length);
  publishPosition();
  return AUDX_OK;
}

void DSPWaveTable::fallAfter(float* out, unsigned int offset, unsigned int remaining, int ch) {
  if (offset == 0 || remaining == 0 || ch > DSPTail::kMaxChannels) return;
  // The data ends inside the block: its last frame falls away over what is
  // left of the block instead of stopping dead (the parent carries on from
  // the block's end).
  const float* last = out + static_cast<size_t>(offset - 1) * ch;
  float step[DSPTail::kMaxChannels] = {};
  for (int c = 0; c < ch; ++c) step[c] = offset > 1 ? last[c] - last[c - ch] : 0.0f;
  DSPTail fall;
  fall.add(last, step, ch);
  fall.mix(out + static_cast<size_t>(offset) * ch, ch, remaining);
}

AUDX_RESULT DSPWaveTable::execute(float* buffer, float** data, unsigned int* length, int, int* outchannels,
                                  AUDX_SPEAKERMODE, unsigned int tick) {
  *data = buffer;
  mFlags &= ~(kFlagFinished | kFlagIdle);
  const int ch = mSource ? mSource->channels : 1;
  if (tick == mLastTick) {
    *data = mBuffer;
    *outchannels = ch;
    return AUDX_OK;
  }
  if (mPendingPosition >= 0) {
    mPosition = static_cast<uint64_t>(mPendingPosition) << 32;
    mPendingPosition = -1;
    publishPosition();
  }
  if (*length > mSystem->mDSPBlockSize) *length = mSystem->mDSPBlockSize;
  float* out = mBuffer ? mBuffer : buffer;
  *data = out;
  *outchannels = ch;
  // Asked to add a mono block into the puller's stereo target (not where
  // the block itself goes, and no other output reading the block), the
  // frames are added as they are made; what else the block holds (silence,
  // a fall after the end) is added from the block.
  DSPMixRequest* const request = mMixRequest;
  const bool direct = request && ch == 1 && mNumOutputs <= 1 &&
                      (out + *length <= request->out || request->out + 2 * static_cast<size_t>(*length) <= out);
  const MixSink sink = direct ? MixSink{request->out, request->left, request->right} : MixSink{};
  if (direct) request->done = true;
  if (!mSource || !mSource->data) {
    zero(out, *length, ch);
    mEndTick = tick;
    mFlags |= kFlagFinished;
    mSystem->noteUnitEnd();
    return AUDX_OK;
  }
  unsigned int remaining, offset = 0;
  remaining = *length;
  bool ended = false, paused = false;
  const unsigned long long clock = mSystem->mDSPClock.load(std::memory_order_relaxed);
  trimClocks(clock, &mStartClock, &mEndClock, &mPauseClock, out, ch, &remaining, &offset, &ended, &paused);
  if (ended) {
    mEndTick = tick;
    mFlags |= kFlagFinished;
    mSystem->noteUnitEnd();
  }
  if (paused) mFlags &= ~kFlagActive;
  const uint64_t len = static_cast<uint64_t>(mSource->length) << 32;
  const bool interpolate = !(mSpeed == kSpeedOne) && mSystem->mResampler != 0;
  while (remaining > 0) {
    // The loop, cut at the data's end; an empty one does not loop.
    const uint64_t loopEndFrame =
        std::min(static_cast<uint64_t>(mLoopStart) + mLoopLength, static_cast<uint64_t>(mSource->length));
    const bool looping = (mMode & (kModeLoopNormal | kModeLoopBidi)) && mLoopCount != 0 && mLoopStart < loopEndFrame;
    const uint64_t loopStart = static_cast<uint64_t>(mLoopStart) << 32;
    const uint64_t loopEnd = loopEndFrame << 32;
    unsigned int produce = remaining;
    bool event = false;
    // Every moving voice counts its frames to the next event, however slow:
    // a step never carries it past the data unseen.
    if (mSpeed != 0) {
      uint64_t distance;
      if (mDirection == 1) {
        // A voice in its loop plays the frame at the loop start and wraps or
        // turns with the first step below it, so one standing there moves
        // on; any other ends on reaching the data's start.
        distance = looping && mPosition >= loopStart ? mPosition - loopStart + 1 : mPosition;
      } else {
        const uint64_t targetPos = looping ? loopEnd : len;
        distance = targetPos > mPosition ? targetPos - mPosition : 0;
      }
      const uint64_t n = framesFor(distance, mSpeed);
      if (n <= remaining) {
        produce = static_cast<unsigned int>(n);
        event = true;
      }
    }
    // A stream's ring is read no further than its refill has decoded; the
    // rest of the block is silence and the place waits for the next fill.
    bool starved = false;
    if (mReadable != kUnbounded) {
      const uint64_t margin = interpolate ? 1ull << 32 : 0;
      const uint64_t most = mReadable > margin && mSpeed ? (mReadable - margin) / mSpeed : 0;
      if (most < produce) {
        produce = static_cast<unsigned int>(most);
        starved = true;
        event = false;
      }
      mReadable -= produce * mSpeed;
    }
    const uint64_t step = mDirection == 1 ? (~mSpeed + 1) : mSpeed;
    const MixSink here = direct ? sink.at(offset) : MixSink{};
    playSource({mSource, mMode, mLoopStart, loopEndFrame}, interpolate, out + static_cast<size_t>(offset) * ch, produce,
               &mPosition, step, direct ? &here : nullptr);
    offset += produce;
    remaining -= produce;
    if (starved) zero(out + static_cast<size_t>(offset) * ch, remaining, ch);
    if (!event) break;
    if (looping && (mMode & kModeLoopBidi)) {
      // Turning on the end frame mirrors the step about the middle of it.
      const uint64_t turnAt = mTurnOnEndFrame ? loopEnd - (kSpeedOne >> 1) : loopEnd;
      mPosition = foldIntoLoop(mPosition, loopStart, turnAt, mDirection == 1);
      mDirection = 1 - mDirection;
    } else if (looping) {
      if (mDirection == 1) {
        while (mPosition < loopStart || static_cast<int64_t>(mPosition) < 0) mPosition += loopEnd - loopStart;
      } else {
        while (mPosition >= loopEnd) mPosition -= loopEnd - loopStart;
      }
      if (mLoopCount > 0) --mLoopCount;
    } else {
      mPosition = mDirection == 1 ? 0 : len;
      zero(out + static_cast<size_t>(offset) * ch, remaining, ch);
      if (mFallAtEnd) {
        fallAfter(out, offset, remaining, ch);
        if (direct) sink.at(offset).add(out + offset, remaining);
      }
      mEndTick = tick;
      mFlags |= kFlagFinished;
      mSystem->noteUnitEnd();
      break;
    }
  }
  publishPosition();
  return AUDX_OK;
}

// ---------------------------------------------------------------------------
// The multi-input resampler.

AUDX_RESULT DSPResamplerMultiInput::alloc(const AUDX_DSP_DESCRIPTION_EX* description) {
  AUDX_DSP_DESCRIPTION_EX d = *description;
  d.format = AUDX_SOUND_FORMAT_PCMFLOAT;
  AUDX_RESULT r = DSPResampler::alloc(&d);
  if (r != AUDX_OK) return r;
  mRingCapacity = d.blocklength ? d.channels : mSystem->mMaxInputChannels;
  mRingChannels = 0;
  return AUDX_OK;
}

AUDX_RESULT DSPResamplerMultiInput::addInput(DSPI* input, DSPConnectionI** connection) {
  AUDX_RESULT r = DSPI::addInput(input, connection);
  if (r != AUDX_OK) return r;
  mWritePosition = 0;
  mFillsPending = 2;
  mPosition = 0;
  mPublished.store(0);
  mRingPosition = 0;
  return AUDX_OK;
}

AUDX_RESULT DSPResamplerMultiInput::execute(float* buffer, float** data, unsigned int* length, int channels,
                                            int* outchannels, AUDX_SPEAKERMODE mode, unsigned int tick) {
  if (tick >= mPlayState->endtick) {
    mFlags |= kFlagIdle;
    return AUDX_OK;
  }
  *data = buffer;
  *outchannels = channels;
  mFlags |= kFlagIdle;
  if (tick == mLastTick) {
    *data = mBuffer;
    *outchannels = mRingChannels;
    mFlags &= ~kFlagIdle;
    return AUDX_OK;
  }
  if (!mBuffer) return AUDX_ERR_INTERNAL;
  SystemI* sys = mSystem;
  if (*length > sys->mDSPBlockSize) *length = sys->mDSPBlockSize;
  const int scratch = sys->mScratchIndex;
  const uint64_t ringEnd = static_cast<uint64_t>(mRingLength) << 32;
  const uint64_t block = static_cast<uint64_t>(mBlockLength) << 32;
  float* ring = reinterpret_cast<float*>(mRing);
  unsigned int remaining = *length, offset = 0;
  AUDX_RESULT result = AUDX_OK;
  while (remaining > 0) {
    while (mFillsPending > 0) {
      sys->mScratchIndex = scratch;
      updateDSPTick(tick - 1);
      int stride = mRingChannels ? mRingChannels : channels;
      if (stride > mRingCapacity) stride = mRingCapacity;
      float* at = ring + static_cast<size_t>(mWritePosition) * stride;
      // The inputs are mixed straight into the ring: the unit's own buffer
      // already holds this block's output.
      float* own = mBuffer;
      mBuffer = nullptr;
      float* got = nullptr;
      unsigned int frames = static_cast<unsigned int>(mBlockLength);
      int produced = stride;
      AUDX_RESULT r = DSPFilter::execute(at, &got, &frames, stride, &produced, mode, tick);
      mBuffer = own;
      if (r == AUDX_OK && (produced < 1 || produced > mRingCapacity)) r = AUDX_ERR_INTERNAL;
      if (r != AUDX_OK) {
        zero(at, static_cast<unsigned int>(mBlockLength), stride);
        mEndPosition = mWritePosition;
        result = r;
      } else {
        if (got && got != at) std::memmove(at, got, static_cast<size_t>(frames) * produced * sizeof(float));
        if (frames < static_cast<unsigned int>(mBlockLength))
          zero(at + static_cast<size_t>(frames) * produced, static_cast<unsigned int>(mBlockLength) - frames, produced);
        mRingChannels = produced;
        stride = produced;
      }
      const int filled = mWritePosition;
      mWritePosition += mBlockLength;
      if (mWritePosition >= mRingLength) mWritePosition = 0;
      if (filled == 0)
        std::memcpy(ring + static_cast<size_t>(mRingLength) * stride, ring, 2 * kGuard * stride * sizeof(float));
      --mFillsPending;
    }
    const int ch = mRingChannels ? mRingChannels : channels;
    unsigned int produce = remaining;
    bool needFill = false;
    if (mSpeed > 256) {
      const uint64_t blockEnd = (mRingPosition / block + 1) * block;
      const uint64_t n = framesFor(blockEnd - mRingPosition, mSpeed);
      if (n <= remaining) {
        produce = static_cast<unsigned int>(n);
        needFill = true;
      }
    }
    float* target = mBuffer + static_cast<size_t>(offset) * ch;
    if (mSpeed == kSpeedOne) {
      std::memcpy(target, ring + static_cast<size_t>(mRingPosition >> 32) * ch,
                  static_cast<size_t>(produce) * ch * sizeof(float));
      mRingPosition += static_cast<uint64_t>(produce) << 32;
    } else {
      pick(sys->mResampler != 0, AUDX_SOUND_FORMAT_PCMFLOAT)(target, produce, mRing, &mRingPosition, mSpeed, ch);
    }
    if (mRingPosition >= ringEnd) mRingPosition -= ringEnd;
    offset += produce;
    remaining -= produce;
    mFlags &= ~kFlagIdle;
    if (needFill) ++mFillsPending;
  }
  *data = mBuffer;
  *outchannels = mRingChannels;
  mLastChannels = static_cast<short>(mRingChannels);
  return result;
}

}  // namespace AUDX
