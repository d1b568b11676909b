// "AUDX Highpass": a resonant two-pole high-pass (direct-form-I biquad) whose
// cutoff and resonance glide one frame at a time toward their targets.
#include "audx_dsp_effect.h"

namespace AUDX {

namespace {

AUDX_DSP_PARAMETERDESC gHighpassParams[2] = {
    {1.0f, 22000.0f, 5000.0f, "Cutoff freq", "hz", "Highpass cutoff frequency in hz.   10.0 to 22000.0.  Default = 5000.0."},
    {1.0f, 10.0f, 1.0f, "Resonance", "", "Highpass resonance Q value. 1.0 to 10.0.  Default = 1.0."},
};

}  // namespace

struct DSPHighPass::State {
  bool counted = false;
  float cutoff = 0, targetCutoff = 0, maxCutoff = 0, resonance = 0, targetResonance = 0;
  float x1[fx::kStateChannels] = {}, x2[fx::kStateChannels] = {}, y1[fx::kStateChannels] = {},
        y2[fx::kStateChannels] = {};
  float a0 = 1, a1 = 0, a2 = 0, b0 = 1, b1 = 0, b2 = 0;
  // 1 / a0: a multiply keeps a division out of each sample's recursion.
  float inverseA0 = 1;
  float guard = fx::kGuard;
  float rate = 48000;

  void updateCoefficients(float q, float fc) {
    const float w = 6.2831855f * fc / rate;
    const float c = std::cos(w), s = std::sin(w);
    b0 = 0.5f + 0.5f * c;
    b1 = -(1.0f + c);
    b2 = (1.0f + c) * 0.5f;
    a0 = 1.0f + s / (2.0f * q);
    a1 = -2.0f * c;
    a2 = 1.0f + s / (-2.0f * q);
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

using HP = DSPHighPass::State;

AUDX_RESULT hpCreate(AUDX_DSP_STATE* state) {
  HP* e = fx::constructEffect<HP>(state);
  int rate = 0;
  AUDX_RESULT r = fx::outputFormat(state, &rate);
  if (r != AUDX_OK) return r;
  e->rate = static_cast<float>(rate);
  e->maxCutoff = e->rate * 0.5f - 10.0f;
  r = fx::applyDefaults(state);
  if (r != AUDX_OK) return r;
  e->clear();
  e->cutoff = e->targetCutoff;
  e->resonance = e->targetResonance;
  e->updateCoefficients(e->resonance, e->cutoff);
  return AUDX_OK;
}

AUDX_RESULT hpReset(AUDX_DSP_STATE* state) {
  if (HP* e = fx::effectOf<HP>(state)) e->clear();
  return AUDX_OK;
}

void hpSteady(HP* e, const float* in, float* out, unsigned int frames, int channels, unsigned int mask) {
  if (!frames) return;
  if (!mask || e->cutoff < 2.0f) {
    fx::copyFrames(out, in, frames, channels);
  } else if (e->cutoff >= e->maxCutoff) {
    fx::silenceChannels(in, out, frames, channels, mask);
    e->clear();
  } else {
    fx::runFilter(*e, in, out, frames, channels, mask, e->guard);
  }
}

AUDX_RESULT hpRead(AUDX_DSP_STATE* state, float* in, float* out, unsigned int length, int inch, int) {
  HP* e = fx::effectOf<HP>(state);
  if (!e || !in) return AUDX_OK;
  const unsigned int mask = fx::activeMask(state->speakermask, inch);
  unsigned int f = 0;
  for (; f < length && (e->cutoff != e->targetCutoff || e->resonance != e->targetResonance); ++f) {
    const float step = e->cutoff / 100.0f + 10.0f;
    fx::moveToward(e->resonance, e->targetResonance, 1.0f);
    fx::moveToward(e->cutoff, e->targetCutoff, step);
    e->updateCoefficients(e->resonance, e->cutoff);
    const size_t at = static_cast<size_t>(f) * inch;
    if (mask)
      fx::runFilter(*e, in + at, out + at, 1, inch, mask, e->guard);
    else
      fx::copyFrames(out + at, in + at, 1, inch);
  }
  const size_t at = static_cast<size_t>(f) * inch;
  hpSteady(e, in + at, out + at, length - f, inch, mask);
  return AUDX_OK;
}

AUDX_RESULT hpSet(AUDX_DSP_STATE* state, int index, float value) {
  HP* e = fx::effectOf<HP>(state);
  if (!e) return AUDX_ERR_INVALID_PARAM;
  // The mixer reads what is stored here: it waits for the store.
  fx::DSPLockScope lock(state);
  if (index == 0) {
    e->targetCutoff = value;
    if (e->targetCutoff >= e->maxCutoff) e->targetCutoff = e->maxCutoff;
  } else if (index == 1) {
    e->targetResonance = value;
  }
  return AUDX_OK;
}

AUDX_RESULT hpGet(AUDX_DSP_STATE* state, int index, float* value, char* text) {
  HP* e = fx::effectOf<HP>(state);
  if (!e || index < 0 || index > 1) return AUDX_OK;
  const float v = index == 0 ? e->targetCutoff : e->targetResonance;
  fx::putValue(value, v);
  fx::putText(text, "%.02f", v);
  return AUDX_OK;
}

AUDX_RESULT hpMemory(AUDX_DSP_STATE* state, MemoryTracker* tracker) {
  HP* e = fx::effectOf<HP>(state);
  return e ? fx::reportMemory(e->counted, tracker, 0) : AUDX_OK;
}

}  // namespace

AUDX_DSP_DESCRIPTION_EX* DSPHighPass::getDescriptionEx() {
  static AUDX_DSP_DESCRIPTION_EX d = fx::describeEffect<HP>(
      "AUDX Highpass", AUDX_DSP_TYPE_HIGHPASS, gHighpassParams,
      {hpCreate, nullptr, hpReset, hpRead, hpSet, hpGet, hpMemory, nullptr});
  return &d;
}

}  // namespace AUDX
