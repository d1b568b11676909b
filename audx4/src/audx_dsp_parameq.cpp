// "AUDX ParamEQ": one peaking equaliser band (centre, octave range, linear
// gain) as a direct-form-I biquad.
#include "audx_dsp_effect.h"

namespace AUDX {

namespace {

AUDX_DSP_PARAMETERDESC gParamEqParams[3] = {
    {20.0f, 22000.0f, 8000.0f, "Center freq", "hz", "Frequency center.  20.0 to 22000.0.  Default = 8000.0."},
    {0.2f, 5.0f, 1.0f, "Octave range", "octaves", "Octave range around the center frequency to filter.  0.2 to 5.0.  Default = 1.0."},
    {0.05f, 3.0f, 1.0f, "Frequency gain", "", "Frequency Gain.  0.05 to 3.0.  Default = 1.0."},
};

}  // namespace

// centre, range and gain are the values the coefficients were built from; the target fields are
// what the setter stores. peqRead compares the two sets to see whether a rebuild is due.
struct DSPParamEq::State : fx::BiquadState {
  bool counted = false;
  float centre = 0, range = 0, gain = 0, targetCentre = 0, targetRange = 0, targetGain = 0;
  float guard = fx::kGuard;
  float rate = 48000;

  // Builds a peaking band. A gain of 1 makes the b and a sets equal, so the response is flat, and
  // replacing g by 1/g swaps the two sets, so a cut mirrors a boost. For 8000 Hz at 48000 Hz with
  // a range of 1, w is pi/3 and alpha about 0.433, giving b0 = a0 = 1.433 when g is 1.
  void updateCoefficients(float f0, float r, float g) {
    const float w = 6.2831855f * f0 / rate;
    const float alpha = std::sin(w) / (2.0f / r);
    const float cw = std::cos(w);
    b0 = 1.0f + alpha * g;
    b1 = -2.0f * cw;
    b2 = 1.0f - alpha * g;
    a0 = 1.0f + alpha / g;
    a1 = -2.0f * cw;
    a2 = 1.0f - alpha / g;
    // a0 isn't 1 here, so its reciprocal is kept for scaling the others. g and r must not be zero,
    // as both are divided by above.
    inverseA0 = 1.0f / a0;
  }
  void start() {
    range = 0.2f;
    gain = 1.0f;
  }
  void settle() {
    centre = targetCentre;
    range = targetRange;
    gain = targetGain;
    updateCoefficients(centre, range, gain);
  }
};

namespace {

using PEQ = DSPParamEq::State;

AUDX_RESULT peqRead(AUDX_DSP_STATE* state, float* in, float* out, unsigned int length, int inch, int) {
  PEQ* e = fx::effectOf<PEQ>(state);
  if (!e || !in) return AUDX_OK;
  const unsigned int mask = fx::activeMask(state->speakermask, inch);
  // This exit comes before the target check, so a pending change stays pending until a block is
  // really filtered.
  if (!mask) {
    fx::copyFrames(out, in, length, inch);
    return AUDX_OK;
  }
  // The sine and cosine are worked out again only when a target has moved, and once per block at
  // most.
  if (e->centre != e->targetCentre || e->range != e->targetRange || e->gain != e->targetGain) {
    e->centre = e->targetCentre;
    e->range = e->targetRange;
    e->gain = e->targetGain;
    e->updateCoefficients(e->centre, e->range, e->gain);
  }
  fx::runFilter(*e, in, out, length, inch, mask, e->guard);
  return AUDX_OK;
}

// Stores targets only; the coefficients are left to peqRead, which moves them at the start of a
// block. If the format can't be read, nothing is stored.
AUDX_RESULT peqSet(AUDX_DSP_STATE* state, int index, float value) {
  PEQ* e = fx::effectOf<PEQ>(state);
  if (!e) return AUDX_ERR_INVALID_PARAM;
  // The mixer reads what is stored here: it waits for the store.
  fx::DSPLockScope lock(state);
  int rate = 0;
  AUDX_RESULT r = fx::outputFormat(state, &rate);
  if (r != AUDX_OK) return r;
  e->rate = static_cast<float>(rate);
  if (index == 0) {
    // Holding the centre 100 Hz below half the rate keeps w under pi, where the sine, and with it
    // alpha, is positive. At 22050 Hz the limit is 10925 Hz; at 48000 Hz it is 23900 Hz.
    const float top = e->rate / 2.0f - 100.0f;
    e->targetCentre = value >= top ? top : value;
  } else if (index == 1) {
    e->targetRange = value;
  } else if (index == 2) {
    e->targetGain = value;
  }
  return AUDX_OK;
}

AUDX_RESULT peqGet(AUDX_DSP_STATE* state, int index, float* value, char* text) {
  PEQ* e = fx::effectOf<PEQ>(state);
  if (!e || index < 0 || index > 2) return AUDX_OK;
  // The targets are read back, so a new value shows at once, even before the next block takes it
  // up. A limited centre reads back as limited.
  const float v = index == 0 ? e->targetCentre : (index == 1 ? e->targetRange : e->targetGain);
  fx::putValue(value, v);
  fx::putText(text, "%.02f", v);
  return AUDX_OK;
}

}  // namespace

AUDX_DSP_DESCRIPTION_EX* DSPParamEq::getDescriptionEx() {
  static AUDX_DSP_DESCRIPTION_EX d = fx::describeEffect<PEQ>(
      "AUDX ParamEQ", AUDX_DSP_TYPE_PARAMEQ, gParamEqParams,
      {fx::createFilter<PEQ>, nullptr, fx::resetEffect<PEQ>, peqRead, peqSet, peqGet, fx::reportNoMemory<PEQ>,
       nullptr});
  return &d;
}

}  // namespace AUDX
