// The MPEG audio frame decoder (Layers II and III, MPEG-1, 2 and 2.5).
#include "audx_mpeg_decoder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "audx_mpeg_tables.h"

namespace AUDX {
namespace mpeg {

namespace {

// Reads bits most significant first from a buffer; past its end it reads
// zeros, so damaged lengths never read outside it.
struct BitReader {
  const unsigned char* data;
  size_t bytes;
  size_t pos = 0;  // bits

  // At least the next 57 bits, the first in the word's top bit.
  uint64_t window() const {
    const size_t b = pos >> 3;
    uint64_t w = 0;
    if (std::endian::native == std::endian::little && b + 8 <= bytes) {
      std::memcpy(&w, data + b, 8);
      w = __builtin_bswap64(w);
    } else {
      for (size_t i = 0; i < 8; ++i) w = w << 8 | (b + i < bytes ? data[b + i] : 0);
    }
    return w << (pos & 7);
  }
  // The next n bits (1..32).
  uint32_t peek(int n) const { return static_cast<uint32_t>(window() >> (64 - n)); }
  uint32_t get(int n) {
    if (n == 0) return 0;
    if (n > 24) {
      uint32_t high = get(n - 16);
      return high << 16 | get(16);
    }
    uint32_t v = peek(n);
    pos += static_cast<size_t>(n);
    return v;
  }
};

// A Layer III granule's side information for one channel.
struct Granule {
  int part23, bigValues, globalGain, scalefacCompress, windowSwitching, blockType, mixed;
  int tableSelect[3], subblockGain[3], region1Start, region2Start, preflag, scalefacScale, count1Table;
};

int sideInfoBytes(const FrameHeader& h) {
  if (h.lsf) return h.channels == 1 ? 9 : 17;
  return h.channels == 1 ? 17 : 32;
}

}  // namespace

// Scales by 32768, clips to the 16-bit range and rounds to the nearest
// value (ties to even): 32 samples.
void ToPcm32(const float* v, short* pcm) {
#if defined(__SSE2__)
  const __m128 scale = _mm_set1_ps(32768.0f), high = _mm_set1_ps(32767.0f), low = _mm_set1_ps(-32768.0f);
  for (int j = 0; j < 32; j += 8) {
    const __m128 a = _mm_max_ps(_mm_min_ps(_mm_mul_ps(_mm_loadu_ps(v + j), scale), high), low);
    const __m128 b = _mm_max_ps(_mm_min_ps(_mm_mul_ps(_mm_loadu_ps(v + j + 4), scale), high), low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pcm + j), _mm_packs_epi32(_mm_cvtps_epi32(a), _mm_cvtps_epi32(b)));
  }
#else
  for (int j = 0; j < 32; ++j) {
    const float s = v[j] * 32768.0f;
    pcm[j] = s > 32767.0f ? 32767 : s < -32768.0f ? -32768 : static_cast<short>(std::nearbyint(s));
  }
#endif
}

namespace {

// Bits taken one field at a time from a window of a reader's next bits
// (codes, linbits and signs of one value pair or quadruple: at most 48).
struct BitWindow {
  uint64_t bits;
  int used = 0;

  uint32_t take(int n) {
    const uint32_t v = static_cast<uint32_t>((bits << used) >> (64 - n));
    used += n;
    return v;
  }
};

// One Huffman value pair or quadruple (at most 20 bits); -1 for a code the
// table lacks.
[[gnu::always_inline]] inline int huffDecode(const HuffmanDecoder& d, BitWindow& w) {
  int32_t e = d.first[w.bits >> 56];
  if (e > 0) {
    w.used = e & 0xFF;
    return e >> 8;
  }
  w.used = 8;
  while (e < 0) {
    e = d.steps[(-e - 1) * 16 + static_cast<int>((w.bits << w.used) >> 60)];
    if (e > 0) {
      w.used += e & 0xFF;
      return e >> 8;
    }
    w.used += 4;
  }
  return -1;
}

}  // namespace

AUDX_RESULT ParseHeader(uint32_t word, int layerLock, bool bankMode, FrameHeader* out) {
  if ((word & 0xFFE00000u) != 0xFFE00000u) return AUDX_ERR_FORMAT;
  FrameHeader h;
  if (word & (1u << 20)) {
    h.lsf = (word & (1u << 19)) ? 0 : 1;
  } else {
    if (word & (1u << 19)) return AUDX_ERR_FORMAT;
    h.lsf = 1;
    h.mpeg25 = 1;
  }
  h.layer = 4 - static_cast<int>((word >> 17) & 3);
  if (h.layer != 2 && h.layer != 3) return AUDX_ERR_FORMAT;
  if (layerLock && layerLock != h.layer) return AUDX_ERR_FORMAT;
  int freq = static_cast<int>((word >> 10) & 3);
  if (freq == 3) return AUDX_ERR_FORMAT;
  h.freqIndex = h.mpeg25 ? freq + 6 : freq + 3 * h.lsf;
  h.frequency = kFreqs[h.freqIndex];
  h.protection = (word & (1u << 16)) ? 0 : 1;
  h.bitrateIndex = static_cast<int>((word >> 12) & 15);
  h.padding = static_cast<int>((word >> 9) & 1);
  h.mode = static_cast<int>((word >> 6) & 3);
  h.modeExt = static_cast<int>((word >> 4) & 3);
  h.channels = h.mode == 3 ? 1 : 2;
  if (h.bitrateIndex == 0 || h.bitrateIndex == 15) return AUDX_ERR_FORMAT;
  h.bitrate = kBitRates[h.lsf][h.layer - 2][h.bitrateIndex];
  if (h.layer == 2) {
    // The MPEG-1 pairs of bit rate and mode; the low-sampling-frequency
    // rates have no such limits.
    if (!bankMode && !h.lsf) {
      if (h.mode == 3 ? h.bitrate > 192 : (h.bitrate == 32 || h.bitrate == 48 || h.bitrate == 56 || h.bitrate == 80))
        return AUDX_ERR_FORMAT;
    }
    if (h.mode != 1 && h.modeExt != 0) return AUDX_ERR_FORMAT;
  }
  int size = h.layer == 2 ? h.bitrate * 144000 / h.frequency : h.bitrate * 144000 / (h.frequency << h.lsf);
  h.bodySize = size + h.padding - 4;
  // Bodies too small for side information, and frames larger than the
  // frame buffer, are refused.
  if (h.bodySize <= 15 || h.bodySize > kMaxBody) return AUDX_ERR_FORMAT;
  *out = h;
  return AUDX_OK;
}

bool ParseXing(const unsigned char* frame, int frameBytes, const FrameHeader& h, XingInfo* info) {
  *info = XingInfo{};
  if (h.layer != 3) return false;
  int at = 4 + (h.lsf ? (h.channels == 1 ? 9 : 17) : (h.channels == 1 ? 17 : 32));
  if (at + 8 > frameBytes) return false;
  const unsigned char* p = frame + at;
  if (std::memcmp(p, "Xing", 4) != 0 && std::memcmp(p, "Info", 4) != 0) return false;
  info->constantRate = p[0] == 'I';
  const uint32_t flags = static_cast<uint32_t>(p[4]) << 24 | p[5] << 16 | p[6] << 8 | p[7];
  at += 8;
  auto be32At = [&](int offset) {
    const unsigned char* q = frame + offset;
    return static_cast<uint32_t>(q[0]) << 24 | static_cast<uint32_t>(q[1]) << 16 | static_cast<uint32_t>(q[2]) << 8 | q[3];
  };
  if (flags & 1) {
    if (at + 4 > frameBytes) return true;
    info->frames = static_cast<int>(be32At(at) & 0x7FFFFFFFu);
    at += 4;
  }
  if (flags & 2) {
    if (at + 4 > frameBytes) return true;
    info->bytes = be32At(at);
    at += 4;
  }
  if (flags & 4) {
    if (at + 100 > frameBytes) return true;
    std::memcpy(info->toc, frame + at, 100);
    // A table that goes back is damaged and not used.
    info->haveToc = std::is_sorted(info->toc, info->toc + 100);
    at += 100;
  }
  // The quality, where its flag is set.
  at += flags & 8 ? 4 : 0;
  // The encoder's extension: a 9-character version, then at byte 21 the
  // delay and the padding, 12 bits each.
  if (at + 24 > frameBytes) return true;
  p = frame + at;
  for (int i = 0; i < 4; ++i)
    if (!((p[i] >= 'A' && p[i] <= 'Z') || (p[i] >= 'a' && p[i] <= 'z') || (p[i] >= '0' && p[i] <= '9'))) return true;
  info->delay = p[21] << 4 | p[22] >> 4;
  info->padding = (p[22] & 0x0F) << 8 | p[23];
  return true;
}

Decoder::Decoder() { reset(); }

void Decoder::reset() {
  std::memset(mV, 0, sizeof mV);
  std::memset(mOverlap, 0, sizeof mOverlap);
  std::memset(mScfL, 0, sizeof mScfL);
  std::memset(mScfS, 0, sizeof mScfS);
  mSynthOffset = 0;
  mReservoirBytes = 0;
  mHaveReservoir = false;
}

namespace {

// Eight floats side by side: every lane takes the same operations, so the
// kernels below read as the arithmetic of one value, and a wide form compiled
// for eight-lane registers gives the bits of the plain one.
using Lanes8 = float __attribute__((vector_size(32)));

// Eight floats in memory of any alignment, read and written in place. (A
// typedef: an alias declaration would keep the vector's own 32-byte alignment
// with some compilers.)
typedef float MemLanes8 __attribute__((vector_size(32), aligned(4), may_alias));
[[gnu::always_inline]] inline const MemLanes8& at8(const float* p) { return *reinterpret_cast<const MemLanes8*>(p); }
[[gnu::always_inline]] inline MemLanes8& at8(float* p) { return *reinterpret_cast<MemLanes8*>(p); }

// The unnormalised DCT-II of N points, X[k] = sum x[n] cos(pi (2n + 1) k /
// (2N)), by halving: sums give the even outputs, scaled differences the odd
// ones (each the sum of two neighbours of the half transform).
template <int N, typename T>
[[gnu::always_inline]] inline void dct2(const T* x, T* out, const float* const* halves) {
  if constexpr (N == 1) {
    out[0] = x[0];
  } else {
    T a[N / 2], b[N / 2], A[N / 2], B[N / 2];
    const float* scale = halves[0];
    for (int n = 0; n < N / 2; ++n) {
      a[n] = x[n] + x[N - 1 - n];
      b[n] = (x[n] - x[N - 1 - n]) * scale[n];
    }
    dct2<N / 2>(a, A, halves + 1);
    dct2<N / 2>(b, B, halves + 1);
    for (int k = 0; k < N / 2; ++k) {
      out[2 * k] = A[k];
      out[2 * k + 1] = B[k] + (k + 1 < N / 2 ? B[k + 1] : T{});
    }
  }
}

// The window of one synthesis step over the sixteen latest vectors of a
// channel's ring of 32, the newest at `offset`: 32 sums of 16 products, four
// groups of eight lanes kept in registers.
[[gnu::always_inline]] inline void synthWindow(const float* vectors, int offset, const float* window, float* sum) {
  Lanes8 acc[4];
#pragma GCC unroll 8
  for (int i = 0; i < 8; ++i) {
    const float* a = vectors + ((offset + 2 * i) & 31) * 64;
    const float* b = vectors + ((offset + 2 * i + 1) & 31) * 64 + 32;
    const float* d = window + 64 * i;
#pragma GCC unroll 4
    for (int q = 0; q < 4; ++q) {
      const Lanes8 pair = at8(a + 8 * q) * at8(d + 8 * q) + at8(b + 8 * q) * at8(d + 32 + 8 * q);
      acc[q] = i == 0 ? pair : acc[q] + pair;
    }
  }
  for (int q = 0; q < 4; ++q) at8(sum + 8 * q) = acc[q];
}

// Value i of the synthesis vector of the DCT's outputs x: x[16..31], 0,
// -x[31..1], -x[0], -x[1..15].
[[gnu::always_inline]] inline void synthVector(const Lanes8* x, int i, Lanes8& v) {
  if (i < 16) v = x[16 + i];
  else if (i == 16) v = Lanes8{};
  else if (i < 48) v = -x[48 - i];
  else if (i == 48) v = -x[0];
  else v = -x[i - 48];
}

// Moving eight steps between rows and lanes (value k of every step in
// lanes[k]), one value at a time: subband samples (rows of 32) to lanes,
// and the synthesis vectors of the DCT's outputs in lanes to rows of 64.
// Steps from `n` on read as zeros and are not written.
struct LaneMovesPlain {
  [[gnu::always_inline]] static void toLanes(const float* rows, int n, Lanes8* lanes) {
    for (int k = 0; k < 32; ++k)
      for (int j = 0; j < 8; ++j) lanes[k][j] = j < n ? rows[32 * j + k] : 0.0f;
  }
  [[gnu::always_inline]] static void toRows(const Lanes8* x, int n, float* const* rows) {
    for (int k = 0; k < 64; ++k) {
      Lanes8 v;
      synthVector(x, k, v);
      for (int j = 0; j < n; ++j) rows[j][k] = v[j];
    }
  }
};

// The synthesis of `steps` steps of a channel, eight at a time side by side:
// the DCT of each step's 32 subband samples (rows 32 floats apart), X[m] =
// sum over k of s[k] cos(m (2k + 1) pi / 64), stored as the ring's vector
// `offset - 1 - j` for step j, then each step's window over the ring.
template <typename Moves>
[[gnu::always_inline]] inline void synthBlockBody(const float* rows, int steps, float* vectors, int offset,
                                                  const DerivedTables& t, float* sums) {
  const float* halves[5] = {t.dctScale[0], t.dctScale[1], t.dctScale[2], t.dctScale[3], t.dctScale[4]};
  for (int first = 0; first < steps; first += 8) {
    const int n = steps - first < 8 ? steps - first : 8;
    Lanes8 s[32], x[32];
    Moves::toLanes(rows + 32 * first, n, s);
    dct2<32>(s, x, halves);
    float* slots[8];
    for (int j = 0; j < 8; ++j) slots[j] = vectors + ((offset - 1 - first - j) & 31) * 64;
    Moves::toRows(x, n, slots);
    for (int j = 0; j < n; ++j) synthWindow(vectors, (offset - 1 - first - j) & 31, t.window, sums + 32 * (first + j));
  }
}

// Mid and side lines to left and right, line by line (vectorised by the
// compiler: the two channels never overlap).
void midSide(float* __restrict l, float* __restrict r, int n) {
  const float inv = 0.70710678118654752f;
  for (int k = 0; k < n; ++k) {
    const float m = l[k], s = r[k];
    l[k] = (m + s) * inv;
    r[k] = (m - s) * inv;
  }
}

// Lines |q|^(4/3) x scale with q's sign, line by line.
[[gnu::always_inline]] inline void requantiseBody(const int* q, const float* scale, float* out, int n,
                                                  const float* pow43) {
  for (int k = 0; k < n; ++k) {
    const float m = pow43[q[k] < 0 ? -q[k] : q[k]] * scale[k];
    out[k] = q[k] < 0 ? -m : m;
  }
}

// The 9-point DCT-II of each lane, X[k] = sum a[n] cos(pi k (2n + 1) / 18),
// from the sums (even k) and differences (odd k) of mirrored inputs.
[[gnu::always_inline]] inline void dct9Lanes(const Lanes8* a, Lanes8* out, const float (*c)[5]) {
  Lanes8 sum[4], diff[4];
  for (int n = 0; n < 4; ++n) {
    sum[n] = a[n] + a[8 - n];
    diff[n] = a[n] - a[8 - n];
  }
  for (int k = 0; k < 9; k += 2)
    out[k] = sum[0] * c[k][0] + sum[1] * c[k][1] + sum[2] * c[k][2] + sum[3] * c[k][3] + a[4] * c[k][4];
  for (int k = 1; k < 9; k += 2)
    out[k] = diff[0] * c[k][0] + diff[1] * c[k][1] + diff[2] * c[k][2] + diff[3] * c[k][3];
}

// The long blocks of eight subbands (rows of 32 floats, lane l subband l):
// the IMDCT of each subband's 18 lines, each lane's window over its 36
// outputs, and the first half added to the previous granule's second half.
// The IMDCT is the DCT-IV z[n] = sum x[k] cos(pi/72 (2n + 1)(2k + 1)), whose
// neighbours' sums z[n] + z[n - 1] are the DCT-II of x[k] 2 cos(pi (2k + 1)
// / 72); that DCT-II's halves are 9-point DCT-IIs.
[[gnu::always_inline]] inline void hybridLong8Body(const float* rows, const float* win, float* overlap, float* out,
                                                   const DerivedTables& t) {
  Lanes8 a[9], b[9], even[9], odd[10];
  for (int n = 0; n < 9; ++n) {
    const Lanes8 low = at8(rows + 32 * n) * t.imdctPre[n];
    const Lanes8 high = at8(rows + 32 * (17 - n)) * t.imdctPre[17 - n];
    a[n] = low + high;
    b[n] = (low - high) * t.imdctHalf[n];
  }
  dct9Lanes(a, even, t.dct9);
  dct9Lanes(b, odd, t.dct9);
  odd[9] = Lanes8{};
  Lanes8 z[18];
  z[0] = even[0] * 0.5f;
  for (int n = 1; n < 18; ++n) z[n] = (n & 1 ? odd[n / 2] + odd[n / 2 + 1] : even[n / 2]) - z[n - 1];
  // The 36 outputs: y[i] = z[9 + i] for i < 9, -z[26 - i] for 9 <= i < 27
  // and -z[i - 27] above.
  for (int i = 0; i < 18; ++i) {
    const Lanes8 first = i < 9 ? z[9 + i] : -z[26 - i];
    const Lanes8 second = i < 9 ? -z[8 - i] : -z[i - 9];
    at8(out + 32 * i) = first * at8(win + 8 * i) + at8(overlap + 32 * i);
    at8(overlap + 32 * i) = second * at8(win + 8 * (18 + i));
  }
}

}  // namespace

void SynthBlock_Plain(const float* rows, int steps, float* vectors, int offset, float* sums) {
  synthBlockBody<LaneMovesPlain>(rows, steps, vectors, offset, Tables(), sums);
}

void HybridLong8_Plain(const float* rows, const float* window, float* overlap, float* out) {
  hybridLong8Body(rows, window, overlap, out, Tables());
}

#if defined(__x86_64__) || defined(__i386__)
// The same kernels eight lanes wide; products and sums stay separate
// operations, so both forms give the same bits.
// Eight rows of eight floats transposed in registers.
[[gnu::target("avx"), gnu::always_inline]] inline void transpose8x8(__m256* r) {
  const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
  const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
  const __m256 t4 = _mm256_unpacklo_ps(r[4], r[5]), t5 = _mm256_unpackhi_ps(r[4], r[5]);
  const __m256 t6 = _mm256_unpacklo_ps(r[6], r[7]), t7 = _mm256_unpackhi_ps(r[6], r[7]);
  const __m256 s0 = _mm256_shuffle_ps(t0, t2, 0x44), s1 = _mm256_shuffle_ps(t0, t2, 0xEE);
  const __m256 s2 = _mm256_shuffle_ps(t1, t3, 0x44), s3 = _mm256_shuffle_ps(t1, t3, 0xEE);
  const __m256 s4 = _mm256_shuffle_ps(t4, t6, 0x44), s5 = _mm256_shuffle_ps(t4, t6, 0xEE);
  const __m256 s6 = _mm256_shuffle_ps(t5, t7, 0x44), s7 = _mm256_shuffle_ps(t5, t7, 0xEE);
  r[0] = _mm256_permute2f128_ps(s0, s4, 0x20);
  r[1] = _mm256_permute2f128_ps(s1, s5, 0x20);
  r[2] = _mm256_permute2f128_ps(s2, s6, 0x20);
  r[3] = _mm256_permute2f128_ps(s3, s7, 0x20);
  r[4] = _mm256_permute2f128_ps(s0, s4, 0x31);
  r[5] = _mm256_permute2f128_ps(s1, s5, 0x31);
  r[6] = _mm256_permute2f128_ps(s2, s6, 0x31);
  r[7] = _mm256_permute2f128_ps(s3, s7, 0x31);
}

// The moves between rows and lanes as 8 x 8 transposes (called once per
// eight steps: a function of its own, as its target differs from the body's).
struct LaneMovesWide {
  [[gnu::target("avx")]] static void toLanes(const float* rows, int n, Lanes8* lanes) {
#pragma GCC unroll 4
    for (int c = 0; c < 4; ++c) {
      __m256 r[8];
#pragma GCC unroll 8
      for (int j = 0; j < 8; ++j) r[j] = j < n ? _mm256_loadu_ps(rows + 32 * j + 8 * c) : _mm256_setzero_ps();
      transpose8x8(r);
#pragma GCC unroll 8
      for (int i = 0; i < 8; ++i) lanes[8 * c + i] = r[i];
    }
  }
  [[gnu::target("avx")]] static void toRows(const Lanes8* x, int n, float* const* rows) {
#pragma GCC unroll 8
    for (int c = 0; c < 8; ++c) {
      __m256 r[8];
#pragma GCC unroll 8
      for (int i = 0; i < 8; ++i) {
        Lanes8 v;
        synthVector(x, 8 * c + i, v);
        r[i] = v;
      }
      transpose8x8(r);
      for (int j = 0; j < n; ++j) _mm256_storeu_ps(rows[j] + 8 * c, r[j]);
    }
  }
};

[[gnu::target("avx")]] void SynthBlock_Wide(const float* rows, int steps, float* vectors, int offset, float* sums) {
  synthBlockBody<LaneMovesWide>(rows, steps, vectors, offset, Tables(), sums);
}

[[gnu::target("avx")]] void HybridLong8_Wide(const float* rows, const float* window, float* overlap, float* out) {
  hybridLong8Body(rows, window, overlap, out, Tables());
}

bool HaveWideKernels() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx");
}

void Requantise_Plain(const int* q, const float* scale, float* out, int n) {
  requantiseBody(q, scale, out, n, Tables().pow43);
}

// Eight lines a step: the table read by a gather, the sign put back by its
// bit, which is what negating the product does.
[[gnu::target("avx2")]] void Requantise_Wide(const int* q, const float* scale, float* out, int n) {
  const float* pow43 = Tables().pow43;
  const __m256i sign = _mm256_set1_epi32(static_cast<int>(0x80000000u));
  int k = 0;
  for (; k + 8 <= n; k += 8) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + k));
    const __m256 m = _mm256_mul_ps(_mm256_i32gather_ps(pow43, _mm256_abs_epi32(v), 4), _mm256_loadu_ps(scale + k));
    _mm256_storeu_ps(out + k, _mm256_xor_ps(m, _mm256_castsi256_ps(_mm256_and_si256(v, sign))));
  }
  requantiseBody(q + k, scale + k, out + k, n - k, pow43);
}

bool HaveRequantiseWide() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
#else
void SynthBlock_Wide(const float* rows, int steps, float* vectors, int offset, float* sums) {
  SynthBlock_Plain(rows, steps, vectors, offset, sums);
}

void HybridLong8_Wide(const float* rows, const float* window, float* overlap, float* out) {
  HybridLong8_Plain(rows, window, overlap, out);
}

bool HaveWideKernels() { return false; }

void Requantise_Plain(const int* q, const float* scale, float* out, int n) {
  requantiseBody(q, scale, out, n, Tables().pow43);
}

void Requantise_Wide(const int* q, const float* scale, float* out, int n) { Requantise_Plain(q, scale, out, n); }

bool HaveRequantiseWide() { return false; }
#endif

namespace {

using SynthBlock = void (*)(const float*, int, float*, int, float*);
using HybridLong8 = void (*)(const float*, const float*, float*, float*);
const SynthBlock gSynthBlock = HaveWideKernels() ? &SynthBlock_Wide : &SynthBlock_Plain;
const HybridLong8 gHybridLong8 = HaveWideKernels() ? &HybridLong8_Wide : &HybridLong8_Plain;
using Requantise = void (*)(const int*, const float*, float*, int);
const Requantise gRequantise = HaveRequantiseWide() ? &Requantise_Wide : &Requantise_Plain;

}  // namespace

void Decoder::synthesise(const FrameHeader& h, const float* rows0, const float* rows1, int steps, short* pcm,
                         int stride) {
  static thread_local float sums[2][36 * 32];
  const int channels = h.channels;
  gSynthBlock(rows0, steps, mV[0], mSynthOffset, sums[0]);
  if (channels == 2) gSynthBlock(rows1, steps, mV[1], mSynthOffset, sums[1]);
  mSynthOffset = (mSynthOffset - steps) & 31;
  alignas(16) short out[2][32];
  for (int step = 0; step < steps; ++step) {
    ToPcm32(sums[0] + 32 * step, out[0]);
    if (channels == 2) ToPcm32(sums[1] + 32 * step, out[1]);
    if (channels == 2 && stride == 2) {
#if defined(__SSE2__)
      for (int j = 0; j < 32; j += 8) {
        const __m128i l = _mm_load_si128(reinterpret_cast<const __m128i*>(out[0] + j));
        const __m128i r = _mm_load_si128(reinterpret_cast<const __m128i*>(out[1] + j));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pcm + 2 * j), _mm_unpacklo_epi16(l, r));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pcm + 2 * j + 8), _mm_unpackhi_epi16(l, r));
      }
#else
      for (int j = 0; j < 32; ++j) {
        pcm[2 * j] = out[0][j];
        pcm[2 * j + 1] = out[1][j];
      }
#endif
    } else {
      for (int ch = 0; ch < channels; ++ch)
        for (int j = 0; j < 32; ++j) pcm[j * stride + ch] = out[ch][j];
    }
    pcm += 32 * stride;
  }
}

AUDX_RESULT Decoder::decode(const FrameHeader& h, const unsigned char* body, short* pcm, int stride) {
  const unsigned char* data = body;
  int bytes = h.bodySize;
  if (h.protection) {
    data += 2;
    bytes -= 2;
  }
  if (h.layer == 2) return decodeLayer2(h, data, bytes, pcm, stride);
  return decodeLayer3(h, data, bytes, pcm, stride);
}

AUDX_RESULT Decoder::decodeLayer2(const FrameHeader& h, const unsigned char* body, int bytes, short* pcm,
                                  int stride) {
  const DerivedTables& t = Tables();
  const Layer2Alloc& table =
      kLayer2Tables[h.lsf ? 4 : Layer2TableFor(h.freqIndex, h.channels, h.bitrateIndex)];
  const int sblimit = table.sblimit;
  const int channels = h.channels;
  const int bound = h.mode == 1 ? (h.modeExt + 1) * 4 < sblimit ? (h.modeExt + 1) * 4 : sblimit : sblimit;
  BitReader br{body, static_cast<size_t>(bytes)};
  int alloc[2][32] = {};
  int scfsi[2][32] = {};
  int scale[2][32][3] = {};
  for (int sb = 0; sb < sblimit; ++sb) {
    const int nbal = table.nbal[sb];
    if (sb < bound) {
      for (int ch = 0; ch < channels; ++ch) alloc[ch][sb] = static_cast<int>(br.get(nbal));
    } else {
      alloc[0][sb] = static_cast<int>(br.get(nbal));
      alloc[1][sb] = alloc[0][sb];
    }
  }
  for (int sb = 0; sb < sblimit; ++sb)
    for (int ch = 0; ch < channels; ++ch)
      if (alloc[ch][sb]) scfsi[ch][sb] = static_cast<int>(br.get(2));
  for (int sb = 0; sb < sblimit; ++sb)
    for (int ch = 0; ch < channels; ++ch) {
      if (!alloc[ch][sb]) continue;
      int* s = scale[ch][sb];
      switch (scfsi[ch][sb]) {
        case 0:
          s[0] = static_cast<int>(br.get(6));
          s[1] = static_cast<int>(br.get(6));
          s[2] = static_cast<int>(br.get(6));
          break;
        case 1:
          s[0] = s[1] = static_cast<int>(br.get(6));
          s[2] = static_cast<int>(br.get(6));
          break;
        case 2: s[0] = s[1] = s[2] = static_cast<int>(br.get(6)); break;
        default:
          s[0] = static_cast<int>(br.get(6));
          s[1] = s[2] = static_cast<int>(br.get(6));
          break;
      }
    }
  // Each allocation's quantiser: three samples from one code of a grouped
  // table, else each from its own code of `bits` bits, 2 (code - centre) /
  // levels. That quotient is taken as a product with the reciprocal in
  // double precision, which rounds to the same float: the levels are odd,
  // so the quotient is 0 or lies at least 2^-41 of itself from any point
  // where float rounding turns, far beyond the product's error of 2^-52.
  struct Quantiser {
    int bits = 0;
    const float (*group)[3] = nullptr;
    int centre = 0;
    double inverse = 0;
  };
  Quantiser quant[2][32];
  for (int sb = 0; sb < sblimit; ++sb) {
    const int* levelsRow = kLayer2Levels[table.levelRow[sb]];
    for (int ch = 0; ch < channels; ++ch) {
      if (!alloc[ch][sb]) continue;
      Quantiser& q = quant[ch][sb];
      const int levels = levelsRow[alloc[ch][sb]];
      if (levels == 3 || levels == 5 || levels == 9) {
        q.bits = levels == 3 ? 5 : levels == 5 ? 7 : 10;
        q.group = levels == 3 ? t.layer2Group3 : levels == 5 ? t.layer2Group5 : t.layer2Group9;
      } else {
        while ((1 << q.bits) - 1 < levels) ++q.bits;
        q.centre = (1 << (q.bits - 1)) - 1;
        q.inverse = 1.0 / levels;
      }
    }
  }
  // The frame's 36 synthesis steps of 32 subband samples per channel.
  static thread_local float samples[2][36][32];
  std::memset(samples, 0, sizeof samples);
  for (int gr = 0; gr < 12; ++gr) {
    const int part = gr >> 2;
    float (*rows[2])[32] = {samples[0] + 3 * gr, samples[1] + 3 * gr};
    for (int sb = 0; sb < sblimit; ++sb) {
      for (int ch = 0; ch < (sb < bound ? channels : 1); ++ch) {
        if (!alloc[ch][sb]) continue;
        const Quantiser& q = quant[ch][sb];
        float v[3];
        if (q.group) {
          const float* g = q.group[br.get(q.bits)];
          v[0] = g[0];
          v[1] = g[1];
          v[2] = g[2];
        } else {
          for (int i = 0; i < 3; ++i) {
            const int code = static_cast<int>(br.get(q.bits));
            v[i] = static_cast<float>(2.0 * static_cast<double>(code - q.centre) * q.inverse);
          }
        }
        for (int i = 0; i < 3; ++i) rows[ch][i][sb] = v[i] * t.layer2Scale[scale[ch][sb][part]];
        if (sb >= bound && channels == 2)
          for (int i = 0; i < 3; ++i) rows[1][i][sb] = v[i] * t.layer2Scale[scale[1][sb][part]];
      }
    }
  }
  synthesise(h, samples[0][0], samples[1][0], 36, pcm, stride);
  return AUDX_OK;
}

namespace {

// The side information: where the main data starts (bytes back into the
// reservoir), each channel's scale-factor sharing and each granule's and
// channel's fields. AUDX_ERR_FILE_BAD for fields no stream has.
AUDX_RESULT readSideInfo(const FrameHeader& h, const unsigned char* body, int side, Granule (*gi)[2], int (*scfsi)[4],
                         int* mainDataBegin) {
  const BandBounds& bands = kBands[h.freqIndex];
  const int channels = h.channels;
  const int granules = h.lsf ? 1 : 2;
  BitReader si{body, static_cast<size_t>(side)};
  *mainDataBegin = static_cast<int>(si.get(h.lsf ? 8 : 9));
  si.get(h.lsf ? channels : (channels == 1 ? 5 : 3));
  if (!h.lsf)
    for (int ch = 0; ch < channels; ++ch)
      for (int g = 0; g < 4; ++g) scfsi[ch][g] = static_cast<int>(si.get(1));
  AUDX_RESULT bad = AUDX_OK;
  for (int gr = 0; gr < granules; ++gr)
    for (int ch = 0; ch < channels; ++ch) {
      Granule& g = gi[gr][ch];
      g.part23 = static_cast<int>(si.get(12));
      g.bigValues = static_cast<int>(si.get(9));
      g.globalGain = static_cast<int>(si.get(8));
      g.scalefacCompress = static_cast<int>(si.get(h.lsf ? 9 : 4));
      g.windowSwitching = static_cast<int>(si.get(1));
      if (g.windowSwitching) {
        g.blockType = static_cast<int>(si.get(2));
        g.mixed = static_cast<int>(si.get(1));
        g.tableSelect[0] = static_cast<int>(si.get(5));
        g.tableSelect[1] = static_cast<int>(si.get(5));
        for (int w = 0; w < 3; ++w) g.subblockGain[w] = static_cast<int>(si.get(3));
        if (g.blockType == 0) bad = AUDX_ERR_FILE_BAD;
        g.region1Start = g.blockType == 2 && !g.mixed ? bands.shortBand[3] * 3 : bands.longBand[8];
        g.region2Start = 576;
      } else {
        for (int i = 0; i < 3; ++i) g.tableSelect[i] = static_cast<int>(si.get(5));
        int r0 = static_cast<int>(si.get(4));
        int r1 = static_cast<int>(si.get(3));
        g.region1Start = bands.longBand[r0 + 1];
        g.region2Start = r0 + r1 + 2 <= 22 ? bands.longBand[r0 + r1 + 2] : 576;
      }
      if (!h.lsf) g.preflag = static_cast<int>(si.get(1));
      g.scalefacScale = static_cast<int>(si.get(1));
      g.count1Table = static_cast<int>(si.get(1));
      if (g.bigValues > 288 || (!h.lsf && g.part23 > 4096)) bad = AUDX_ERR_FILE_BAD;
    }
  return bad;
}

// The scale factors of a granule's channel into scfL and scfS (the second
// granule keeps the first's groups that scfsi marks shared), and into
// illegalL and illegalS the intensity positions that mean none (LSF: the
// largest value of each factor's width). Gives the granule's preflag.
int readScaleFactors(const FrameHeader& h, const Granule& g, int gr, const int* scfsi, bool rightIntensity,
                     BitReader& br, int* scfL, int (*scfS)[3], int* illegalL, int (*illegalS)[3]) {
  const DerivedTables& t = Tables();
  const bool shortBlocks = g.windowSwitching && g.blockType == 2;
  int preflag = g.preflag;
  if (!h.lsf) {
    static const int kSlen1[16] = {0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4};
    static const int kSlen2[16] = {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3};
    const int s1 = kSlen1[g.scalefacCompress], s2 = kSlen2[g.scalefacCompress];
    if (shortBlocks) {
      int sfb = 0;
      if (g.mixed) {
        for (; sfb < 8; ++sfb) scfL[sfb] = static_cast<int>(br.get(s1));
        sfb = 3;
      }
      for (; sfb < 12; ++sfb)
        for (int w = 0; w < 3; ++w) scfS[sfb][w] = static_cast<int>(br.get(sfb < 6 ? s1 : s2));
      scfS[12][0] = scfS[12][1] = scfS[12][2] = 0;
    } else {
      static const int kGroups[5] = {0, 6, 11, 16, 21};
      for (int grp = 0; grp < 4; ++grp) {
        if (gr > 0 && scfsi[grp]) continue;
        for (int sfb = kGroups[grp]; sfb < kGroups[grp + 1]; ++sfb)
          scfL[sfb] = static_cast<int>(br.get(grp < 2 ? s1 : s2));
      }
      scfL[21] = scfL[22] = 0;
    }
  } else {
    const unsigned code = t.lsfSlen[rightIntensity ? 1 : 0][g.scalefacCompress];
    int slen[4] = {static_cast<int>(code & 7), static_cast<int>((code >> 3) & 7),
                   static_cast<int>((code >> 6) & 7), static_cast<int>((code >> 9) & 7)};
    const int table = (code >> 12) & 7;
    preflag = (code >> 15) & 1;
    const int kind = shortBlocks ? (g.mixed ? 2 : 1) : 0;
    int values[40] = {};
    int limits[40] = {};
    int n = 0;
    for (int grp = 0; grp < 4; ++grp)
      for (int i = 0; i < kLsfBandCounts[table][kind][grp] && n < 40; ++i, ++n) {
        values[n] = static_cast<int>(br.get(slen[grp]));
        limits[n] = (1 << slen[grp]) - 1;
      }
    n = 0;
    if (!shortBlocks) {
      for (int sfb = 0; sfb < 21; ++sfb, ++n) {
        scfL[sfb] = values[n];
        illegalL[sfb] = limits[n];
      }
      scfL[21] = scfL[22] = 0;
    } else {
      int sfb = 0;
      if (g.mixed) {
        for (; sfb < 6; ++sfb, ++n) {
          scfL[sfb] = values[n];
          illegalL[sfb] = limits[n];
        }
        sfb = 3;
      }
      for (; sfb < 12; ++sfb)
        for (int w = 0; w < 3; ++w, ++n) {
          scfS[sfb][w] = values[n];
          illegalS[sfb][w] = limits[n];
        }
      scfS[12][0] = scfS[12][1] = scfS[12][2] = 0;
    }
  }
  return preflag;
}

// The Huffman-coded lines of a granule's channel into `is` in bit-stream
// order (zeros past them), the reader left at the part's end `end`. Gives
// the line from which all are zero (short bands' reordering taken into
// account), or -1 for damage.
int readLines(const Granule& g, const BandBounds& bands, BitReader& br, size_t end, int* is) {
  const DerivedTables& t = Tables();
  const bool shortBlocks = g.windowSwitching && g.blockType == 2;
  const int bigEnd = g.bigValues * 2;
  int r1 = g.region1Start < bigEnd ? g.region1Start : bigEnd;
  int r2 = g.region2Start < bigEnd ? g.region2Start : bigEnd;
  if (r1 > r2) r1 = r2;
  int i = 0;
  for (int region = 0; region < 3; ++region) {
    const int limit = region == 0 ? r1 : region == 1 ? r2 : bigEnd;
    const int tab = g.tableSelect[region];
    const HuffmanCodeTable& code = kHuffman[tab];
    if (!code.codes) {
      for (; i < limit; ++i) is[i] = 0;
      continue;
    }
    const HuffmanDecoder& dec = t.huff[tab];
    for (; i < limit; i += 2) {
      BitWindow w{br.window()};
      const int v = huffDecode(dec, w);
      if (v < 0) return -1;
      int x = v >> 4, y = v & 15;
      if (x == 15 && code.linbits) x += static_cast<int>(w.take(code.linbits));
      if (x && w.take(1)) x = -x;
      if (y == 15 && code.linbits) y += static_cast<int>(w.take(code.linbits));
      if (y && w.take(1)) y = -y;
      br.pos += static_cast<size_t>(w.used);
      if (br.pos > end) return -1;
      is[i] = x;
      is[i + 1] = y;
    }
  }
  if (br.pos > end) return -1;
  const HuffmanDecoder& quad = t.huff[32 + g.count1Table];
  while (br.pos < end && i + 4 <= 576) {
    BitWindow w{br.window()};
    const int v = huffDecode(quad, w);
    if (v < 0) return -1;
    int q[4] = {(v >> 3) & 1, (v >> 2) & 1, (v >> 1) & 1, v & 1};
    for (int k = 0; k < 4; ++k)
      if (q[k] && w.take(1)) q[k] = -1;
    if (br.pos + static_cast<size_t>(w.used) > end) break;
    br.pos += static_cast<size_t>(w.used);
    for (int k = 0; k < 4; ++k) is[i + k] = q[k];
    i += 4;
  }
  int lineLimit = i;
  if (shortBlocks) {
    // Reordering spreads a short band's lines over the band's range.
    for (int sfb = g.mixed ? 3 : 0; sfb < 13; ++sfb)
      if (i > bands.shortBand[sfb] * 3) lineLimit = bands.shortBand[sfb + 1] * 3;
  }
  for (; i < 576; ++i) is[i] = 0;
  br.pos = end;
  return lineLimit;
}

// The lines' values, |q|^(4/3) times the scale of their band (and window),
// short blocks reordered into window order; long bands from `lineLimit`
// on are zero.
void requantise(const Granule& g, const BandBounds& bands, int preflag, const int* scfL, const int (*scfS)[3],
                const int* is, int lineLimit, float* out) {
  const DerivedTables& t = Tables();
  const bool shortBlocks = g.windowSwitching && g.blockType == 2;
  // Scales are 2^(e / 4) for an integer e, read from the gain table.
  const int shift = g.scalefacScale ? 4 : 2;
  const int gain = g.globalGain - 210;
  auto scaleOf = [&](int e) {
    const int n = 46 - e;
    return t.gainPow2[n < 0 ? 0 : n > 377 ? 377 : n];
  };
  auto value = [&](int q, float scale) {
    const float m = t.pow43[q < 0 ? -q : q] * scale;
    return q < 0 ? -m : m;
  };
  const int longEnd = shortBlocks ? (g.mixed ? 36 : 0) : 576;
  // Long bands past the last non-zero line are zero.
  const int longStop = longEnd < lineLimit ? longEnd : lineLimit;
  if (longStop < longEnd)
    std::memset(out + longStop, 0, static_cast<size_t>(longEnd - longStop) * sizeof(float));
  // Each band's scale is written eight lines at a time, past its end
  // into the next band (which is written next).
  float scales[576 + 8];
  for (int sfb = 0; sfb < 22 && bands.longBand[sfb] < longStop; ++sfb) {
    const Lanes8 scale = Lanes8{} + scaleOf(gain - shift * (scfL[sfb] + (preflag ? kPretab[sfb] : 0)));
    const int stop = bands.longBand[sfb + 1] < longStop ? bands.longBand[sfb + 1] : longStop;
    for (int k = bands.longBand[sfb]; k < stop; k += 8) at8(scales + k) = scale;
  }
  gRequantise(is, scales, out, longStop);
  if (shortBlocks) {
    for (int sfb = g.mixed ? 3 : 0; sfb < 13; ++sfb) {
      const int width = bands.shortBand[sfb + 1] - bands.shortBand[sfb];
      const int base = bands.shortBand[sfb] * 3;
      for (int w = 0; w < 3; ++w) {
        const float scale = scaleOf(gain - 8 * g.subblockGain[w] - shift * scfS[sfb][w]);
        for (int f = 0; f < width; ++f)
          out[base + 3 * f + w] = value(is[base + w * width + f], scale);
      }
    }
  }
}

// The last of the first `count` lines that is not zero (-1: none).
int lastNonZero(const float* lines, int count) {
  for (int k = count - 1; k >= 0; --k)
    if (lines[k] != 0.0f) return k;
  return -1;
}

// Mid/side and intensity stereo of a granule's lines `l` and `r`, by the
// right channel's granule `g`, scale factors (its intensity positions) and
// the positions that mean none; both line limits become the larger.
void jointStereo(const FrameHeader& h, const Granule& g, const BandBounds& bands, const int* scfL,
                 const int (*scfS)[3], const int* illegalL, const int (*illegalS)[3], float* l, float* r,
                 int* lineLimit) {
  const DerivedTables& t = Tables();
  const bool ms = h.mode == 1 && (h.modeExt & 2);
  const bool intensity = h.mode == 1 && (h.modeExt & 1);
  lineLimit[0] = lineLimit[1] = std::max(lineLimit[0], lineLimit[1]);
  // Lines intensity stereo has set (mid/side leaves them).
  bool done[576];
  if (intensity) std::memset(done, 0, sizeof done);
  if (intensity) {
    const int j = g.scalefacCompress & 1;
    auto apply = [&](int line, int pos) {
      float a, b;
      if (h.lsf) {
        a = t.pow1[j][pos];
        b = t.pow2[j][pos];
      } else {
        a = t.tan1[pos];
        b = t.tan2[pos];
      }
      const float v = l[line];
      l[line] = v * a;
      r[line] = v * b;
      done[line] = true;
    };
    const bool shortBlocks = g.windowSwitching && g.blockType == 2;
    if (!shortBlocks) {
      // Intensity starts above the right channel's last non-zero line.
      const int last = lastNonZero(r, 576);
      int first = 0;
      while (first < 22 && bands.longBand[first] <= last) ++first;
      for (int sfb = first; sfb < 22; ++sfb) {
        const int src = sfb < 21 ? sfb : 20;
        const int pos = scfL[src];
        if (pos == illegalL[src]) continue;
        for (int k = bands.longBand[sfb]; k < bands.longBand[sfb + 1]; ++k) apply(k, pos);
      }
    } else {
      bool shortHasData = false;
      for (int w = 0; w < 3; ++w) {
        int first = g.mixed ? 3 : 0;
        for (int sfb = g.mixed ? 3 : 0; sfb < 13; ++sfb) {
          const int width = bands.shortBand[sfb + 1] - bands.shortBand[sfb];
          for (int f = 0; f < width; ++f)
            if (r[bands.shortBand[sfb] * 3 + 3 * f + w] != 0.0f) {
              first = sfb + 1;
              shortHasData = true;
            }
        }
        for (int sfb = first; sfb < 13; ++sfb) {
          const int src = sfb < 12 ? sfb : 11;
          const int pos = scfS[src][w];
          if (pos == illegalS[src][w]) continue;
          const int width = bands.shortBand[sfb + 1] - bands.shortBand[sfb];
          for (int f = 0; f < width; ++f) apply(bands.shortBand[sfb] * 3 + 3 * f + w, pos);
        }
      }
      if (g.mixed && !shortHasData) {
        const int last = lastNonZero(r, 36);
        int first = 0;
        while (bands.longBand[first] <= last) ++first;
        const int longBands = h.lsf ? 6 : 8;
        for (int sfb = first; sfb < longBands; ++sfb) {
          const int pos = scfL[sfb];
          if (pos == illegalL[sfb]) continue;
          for (int k = bands.longBand[sfb]; k < bands.longBand[sfb + 1] && k < 36; ++k) apply(k, pos);
        }
      }
    }
  }
  if (ms) {
    // Past both channels' last non-zero line mid and side are 0, and so
    // are left and right.
    if (intensity) {
      for (int k = 0; k < lineLimit[0]; ++k)
        if (!done[k]) midSide(l + k, r + k, 1);
    } else {
      midSide(l, r, lineLimit[0]);
    }
  }
}

// Alias reduction, IMDCT, overlap and frequency inversion of a granule's
// channel: its lines `x` to 18 rows (synthesis steps) of 32 subbands in
// `res`, with the previous granule's overlap in `prev` (also 18 rows of 32)
// replaced by this one's. Long subbands go through the eight-lane kernel as
// rows of 32 subbands.
void hybridFilter(const Granule& g, const float* x, int lineLimit, float* prev, float* res) {
  const DerivedTables& t = Tables();
  const bool shortBlocks = g.windowSwitching && g.blockType == 2;
  const int reach = (lineLimit + 17) / 18 + 1;
  const int aliasBands = shortBlocks ? (g.mixed ? 2 : 0) : reach < 32 ? reach : 32;
  // Alias reduction reaches 8 lines below a subband's start; subbands
  // from `active` on have no lines and give only the overlap.
  const int active = std::min(32, (lineLimit + 8 + 17) / 18);
  // A mixed block's two long subbands go through the long kernel even
  // without lines (which gives the overlap).
  const int longEnd = !shortBlocks ? active : g.mixed ? 2 : 0;
  if (longEnd > 0) {
    const int groups = (longEnd + 7) / 8;
    float rows[18 * 32];
    for (int sb = 0; sb < groups * 8; ++sb)
      for (int k = 0; k < 18; ++k) rows[32 * k + sb] = x[18 * sb + k];
    // Alias reduction: butterflies over the 8 lines each side of a
    // boundary between long subbands. Boundaries past the rows have no
    // lines on either side.
    const int boundaries = std::min(aliasBands, groups * 8);
    for (int i = 0; i < 8; ++i) {
      float* below = rows + 32 * (17 - i);
      float* above = rows + 32 * i;
      const float cs = t.aaCs[i], ca = t.aaCa[i];
      for (int sb = 1; sb < boundaries; ++sb) {
        const float a = below[sb - 1], b = above[sb];
        below[sb - 1] = a * cs - b * ca;
        above[sb] = b * cs + a * ca;
      }
    }
    // A mixed block's short subbands share the first group: their
    // overlap is kept for the short IMDCT below.
    float kept[18][6];
    if (shortBlocks)
      for (int i = 0; i < 18; ++i) std::memcpy(kept[i], prev + 32 * i + 2, sizeof kept[i]);
    const float* win = t.imdctWinLanes[g.windowSwitching && !shortBlocks ? g.blockType : 0][0];
    // A start or stop block marked mixed has the normal window in its
    // first two subbands.
    float mixedWin[36][8];
    if (g.windowSwitching && g.mixed && !shortBlocks)
      for (int i = 0; i < 36; ++i)
        for (int l = 0; l < 8; ++l) mixedWin[i][l] = t.imdctWin[l < 2 ? 0 : g.blockType][i];
    for (int group = 0; group < groups; ++group)
      gHybridLong8(rows + 8 * group, group == 0 && g.windowSwitching && g.mixed && !shortBlocks ? mixedWin[0] : win,
                   prev + 8 * group, res + 8 * group);
    if (shortBlocks)
      for (int i = 0; i < 18; ++i) std::memcpy(prev + 32 * i + 2, kept[i], sizeof kept[i]);
  }
  const int longDone = !shortBlocks ? (longEnd + 7) / 8 * 8 : longEnd;
  // Subbands without lines give their overlap (plus a zero) and keep
  // none, eight at a time from a multiple of eight.
  const int silentFrom = std::max(longDone, active);
  const int silentLanes = std::min(32, (silentFrom + 7) & ~7);
  for (int i = 0; i < 18; ++i) {
    float* r = res + 32 * i;
    float* p = prev + 32 * i;
    for (int sb = silentFrom; sb < silentLanes; ++sb) {
      r[sb] = 0.0f + p[sb];
      p[sb] = 0.0f;
    }
    for (int sb = silentLanes; sb < 32; sb += 8) {
      at8(r + sb) = Lanes8{} + at8(p + sb);
      at8(p + sb) = Lanes8{};
    }
  }
  for (int sb = longDone; sb < active; ++sb) {
    // Three overlapped 12-point windows from line 6 to 29.
    float y[36];
    const float* in = x + 18 * sb;
    float z[3][12];
    for (int w = 0; w < 3; ++w) {
      // x[5 - i] = -x[i], x[11 - j] = x[6 + j].
      float u[6] = {};
      for (int k = 0; k < 6; ++k) {
        const float v = in[3 * k + w];
        const float* c = t.imdct12[k];
        for (int i = 0; i < 6; ++i) u[i] += v * c[i];
      }
      for (int i = 0; i < 3; ++i) {
        z[w][i] = u[i];
        z[w][5 - i] = -u[i];
        z[w][6 + i] = u[3 + i];
        z[w][11 - i] = u[3 + i];
      }
      for (int i = 0; i < 12; ++i) z[w][i] *= t.imdctWin[2][i];
    }
    for (int i = 0; i < 6; ++i) {
      y[i] = 0.0f;
      y[6 + i] = z[0][i];
      y[12 + i] = z[0][6 + i] + z[1][i];
      y[18 + i] = z[1][6 + i] + z[2][i];
      y[24 + i] = z[2][6 + i];
      y[30 + i] = 0.0f;
    }
    for (int i = 0; i < 18; ++i) {
      res[32 * i + sb] = y[i] + prev[32 * i + sb];
      prev[32 * i + sb] = y[18 + i];
    }
  }
  // Frequency inversion: odd outputs of odd subbands change sign.
  const Lanes8 alternate = {1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f};
  for (int i = 1; i < 18; i += 2)
    for (int q = 0; q < 4; ++q) at8(res + 32 * i + 8 * q) *= alternate;
}

}  // namespace

AUDX_RESULT Decoder::decodeLayer3(const FrameHeader& h, const unsigned char* body, int bytes, short* pcm,
                                  int stride) {
  const int channels = h.channels;
  const int granules = h.lsf ? 1 : 2;
  const int side = sideInfoBytes(h);
  if (bytes < side) return AUDX_ERR_FILE_BAD;
  const BandBounds& bands = kBands[h.freqIndex];
  const bool ms = h.mode == 1 && (h.modeExt & 2);
  const bool intensity = h.mode == 1 && (h.modeExt & 1);

  // Side information.
  Granule gi[2][2] = {};
  int scfsi[2][4] = {};
  int mainDataBegin = 0;
  const AUDX_RESULT bad = readSideInfo(h, body, side, gi, scfsi, &mainDataBegin);

  // The bit reservoir: keep at most 512 bytes of earlier main data, then
  // append this frame's.
  const int mainBytes = bytes - side;
  if (mReservoirBytes > 512) {
    std::memmove(mReservoir, mReservoir + mReservoirBytes - 512, 512);
    mReservoirBytes = 512;
  }
  const bool haveData = mainDataBegin <= mReservoirBytes && (mHaveReservoir || mainDataBegin == 0);
  const int start = mReservoirBytes - mainDataBegin;
  std::memcpy(mReservoir + mReservoirBytes, body + side, static_cast<size_t>(mainBytes));
  mReservoirBytes += mainBytes;
  mHaveReservoir = true;
  const int outSamples = granules * 576;
  if (bad != AUDX_OK) return bad;
  if (!haveData) {
    // The data this frame reaches back for was never read (the stream
    // starts or resumes here): silence in its place.
    for (int i = 0; i < outSamples; ++i)
      for (int ch = 0; ch < channels; ++ch) pcm[i * stride + ch] = 0;
    return AUDX_OK;
  }
  BitReader br{mReservoir, static_cast<size_t>(mReservoirBytes)};
  br.pos = static_cast<size_t>(start) * 8;
  const size_t totalBits = static_cast<size_t>(mReservoirBytes) * 8;

  static thread_local float xr[2][576];
  // The hybrid filterbank's output: 18 rows (synthesis steps) of 32 subbands.
  static thread_local float hybridOut[2][576];
  for (int gr = 0; gr < granules; ++gr) {
    // Lines past these are zero in each channel.
    int lineLimit[2] = {0, 0};
    for (int ch = 0; ch < channels; ++ch) {
      const Granule& g = gi[gr][ch];
      const size_t end = br.pos + static_cast<size_t>(g.part23);
      if (end > totalBits) return AUDX_ERR_FILE_BAD;
      int illegalL[23];
      int illegalS[13][3];
      for (int i = 0; i < 23; ++i) illegalL[i] = 7;
      for (int i = 0; i < 13; ++i) illegalS[i][0] = illegalS[i][1] = illegalS[i][2] = 7;
      const int preflag = readScaleFactors(h, g, gr, scfsi[ch], intensity && ch == 1, br, mScfL[ch], mScfS[ch],
                                           illegalL, illegalS);
      if (br.pos > end) return AUDX_ERR_FILE_BAD;
      int is[576 + 4];
      lineLimit[ch] = readLines(g, bands, br, end, is);
      if (lineLimit[ch] < 0) return AUDX_ERR_FILE_BAD;
      requantise(g, bands, preflag, mScfL[ch], mScfS[ch], is, lineLimit[ch], xr[ch]);
      // Keep the illegal intensity positions of the right channel.
      if (ch == 1) {
        std::memcpy(mIllegalL, illegalL, sizeof illegalL);
        std::memcpy(mIllegalS, illegalS, sizeof illegalS);
      }
    }
    if (channels == 2 && (ms || intensity))
      jointStereo(h, gi[gr][1], bands, mScfL[1], mScfS[1], mIllegalL, mIllegalS, xr[0], xr[1], lineLimit);
    for (int ch = 0; ch < channels; ++ch) hybridFilter(gi[gr][ch], xr[ch], lineLimit[ch], mOverlap[ch], hybridOut[ch]);

    // Synthesis: 18 steps of 32 subband samples.
    synthesise(h, hybridOut[0], hybridOut[1], 18, pcm, stride);
    pcm += 18 * 32 * stride;
  }
  return AUDX_OK;
}

}  // namespace mpeg
}  // namespace AUDX
