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

struct DSPHighPass::State : fx::CutoffState, fx::BiquadState {
  static constexpr int kParameters = 2;

  void updateCoefficients(float q, float fc) {
    const float w = 6.2831855f * fc / rate;
    const float c = std::cos(w), s = std::sin(w);
    b0 = 0.5f + 0.5f * c;
    b1 = -(1.0f + c);
    b2 = (1.0f + c) * 0.5f;
    a0 = 1.0f + s / (2.0f * q);
    a1 = -2.0f * c;
    a2 = 1.0f + s / (-2.0f * q);
    // A multiply keeps a division out of each sample's recursion.
    inverseA0 = 1.0f / a0;
  }
  // The guard offset is the same for each channel in every frame when the
  // channels are even in number, and a high-pass takes such a constant
  // away: its decay is flushed to zero before it reaches the denormals.
  float operator()(int c, float x) {
    const float y = BiquadState::operator()(c, x);
    if (std::fabs(y) >= kFlushBelow) return y;
    y1[c] = 0.0f;
    return 0.0f;
  }
  static constexpr float kFlushBelow = 1e-30f;
  void retune() { updateCoefficients(resonance, cutoff); }
  void start() { maxCutoff = rate * 0.5f - 10.0f; }
  void settle() {
    cutoff = targetCutoff;
    resonance = targetResonance;
    retune();
  }
};

namespace {

using HP = DSPHighPass::State;

void hpSteady(HP* e, const float* in, float* out, unsigned int frames, int channels, unsigned int mask) {
  if (frames && !fx::bypassFilter(e, in, out, frames, channels, mask, e->cutoff < 2.0f, e->cutoff >= e->maxCutoff))
    fx::runFilter(*e, in, out, frames, channels, mask, e->guard);
}

AUDX_RESULT hpRead(AUDX_DSP_STATE* state, float* in, float* out, unsigned int length, int inch, int) {
  HP* e = fx::effectOf<HP>(state);
  if (!e || !in) return AUDX_OK;
  const unsigned int mask = fx::activeMask(state->speakermask, inch);
  fx::glide(e, length, inch, [&](size_t at, unsigned int frames, bool gliding) {
    if (!gliding)
      hpSteady(e, in + at, out + at, frames, inch, mask);
    else if (mask)
      fx::runFilter(*e, in + at, out + at, frames, inch, mask, e->guard);
    else
      fx::copyFrames(out + at, in + at, frames, inch);
  });
  return AUDX_OK;
}

}  // namespace

AUDX_DSP_DESCRIPTION_EX* DSPHighPass::getDescriptionEx() {
  static AUDX_DSP_DESCRIPTION_EX d = fx::describeEffect<HP>(
      "AUDX Highpass", AUDX_DSP_TYPE_HIGHPASS, gHighpassParams,
      {fx::createFilter<HP>, nullptr, fx::resetEffect<HP>, hpRead, fx::setCutoff<HP>, fx::getCutoff<HP>,
       fx::reportNoMemory<HP>, nullptr});
  return &d;
}

}  // namespace AUDX
