// "AUDX Flange": one tap swept over a short 16-bit delay line by a cosine
// LFO read from a quarter-wave table.
#include "audx_dsp_effect.h"

namespace AUDX {

namespace {

// Delays each channel of its input by a time that swings back and forth, and mixes that delayed
// copy with the dry signal. A parameter change goes through flgSet, which resizes the line when
// the depth moves and turns the rate into a phase step. Each read copies gains, offset and phase
// into a FlangeVoice, lets the shared sweep code run the frames through it, then stores offset and
// phase back so the sweep continues unbroken into the next block.
AUDX_DSP_PARAMETERDESC gFlangeParams[4] = {
    {0.0f, 1.0f, 0.45f, "Drymix", "%", "Volume of original signal to pass to output.  0.0 to 1.0. Default = 0.45."},
    {0.0f, 1.0f, 0.55f, "Wetmix", "%", "Volume of flange signal to pass to output.  0.0 to 1.0. Default = 0.55."},
    {0.01f, 1.0f, 1.0f, "Depth", "", "Flange depth.  0.01 to 1.0.  Default = 1.0."},
    {0.0f, 20.0f, 0.1f, "Rate", "hz", "Flange speed in hz.  0.0 to 20.0.  Default = 0.1."},
};

}  // namespace

// The line's columns: the mixer's output channels at create.
struct DSPFlange::State : fx::SweptLineState {
  bool counted = false;
  float depth = 0, dry = 0, wet = 0, rateHz = 0;
  // Phase and step count in LFO cycles, offset in line samples; all three carry over between
  // reads.
  float offset = 0, phase = 0, step = 0;
};

namespace {

using FLG = DSPFlange::State;

// The rate must be known before a depth or rate is set, because line length and phase step both
// derive from it.
AUDX_RESULT flgCreate(AUDX_DSP_STATE* state) {
  FLG* e = fx::constructEffect<FLG>(state);
  int channels = 0;
  AUDX_RESULT r = fx::outputFormat(state, &e->rate, &channels);
  return r == AUDX_OK ? fx::createSweptLine(state, e, channels, 40.0f) : r;
}

// One tap, linear between two line samples scaled to [-1, 1).
struct FlangeVoice {
  static constexpr int kTaps = 1;
  static constexpr bool kMaskedCopy = false;
  // flgRead fills these by position, so their order must match its initializer.
  float h, wet, dry, step, span;
  const float* table;
  float offset, phase;
  // Each frame takes the offset its predecessor's phase gave.
  void offsets(float (*o)[fx::kSweepPiece + 1], unsigned int count) {
    // The array holds count + 1 entries: the first is the offset carried in, the last is carried
    // out for the next piece.
    o[0][0] = offset;
    unsigned int k = 0;
#if defined(__SSE2__)
    const __m128 vh = _mm_set1_ps(h), vspan = _mm_set1_ps(span);
    for (; k + 4 <= count; k += 4) {
      const __m128 cosine = fx::tableCosineLanes(table, _mm_sub_ps(fx::fourPhases(phase, step), _mm_set1_ps(0.25f)));
      _mm_storeu_ps(&o[0][k + 1], _mm_mul_ps(_mm_add_ps(vh, _mm_mul_ps(cosine, vh)), vspan));
    }
#endif
    for (; k < count; ++k) {
      // The result runs from 0 to 2h * span. With depth 0.5 at 48000 Hz the line has 240 samples,
      // so the offset peaks at 0.5 * 239 = 119.5: depth shortens both the line and the swing.
      o[0][k + 1] = (h + fx::tableCosine(table, phase - 0.25f) * h) * span;
      phase += step;
      // Whole cycles leave the cosine unchanged; dropping them keeps the phase exact.
      if (phase >= 1.0f) phase -= 1.0f;
    }
    offset = o[0][count];
  }
  float sample(float x, const short* const* tap, const float* frac, int n, short& kept) const {
    const float a = static_cast<float>(tap[0][0]) / 32768.0f;
    const float b = static_cast<float>(tap[0][n]) / 32768.0f;
    // Only the input goes into the line, never the output, so there is no feedback.
    kept = fx::heldSample(x * 32768.0f);
    // A fraction of 0.25 gives a quarter of b and three quarters of a.
    return (b * frac[0] + a * (1.0f - frac[0])) * wet + x * dry;
  }
#if defined(__SSE2__)
  __m128 lanes(__m128 x, const __m128* a, const __m128* b, const __m128* frac, const __m128* rest,
               __m128& kept) const {
    // Dividing by 32768 is exact, so a multiply by its inverse is the same.
    const __m128 scale = _mm_set1_ps(1.0f / 32768.0f);
    const __m128 va = _mm_mul_ps(a[0], scale), vb = _mm_mul_ps(b[0], scale);
    kept = _mm_mul_ps(x, _mm_set1_ps(32768.0f));
    const __m128 tap = _mm_add_ps(_mm_mul_ps(vb, frac[0]), _mm_mul_ps(va, rest[0]));
    return _mm_add_ps(_mm_mul_ps(tap, _mm_set1_ps(wet)), _mm_mul_ps(x, _mm_set1_ps(dry)));
  }
#endif
};

AUDX_RESULT flgRead(AUDX_DSP_STATE* state, float* in, float* out, unsigned int length, int inch, int) {
  FLG* e = fx::effectOf<FLG>(state);
  // Without input, out is left unwritten.
  if (!e || !in) return AUDX_OK;
  const unsigned int mask = fx::activeMask(state->speakermask, inch);
  // While this copy path is taken, neither the line nor the LFO phase moves.
  if (!mask || !e->line || e->length < 4) {
    fx::copyFrames(out, in, length, inch);
    return AUDX_OK;
  }
  // The line holds `columns` channels; wider inputs pass the rest through.
  const int n = inch < e->columns ? inch : e->columns;
  for (int c = n; c < inch; ++c) fx::copyChannel(out, in, length, inch, c);
  // State in locals: stores to the output cannot touch it.
  FlangeVoice voice{e->depth * 0.5f, e->wet, e->dry, e->step, static_cast<float>(e->length - 1), e->table, e->offset,
                    e->phase};
  fx::sweepLineBlock(voice, e->line, e->length, e->write, in, out, length, inch, n, mask);
  e->offset = voice.offset;
  e->phase = voice.phase;
  return AUDX_OK;
}

AUDX_RESULT flgSet(AUDX_DSP_STATE* state, int index, float value) {
  FLG* e = fx::effectOf<FLG>(state);
  if (!e) return AUDX_ERR_INVALID_PARAM;
  fx::DSPLockScope lock(state);
  const float oldDepth = e->depth;
  switch (index) {
    case 0: e->dry = value; break;
    case 1: e->wet = value; break;
    case 2: e->depth = value; break;
    case 3: e->rateHz = value; break;
    default: break;
  }
  // Changing a mix or the rate keeps the line as it is. Depth 1.0 at 48000 Hz asks for 480
  // samples, or 10 ms.
  if (e->depth != oldDepth)
    e->resize(static_cast<unsigned int>(static_cast<int>(e->depth * 10.0f * static_cast<float>(e->rate) / 1000.0f)));
  // At most 20 Hz over the sample rate, hence far below one cycle, which is why a single
  // subtraction is enough to wrap the phase.
  e->step = e->rate > 0 ? e->rateHz / static_cast<float>(e->rate) : 0.0f;
  return AUDX_OK;
}

AUDX_RESULT flgGet(AUDX_DSP_STATE* state, int index, float* value, char* text) {
  FLG* e = fx::effectOf<FLG>(state);
  if (!e) return AUDX_OK;
  switch (index) {
    // The value stays a fraction while the text is a percentage: 0.45 reads "45.0".
    case 0: fx::putValue(value, e->dry); fx::putText(text, "%.1f", e->dry * 100.0f); break;
    case 1: fx::putValue(value, e->wet); fx::putText(text, "%.1f", e->wet * 100.0f); break;
    case 2: fx::putValue(value, e->depth); fx::putText(text, "%.02f", e->depth); break;
    case 3: fx::putValue(value, e->rateHz); fx::putText(text, "%.02f", e->rateHz); break;
    default: break;
  }
  return AUDX_OK;
}

AUDX_RESULT flgMemory(AUDX_DSP_STATE* state, MemoryTracker* tracker) {
  FLG* e = fx::effectOf<FLG>(state);
  return e ? fx::reportMemory(e->counted, tracker, e->memoryUsed()) : AUDX_OK;
}

}  // namespace

AUDX_DSP_DESCRIPTION_EX* DSPFlange::getDescriptionEx() {
  static AUDX_DSP_DESCRIPTION_EX d = fx::describeEffect<FLG>(
      "AUDX Flange", AUDX_DSP_TYPE_FLANGE, gFlangeParams,
      {flgCreate, fx::releaseSweptLine<FLG>, fx::resetEffect<FLG>, flgRead, flgSet, flgGet, flgMemory, nullptr});
  return &d;
}

}  // namespace AUDX
