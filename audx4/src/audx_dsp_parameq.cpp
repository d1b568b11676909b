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

struct DSPParamEq::State {
  bool counted = false;
  float centre = 0, range = 0, gain = 0, targetCentre = 0, targetRange = 0, targetGain = 0;
  float x1[fx::kStateChannels] = {}, x2[fx::kStateChannels] = {}, y1[fx::kStateChannels] = {},
        y2[fx::kStateChannels] = {};
  float a0 = 1, a1 = 0, a2 = 0, b0 = 1, b1 = 0, b2 = 0, inverseA0 = 1;
  float guard = fx::kGuard;
  float rate = 48000;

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
    inverseA0 = 1.0f / a0;
  }
  void clear() {
    for (int c = 0; c < fx::kStateChannels; ++c) x1[c] = x2[c] = y1[c] = y2[c] = 0.0f;
  }
  float operator()(int c, float x) {
    const float y = (b0 * x + b1 * x1[c] + b2 * x2[c] - a1 * y1[c] - a2 * y2[c]) * inverseA0;
    x2[c] = x1[c];
    x1[c] = x;
    y2[c] = y1[c];
    y1[c] = y;
    return y;
  }
};

namespace {

using PEQ = DSPParamEq::State;

AUDX_RESULT peqCreate(AUDX_DSP_STATE* state) {
  PEQ* e = fx::constructEffect<PEQ>(state);
  int rate = 0;
  AUDX_RESULT r = fx::outputFormat(state, &rate);
  if (r != AUDX_OK) return r;
  e->rate = static_cast<float>(rate);
  e->range = 0.2f;
  e->gain = 1.0f;
  r = fx::applyDefaults(state);
  if (r != AUDX_OK) return r;
  e->clear();
  e->centre = e->targetCentre;
  e->range = e->targetRange;
  e->gain = e->targetGain;
  e->updateCoefficients(e->centre, e->range, e->gain);
  return AUDX_OK;
}

AUDX_RESULT peqReset(AUDX_DSP_STATE* state) {
  if (PEQ* e = fx::effectOf<PEQ>(state)) e->clear();
  return AUDX_OK;
}

AUDX_RESULT peqRead(AUDX_DSP_STATE* state, float* in, float* out, unsigned int length, int inch, int) {
  PEQ* e = fx::effectOf<PEQ>(state);
  if (!e || !in) return AUDX_OK;
  const unsigned int mask = fx::activeMask(state->speakermask, inch);
  if (!mask) {
    fx::copyFrames(out, in, length, inch);
    return AUDX_OK;
  }
  if (e->centre != e->targetCentre || e->range != e->targetRange || e->gain != e->targetGain) {
    e->centre = e->targetCentre;
    e->range = e->targetRange;
    e->gain = e->targetGain;
    e->updateCoefficients(e->centre, e->range, e->gain);
  }
  fx::runFilter(*e, in, out, length, inch, mask, e->guard);
  return AUDX_OK;
}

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
  const float v = index == 0 ? e->targetCentre : (index == 1 ? e->targetRange : e->targetGain);
  fx::putValue(value, v);
  fx::putText(text, "%.02f", v);
  return AUDX_OK;
}

AUDX_RESULT peqMemory(AUDX_DSP_STATE* state, MemoryTracker* tracker) {
  PEQ* e = fx::effectOf<PEQ>(state);
  return e ? fx::reportMemory(e->counted, tracker, 0) : AUDX_OK;
}

}  // namespace

AUDX_DSP_DESCRIPTION_EX* DSPParamEq::getDescriptionEx() {
  static AUDX_DSP_DESCRIPTION_EX d = fx::describeEffect<PEQ>(
      "AUDX ParamEQ", AUDX_DSP_TYPE_PARAMEQ, gParamEqParams,
      {peqCreate, nullptr, peqReset, peqRead, peqSet, peqGet, peqMemory, nullptr});
  return &d;
}

}  // namespace AUDX
