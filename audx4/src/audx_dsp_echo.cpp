// "AUDX Echo": a feedback echo per channel over a 16-bit delay line that is
// rebuilt in read when the delay or the channel count changes.
#include "audx_dsp_effect.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace AUDX {

// Mixes each input sample with the one stored a delay earlier in a circular 16-bit line, then
// writes the input plus the decayed old sample back, so echoes repeat and fade. Setting a
// parameter only stores a target under the DSP lock. The read callback adopts the targets at the
// start of a block and then walks the line, splitting the block where the line wraps. Creation
// applies the defaults, adopts them and builds the first line, so the first read normally finds
// nothing to rebuild.
void AUDX_DSP_Echo_Line_Scalar(const float* in, float* out, short* line, size_t count, float wet, float dry,
                               float decay) {
  for (size_t i = 0; i < count; ++i) {
    const float x = in[i];
    // The old sample must be read before line[i] is overwritten below. The factor is 1/32767, the
    // inverse of the scale used when storing.
    const float d = static_cast<float>(line[i]) * 3.0518509e-5f;
    out[i] = d * wet + x * dry;
    const float v = x + d * decay;
    // Only the stored value is clipped; the output is not. With x = 0.5, d = 0.5 and decay = 0.5,
    // v is 0.75 and 24575 is stored, the fraction being dropped.
    line[i] = v > 1.0f    ? static_cast<short>(32767)
              : v < -1.0f ? static_cast<short>(-32768)
                          : static_cast<short>(v * 32767.0f);
  }
}

#if defined(__SSE2__)
void AUDX_DSP_Echo_Line_SIMD(const float* in, float* out, short* line, size_t count, float wet, float dry,
                             float decay) {
  const __m128 vw = _mm_set1_ps(wet), vd = _mm_set1_ps(dry), vk = _mm_set1_ps(decay);
  const __m128 scale = _mm_set1_ps(3.0518509e-5f), full = _mm_set1_ps(32767.0f);
  const __m128 one = _mm_set1_ps(1.0f), minusOne = _mm_set1_ps(-1.0f);
  const __m128i top = _mm_set1_epi32(32767), bottom = _mm_set1_epi32(-32768);
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + i));
    __m128i held[2];
    for (int h = 0; h < 2; ++h) {
      // Pairing each sample with itself puts it in the upper half of a 32-bit lane, so the
      // arithmetic shift below restores it with its sign.
      const __m128i pair = h ? _mm_unpackhi_epi16(s, s) : _mm_unpacklo_epi16(s, s);
      const __m128i wide = _mm_srai_epi32(pair, 16);
      const __m128 x = _mm_loadu_ps(in + i + 4 * h);
      const __m128 d = _mm_mul_ps(_mm_cvtepi32_ps(wide), scale);
      _mm_storeu_ps(out + i + 4 * h, _mm_add_ps(_mm_mul_ps(d, vw), _mm_mul_ps(x, vd)));
      const __m128 v = _mm_add_ps(x, _mm_mul_ps(d, vk));
      const __m128i t = _mm_cvttps_epi32(_mm_mul_ps(v, full));
      const __m128i over = _mm_castps_si128(_mm_cmpgt_ps(v, one));
      const __m128i under = _mm_castps_si128(_mm_cmplt_ps(v, minusOne));
      // The limits are chosen by comparing v, not left to the pack: a float too large for an int
      // converts to the most negative int, which would pack to -32768 for a loud positive sample.
      __m128i r = _mm_or_si128(_mm_andnot_si128(over, t), _mm_and_si128(over, top));
      r = _mm_or_si128(_mm_andnot_si128(under, r), _mm_and_si128(under, bottom));
      held[h] = r;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(line + i), _mm_packs_epi32(held[0], held[1]));
  }
  // The last 0 to 7 samples take the scalar path, which computes the same values.
  AUDX_DSP_Echo_Line_Scalar(in + i, out + i, line + i, count - i, wet, dry, decay);
}
#else
void AUDX_DSP_Echo_Line_SIMD(const float* in, float* out, short* line, size_t count, float wet, float dry,
                             float decay) {
  AUDX_DSP_Echo_Line_Scalar(in, out, line, count, wet, dry, decay);
}
#endif

namespace {

// The order is the parameter index that echoSet and echoGet switch on, so the three must change
// together.
AUDX_DSP_PARAMETERDESC gEchoParams[5] = {
    {1.0f, 5000.0f, 500.0f, "Delay", "ms", "Echo delay in ms.  10  to 5000.  Default = 500."},
    {0.0f, 1.0f, 0.5f, "Decay", "%", "Echo decay per delay.  0 to 1.  1.0 = No decay, 0.0 = total decay.  Default = 0.5."},
    {0.0f, 16.0f, 0.0f, "Max channels", "channels", "Maximum channels supported.  0 to 16.  0 = same as audx's default output polyphony, 1 = mono, 2 = stereo etc.  Default = 0.  It is suggested to leave at 0!"},
    {0.0f, 1.0f, 1.0f, "Drymix", "%", "Volume of original signal to pass to output.  0.0 to 1.0. Default = 1.0."},
    {0.0f, 1.0f, 1.0f, "Wetmix", "%", "Volume of echo delay signal to pass to output.  0.0 to 1.0. Default = 1.0."},
};

}  // namespace

struct DSPEcho::State {
  bool counted = false;
  float delay = 0, decay = 0, dry = 0, wet = 0;
  float targetDelay = 0, targetDecay = 0;
  int maxChannels = 0;
  float targetDry = 0, targetWet = 0;
  // Points into memory, rounded up to 16 bytes; only memory may be freed.
  short* line = nullptr;
  void* memory = nullptr;
  unsigned int bytes = 0;
  // Both count frames, not samples; position stays below length while a line exists.
  unsigned int position = 0, length = 0;
  int channels = 0, targetChannels = 0;
  unsigned int lastMask = 0xFFFF;

  void freeLine() {
    if (memory) AUDX_Memory_Free(memory);
    memory = nullptr;
    line = nullptr;
    bytes = length = position = 0;
  }
  // Builds the line for the current delay and channel count.
  AUDX_RESULT build(int rate) {
    freeLine();
    // At 48000 Hz, 500 ms gives 24000 frames; with two channels that is 96000 bytes.
    length = static_cast<unsigned int>(static_cast<int>(static_cast<float>(rate) * delay) / 1000);
    // No line is a valid state: the read then copies its input through.
    if (length == 0 || channels <= 0) return AUDX_OK;
    bytes = length * static_cast<unsigned int>(channels) * 2;
    // The 16 spare bytes leave room for the alignment below, which moves the start by at most 15.
    memory = AUDX_Memory_Calloc(bytes + 16);
    if (!memory) {
      bytes = length = 0;
      return AUDX_ERR_MEMORY;
    }
    line = reinterpret_cast<short*>((reinterpret_cast<uintptr_t>(memory) + 15) & ~static_cast<uintptr_t>(15));
    return AUDX_OK;
  }
};

namespace {

using ECHO = DSPEcho::State;

AUDX_RESULT echoCreate(AUDX_DSP_STATE* state) {
  ECHO* e = fx::constructEffect<ECHO>(state);
  e->channels = 0;
  e->lastMask = 0xFFFF;
  AUDX_RESULT r = fx::applyDefaults(state);
  if (r != AUDX_OK) return r;
  // The defaults reached only the targets, so they are adopted here before the line is sized from
  // them.
  e->channels = e->targetChannels;
  e->delay = e->targetDelay;
  e->decay = e->targetDecay;
  e->dry = e->targetDry;
  e->wet = e->targetWet;
  int rate = 0;
  r = fx::outputFormat(state, &rate);
  return r == AUDX_OK ? e->build(rate) : r;
}

AUDX_RESULT echoRelease(AUDX_DSP_STATE* state) {
  if (ECHO* e = fx::effectOf<ECHO>(state)) e->freeLine();
  return AUDX_OK;
}

AUDX_RESULT echoReset(AUDX_DSP_STATE* state) {
  ECHO* e = fx::effectOf<ECHO>(state);
  if (!e) return AUDX_OK;
  e->position = 0;
  if (e->line) std::memset(e->line, 0, e->bytes);
  return AUDX_OK;
}

AUDX_RESULT echoRead(AUDX_DSP_STATE* state, float* in, float* out, unsigned int length, int inch, int) {
  ECHO* e = fx::effectOf<ECHO>(state);
  if (!e || !in) return AUDX_OK;
  // A rebuild starts from a silent line, so echoes still sounding are dropped.
  if (e->targetChannels != e->channels || e->targetDelay != e->delay) {
    e->channels = e->targetChannels;
    e->delay = e->targetDelay;
    int rate = 0;
    fx::outputFormat(state, &rate);
    if (e->build(rate) != AUDX_OK) return AUDX_ERR_MEMORY;
  }
  e->decay = e->targetDecay;
  e->dry = e->targetDry;
  e->wet = e->targetWet;
  const unsigned int mask = fx::activeMask(state->speakermask, inch);
  // The line holds `channels` columns; an input wider than that passes through.
  const bool fits = e->line && inch <= e->channels;
  // Channels whose speaker bit flipped since the last read get their column cleared, so one
  // switched back on does not replay old echoes. With lastMask 0xFFFF, mask 1 and two channels,
  // changed is 2: channel 1 is cleared.
  const unsigned int changed = (mask ^ e->lastMask) & fx::activeMask(0xFFFF, inch);
  if (changed && fits)
    for (int c = 0; c < inch; ++c)
      if (changed & (1u << c))
        for (unsigned int f = 0; f < e->length; ++f) e->line[static_cast<size_t>(f) * inch + c] = 0;
  e->lastMask = state->speakermask;
  if (!fits || !mask) {
    fx::copyFrames(out, in, length, inch);
    return AUDX_OK;
  }
  // With every channel processed, input, output and line advance alike, so
  // each run up to the line's end is one flat stretch of samples.
  const bool whole = inch <= fx::kStateChannels && mask == fx::activeMask(0xFFFF, inch);
  const float wet = e->wet, dry = e->dry, decay = e->decay;
  unsigned int done = 0;
  while (done < length) {
    // With 24000 frames, position 23900 and a block of 1024, the pieces are 100 frames, then 924
    // from the line's start.
    unsigned int piece = e->length - e->position;
    if (piece > length - done) piece = length - done;
    const size_t first = static_cast<size_t>(done) * inch;
    // Rows are inch samples wide, not channels wide; fits guarantees they stay within the
    // allocation.
    short* run = e->line + static_cast<size_t>(e->position) * inch;
    if (whole) {
      AUDX_DSP_Echo_Line_SIMD(in + first, out + first, run, static_cast<size_t>(piece) * inch, wet, dry, decay);
    } else {
      // Unprocessed channels are copied, and their line columns are left untouched.
      for (unsigned int f = 0; f < piece; ++f) {
        const size_t io = static_cast<size_t>(f) * inch;
        for (int c = 0; c < inch; ++c) {
          const size_t i = first + io + c;
          if (mask & (1u << c)) AUDX_DSP_Echo_Line_Scalar(in + i, out + i, run + io + c, 1, wet, dry, decay);
          else out[i] = in[i];
        }
      }
    }
    done += piece;
    e->position += piece;
    if (e->position >= e->length) e->position = 0;
  }
  return AUDX_OK;
}

AUDX_RESULT echoSet(AUDX_DSP_STATE* state, int index, float value) {
  ECHO* e = fx::effectOf<ECHO>(state);
  if (!e) return AUDX_ERR_INVALID_PARAM;
  // The mixer reads what is stored here: it waits for the store.
  fx::DSPLockScope lock(state);
  // Fetches the output's channel count first, so a maximum of 0 in case 2 leaves that count in
  // place.
  AUDX_RESULT r = fx::outputFormat(state, nullptr, &e->targetChannels);
  if (r != AUDX_OK) return r;
  switch (index) {
    case 0: e->targetDelay = value; break;
    case 1: e->targetDecay = value; break;
    case 2:
      e->maxChannels = static_cast<int>(value);
      if (e->maxChannels != 0) e->targetChannels = e->maxChannels;
      break;
    case 3: e->targetDry = value; break;
    case 4: e->targetWet = value; break;
    default: break;
  }
  return AUDX_OK;
}

// Reports the targets, so a new value shows before the read adopts it. The mix and decay texts are
// percentages: 0.5 reads "50.0", while value stays 0.5.
AUDX_RESULT echoGet(AUDX_DSP_STATE* state, int index, float* value, char* text) {
  ECHO* e = fx::effectOf<ECHO>(state);
  if (!e) return AUDX_OK;
  switch (index) {
    case 0: fx::putValue(value, e->targetDelay); fx::putText(text, "%.02f", e->targetDelay); break;
    case 1: fx::putValue(value, e->targetDecay); fx::putText(text, "%.1f", e->targetDecay * 100.0f); break;
    case 2: fx::putValue(value, static_cast<float>(e->maxChannels)); fx::putInt(text, e->maxChannels); break;
    case 3: fx::putValue(value, e->targetDry); fx::putText(text, "%.1f", e->targetDry * 100.0f); break;
    case 4: fx::putValue(value, e->targetWet); fx::putText(text, "%.1f", e->targetWet * 100.0f); break;
    default: break;
  }
  return AUDX_OK;
}

AUDX_RESULT echoMemory(AUDX_DSP_STATE* state, MemoryTracker* tracker) {
  ECHO* e = fx::effectOf<ECHO>(state);
  // Adds the 16 alignment bytes, which bytes itself leaves out.
  return e ? fx::reportMemory(e->counted, tracker, e->memory ? e->bytes + 16 : 0) : AUDX_OK;
}

}  // namespace

AUDX_DSP_DESCRIPTION_EX* DSPEcho::getDescriptionEx() {
  // Static, so the returned pointer stays valid and every call shares one record.
  static AUDX_DSP_DESCRIPTION_EX d = fx::describeEffect<ECHO>(
      "AUDX Echo", AUDX_DSP_TYPE_ECHO, gEchoParams,
      {echoCreate, echoRelease, echoReset, echoRead, echoSet, echoGet, echoMemory, nullptr});
  return &d;
}

}  // namespace AUDX
