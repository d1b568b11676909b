// "AUDX Lowpass Simple": two cascaded one-pole low-passes, the unit software
// voices use for occlusion; at 22000 Hz it passes its input bit for bit.
#include "audx_dsp_effect.h"

namespace AUDX {

namespace {

AUDX_DSP_PARAMETERDESC gLowpassSimpleParams[1] = {
    {10.0f, 22000.0f, 5000.0f, "Cutoff freq", "hz", "Lowpass cutoff frequency in hz.  1.0 to 22000.0.  Default = 5000.0"},
};

}  // namespace

struct DSPLowPassSimple::State : fx::CutoffState {
  static constexpr int kParameters = 1;
  float s1[fx::kStateChannels] = {}, s2[fx::kStateChannels] = {};
  float a = 1, b = 0;

  // Maps the cutoff to the smoothing factor a. Up to rate / pi it uses the RC formula, which gives
  // exactly 2/3 at that point, and the second formula starts from the same 2/3 and climbs in a
  // straight line to 1 at 22000 Hz, so there is no jump between them. At 48000 Hz the knee is
  // about 15279 Hz.
  void updateCoefficients(float fc) {
    const float dt = 1.0f / rate;
    const float knee = rate / 3.1415927f;
    // This test comes first so that a is stored as exactly 1, the value lpsRead compares against.
    if (fc >= 22000.0f) {
      a = 1.0f;
    } else if (fc <= knee) {
      const float rc = 1.0f / (6.2831855f * fc);
      a = dt / (dt + rc);
    } else {
      a = 0.6666667f + (fc - knee) / (3.0f * (22000.0f - knee));
    }
    // With a and b summing to 1, a constant input settles at its own value, so both stages have
    // unity gain at zero frequency.
    b = 1.0f - a;
  }
  void start() {}
  void settle() {
    cutoff = targetCutoff;
    updateCoefficients(cutoff);
  }
  void clear() {
    for (int i = 0; i < fx::kStateChannels; ++i) s1[i] = s2[i] = 0.0f;
  }
  float operator()(int c, float x) {
    s1[c] = b * s1[c] + a * x;
    // The second stage takes the s1 just computed, so the order of these two lines matters.
    s2[c] = b * s2[c] + a * s1[c];
    return s2[c];
  }
};

namespace {

using LPS = DSPLowPassSimple::State;

AUDX_RESULT lpsRead(AUDX_DSP_STATE* state, float* in, float* out, unsigned int length, int inch, int) {
  LPS* e = fx::effectOf<LPS>(state);
  if (!e || !in) return AUDX_OK;
  if (e->moved()) e->settle();
  const unsigned int mask = fx::activeMask(state->speakermask, inch);
  // When bypassFilter returns true the block is already dealt with and the filter loop is skipped.
  if (!fx::bypassFilter(e, in, out, length, inch, mask, e->a == 1.0f, e->a == 0.0f))
    fx::runFilter(*e, in, out, length, inch, mask, e->guard);
  return AUDX_OK;
}

}  // namespace

AUDX_DSP_DESCRIPTION_EX* DSPLowPassSimple::getDescriptionEx() {
  static AUDX_DSP_DESCRIPTION_EX d = fx::describeEffect<LPS>(
      "AUDX Lowpass Simple", AUDX_DSP_TYPE_LOWPASS_SIMPLE, gLowpassSimpleParams,
      {fx::createFilter<LPS>, nullptr, fx::resetEffect<LPS>, lpsRead, fx::setCutoff<LPS>,
       fx::getCutoff<LPS>, fx::reportNoMemory<LPS>, nullptr});
  return &d;
}

}  // namespace AUDX
