// The RIFF chunk parser and the IMA ADPCM block decoders.
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "audx_codec_wav.h"
#include "audx_file.h"
#include "audx_memory.h"
#include "audx_soundi.h"

namespace AUDX {

namespace {

unsigned int le32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<unsigned int>(p[3]) << 24);
}

// Reads exactly `n` bytes; a short read is the file's end.
AUDX_RESULT readExact(File* file, void* buffer, unsigned int n) {
  unsigned int got = 0;
  AUDX_RESULT r = file->read(buffer, 1, n, &got);
  if (r != AUDX_OK && r != AUDX_ERR_FILE_EOF) return r;
  return got == n ? AUDX_OK : AUDX_ERR_FILE_EOF;
}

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

// `Lanes` mono blocks side by side (`blockBytes` apart in, `blockStride`
// samples apart out), decoded byte by byte together. Each block starts from
// its own header, so the blocks are independent chains the processor
// overlaps; a chain is the step index alone (times 64), the samples and the
// differences' loads hang off it. A sum beyond 16 bits is rare in sound, so
// the clamps are one branch per byte the processor predicts. The headers'
// step indexes are known to be in 0..88.
template <size_t Lanes>
void imaLanes(const unsigned char* in, size_t blockBytes, unsigned int samplesPerBlock, short* out,
              size_t blockStride, size_t stride) {
  int sample[Lanes];
  unsigned int row[Lanes];
  for (size_t l = 0; l < Lanes; ++l) {
    const unsigned char* h = in + l * blockBytes;
    sample[l] = static_cast<short>(h[0] | (h[1] << 8));
    row[l] = h[2] * 64u;
    out[l * blockStride] = static_cast<short>(sample[l]);
  }
  const unsigned int count = samplesPerBlock - 1, pairs = count / 2;
  const unsigned char* codes = in + 4;
  short* at = out + stride;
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
      at[l * blockStride] = static_cast<short>(first);
      at[l * blockStride + stride] = static_cast<short>(second);
    }
  // An odd last code: the byte's low nibble alone (its first difference).
  if (count & 1)
    for (size_t l = 0; l < Lanes; ++l) {
      const int64_t entry = kImaPairs.entry[row[l] * 4 + (codes[l * blockBytes + pairs] & 15u)];
      at[l * blockStride] = static_cast<short>(imaClamp(sample[l] + static_cast<int>(entry)));
    }
}

#if defined(__x86_64__)
#define AUDX_IMA_WIDE [[gnu::target("avx512f,avx512bw,avx512vl")]]

// Up to eight mono blocks in the eight 16-bit lanes of a vector, a code of
// every block per step. The step comes from the step table held in vector
// registers (by the step index). With the step as 8q + r, a code of
// magnitude m (bits 0..2) adds q * (2m + 1) plus a small part that depends
// on r and m alone (the bits each shifted step drops), looked up in a
// 64-entry table: that is the difference the code's bits add term by term.
// The samples are held offset by 32,768, so a saturating unsigned add or
// subtract of the difference is the sum clamped to 16 bits. Sixteen codes
// (eight bytes) of each block are decoded, then turned from one vector per
// code into one per block and stored; the codes past the last whole sixteen
// go through `imaRun` from the lanes' sample and step index.
struct ImaWideTables {
  __m512i steps0, steps1, steps2;  // the step table's entries 0..63, and 64..88
  __m512i rest0, rest1;            // the part of a difference from r and m: entry r * 8 + m
  __m128i moves;                   // the step index's move per code magnitude
  __m128i odds;                    // 2m + 1 per code magnitude
};

struct ImaWideSteps {
  short steps[96];
  short rest[64];
  short moves[8];
  short odds[8];
};

constexpr ImaWideSteps makeImaWideSteps() {
  ImaWideSteps t{};
  for (int i = 0; i < 89; ++i) t.steps[i] = static_cast<short>(IMAAdpcm_StepTab[i]);
  for (int r = 0; r < 8; ++r)
    for (int m = 0; m < 8; ++m)
      t.rest[r * 8 + m] = static_cast<short>((m & 1 ? r >> 2 : 0) + (m & 2 ? r >> 1 : 0) + (m & 4 ? r : 0));
  for (int i = 0; i < 8; ++i) {
    t.moves[i] = static_cast<short>(IMAAdpcm_IndexTab[i]);
    t.odds[i] = static_cast<short>(2 * i + 1);
  }
  return t;
}

alignas(64) constexpr ImaWideSteps kImaWideSteps = makeImaWideSteps();

AUDX_IMA_WIDE inline ImaWideTables imaWideTables() {
  return {_mm512_load_si512(kImaWideSteps.steps),
          _mm512_load_si512(kImaWideSteps.steps + 32),
          _mm512_load_si512(kImaWideSteps.steps + 64),
          _mm512_load_si512(kImaWideSteps.rest),
          _mm512_load_si512(kImaWideSteps.rest + 32),
          _mm_load_si128(reinterpret_cast<const __m128i*>(kImaWideSteps.moves)),
          _mm_load_si128(reinterpret_cast<const __m128i*>(kImaWideSteps.odds))};
}

// The low eight lanes of a vector (the register itself).
AUDX_IMA_WIDE inline __m128i imaLow(__m512i v) {
  using Words = short __attribute__((vector_size(64)));
  return reinterpret_cast<__m128i>(__builtin_shufflevector(reinterpret_cast<Words>(v), reinterpret_cast<Words>(v),
                                                           0, 1, 2, 3, 4, 5, 6, 7));
}

// One code per lane: `bits` holds the code in bits `shift`..`shift + 3`;
// `biased` is the sample plus 32,768.
template <int Shift>
AUDX_IMA_WIDE inline void imaWideCode(const ImaWideTables& t, __m128i bits, __m128i& biased, __m128i& index) {
  const __m512i wideIndex = _mm512_zextsi128_si512(index);
  __m128i step = imaLow(_mm512_permutex2var_epi16(t.steps0, wideIndex, t.steps1));
  step = _mm_mask_mov_epi16(step, _mm_cmpgt_epu16_mask(index, _mm_set1_epi16(63)),
                            imaLow(_mm512_permutexvar_epi16(wideIndex, t.steps2)));
  // Bits 0..2 the magnitude, bit 3 the sign; the lookups below read the
  // low bits of their indexes alone.
  const __m128i code = Shift ? _mm_srli_epi16(bits, Shift) : bits;
  // r * 8 (bits 3..5) beside m (bits 0..2): 0xE4 takes the first operand
  // where the third is set, the second elsewhere.
  const __m128i restAt = _mm_ternarylogic_epi32(_mm_slli_epi16(step, 3), code, _mm_set1_epi16(0x38), 0xE4);
  const __m128i rest = imaLow(_mm512_permutex2var_epi16(t.rest0, _mm512_zextsi128_si512(restAt), t.rest1));
  const __m128i diff =
      _mm_add_epi16(_mm_mullo_epi16(_mm_srli_epi16(step, 3), _mm_permutexvar_epi16(code, t.odds)), rest);
  const __mmask8 sign = _mm_test_epi16_mask(bits, _mm_set1_epi16(8 << Shift));
  biased = _mm_mask_subs_epu16(_mm_adds_epu16(biased, diff), sign, biased, diff);
  index = _mm_add_epi16(index, _mm_permutexvar_epi16(code, t.moves));
  index = _mm_min_epi16(_mm_max_epi16(index, _mm_setzero_si128()), _mm_set1_epi16(88));
}

// Eight vectors of eight lanes turned into eight vectors of eight codes.
AUDX_IMA_WIDE inline void imaWideTranspose(__m128i* r) {
  __m128i a[8], b[8];
  for (int i = 0; i < 4; ++i) {
    a[2 * i] = _mm_unpacklo_epi16(r[2 * i], r[2 * i + 1]);
    a[2 * i + 1] = _mm_unpackhi_epi16(r[2 * i], r[2 * i + 1]);
  }
  for (int i = 0; i < 2; ++i)
    for (int h = 0; h < 2; ++h) {
      b[4 * i + h] = _mm_unpacklo_epi32(a[4 * i + h], a[4 * i + h + 2]);
      b[4 * i + h + 2] = _mm_unpackhi_epi32(a[4 * i + h], a[4 * i + h + 2]);
    }
  // b[0]: lanes 0,1 of codes 0..3; b[1]: lanes 4,5; b[2]: lanes 2,3; b[3]: lanes 6,7 (b[4..7]: codes 4..7).
  static constexpr int kFirst[4] = {0, 2, 1, 3};
  for (int q = 0; q < 4; ++q) {
    r[2 * q] = _mm_unpacklo_epi64(b[kFirst[q]], b[kFirst[q] + 4]);
    r[2 * q + 1] = _mm_unpackhi_epi64(b[kFirst[q]], b[kFirst[q] + 4]);
  }
}

AUDX_IMA_WIDE void imaWide(const unsigned char* in, unsigned int lanes, size_t blockBytes,
                           unsigned int samplesPerBlock, short* out, size_t blockStride) {
  const ImaWideTables t = imaWideTables();
  alignas(16) short first[8] = {}, steps[8] = {};
  alignas(32) int offsets[8];
  for (unsigned int l = 0; l < 8; ++l) {
    const unsigned int from = l < lanes ? l : 0;  // an unused lane repeats the first block
    const unsigned char* h = in + from * blockBytes;
    first[l] = static_cast<short>(h[0] | (h[1] << 8));
    steps[l] = h[2];
    offsets[l] = static_cast<int>(from * blockBytes);
    if (l < lanes) out[l * blockStride] = first[l];
  }
  const __m128i offset = _mm_set1_epi16(-32768);
  __m128i biased = _mm_xor_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(first)), offset);
  __m128i index = _mm_load_si128(reinterpret_cast<const __m128i*>(steps));
  const __m256i gatherAt = _mm256_load_si256(reinterpret_cast<const __m256i*>(offsets));
  const unsigned int count = samplesPerBlock - 1, whole = count / 16 * 16;
  const unsigned char* codes = in + 4;
  for (unsigned int done = 0; done < whole; done += 16) {
    // Eight bytes of every block (within its codes: sixteen more remain).
    const __m512i bytes = _mm512_mask_i32gather_epi64(_mm512_setzero_si512(), 0xFF, gatherAt, codes + done / 2, 1);
    __m128i r[16];
    for (int k = 0; k < 8; ++k) {
      const __m128i byte =
          _mm_and_si128(_mm512_maskz_cvtepi64_epi16(0xFF, _mm512_maskz_srli_epi64(0xFF, bytes, 8 * k)), _mm_set1_epi16(0xFF));
      imaWideCode<0>(t, byte, biased, index);
      r[2 * k] = _mm_xor_si128(biased, offset);
      imaWideCode<4>(t, byte, biased, index);
      r[2 * k + 1] = _mm_xor_si128(biased, offset);
    }
    imaWideTranspose(r);
    imaWideTranspose(r + 8);
    for (unsigned int l = 0; l < lanes; ++l) {
      short* at = out + l * blockStride + 1 + done;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(at), r[l]);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 8), r[8 + l]);
    }
  }
  if (whole == count) return;
  _mm_store_si128(reinterpret_cast<__m128i*>(first), _mm_xor_si128(biased, offset));
  _mm_store_si128(reinterpret_cast<__m128i*>(steps), index);
  for (unsigned int l = 0; l < lanes; ++l) {
    int s = first[l], i = steps[l];
    imaRun(codes + l * blockBytes + whole / 2, count - whole, s, i, out + l * blockStride + 1 + whole, 1);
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

AUDX_RESULT IMAAdpcm_DecodeM16(const unsigned char* source, short* destination, unsigned int blocks,
                               unsigned int blockBytes, unsigned int samplesPerBlock, int stride) {
  if (!samplesPerBlock || 4 + samplesPerBlock / 2 > blockBytes) return AUDX_ERR_FILE_BAD;
  const size_t step = static_cast<size_t>(stride);
  const size_t blockStride = static_cast<size_t>(samplesPerBlock) * step;
  // Four blocks at a time while their headers are sound; what is left, or a
  // group with a bad header, goes one block at a time below (up to a bad
  // header).
  unsigned int b = 0;
  auto headersSound = [&](unsigned int first, unsigned int n) {
    for (unsigned int k = first; k < first + n; ++k)
      if (source[static_cast<size_t>(k) * blockBytes + 2] > 88) return false;
    return true;
  };
#if defined(__x86_64__)
  // Eight blocks at a time in vector lanes, up to a bad header.
  if (stride == 1 && imaWideSupported())
    while (b < blocks) {
      unsigned int n = 0;
      while (n < 8 && b + n < blocks && headersSound(b + n, 1)) ++n;
      if (n) imaWide(source + static_cast<size_t>(b) * blockBytes, n, blockBytes, samplesPerBlock,
                     destination + b * blockStride, blockStride);
      b += n;
      if (n < 8) break;
    }
#endif
  for (; b + 4 <= blocks && headersSound(b, 4); b += 4)
    imaLanes<4>(source + static_cast<size_t>(b) * blockBytes, blockBytes, samplesPerBlock,
                destination + b * blockStride, blockStride, step);
  for (; b < blocks; ++b) {
    if (!headersSound(b, 1)) return AUDX_ERR_FILE_BAD;
    imaLanes<1>(source + static_cast<size_t>(b) * blockBytes, blockBytes, samplesPerBlock,
                destination + b * blockStride, blockStride, step);
  }
  return AUDX_OK;
}

AUDX_RESULT IMAAdpcm_DecodeS16(const unsigned char* source, short* destination, unsigned int blocks,
                               unsigned int blockBytes, unsigned int samplesPerBlock) {
  if (!samplesPerBlock || 8 + (samplesPerBlock + 6) / 8 * 8 > blockBytes) return AUDX_ERR_FILE_BAD;
  for (unsigned int b = 0; b < blocks; ++b) {
    const unsigned char* in = source + static_cast<size_t>(b) * blockBytes;
    short* out = destination + static_cast<size_t>(b) * samplesPerBlock * 2;
    for (int c = 0; c < 2; ++c) {
      const unsigned char* h = in + 4 * c;
      int sample = static_cast<short>(h[0] | (h[1] << 8));
      int index = h[2];
      if (index > 88) return AUDX_ERR_FILE_BAD;
      out[c] = static_cast<short>(sample);
      // Groups of 4 bytes (8 codes) alternate between the channels.
      const unsigned int codes = samplesPerBlock - 1;
      for (unsigned int done = 0; done < codes; done += 8) {
        const unsigned int n = codes - done < 8 ? codes - done : 8;
        imaRun(in + 8 + done + 4 * c, n, sample, index, out + (static_cast<size_t>(done) + 1) * 2 + c, 2);
      }
    }
  }
  return AUDX_OK;
}

void WavChunks::release() {
  if (fmt) AUDX_Memory_Free(fmt);
  if (cues) AUDX_Memory_Free(cues);
  fmt = nullptr;
  cues = nullptr;
  fmtSize = 0;
  numCues = 0;
}

AUDX_RESULT WavChunks::parseChunk(unsigned int limit, int depth) {
  unsigned int pos = 0;
  AUDX_RESULT r = file->tell(&pos);
  if (r != AUDX_OK) return r;
  unsigned int fileSize = 0;
  file->getSize(&fileSize);
  unsigned int count = 4;
  while (count < limit) {
    r = file->seek(static_cast<int>(pos), 0);
    if (r != AUDX_OK) break;
    unsigned char header[8];
    r = readExact(file, header, 8);
    if (r != AUDX_OK) break;
    unsigned int size = le32(header + 4);
    unsigned int body = pos + 8;
    // What the file still holds of the chunk (sizes beyond it are cut).
    unsigned int avail = fileSize > body ? fileSize - body : 0;
    unsigned int held = size < avail ? size : avail;
    bool stop = false;
    if (std::memcmp(header, "fmt ", 4) == 0) {
      unsigned int alloc = held > 40 ? held : 40;
      unsigned char* copy = static_cast<unsigned char*>(AUDX_Memory_Calloc(alloc));
      if (!copy) return AUDX_ERR_MEMORY;
      unsigned int got = 0;
      r = file->read(copy, 1, held, &got);
      if (r != AUDX_OK && r != AUDX_ERR_FILE_EOF) {
        AUDX_Memory_Free(copy);
        return r;
      }
      if (fmt) AUDX_Memory_Free(fmt);
      fmt = copy;
      fmtSize = got;
    } else if (std::memcmp(header, "cue ", 4) == 0) {
      unsigned char word[4];
      r = readExact(file, word, 4);
      if (r != AUDX_OK) break;
      unsigned int n = le32(word);
      // The count is capped by the entries the chunk can hold.
      unsigned int room = held >= 4 ? (held - 4) / 24 : 0;
      if (n > room) n = room;
      if (cues) AUDX_Memory_Free(cues);
      cues = nullptr;
      numCues = 0;
      if (n) {
        cues = static_cast<WavCuePoint*>(AUDX_Memory_Calloc(n * static_cast<unsigned int>(sizeof(WavCuePoint))));
        if (!cues) return AUDX_ERR_MEMORY;
        for (unsigned int i = 0; i < n; ++i) {
          unsigned char entry[24];
          r = readExact(file, entry, 24);
          if (r != AUDX_OK) break;
          cues[i].id = le32(entry) & 0xFFFF;
          cues[i].offset = le32(entry + 20);
          numCues = static_cast<int>(i + 1);
        }
        if (r != AUDX_OK) break;
      }
    } else if (std::memcmp(header, "fact", 4) == 0) {
      unsigned char word[4];
      if (readExact(file, word, 4) == AUDX_OK) factSamples = le32(word);
    } else if (std::memcmp(header, "LIST", 4) == 0) {
      unsigned char type[4];
      r = readExact(file, type, 4);
      if (r != AUDX_OK) break;
      if (depth < 8) {
        r = parseChunk(size, depth + 1);
        if (r != AUDX_OK) return r;
      }
    } else if (std::memcmp(header, "labl", 4) == 0) {
      if (numCues && held >= 4) {
        unsigned char word[4];
        r = readExact(file, word, 4);
        if (r != AUDX_OK) break;
        unsigned int id = le32(word);
        for (int i = 0; i < numCues; ++i) {
          if (cues[i].id != id) continue;
          // A label longer than the name buffer is cut.
          unsigned int n = held - 4 < 255 ? held - 4 : 255;
          unsigned int got = 0;
          std::memset(cues[i].name, 0, sizeof cues[i].name);
          file->read(cues[i].name, 1, n, &got);
          break;
        }
      }
    } else if (std::memcmp(header, "smpl", 4) == 0) {
      unsigned char smpl[60];
      unsigned int got = 0;
      file->read(smpl, 1, 60, &got);
      if (got == 60 && le32(smpl + 28) != 0) {
        haveLoop = true;
        loopStart = le32(smpl + 44);
        loopEnd = le32(smpl + 48);
      }
    } else if (std::memcmp(header, "data", 4) == 0) {
      if (!haveData) {
        haveData = true;
        dataLength = size;
        dataOffset = body;
      }
      if (!(file->flags() & File::FLAG_CANSEEK)) stop = true;
    }
    if (stop) break;
    unsigned int step = size + 8 + (size & 1);
    unsigned int next = count + step;
    if (next < count || next == 0 || step < 8) break;  // wrapped
    count = next;
    if (pos + step < pos) break;
    pos += step;
  }
  return r == AUDX_ERR_FILE_EOF ? AUDX_OK : r;
}

AUDX_RESULT WavCues_AddSyncPoints(const WavCuePoint* cues, int count, SoundI* snd) {
  const unsigned int each = sizeof(AUDX_SYNCPOINT) + SoundI::kNameLength;
  unsigned char* block = static_cast<unsigned char*>(AUDX_Memory_Calloc(static_cast<unsigned int>(count) * each));
  if (!block) return AUDX_ERR_MEMORY;
  for (int i = 0; i < count; ++i) {
    AUDX_SYNCPOINT* p = reinterpret_cast<AUDX_SYNCPOINT*>(block + static_cast<size_t>(i) * each);
    p->name = reinterpret_cast<char*>(p + 1);
    snd->addSyncPointInternal(cues[i].offset, AUDX_TIMEUNIT_PCM, cues[i].name, &p, 0, false);
  }
  snd->syncPointFixIndicies();
  snd->setSyncPointBlock(block);
  return AUDX_OK;
}

}  // namespace AUDX
