// "AUDX Lowpass Simple": two cascaded one-pole low-passes, the unit software
// voices use for occlusion; at 22000 Hz it passes its input bit for bit.
#include "audx_dsp_effect.h"

namespace AUDX {

namespace {

AUDX_DSP_PARAMETERDESC gLowpassSimpleParams[1] = {
    {10.0f, 22000.0f, 5000.0f, "Cutoff freq", "hz", "Lowpass cutoff frequency in hz.  1.0 to 22000.0.  Default = 5000.0"},
};

}  // namespace

struct DSPLowPassSimple::State {
  bool counted = false;
  float cutoff = 0, targetCutoff = 0;
  float s1[fx::kStateChannels] = {}, s2[fx::kStateChannels] = {};
  float a = 1, b = 0;
  float guard = fx::kGuard;
  float rate = 48000;

  void updateCoefficients(float fc) {
    const float dt = 1.0f / rate;
    const float knee = rate / 3.1415927f;
    if (fc >= 22000.0f) {
      a = 1.0f;
    } else if (fc <= knee) {
      const float rc = 1.0f / (6.2831855f * fc);
      a = dt / (dt + rc);
    } else {
      a = 0.6666667f + (fc - knee) / (3.0f * (22000.0f - knee));
    }
    b = 1.0f - a;
  }
  void clear() {
    for (int i = 0; i < fx::kStateChannels; ++i) s1[i] = s2[i] = 0.0f;
  }
  float operator()(int c, float x) {
    s1[c] = b * s1[c] + a * x;
    s2[c] = b * s2[c] + a * s1[c];
    return s2[c];
  }
};

namespace {

using LPS = DSPLowPassSimple::State;

AUDX_RESULT lpsCreate(AUDX_DSP_STATE* state) {
  LPS* e = fx::constructEffect<LPS>(state);
  int rate = 0;
  AUDX_RESULT r = fx::outputFormat(state, &rate);
  if (r != AUDX_OK) return r;
  e->rate = static_cast<float>(rate);
  r = fx::applyDefaults(state);
  if (r != AUDX_OK) return r;
  e->clear();
  e->cutoff = e->targetCutoff;
  e->updateCoefficients(e->cutoff);
  return AUDX_OK;
}

AUDX_RESULT lpsReset(AUDX_DSP_STATE* state) {
  if (LPS* e = fx::effectOf<LPS>(state)) e->clear();
  return AUDX_OK;
}

AUDX_RESULT lpsRead(AUDX_DSP_STATE* state, float* in, float* out, unsigned int length, int inch, int) {
  LPS* e = fx::effectOf<LPS>(state);
  if (!e || !in) return AUDX_OK;
  if (e->cutoff != e->targetCutoff) {
    e->cutoff = e->targetCutoff;
    e->updateCoefficients(e->cutoff);
  }
  const unsigned int mask = fx::activeMask(state->speakermask, inch);
  if (e->a == 1.0f || !mask) {
    fx::copyFrames(out, in, length, inch);
  } else if (e->a == 0.0f) {
    fx::silenceChannels(in, out, length, inch, mask);
    e->clear();
  } else {
    fx::runFilter(*e, in, out, length, inch, mask, e->guard);
  }
  return AUDX_OK;
}

AUDX_RESULT lpsSet(AUDX_DSP_STATE* state, int index, float value) {
  LPS* e = fx::effectOf<LPS>(state);
  if (!e) return AUDX_ERR_INVALID_PARAM;
  // The mixer reads what is stored here: it waits for the store.
  fx::DSPLockScope lock(state);
  if (index == 0) e->targetCutoff = value;
  return AUDX_OK;
}

AUDX_RESULT lpsGet(AUDX_DSP_STATE* state, int index, float* value, char* text) {
  LPS* e = fx::effectOf<LPS>(state);
  if (!e || index != 0) return AUDX_OK;
  fx::putValue(value, e->targetCutoff);
  fx::putText(text, "%.02f", e->targetCutoff);
  return AUDX_OK;
}

AUDX_RESULT lpsMemory(AUDX_DSP_STATE* state, MemoryTracker* tracker) {
  LPS* e = fx::effectOf<LPS>(state);
  return e ? fx::reportMemory(e->counted, tracker, 0) : AUDX_OK;
}

}  // namespace

AUDX_DSP_DESCRIPTION_EX* DSPLowPassSimple::getDescriptionEx() {
  static AUDX_DSP_DESCRIPTION_EX d = fx::describeEffect<LPS>(
      "AUDX Lowpass Simple", AUDX_DSP_TYPE_LOWPASS_SIMPLE, gLowpassSimpleParams,
      {lpsCreate, nullptr, lpsReset, lpsRead, lpsSet, lpsGet, lpsMemory, nullptr});
  return &d;
}

}  // namespace AUDX
