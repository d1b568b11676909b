// The IMA ADPCM block decoders: mono blocks several at a time (in vector
// lanes where the processor has them), blocks of several channels, and one
// code at a time.
#include "audx_codec_ima.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace AUDX {

namespace {

// Every step index's answer to every code, worked out once: entry
// `index * 16 + code` is the difference the code adds times 4096, plus the
// step index it moves to times 16 (bits 4 to 11). One load gives a code's
// difference and the next code's row, and nothing branches on a code's bits.
struct ImaSteps {
  int entry[89 * 16];
};

constexpr ImaSteps makeImaSteps() {
  ImaSteps t{};
  for (int index = 0; index < 89; ++index)
    for (int code = 0; code < 16; ++code) {
      const int step = IMAAdpcm_StepTab[index];
      int diff = step >> 3;
      if (code & 4) diff += step;
      if (code & 2) diff += step >> 1;
      if (code & 1) diff += step >> 2;
      const int moved = index + IMAAdpcm_IndexTab[code];
      const int next = moved < 0 ? 0 : (moved > 88 ? 88 : moved);
      t.entry[index * 16 + code] = (code & 8 ? -diff : diff) * 4096 + next * 16;
    }
  return t;
}

constexpr ImaSteps kImaSteps = makeImaSteps();

// One code: the new sample; `index` (0..88) moves and stays in 0..88.
inline int imaNext(int sample, int& index, unsigned int code) {
  const int s = sample + (kImaSteps.entry[index * 16 + static_cast<int>(code)] >> 12);
  const int moved = index + IMAAdpcm_IndexTab[code];
  index = moved < 0 ? 0 : (moved > 88 ? 88 : moved);
  return s < -32768 ? -32768 : (s > 32767 ? 32767 : s);
}

// `count` codes from `bytes`, low nibble first, each sample `stride` apart.
inline void imaRun(const unsigned char* bytes, unsigned int count, int& sample, int& index, short* out,
                   size_t stride) {
  const unsigned int pairs = count / 2;
  for (unsigned int p = 0; p < pairs; ++p) {
    const unsigned int byte = bytes[p];
    sample = imaNext(sample, index, byte & 15u);
    out[0] = static_cast<short>(sample);
    sample = imaNext(sample, index, byte >> 4);
    out[stride] = static_cast<short>(sample);
    out += 2 * stride;
  }
  if (count & 1) {
    sample = imaNext(sample, index, bytes[pairs] & 15u);
    out[0] = static_cast<short>(sample);
  }
}

// Every step index's answer to every byte (two codes, low nibble first):
// the low 32 bits are the first code's difference, the high 32 bits the
// second code's difference (from the step index the first one moved to).
// The table is large (182 KiB), so its loads stay off the chain from byte to
// byte: the next step index comes from the small table below.
struct ImaPairs {
  int64_t entry[89 * 256];
};

constexpr int imaDifference(int index, int code) {
  const int step = IMAAdpcm_StepTab[index];
  int diff = step >> 3;
  if (code & 4) diff += step;
  if (code & 2) diff += step >> 1;
  if (code & 1) diff += step >> 2;
  return code & 8 ? -diff : diff;
}

constexpr int imaMoved(int index, int code) {
  const int moved = index + IMAAdpcm_IndexTab[code];
  return moved < 0 ? 0 : (moved > 88 ? 88 : moved);
}

constexpr ImaPairs makeImaPairs() {
  ImaPairs t{};
  for (int index = 0; index < 89; ++index)
    for (int byte = 0; byte < 256; ++byte) {
      const int low = byte & 15, high = byte >> 4, middle = imaMoved(index, low);
      t.entry[index * 256 + byte] = static_cast<int64_t>(static_cast<uint64_t>(imaDifference(middle, high)) << 32 |
                                                         static_cast<uint32_t>(imaDifference(index, low)));
    }
  return t;
}

constexpr ImaPairs kImaPairs = makeImaPairs();

// The step index after a byte depends on the step index and the two codes'
// magnitudes (a sign bit does not move it): entry `index * 64 + key` is the
// step index after the byte, times 64, where the key is the low code's
// magnitude plus eight times the high code's. The table is 11 KiB, so the
// chain from byte to byte is one load from the first-level cache and an add.
struct ImaRows {
  uint16_t entry[89 * 64];
};

constexpr ImaRows makeImaRows() {
  ImaRows t{};
  for (int index = 0; index < 89; ++index)
    for (int key = 0; key < 64; ++key)
      t.entry[index * 64 + key] = static_cast<uint16_t>(imaMoved(imaMoved(index, key & 7), key >> 3) * 64);
  return t;
}

constexpr ImaRows kImaRows = makeImaRows();

constexpr unsigned int imaRowKey(unsigned int byte) { return (byte & 7u) | ((byte >> 1) & 0x38u); }

inline int imaClamp(int s) { return s < -32768 ? -32768 : (s > 32767 ? 32767 : s); }

// `Lanes` mono blocks side by side (`blockBytes` apart in, each out at its
// own place in `outs`, samples `stride` apart), decoded byte by byte
// together. Each block starts from its own header, so the blocks are
// independent chains the processor overlaps; a chain is the step index alone
// (times 64), the samples and the differences' loads hang off it. A sum
// beyond 16 bits is rare in sound, so the clamps are one branch per byte the
// processor predicts. The headers' step indexes are known to be in 0..88.
template <size_t Lanes>
void imaLanes(const unsigned char* in, size_t blockBytes, unsigned int samplesPerBlock, short* const* outs,
              size_t stride) {
  int sample[Lanes];
  unsigned int row[Lanes];
  for (size_t l = 0; l < Lanes; ++l) {
    const unsigned char* h = in + l * blockBytes;
    sample[l] = static_cast<short>(h[0] | (h[1] << 8));
    row[l] = h[2] * 64u;
    outs[l][0] = static_cast<short>(sample[l]);
  }
  const unsigned int count = samplesPerBlock - 1, pairs = count / 2;
  const unsigned char* codes = in + 4;
  size_t at = stride;
  for (unsigned int p = 0; p < pairs; ++p, at += 2 * stride)
    for (size_t l = 0; l < Lanes; ++l) {
      const unsigned int byte = codes[l * blockBytes + p];
      const int64_t entry = kImaPairs.entry[row[l] * 4 + byte];
      row[l] = kImaRows.entry[row[l] + imaRowKey(byte)];
      int first = sample[l] + static_cast<int>(entry);
      int second = first + static_cast<int>(entry >> 32);
      if ((static_cast<unsigned int>(first + 32768) | static_cast<unsigned int>(second + 32768)) > 65535u)
          [[unlikely]] {
        first = imaClamp(first);
        second = imaClamp(first + static_cast<int>(entry >> 32));
      }
      sample[l] = second;
      outs[l][at] = static_cast<short>(first);
      outs[l][at + stride] = static_cast<short>(second);
    }
  // An odd last code: the byte's low nibble alone (its first difference).
  if (count & 1)
    for (size_t l = 0; l < Lanes; ++l) {
      const int64_t entry = kImaPairs.entry[row[l] * 4 + (codes[l * blockBytes + pairs] & 15u)];
      outs[l][at] = static_cast<short>(imaClamp(sample[l] + static_cast<int>(entry)));
    }
}

#if defined(__x86_64__)
#define AUDX_IMA_WIDE [[gnu::target("avx512f,avx512bw,avx512vl")]]

// Up to 32 mono blocks in the 32 16-bit lanes of a vector, a code of every
// block per step. The step comes from the step table held in vector
// registers (by the step index). With the step as 8q + r, a code of
// magnitude m (bits 0..2) adds q * (2m + 1) plus a small part that depends
// on r and m alone (the bits each shifted step drops), looked up in a
// 64-entry table: that is the difference the code's bits add term by term.
// The samples are held offset by 32,768, so a saturating unsigned add or
// subtract of the difference is the sum clamped to 16 bits. The codes come
// in by a load of 32 codes per block, turned from one vector per block into
// one per code position; the decoded samples go out the opposite way, eight
// steps at a time. Codes past the last whole 32 are gathered eight at a
// time, and those past the last whole eight go through `imaRun` from the
// lanes' sample and step index.
constexpr unsigned int kImaWideLanes = 32;

struct ImaWideTables {
  __m512i steps0, steps1, steps2;  // the step table's entries 0..63, and 64..88
  __m512i rest0, rest1;            // the part of a difference from r and m: entry r * 8 + m
  __m512i moves;                   // the step index's move per code magnitude (bits 0..2 of the entry)
  __m512i odds;                    // 2m + 1 per code magnitude (bits 0..2 of the entry)
};

struct ImaWideSteps {
  short steps[96];
  short rest[64];
  short moves[32];
  short odds[32];
};

constexpr ImaWideSteps makeImaWideSteps() {
  ImaWideSteps t{};
  for (int i = 0; i < 89; ++i) t.steps[i] = static_cast<short>(IMAAdpcm_StepTab[i]);
  for (int r = 0; r < 8; ++r)
    for (int m = 0; m < 8; ++m)
      t.rest[r * 8 + m] = static_cast<short>((m & 1 ? r >> 2 : 0) + (m & 2 ? r >> 1 : 0) + (m & 4 ? r : 0));
  for (int i = 0; i < 32; ++i) {
    t.moves[i] = static_cast<short>(IMAAdpcm_IndexTab[i & 7]);
    t.odds[i] = static_cast<short>(2 * (i & 7) + 1);
  }
  return t;
}

alignas(64) constexpr ImaWideSteps kImaWideSteps = makeImaWideSteps();

// Interleaves of the low (`High` false) or high halves of each 128-bit part
// of two vectors of `Count` elements (as the unpack instructions do), written
// as shuffles so that every element of the result is defined.
template <class Elements, bool High, size_t... I>
AUDX_IMA_WIDE inline __m512i imaUnpack(__m512i a, __m512i b, std::index_sequence<I...>) {
  constexpr int n = static_cast<int>(sizeof...(I)), perPart = n / 4;
  // Element k of the result: part k / perPart, pair (k % perPart) / 2, from b when k is odd.
  constexpr auto from = [](int k) {
    const int part = k / perPart, pair = (k % perPart) / 2 + (High ? perPart / 2 : 0);
    return part * perPart + pair + (k & 1 ? n : 0);
  };
  return reinterpret_cast<__m512i>(__builtin_shufflevector(reinterpret_cast<Elements>(a),
                                                           reinterpret_cast<Elements>(b), from(I)...));
}

using ImaWords = short __attribute__((vector_size(64)));
using ImaDwords = int __attribute__((vector_size(64)));
using ImaQwords = long long __attribute__((vector_size(64)));

template <class Elements, bool High>
AUDX_IMA_WIDE inline __m512i imaUnpack(__m512i a, __m512i b) {
  return imaUnpack<Elements, High>(a, b, std::make_index_sequence<64 / sizeof(Elements{}[0])>());
}

// 128-bit part `Part` of a vector.
template <int Part>
AUDX_IMA_WIDE inline __m128i imaPart(__m512i v) {
  return _mm512_maskz_extracti32x4_epi32(0xF, v, Part);
}

// Eight vectors: in each 128-bit part, an 8 x 8 matrix of 16-bit words
// transposed (word j of vector q becomes word q of vector j).
AUDX_IMA_WIDE inline void imaWideTranspose(__m512i* r) {
  __m512i a[8], b[8];
  for (int i = 0; i < 4; ++i) {
    a[2 * i] = imaUnpack<ImaWords, false>(r[2 * i], r[2 * i + 1]);
    a[2 * i + 1] = imaUnpack<ImaWords, true>(r[2 * i], r[2 * i + 1]);
  }
  for (int i = 0; i < 2; ++i)
    for (int h = 0; h < 2; ++h) {
      b[4 * i + h] = imaUnpack<ImaDwords, false>(a[4 * i + h], a[4 * i + h + 2]);
      b[4 * i + h + 2] = imaUnpack<ImaDwords, true>(a[4 * i + h], a[4 * i + h + 2]);
    }
  // b[0]: words 0,1 of rows 0..3; b[1]: words 4,5; b[2]: words 2,3; b[3]: words 6,7 (b[4..7]: rows 4..7).
  static constexpr int kFirst[4] = {0, 2, 1, 3};
  for (int q = 0; q < 4; ++q) {
    r[2 * q] = imaUnpack<ImaQwords, false>(b[kFirst[q]], b[kFirst[q] + 4]);
    r[2 * q + 1] = imaUnpack<ImaQwords, true>(b[kFirst[q]], b[kFirst[q] + 4]);
  }
}

// One code per lane: `bits` holds the code in bits `Shift`..`Shift + 3`;
// `biased` is the sample plus 32,768. Gives the new samples.
template <int Shift>
AUDX_IMA_WIDE inline __m512i imaWideCode(const ImaWideTables& t, __m512i bits, __m512i& biased, __m512i& index) {
  __m512i step = _mm512_permutex2var_epi16(t.steps0, index, t.steps1);
  step = _mm512_mask_permutexvar_epi16(step, _mm512_cmpgt_epu16_mask(index, _mm512_set1_epi16(63)), index, t.steps2);
  // Bits 0..2 the magnitude, bit 3 the sign; the lookups below read the
  // low bits of their indexes alone.
  const __m512i code = Shift ? _mm512_srli_epi16(bits, Shift) : bits;
  // r * 8 (bits 3..5) beside m (bits 0..2): 0xE4 takes the first operand
  // where the third is set, the second elsewhere.
  const __m512i restAt = _mm512_ternarylogic_epi32(_mm512_slli_epi16(step, 3), code, _mm512_set1_epi16(0x38), 0xE4);
  const __m512i rest = _mm512_permutex2var_epi16(t.rest0, restAt, t.rest1);
  const __m512i diff =
      _mm512_add_epi16(_mm512_mullo_epi16(_mm512_srli_epi16(step, 3), _mm512_permutexvar_epi16(code, t.odds)), rest);
  const __mmask32 sign = _mm512_test_epi16_mask(bits, _mm512_set1_epi16(short(8 << Shift)));
  biased = _mm512_mask_subs_epu16(_mm512_adds_epu16(biased, diff), sign, biased, diff);
  index = _mm512_add_epi16(index, _mm512_permutexvar_epi16(code, t.moves));
  index = _mm512_min_epi16(_mm512_max_epi16(index, _mm512_setzero_si512()), _mm512_set1_epi16(88));
  return _mm512_xor_si512(biased, _mm512_set1_epi16(-32768));
}

// Eight codes of every lane from `words` (four codes a word, the first
// pair's words then the second's): their samples stored at `at` of each
// lane's output.
AUDX_IMA_WIDE inline void imaWideEight(const ImaWideTables& t, __m512i first, __m512i second, __m512i& biased,
                                       __m512i& index, short* const* outs, unsigned int lanes, size_t at) {
  __m512i r[8] = {imaWideCode<0>(t, first, biased, index),  imaWideCode<4>(t, first, biased, index),
                  imaWideCode<8>(t, first, biased, index),  imaWideCode<12>(t, first, biased, index),
                  imaWideCode<0>(t, second, biased, index), imaWideCode<4>(t, second, biased, index),
                  imaWideCode<8>(t, second, biased, index), imaWideCode<12>(t, second, biased, index)};
  // Vector q's 128-bit part i: the eight samples of lane 8i + q.
  imaWideTranspose(r);
  if (lanes == 32) {
    for (int q = 0; q < 8; ++q) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(outs[q] + at), imaPart<0>(r[q]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(outs[q + 8] + at), imaPart<1>(r[q]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(outs[q + 16] + at), imaPart<2>(r[q]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(outs[q + 24] + at), imaPart<3>(r[q]));
    }
    return;
  }
  alignas(64) short rows[8][32];
  for (int q = 0; q < 8; ++q) _mm512_store_si512(rows[q], r[q]);
  for (unsigned int l = 0; l < lanes; ++l) std::memcpy(outs[l] + at, &rows[l % 8][l / 8 * 8], 16);
}

// `lanes` (1..32) blocks `blockBytes` apart, each decoded to its place in
// `outs`.
AUDX_IMA_WIDE void imaWide(const unsigned char* in, unsigned int lanes, size_t blockBytes,
                           unsigned int samplesPerBlock, short* const* outs) {
  const ImaWideTables t = {_mm512_load_si512(kImaWideSteps.steps),      _mm512_load_si512(kImaWideSteps.steps + 32),
                           _mm512_load_si512(kImaWideSteps.steps + 64), _mm512_load_si512(kImaWideSteps.rest),
                           _mm512_load_si512(kImaWideSteps.rest + 32),  _mm512_load_si512(kImaWideSteps.moves),
                           _mm512_load_si512(kImaWideSteps.odds)};
  alignas(64) short first[32], steps[32];
  alignas(64) int offsets[32];
  const unsigned char* codes[32];
  for (unsigned int l = 0; l < 32; ++l) {
    const unsigned int from = l < lanes ? l : 0;  // an unused lane repeats the first block
    const unsigned char* h = in + from * blockBytes;
    first[l] = static_cast<short>(h[0] | (h[1] << 8));
    steps[l] = h[2];
    codes[l] = h + 4;
    offsets[l] = static_cast<int>(from * blockBytes);
    if (l < lanes) outs[l][0] = first[l];
  }
  const __m512i offset = _mm512_set1_epi16(-32768);
  __m512i biased = _mm512_xor_si512(_mm512_load_si512(first), offset);
  __m512i index = _mm512_load_si512(steps);
  const unsigned int count = samplesPerBlock - 1;
  unsigned int done = 0;
  // Thirty-two codes (sixteen bytes) of every block: four blocks' bytes to
  // a vector, each 128-bit part then turned from one block's eight words
  // into one word of eight blocks.
  for (; done + 32 <= count; done += 32) {
    __m512i w[8];
    for (int q = 0; q < 8; ++q) {
      __m512i v = _mm512_zextsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i*>(codes[q] + done / 2)));
      v = _mm512_inserti32x4(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes[q + 8] + done / 2)), 1);
      v = _mm512_inserti32x4(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes[q + 16] + done / 2)), 2);
      w[q] = _mm512_inserti32x4(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes[q + 24] + done / 2)), 3);
    }
    imaWideTranspose(w);
    for (int k = 0; k < 4; ++k) imaWideEight(t, w[2 * k], w[2 * k + 1], biased, index, outs, lanes, 1 + done + 8 * k);
  }
  // Eight codes (four bytes) of every block, gathered: word l of the pair
  // of gathers' low (high) words is lane l's first (second) four codes.
  if (done + 8 <= count) {
    alignas(64) short pick[32];
    for (int l = 0; l < 32; ++l) pick[l] = static_cast<short>(2 * l);
    const __m512i low = _mm512_load_si512(pick), high = _mm512_add_epi16(low, _mm512_set1_epi16(1));
    const __m512i at0 = _mm512_load_si512(offsets), at1 = _mm512_load_si512(offsets + 16);
    for (; done + 8 <= count; done += 8) {
      const __m512i g0 = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), 0xFFFF, at0, codes[0] + done / 2, 1);
      const __m512i g1 = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), 0xFFFF, at1, codes[0] + done / 2, 1);
      imaWideEight(t, _mm512_permutex2var_epi16(g0, low, g1), _mm512_permutex2var_epi16(g0, high, g1), biased,
                   index, outs, lanes, 1 + done);
    }
  }
  if (done == count) return;
  _mm512_store_si512(first, _mm512_xor_si512(biased, offset));
  _mm512_store_si512(steps, index);
  for (unsigned int l = 0; l < lanes; ++l) {
    int s = first[l], i = steps[l];
    imaRun(codes[l] + done / 2, count - done, s, i, outs[l] + 1 + done, 1);
  }
}

bool imaWideSupported() {
  static const bool supported = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                                __builtin_cpu_supports("avx512vl");
  return supported;
}
#undef AUDX_IMA_WIDE
#endif

}  // namespace

int IMAAdpcm_DecodeSample(int nibble, int previous, int* stepIndex) {
  return imaNext(previous, *stepIndex, static_cast<unsigned int>(nibble) & 15u);
}

namespace {

// Mono blocks, block `b` decoded to `first` + b * `blockStride` for the
// first `firstBlocks`, to `rest` for those after.
struct ImaMonoOut {
  short* first;
  unsigned int firstBlocks;
  short* rest;
  size_t blockStride;
  short* at(unsigned int b) const {
    return b < firstBlocks ? first + b * blockStride : rest + (b - firstBlocks) * blockStride;
  }
};

AUDX_RESULT imaMono(const unsigned char* source, const ImaMonoOut& out, unsigned int blocks, unsigned int blockBytes,
                    unsigned int samplesPerBlock, int stride) {
  if (!samplesPerBlock || 4 + samplesPerBlock / 2 > blockBytes) return AUDX_ERR_FILE_BAD;
  const size_t step = static_cast<size_t>(stride);
  auto headersSound = [&](unsigned int first, unsigned int n) {
    for (unsigned int k = first; k < first + n; ++k)
      if (source[static_cast<size_t>(k) * blockBytes + 2] > 88) return false;
    return true;
  };
  unsigned int b = 0;
#if defined(__x86_64__)
  // Up to 32 blocks at a time in vector lanes, up to a bad header; one or
  // two blocks go faster one by one below.
  if (stride == 1 && imaWideSupported())
    while (b < blocks) {
      unsigned int n = 0;
      while (n < kImaWideLanes && b + n < blocks && headersSound(b + n, 1)) ++n;
      if (n < 3) break;
      short* outs[kImaWideLanes];
      for (unsigned int l = 0; l < n; ++l) outs[l] = out.at(b + l);
      imaWide(source + static_cast<size_t>(b) * blockBytes, n, blockBytes, samplesPerBlock, outs);
      b += n;
      if (n < kImaWideLanes) break;
    }
#endif
  // Four blocks at a time while their headers are sound; what is left, or a
  // group with a bad header, goes one block at a time (up to a bad header).
  for (; b + 4 <= blocks && headersSound(b, 4); b += 4) {
    short* const outs[4] = {out.at(b), out.at(b + 1), out.at(b + 2), out.at(b + 3)};
    imaLanes<4>(source + static_cast<size_t>(b) * blockBytes, blockBytes, samplesPerBlock, outs, step);
  }
  for (; b < blocks; ++b) {
    if (!headersSound(b, 1)) return AUDX_ERR_FILE_BAD;
    short* const outs[1] = {out.at(b)};
    imaLanes<1>(source + static_cast<size_t>(b) * blockBytes, blockBytes, samplesPerBlock, outs, step);
  }
  return AUDX_OK;
}

}  // namespace

AUDX_RESULT IMAAdpcm_DecodeM16(const unsigned char* source, short* destination, unsigned int blocks,
                               unsigned int blockBytes, unsigned int samplesPerBlock, int stride) {
  const ImaMonoOut out{destination, blocks, nullptr, static_cast<size_t>(samplesPerBlock) * static_cast<size_t>(stride)};
  return imaMono(source, out, blocks, blockBytes, samplesPerBlock, stride);
}

AUDX_RESULT IMAAdpcm_DecodeM16Split(const unsigned char* source, unsigned int blocks, unsigned int blockBytes,
                                    unsigned int samplesPerBlock, short* first, unsigned int firstBlocks,
                                    short* rest) {
  const ImaMonoOut out{first, firstBlocks, rest, samplesPerBlock};
  return imaMono(source, out, blocks, blockBytes, samplesPerBlock, 1);
}

unsigned int IMAAdpcm_MonoBlocksTogether() {
#if defined(__x86_64__)
  if (imaWideSupported()) return kImaWideLanes;
#endif
  return 4;
}

AUDX_RESULT IMAAdpcm_DecodeInterleaved(const unsigned char* source, short* destination, unsigned int blocks,
                                       unsigned int blockBytes, unsigned int samplesPerBlock, int channels) {
  if (channels < 1) return AUDX_ERR_FILE_BAD;
  const unsigned int count = static_cast<unsigned int>(channels);
  const unsigned int words = blockBytes / 2 / count;
  unsigned char gathered[65536];
  if (words * 2 > sizeof gathered) return AUDX_ERR_FILE_BAD;
  AUDX_RESULT r = AUDX_OK;
  for (unsigned int b = 0; b < blocks && r == AUDX_OK; ++b) {
    const unsigned char* block = source + static_cast<size_t>(b) * blockBytes;
    short* blockOut = destination + static_cast<size_t>(b) * samplesPerBlock * count;
    for (unsigned int ch = 0; ch < count && r == AUDX_OK; ++ch) {
      for (unsigned int i = 0; i < words; ++i) {
        const unsigned char* src = block + 2 * (ch + static_cast<size_t>(i) * count);
        gathered[2 * i] = src[0];
        gathered[2 * i + 1] = src[1];
      }
      r = IMAAdpcm_DecodeM16(gathered, blockOut + ch, 1, words * 2, samplesPerBlock, channels);
    }
  }
  return r;
}

AUDX_RESULT IMAAdpcm_DecodeChannels(const unsigned char* source, short* destination, unsigned int blocks,
                                    unsigned int blockBytes, unsigned int samplesPerBlock, int channels) {
  if (channels < 1 || !samplesPerBlock) return AUDX_ERR_FILE_BAD;
  const size_t count = static_cast<size_t>(channels);
  // Each channel's 4-byte header, then a 4-byte group of 8 codes (the last
  // may be part used) per channel for every 8 samples after the first.
  const size_t groups = (static_cast<size_t>(samplesPerBlock) + 6) / 8;
  if (4 * count * (1 + groups) > blockBytes) return AUDX_ERR_FILE_BAD;
  for (unsigned int b = 0; b < blocks; ++b) {
    const unsigned char* in = source + static_cast<size_t>(b) * blockBytes;
    short* out = destination + static_cast<size_t>(b) * samplesPerBlock * count;
    for (size_t c = 0; c < count; ++c) {
      const unsigned char* h = in + 4 * c;
      int sample = static_cast<short>(h[0] | (h[1] << 8));
      int index = h[2];
      if (index > 88) return AUDX_ERR_FILE_BAD;
      out[c] = static_cast<short>(sample);
      const unsigned int codes = samplesPerBlock - 1;
      for (unsigned int done = 0; done < codes; done += 8) {
        const unsigned int n = codes - done < 8 ? codes - done : 8;
        const unsigned char* group = in + 4 * count * (1 + done / 8) + 4 * c;
        imaRun(group, n, sample, index, out + (static_cast<size_t>(done) + 1) * count + c, count);
      }
    }
  }
  return AUDX_OK;
}

AUDX_RESULT IMAAdpcm_DecodeS16(const unsigned char* source, short* destination, unsigned int blocks,
                               unsigned int blockBytes, unsigned int samplesPerBlock) {
  return IMAAdpcm_DecodeChannels(source, destination, blocks, blockBytes, samplesPerBlock, 2);
}

}  // namespace AUDX
