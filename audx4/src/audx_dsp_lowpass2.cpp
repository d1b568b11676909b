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

struct DSPLowPass2::State : fx::CutoffState {
  static constexpr int kParameters = 2;
  float y1[fx::kStateChannels] = {}, y2[fx::kStateChannels] = {};
  float a = 1, b = 0, c = 0;

  // The tracker format's filter: with w the cutoff in radians per sample
  // and d the damping 10^(-0.1875 r / 20), the feedback's damping term is
  // d/w + d - 1, so the response rises a little below the cutoff even at
  // resonance 0 and peaks higher as r grows.
  void updateCoefficients(float r, float fc) {
    const float w = fc * (6.2831855f / rate);
    const float d = static_cast<float>(std::pow(10.0, static_cast<double>((r * -0.1875f) / 20.0f)));
    float e = w * (1.0f - d);
    if (e > 2.0f) e = 2.0f;
    const float dd = (d - e) / w;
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
  void start() {}
  void settle() {
    cutoff = targetCutoff;
    resonance = targetResonance;
    updateCoefficients(resonance, cutoff);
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

AUDX_RESULT itlpRead(AUDX_DSP_STATE* state, float* in, float* out, unsigned int length, int inch, int) {
  ITLP* e = fx::effectOf<ITLP>(state);
  if (!e || !in) return AUDX_OK;
  if (e->moved()) e->settle();
  const unsigned int mask = fx::activeMask(state->speakermask, inch);
  if (!fx::bypassFilter(e, in, out, length, inch, mask, false, e->silent()))
    fx::runFilter(*e, in, out, length, inch, mask, e->guard);
  return AUDX_OK;
}

}  // namespace

AUDX_DSP_DESCRIPTION_EX* DSPLowPass2::getDescriptionEx() {
  static AUDX_DSP_DESCRIPTION_EX d = fx::describeEffect<ITLP>(
      "AUDX IT Lowpass", AUDX_DSP_TYPE_ITLOWPASS, gItLowpassParams,
      {fx::createFilter<ITLP>, nullptr, fx::resetEffect<ITLP>, itlpRead, fx::setCutoff<ITLP>,
       fx::getCutoff<ITLP>, fx::reportNoMemory<ITLP>, nullptr});
  return &d;
}

}  // namespace AUDX
