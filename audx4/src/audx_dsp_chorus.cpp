// "AUDX Chorus": three taps 90 degrees apart swept over a 16-bit delay line,
// with feedback of the wet mix into the line.
#include "audx_dsp_effect.h"

namespace AUDX {

namespace {

// Plays a chorus by mixing the input with three taps of a 16-bit delay line, whose distances sweep
// with one shared cosine LFO. choSet turns the delay and rate into a line length and a phase step.
// choRead copies the state into a ChorusVoice, has fx::sweepLineBlock run it over the block, then
// stores the offsets and phase so the next block continues the sweep. The mixer uses the same
// state, so choSet changes it under the DSP lock. The rows below stand in the index order that
// choSet and choGet use.
AUDX_DSP_PARAMETERDESC gChorusParams[8] = {
    {0.0f, 1.0f, 0.5f, "Dry mix", "", "Volume of original signal to pass to output.  0.0 to 1.0. Default = 0.5."},
    {0.0f, 1.0f, 0.5f, "Wet mix tap 1", "", "Volume of 1st chorus tap.  0.0 to 1.0.  Default = 0.5."},
    {0.0f, 1.0f, 0.5f, "Wet mix tap 2", "", "Volume of 2nd chorus tap. This tap is 90 degrees out of phase of the first tap.  0.0 to 1.0.  Default = 0.5."},
    {0.0f, 1.0f, 0.5f, "Wet mix tap 3", "", "Volume of 3rd chorus tap. This tap is 90 degrees out of phase of the second tap.  0.0 to 1.0.  Default = 0.5."},
    {0.0f, 100.0f, 40.0f, "Delay", "ms", "Chorus delay in ms.  0.1 to 100.0.  Default = 40.0 ms."},
    {0.0f, 20.0f, 0.8f, "Rate", "hz", "Chorus modulation rate in hz.  0.0 to 20.0.  Default = 0.8 hz."},
    {0.0f, 1.0f, 0.03f, "Depth", "", "Chorus modulation depth.  0.0 to 1.0.  Default = 0.03."},
    {0.0f, 1.0f, 0.0f, "Feedback", "", "Chorus feedback.  Controls how much of the wet signal gets fed back into the chorus buffer.  0.0 to 1.0.  Default = 0.0."},
};

}  // namespace

// The line's columns: the larger of the mixer's output and input channels.
struct DSPChorus::State : fx::SweptLineState {
  bool counted = false;
  // The delay starts at -1, outside its 0 to 100 range, so the first delay set always differs and
  // sizes the line, even when it is 0.
  float depth = 0, dry = 0, wet[3] = {}, feedback = 0, delay = -1, rateHz = 0;
  float offset[3] = {};
  float phase = 0, step = 0;
  unsigned int lastMask = 0xFFFF;
};

namespace {

using CHO = DSPChorus::State;

AUDX_RESULT choCreate(AUDX_DSP_STATE* state) {
  CHO* e = fx::constructEffect<CHO>(state);
  e->lastMask = 0xFFFF;
  int outch = 0, maxin = 0;
  AUDX_RESULT r = fx::outputFormat(state, &e->rate, &outch, &maxin);
  // The 200 is twice the 100 ms maximum delay, because choSet asks for a line of twice the delay.
  return r == AUDX_OK ? fx::createSweptLine(state, e, outch > maxin ? outch : maxin, 200.0f) : r;
}

// Three taps a quarter cycle apart, linear between two line samples, the
// wet mix fed back into the line.
struct ChorusVoice {
  static constexpr int kTaps = 3;
  static constexpr bool kMaskedCopy = true;
  static constexpr float kQuarter[3] = {-0.25f, 0.0f, 0.25f};
  float h, L, H, dry, feedback, step;
  float wet[3];
  const float* table;
  float offset[3];
  float phase;
  // Tap j's offset at the LFO phase `at`.
  float offsetAt(int j, float at) const {
    // With h half the depth and the cosine between -1 and 1, the offset runs from H to H + L *
    // depth. A line of 3840 frames at depth 0.03 gives 1920 to 2035.2 frames.
    return H + L * (h + fx::tableCosine(table, at + kQuarter[j]) * h);
  }
  // Each frame takes the offsets its predecessor's phase gave.
  void offsets(float (*o)[fx::kSweepPiece + 1], unsigned int count) {
    // Each tap gets count + 1 offsets: entry 0 is carried from the previous block and the last is
    // saved below for the next one, so the sweep does not jump between calls.
    for (int j = 0; j < 3; ++j) o[j][0] = offset[j];
    unsigned int k = 0;
#if defined(__SSE2__)
    const __m128 vh = _mm_set1_ps(h), vL = _mm_set1_ps(L), vH = _mm_set1_ps(H);
    for (; k + 4 <= count; k += 4) {
      const __m128 at = fx::fourPhases(phase, step);
      for (int j = 0; j < 3; ++j) {
        const __m128 cosine = fx::tableCosineLanes(table, _mm_add_ps(at, _mm_set1_ps(kQuarter[j])));
        _mm_storeu_ps(&o[j][k + 1], _mm_add_ps(vH, _mm_mul_ps(vL, _mm_add_ps(vh, _mm_mul_ps(cosine, vh)))));
      }
    }
#endif
    // Handles the up to three frames the lanes leave, or all of them without SSE2. One subtraction
    // is enough to wrap the phase as long as step stays below 1.
    for (; k < count; ++k) {
      for (int j = 0; j < 3; ++j) o[j][k + 1] = offsetAt(j, phase);
      phase += step;
      if (phase >= 1.0f) phase -= 1.0f;
    }
    for (int j = 0; j < 3; ++j) offset[j] = o[j][count];
  }
  float sample(float x, const short* const* tap, const float* fr, int n, short& kept) const {
    float t[3];
    for (int j = 0; j < 3; ++j)
      t[j] = static_cast<float>(tap[j][0]) * (1.0f - fr[j]) + static_cast<float>(tap[j][n]) * fr[j];
    // Taps are in 16-bit units, so the dry input is scaled up to match and the sum divided back on
    // return. Because y includes the dry part, feedback puts that into the line along with the
    // taps.
    const float y = t[0] * wet[0] + x * dry * 32768.0f + t[1] * wet[1] + t[2] * wet[2];
    const float v = y * feedback + x * 32767.0f;
    kept = fx::heldSample(v);
    return y / 32767.0f;
  }
#if defined(__SSE2__)
  __m128 lanes(__m128 x, const __m128* a, const __m128* b, const __m128* frac, const __m128* rest,
               __m128& kept) const {
    __m128 t[3];
    for (int j = 0; j < 3; ++j) t[j] = _mm_add_ps(_mm_mul_ps(a[j], rest[j]), _mm_mul_ps(b[j], frac[j]));
    // The terms are added in the same order as in sample(), since float addition is not
    // associative and a different order could round differently. Here kept stays in float, while
    // sample() already narrows it to a short.
    __m128 y = _mm_add_ps(_mm_mul_ps(t[0], _mm_set1_ps(wet[0])),
                          _mm_mul_ps(_mm_mul_ps(x, _mm_set1_ps(dry)), _mm_set1_ps(32768.0f)));
    y = _mm_add_ps(y, _mm_mul_ps(t[1], _mm_set1_ps(wet[1])));
    y = _mm_add_ps(y, _mm_mul_ps(t[2], _mm_set1_ps(wet[2])));
    kept = _mm_add_ps(_mm_mul_ps(y, _mm_set1_ps(feedback)), _mm_mul_ps(x, _mm_set1_ps(32767.0f)));
    return _mm_div_ps(y, _mm_set1_ps(32767.0f));
  }
#endif
};

AUDX_RESULT choRead(AUDX_DSP_STATE* state, float* in, float* out, unsigned int length, int inch, int) {
  CHO* e = fx::effectOf<CHO>(state);
  if (!e || !in) return AUDX_OK;
  const int n = inch < e->columns ? inch : e->columns;
  const unsigned int mask = fx::activeMask(state->speakermask, inch);
  // Differing bits mark channels switched on or off since the last call; their columns are zeroed
  // so old sound does not return. A last mask of 0x3 and a mask of 0x1 clear channel 1 only. The
  // clear includes frame e->length because interpolation reads the frame after a tap's own.
  const unsigned int changed = (mask ^ e->lastMask) & fx::activeMask(0xFFFF, n);
  if (changed && e->line)
    for (int c = 0; c < n; ++c)
      if (changed & (1u << c))
        for (unsigned int f = 0; f <= e->length; ++f) e->line[static_cast<size_t>(f) * n + c] = 0;
  e->lastMask = state->speakermask;
  if (!mask || !e->line || e->length < 4) {
    fx::copyFrames(out, in, length, inch);
    return AUDX_OK;
  }
  // Channels past the line's columns have no history to tap, so they pass through unchanged.
  for (int c = n; c < inch; ++c) fx::copyChannel(out, in, length, inch, c);
  // State in locals: stores to the output cannot touch it.
  ChorusVoice voice{e->depth * 0.5f,
                    static_cast<float>(e->length),
                    static_cast<float>(static_cast<int>(e->length) / 2),
                    e->dry,
                    e->feedback,
                    e->step,
                    {e->wet[0], e->wet[1], e->wet[2]},
                    e->table,
                    {e->offset[0], e->offset[1], e->offset[2]},
                    e->phase};
  fx::sweepLineBlock(voice, e->line, e->length, e->write, in, out, length, inch, n, mask);
  std::memcpy(e->offset, voice.offset, sizeof voice.offset);
  e->phase = voice.phase;
  return AUDX_OK;
}

AUDX_RESULT choSet(AUDX_DSP_STATE* state, int index, float value) {
  CHO* e = fx::effectOf<CHO>(state);
  if (!e) return AUDX_ERR_INVALID_PARAM;
  fx::DSPLockScope lock(state);
  const float oldDelay = e->delay;
  switch (index) {
    case 0: e->dry = value; break;
    case 1:
    case 2:
    case 3: e->wet[index - 1] = value; break;
    case 4: e->delay = value; break;
    case 5: e->rateHz = value; break;
    case 6: e->depth = value; break;
    case 7: e->feedback = value; break;
    default: break;
  }
  // Only a changed delay resizes the line. Half its length is the base offset and the rest gives
  // the sweep room: 40 ms at 48000 Hz is 1920 frames, so a line of 3840.
  if (e->delay != oldDelay)
    e->resize(2 * static_cast<unsigned int>(static_cast<int>(e->delay * static_cast<float>(e->rate) / 1000.0f)));
  // LFO cycles per frame, for example 0.8 / 48000, about 0.0000167.
  e->step = e->rate > 0 ? e->rateHz / static_cast<float>(e->rate) : 0.0f;
  return AUDX_OK;
}

AUDX_RESULT choGet(AUDX_DSP_STATE* state, int index, float* value, char* text) {
  CHO* e = fx::effectOf<CHO>(state);
  // A bad index still returns AUDX_OK, with value and text left untouched.
  if (!e || index < 0 || index > 7) return AUDX_OK;
  const float values[8] = {e->dry, e->wet[0], e->wet[1], e->wet[2], e->delay, e->rateHz, e->depth, e->feedback};
  fx::putValue(value, values[index]);
  fx::putText(text, "%.02f", values[index]);
  return AUDX_OK;
}

AUDX_RESULT choMemory(AUDX_DSP_STATE* state, MemoryTracker* tracker) {
  CHO* e = fx::effectOf<CHO>(state);
  return e ? fx::reportMemory(e->counted, tracker, e->memoryUsed()) : AUDX_OK;
}

}  // namespace

AUDX_DSP_DESCRIPTION_EX* DSPChorus::getDescriptionEx() {
  static AUDX_DSP_DESCRIPTION_EX d = fx::describeEffect<CHO>(
      "AUDX Chorus", AUDX_DSP_TYPE_CHORUS, gChorusParams,
      {choCreate, fx::releaseSweptLine<CHO>, fx::resetEffect<CHO>, choRead, choSet, choGet, choMemory, nullptr});
  return &d;
}

}  // namespace AUDX
