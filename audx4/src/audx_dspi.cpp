// Speaker level matrices and sample conversion.
#include "audx_dspi.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace AUDX {

namespace {

// Builds speaker gain matrices and converts blocks of samples, two jobs that share nothing but
// constant tables, so calls on separate buffers do not affect each other. For a matrix, the mode
// and channel count are checked first, a zeroed scratch matrix is filled either by a simple
// map-type rule or by the per-mode tables, and the used part is then packed into the caller's
// array. An unsupported combination is not an error: the result is AUDX_OK with a count of 0. For
// samples, each value is read as float with the volume already applied, then stored in the output
// format; float to packed PCM16 takes a faster route.
constexpr int kMaxRows = 8;
constexpr int kMaxIn = 16;

// The order is shared by three things: the indices of lv, the speaker lists in rowsOf, and the
// input columns of eight-channel sound. Reordering it would misroute levels in all of them.
enum Speaker { FL, FR, C, LFE, BL, BR, SL, SR };

// The speakers of each mode's rows, in row order.
struct ModeRows {
  int rows;
  int speaker[kMaxRows];
};
// Indexes the table directly by mode with no range check, so a mode must first have passed
// speakerRows. The entries have to stay in the order of the mode values.
const ModeRows& rowsOf(int mode) {
  static const ModeRows table[] = {
      {0, {}},                                // raw
      {1, {FL}},                              // mono (its one row)
      {2, {FL, FR}},                          // stereo
      {4, {FL, FR, BL, BR}},                  // quad
      {5, {FL, FR, C, BL, BR}},               // surround
      {6, {FL, FR, C, LFE, BL, BR}},          // 5.1
      {8, {FL, FR, C, LFE, BL, BR, SL, SR}},  // 7.1
      {2, {FL, FR}},                          // prologic
  };
  return table[mode];
}

// Rows are always kMaxIn apart here, whatever the input count. As a parameter it decays to a
// pointer, so fillTables writes straight into the caller's matrix.
typedef float Matrix[kMaxRows][kMaxIn];

// Fills m for the tables of map types 0 and 3; false where none applies.
bool fillTables(Matrix m, const float lv[8], int mode, int in, bool alt) {
  const float a = lv[FL], b = lv[FR], c = lv[C], d = lv[LFE], e = lv[BL], f = lv[BR], g = lv[SL], h = lv[SR];
  // Writes the listed gains from column 0 on and leaves later columns alone; a list may hold at
  // most kMaxIn values.
  auto row = [&m](int r, std::initializer_list<float> values) {
    int i = 0;
    for (float v : values) m[r][i++] = v;
  };
  switch (mode) {
    case AUDX_SPEAKERMODE_MONO: {
      // Folds front, centre and back into one gain by summing powers, with centre at half and back
      // at a quarter. With a = c = e = 1 it is sqrt(1.75), about 1.32, so the gain can exceed 1.
      float z = std::sqrt(a * a + c * c / 2 + e * e / 4);
      switch (in) {
        case 1: row(0, {z}); return true;
        case 2: row(0, {z, 0}); return true;
        case 4: row(0, {a, 0, e / 2, 0}); return true;
        case 6: row(0, {a, b, c, d, e, f}); return true;
        case 8: row(0, {a, b, c, d, e, f, g, h}); return true;
      }
      return false;
    }
    case AUDX_SPEAKERMODE_STEREO: {
      float zl = std::sqrt(a * a + c * c / 2 + e * e / 4);
      float zr = std::sqrt(b * b + c * c / 2 + f * f / 4);
      switch (in) {
        case 1: row(0, {zl}); row(1, {zr}); return true;
        case 2: row(0, {zl, 0}); row(1, {0, zr}); return true;
        case 4: row(0, {a, 0, e / 2, 0}); row(1, {0, b, 0, f / 2}); return true;
        case 6:
          // The alternate order has centre in column 1, right in 2, the backs in 3 and 4 and LFE
          // in 5, the same layout as sixAlt below.
          if (alt) {
            row(0, {a, c / 2, 0, e / 2, 0, d / 2});
            row(1, {0, c / 2, b, 0, f / 2, d / 2});
          } else {
            row(0, {a, 0, c / 2, d / 2, e / 2, 0});
            row(1, {0, b, c / 2, d / 2, 0, f / 2});
          }
          return true;
        case 8:
          row(0, {a, 0, c / 2, d / 2, e / 2, 0, 0.75f * g, 0});
          row(1, {0, b, c / 2, d / 2, 0, f / 2, 0, 0.75f * h});
          return true;
      }
      return false;
    }
    case AUDX_SPEAKERMODE_PROLOGIC: {
      // Front, centre and back levels enter this mode squared, while d stays linear. With one or
      // two inputs the backs are subtracted from the left row and added to the right: e = 1 with
      // the rest 0 gives -0.872 left and 0.49 right for one input.
      const float A = a * a, B = b * b, C2 = c * c, E = e * e, F = f * f;
      switch (in) {
        case 1:
          row(0, {A + kLevel707 * C2 - kLevel872 * E - kLevel49 * F});
          row(1, {B + kLevel707 * C2 + kLevel49 * E + kLevel872 * F});
          return true;
        case 2:
          row(0, {A + kLevel707 * C2 - kLevel872 * E, kLevel707 * C2 - kLevel49 * F});
          row(1, {kLevel707 * C2 + kLevel49 * E, B + kLevel707 * C2 + kLevel872 * F});
          return true;
        case 4: row(0, {A, 0, E / 2, 0}); row(1, {0, B, 0, F / 2}); return true;
        case 6:
          if (alt) {
            row(0, {A, C2 / 2, 0, E, 0, d / 2});
            row(1, {0, C2 / 2, B, 0, F, d / 2});
          } else {
            row(0, {A, 0, C2 / 2, d / 2, E, 0});
            row(1, {0, B, C2 / 2, d / 2, 0, F});
          }
          return true;
      }
      return false;
    }
    case AUDX_SPEAKERMODE_QUAD:
      switch (in) {
        // The centre level is added whole to both fronts because quad has no centre row; a = c = 1
        // gives a gain of 2.
        case 1: row(0, {a + c}); row(1, {b + c}); row(2, {e}); row(3, {f}); return true;
        case 2: row(0, {a, 0}); row(1, {0, b}); row(2, {e, 0}); row(3, {0, f}); return true;
        case 4:
          row(0, {a, 0, 0, 0}); row(1, {0, b, 0, 0}); row(2, {0, 0, e / 2, 0}); row(3, {0, 0, 0, f / 2});
          return true;
        case 6:
          // LFE is spread as a quarter to each of the four rows, so d = 1 adds up to 1 across the
          // speakers.
          if (alt) {
            row(0, {a, c / 2, 0, 0, 0, d / 4});
            row(1, {0, c / 2, b, 0, 0, d / 4});
            row(2, {0, 0, 0, e, 0, d / 4});
            row(3, {0, 0, 0, 0, f, d / 4});
          } else {
            row(0, {a, 0, c / 2, d / 4, 0, 0});
            row(1, {0, b, c / 2, d / 4, 0, 0});
            row(2, {0, 0, 0, d / 4, e, 0});
            row(3, {0, 0, 0, d / 4, 0, f});
          }
          return true;
        case 8:
          row(0, {a, 0, c / 2, d / 4, 0, 0, g / 2, 0});
          row(1, {0, b, c / 2, d / 4, 0, 0, 0, h / 2});
          row(2, {0, 0, 0, d / 4, e, 0, g / 2, 0});
          row(3, {0, 0, 0, d / 4, 0, f, 0, h / 2});
          return true;
      }
      return false;
    default: {
      // Surround, 5.1 and 7.1: one pattern over the speakers each mode has.
      const ModeRows& mr = rowsOf(mode);
      // Input feeding each speaker with six inputs, per map type.
      static const int six[8] = {0, 1, 2, 3, 4, 5, -1, -1};
      static const int sixAlt[8] = {0, 2, 1, 5, 3, 4, -1, -1};
      // Other channel counts leave before any cell is written, and the caller then reports a count
      // of 0.
      if (in != 1 && in != 2 && in != 4 && in != 6 && in != 8) return false;
      for (int r = 0; r < mr.rows; ++r) {
        int s = mr.speaker[r];
        float l = lv[s];
        switch (in) {
          case 1:
            m[r][0] = l;
            break;
          case 2:
            // Centre and LFE have no input of their own in stereo, so they take half of each side;
            // l = 1 gives 0.5 and 0.5.
            if (s == C || s == LFE) m[r][0] = m[r][1] = l / 2;
            else m[r][(s == FR || s == BR || s == SR) ? 1 : 0] = l;
            break;
          case 4:
            if (s == FL) m[r][0] = l;
            else if (s == FR) m[r][1] = l;
            else if (s == C || s == LFE) m[r][0] = m[r][1] = l / 2;
            else if (s == BL) m[r][2] = mode == AUDX_SPEAKERMODE_7POINT1 ? l / 2 : l;
            else if (s == BR) m[r][3] = mode == AUDX_SPEAKERMODE_7POINT1 ? l / 2 : l;
            else if (s == SL) m[r][2] = l / 2;
            else if (s == SR) m[r][3] = l / 2;
            break;
          case 6: {
            const int* src = alt ? sixAlt : six;
            if (src[s] >= 0) {
              m[r][src[s]] = l;
            } else if (s == SL) {
              // Side rows of 7.1 share the back inputs with the back rows.
              // Connections carry two rows, so these rows never reach the
              // mix here; the right side takes its own level (h) for the
              // day they do.
              m[r][0] = l / 2;
              // Column 4, or 3 in the alternate order, is the back left input, as in six[BL] and
              // sixAlt[BL]. The right side below mirrors this with its front and back columns.
              m[r][alt ? 3 : 4] = l / 2;
            } else {
              m[r][alt ? 2 : 1] = l / 2;
              m[r][alt ? 4 : 5] = l / 2;
            }
            break;
          }
          case 8:
            if (mode == AUDX_SPEAKERMODE_7POINT1) {
              m[r][s] = l;
            } else {
              // The column is the speaker and not the row: in surround mode BL is row 3 but reads
              // input 4. The side inputs have no row here, so each is folded at half level into
              // the front and back of its side.
              m[r][s] = l;
              if (s == FL || s == BL) m[r][SL] = g / 2;
              if (s == FR || s == BR) m[r][SR] = h / 2;
            }
            break;
        }
      }
      return true;
    }
  }
}

}  // namespace

// Gives 0 for raw and for values outside the known modes, which also keeps rowsOf within its
// table.
int DSPI::speakerRows(AUDX_SPEAKERMODE mode) {
  return mode >= AUDX_SPEAKERMODE_MONO && mode <= AUDX_SPEAKERMODE_PROLOGIC ? rowsOf(mode).rows : 0;
}

AUDX_RESULT DSPI::calculateSpeakerLevels(float a, float b, float c, float d, float e, float f, float g, float h,
                                         AUDX_SPEAKERMODE mode, int in, AUDX_SPEAKERMAPTYPE maptype, float* levels,
                                         int* count) {
  // Cleared before any early return, so a caller can tell from the count alone whether levels was
  // written.
  if (count) *count = 0;
  const int rows = speakerRows(mode);
  if (!rows || !levels || in <= 0 || in > kMaxIn) return AUDX_OK;
  const float lv[8] = {a, b, c, d, e, f, g, h};
  // Must start zeroed, because the branches below set only the cells that carry sound.
  Matrix m = {};
  bool filled;
  // Mono comes before the map types, which therefore have no effect on it.
  if (mode == AUDX_SPEAKERMODE_MONO) {
    filled = fillTables(m, lv, mode, in, false);
  } else if (maptype == AUDX_SPEAKERMAPTYPE_ALLMONO) {
    // These modes have no centre row, so the centre level goes to both fronts at 0.707, which
    // keeps the power near 1 (2 x 0.707 squared is 0.9997). In the other modes row 2 is the
    // centre.
    bool front = mode == AUDX_SPEAKERMODE_STEREO || mode == AUDX_SPEAKERMODE_QUAD || mode == AUDX_SPEAKERMODE_PROLOGIC;
    for (int i = 0; i < in; ++i) {
      if (front) m[0][i] = m[1][i] = c * kLevel707;
      else m[2][i] = c;
    }
    // Nine to sixteen inputs have no table and end up here whatever other map type was asked for.
    // Even inputs go to row 0 and odd ones to row 1; further rows stay silent.
    filled = true;
  } else if (maptype == AUDX_SPEAKERMAPTYPE_ALLSTEREO || in >= 9) {
    for (int i = 0; i < in; ++i) {
      if (i % 2 == 0) m[0][i] = a;
      else m[1][i] = b;
    }
    filled = true;
  } else {
    filled = fillTables(m, lv, mode, in, maptype == AUDX_SPEAKERMAPTYPE_51_PROTOOLS);
  }
  if (!filled) return AUDX_OK;
  // Packs the rows to the actual input count, so levels needs rows x in floats. With six inputs,
  // row 1 column 2 lands at index 8.
  for (int r = 0; r < rows; ++r)
    for (int i = 0; i < in; ++i) levels[r * in + i] = m[r][i];
  if (count) *count = in;
  return AUDX_OK;
}

namespace {

// Float to an integer range, truncating toward zero; NaN gives silence.
inline int32_t toInt(float x, int32_t lo, int32_t hi) {
  // The limits are tested before the cast because converting an out-of-range float to an integer
  // is undefined. NaN fails all three comparisons and falls through to 0.
  if (x >= static_cast<float>(hi)) return hi;
  if (x > static_cast<float>(lo)) return static_cast<int32_t>(x);
  if (x <= static_cast<float>(lo)) return lo;
  return 0;
}

// Full negative scale maps to exactly -v: a PCM16 sample of -32768 at v = 0.5 gives -0.5.
// Multi-byte samples are copied or assembled bytewise, so p needs no alignment.
inline float readSample(const unsigned char* p, AUDX_SOUND_FORMAT format, float v) {
  switch (format) {
    case AUDX_SOUND_FORMAT_PCM8: return static_cast<float>(static_cast<int8_t>(*p)) * v / 128.0f;
    case AUDX_SOUND_FORMAT_PCM16: {
      int16_t s;
      std::memcpy(&s, p, 2);
      return static_cast<float>(s) * v / 32768.0f;
    }
    case AUDX_SOUND_FORMAT_PCM24: {
      int32_t s = static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                       static_cast<uint32_t>(p[2]) << 16);
      // Extends the sign from bit 23: the bytes FF FF FF form 0xFFFFFF, and subtracting 0x1000000
      // gives -1.
      if (s & 0x800000) s -= 0x1000000;
      return static_cast<float>(s) * v / 8388608.0f;
    }
    case AUDX_SOUND_FORMAT_PCM32: {
      int32_t s;
      std::memcpy(&s, p, 4);
      return static_cast<float>(s) * v / 2147483648.0f;
    }
    default: {
      float s;
      std::memcpy(&s, p, 4);
      return s * v;
    }
  }
}

// The positive limit is one step short of full scale, so 1.0 in PCM16 becomes 32768 and is clamped
// to 32767, while -1.0 reaches -32768 exactly.
inline void writeSample(unsigned char* p, AUDX_SOUND_FORMAT format, float s) {
  switch (format) {
    case AUDX_SOUND_FORMAT_PCM8: *p = static_cast<unsigned char>(static_cast<int8_t>(toInt(s * 128.0f, -128, 127))); break;
    case AUDX_SOUND_FORMAT_PCM16: {
      int16_t v = static_cast<int16_t>(toInt(s * 32768.0f, -32768, 32767));
      std::memcpy(p, &v, 2);
      break;
    }
    case AUDX_SOUND_FORMAT_PCM24: {
      int32_t v = toInt(s * 8388608.0f, -8388608, 8388607);
      p[0] = static_cast<unsigned char>(v);
      p[1] = static_cast<unsigned char>(v >> 8);
      p[2] = static_cast<unsigned char>(v >> 16);
      break;
    }
    case AUDX_SOUND_FORMAT_PCM32: {
      float t = s * 2147483648.0f;
      int32_t v;
      // The largest int32 has no exact float, so the test is against 2^31; every float below that
      // fits the cast.
      if (t >= 2147483648.0f) v = 2147483647;
      else if (t >= -2147483648.0f) v = static_cast<int32_t>(t);
      else v = -2147483647;  // below the range: one above the lowest value
      std::memcpy(p, &v, 4);
      break;
    }
    default: {
      float v = s > 1.0f ? 1.0f : (s < -1.0f ? -1.0f : s);
      std::memcpy(p, &v, 4);
      break;
    }
  }
}

// A result of 0 marks a format convert cannot handle.
int bytesOf(AUDX_SOUND_FORMAT format) {
  switch (format) {
    case AUDX_SOUND_FORMAT_PCM8: return 1;
    case AUDX_SOUND_FORMAT_PCM16: return 2;
    case AUDX_SOUND_FORMAT_PCM24: return 3;
    case AUDX_SOUND_FORMAT_PCM32:
    case AUDX_SOUND_FORMAT_PCMFLOAT: return 4;
    default: return 0;
  }
}

// Float to PCM16 with unit strides: the output conversion of every block.
// Scaling by v x 32768 at once equals (s x v) x 32768 (a power of two
// scales exactly). NaN becomes 0, the rest is clamped, then truncated.
void floatToPcm16(int16_t* out, const float* in, unsigned int n, float v) {
  const float scale = v * 32768.0f;
  unsigned int i = 0;
#if defined(__SSE2__)
  const __m128 k = _mm_set1_ps(scale), hi = _mm_set1_ps(32767.0f), lo = _mm_set1_ps(-32768.0f);
  // Handles whole groups of eight and leaves the rest to the scalar loop: n = 20 does 16 here and
  // 4 below. Loads and stores are unaligned, so the buffers need no 16-byte alignment.
  for (; i + 8 <= n; i += 8) {
    __m128 a = _mm_mul_ps(_mm_loadu_ps(in + i), k);
    __m128 b = _mm_mul_ps(_mm_loadu_ps(in + i + 4), k);
    // Comparing a value with itself gives an all-zero mask for NaN, which turns it into 0. This
    // has to precede the clamp, since _mm_min_ps returns its second operand for NaN and would
    // yield 32767.
    a = _mm_and_ps(a, _mm_cmpord_ps(a, a));
    b = _mm_and_ps(b, _mm_cmpord_ps(b, b));
    // Clamped as floats because the conversion turns anything beyond int32 into the lowest
    // integer, which would make a huge positive sample come out as -32768.
    a = _mm_max_ps(_mm_min_ps(a, hi), lo);
    b = _mm_max_ps(_mm_min_ps(b, hi), lo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(_mm_cvttps_epi32(a), _mm_cvttps_epi32(b)));
  }
#endif
  // Uses the same scale, clamp and truncation as the vector loop, so a sample's value does not
  // depend on its position in the block.
  for (; i < n; ++i) out[i] = static_cast<int16_t>(toInt(in[i] * scale, -32768, 32767));
}

}  // namespace

AUDX_RESULT DSPI::convert(void* out, const void* in, AUDX_SOUND_FORMAT outformat, AUDX_SOUND_FORMAT informat,
                          unsigned int samples, int outstride, int instride, float volume) {
  if (outformat != AUDX_SOUND_FORMAT_PCMFLOAT && informat != AUDX_SOUND_FORMAT_PCMFLOAT) return AUDX_ERR_DSP_FORMAT;
  const int outBytes = bytesOf(outformat), inBytes = bytesOf(informat);
  // An unknown format or a null buffer counts as nothing to do: AUDX_OK with out untouched.
  if (!outBytes || !inBytes || !out || !in) return AUDX_OK;
  if (outformat == AUDX_SOUND_FORMAT_PCM16 && informat == AUDX_SOUND_FORMAT_PCMFLOAT && outstride == 1 && instride == 1) {
    floatToPcm16(static_cast<int16_t*>(out), static_cast<const float*>(in), samples, volume);
    return AUDX_OK;
  }
  const unsigned char* src = static_cast<const unsigned char*>(in);
  unsigned char* dst = static_cast<unsigned char*>(out);
  // Strides count samples, so PCM24 with a stride of 2 advances 6 bytes.
  const size_t inStep = static_cast<size_t>(inBytes) * static_cast<size_t>(instride);
  const size_t outStep = static_cast<size_t>(outBytes) * static_cast<size_t>(outstride);
  // Integer samples become float unclamped; whatever leaves the float side
  // (float included) is clamped to its format's range.
  const bool raw = outformat == AUDX_SOUND_FORMAT_PCMFLOAT && informat != AUDX_SOUND_FORMAT_PCMFLOAT;
  for (unsigned int i = 0; i < samples; ++i) {
    // Volume is applied before the clamp, so float 0.9 at volume 2 is stored as 1.0 in float
    // output, while PCM16 16384 at volume 4 stays 2.0.
    float s = readSample(src + i * inStep, informat, volume);
    if (raw)
      std::memcpy(dst + i * outStep, &s, 4);
    else
      writeSample(dst + i * outStep, outformat, s);
  }
  return AUDX_OK;
}

}  // namespace AUDX
