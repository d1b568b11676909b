// "AUDX IT Lowpass": the two-pole resonant low-pass of IT songs; it falls
// silent when its coefficients leave no signal path.
#include "audx_dsp_effect.h"

namespace AUDX {

namespace {

AUDX_DSP_PARAMETERDESC gItLowpassParams[2] = {
    {1.0f, 22000.0f, 5000.0f, "Cutoff freq", "hz", "Lowpass cutoff frequency in hz.  1.0 to 22000.0.  Default = 5000.0"},
    {1.0f, 127.0f, 1.0f, "Resonance", "", "Lowpass resonance Q value. 0.0 to 127.0.  Default = 1.0"},
};

}  // namespace

struct DSPLowPass2::State {
  bool counted = false;
  float resonance = 0, targetResonance = 0, cutoff = 0, targetCutoff = 0;
  float y1[fx::kStateChannels] = {}, y2[fx::kStateChannels] = {};
  float a = 1, b = 0, c = 0;
  float guard = fx::kGuard;
  float rate = 48000;

  void updateCoefficients(float r, float fc) {
    const float w = fc * (6.2831855f / rate);
    const float d = static_cast<float>(std::pow(10.0, static_cast<double>((r * -0.1875f) / 20.0f)));
    float e = w * (1.0f - 2.0f * d);
    if (e > 2.0f) e = 2.0f;
    const float dd = (2.0f * d - e) / w;
    const float q = static_cast<float>((1.0 / static_cast<double>(w)) * (1.0 / static_cast<double>(w)));
    const float den = 1.0f + dd + q;
    a = 1.0f / den;
    b = (dd + 2.0f * q) / den;
    c = -q / den;
    if (a < 1e-5f) a = 0.0f;
    if (b > 1.999f && c < -0.999f) {
      b = 2.0f;
      c = -1.0f;
    }
  }
  bool silent() const { return a == 0.0f && b == 2.0f && c == -1.0f; }
  void clear() {
    for (int i = 0; i < fx::kStateChannels; ++i) y1[i] = y2[i] = 0.0f;
  }
  float operator()(int ch, float x) {
    const float y = b * y1[ch] + a * x + c * y2[ch];
    y2[ch] = y1[ch];
    y1[ch] = y;
    return y;
  }
};

namespace {

using ITLP = DSPLowPass2::State;

AUDX_RESULT itlpCreate(AUDX_DSP_STATE* state) {
  ITLP* e = fx::constructEffect<ITLP>(state);
  int rate = 0;
  AUDX_RESULT r = fx::outputFormat(state, &rate);
  if (r != AUDX_OK) return r;
  e->rate = static_cast<float>(rate);
  r = fx::applyDefaults(state);
  if (r != AUDX_OK) return r;
  e->clear();
  e->cutoff = e->targetCutoff;
  e->resonance = e->targetResonance;
  e->updateCoefficients(e->resonance, e->cutoff);
  return AUDX_OK;
}

AUDX_RESULT itlpReset(AUDX_DSP_STATE* state) {
  if (ITLP* e = fx::effectOf<ITLP>(state)) e->clear();
  return AUDX_OK;
}

AUDX_RESULT itlpRead(AUDX_DSP_STATE* state, float* in, float* out, unsigned int length, int inch, int) {
  ITLP* e = fx::effectOf<ITLP>(state);
  if (!e || !in) return AUDX_OK;
  if (e->cutoff != e->targetCutoff || e->resonance != e->targetResonance) {
    e->cutoff = e->targetCutoff;
    e->resonance = e->targetResonance;
    e->updateCoefficients(e->resonance, e->cutoff);
  }
  const unsigned int mask = fx::activeMask(state->speakermask, inch);
  if (!mask) {
    fx::copyFrames(out, in, length, inch);
  } else if (e->silent()) {
    fx::silenceChannels(in, out, length, inch, mask);
    e->clear();
  } else {
    fx::runFilter(*e, in, out, length, inch, mask, e->guard);
  }
  return AUDX_OK;
}

AUDX_RESULT itlpSet(AUDX_DSP_STATE* state, int index, float value) {
  ITLP* e = fx::effectOf<ITLP>(state);
  if (!e) return AUDX_ERR_INVALID_PARAM;
  // The mixer reads what is stored here: it waits for the store.
  fx::DSPLockScope lock(state);
  if (index == 0) e->targetCutoff = value;
  else if (index == 1) e->targetResonance = value;
  return AUDX_OK;
}

AUDX_RESULT itlpGet(AUDX_DSP_STATE* state, int index, float* value, char* text) {
  ITLP* e = fx::effectOf<ITLP>(state);
  if (!e || index < 0 || index > 1) return AUDX_OK;
  const float v = index == 0 ? e->targetCutoff : e->targetResonance;
  fx::putValue(value, v);
  fx::putText(text, "%.02f", v);
  return AUDX_OK;
}

AUDX_RESULT itlpMemory(AUDX_DSP_STATE* state, MemoryTracker* tracker) {
  ITLP* e = fx::effectOf<ITLP>(state);
  return e ? fx::reportMemory(e->counted, tracker, 0) : AUDX_OK;
}

}  // namespace

AUDX_DSP_DESCRIPTION_EX* DSPLowPass2::getDescriptionEx() {
  static AUDX_DSP_DESCRIPTION_EX d = fx::describeEffect<ITLP>(
      "AUDX IT Lowpass", AUDX_DSP_TYPE_ITLOWPASS, gItLowpassParams,
      {itlpCreate, nullptr, itlpReset, itlpRead, itlpSet, itlpGet, itlpMemory, nullptr});
  return &d;
}

}  // namespace AUDX
