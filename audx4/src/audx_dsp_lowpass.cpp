// "AUDX Lowpass": a resonant four-pole low-pass of two second-order sections
// made from a Butterworth prototype by the bilinear transform with
// prewarping; cutoff and resonance glide one frame at a time.
#include "audx_dsp_effect.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace AUDX {

namespace {

AUDX_DSP_PARAMETERDESC gLowpassParams[2] = {
    {10.0f, 22000.0f, 5000.0f, "Cutoff freq", "hz", "Lowpass cutoff frequency in hz.   1.0 to output 22000.0.  Default = 5000.0."},
    {1.0f, 10.0f, 1.0f, "Resonance", "", "Lowpass resonance Q value. 1.0 to 10.0.  Default = 1.0."},
};

// The analog prototype of one section: numerator a, denominator b.
struct LowpassProto {
  float a0, a1, a2, b0, b1, b2;
};

}  // namespace

struct DSPLowPass::State : fx::CutoffState {
  static constexpr int kParameters = 2;
  float gain[2] = {1.0f, 1.0f};
  // Section 0's pair, then section 1's pair, each row over the channels (so
  // a frame's channels sit side by side).
  float history[4][fx::kStateChannels] = {};
  float k = 1.0f;
  float coef[2][4] = {};
  LowpassProto proto[2] = {};

  void updateState(float q, float fc) {
    if (q < 1.0f) return;
    const float fs = rate;
    if (fs * 0.5f < fc) fc = fs * 0.5f - 10.0f;
    float kk = 1.0f;
    for (int i = 0; i < 2; ++i) {
      LowpassProto p = proto[i];
      p.b1 /= q;
      const float wp = 2.0f * fs * std::tan(3.1415927f * fc / fs);
      p.a1 /= wp;
      p.a2 /= wp * wp;
      p.b1 /= wp;
      p.b2 /= wp * wp;
      const float fs2 = fs * fs;
      const float ad = 4.0f * p.a2 * fs2 + 2.0f * p.a1 * fs + p.a0;
      const float bd = 4.0f * p.b2 * fs2 + 2.0f * p.b1 * fs + p.b0;
      const float ki = ad / bd;
      coef[i][0] = (2.0f * p.b0 - 8.0f * p.b2 * fs2) / bd;
      coef[i][1] = (4.0f * p.b2 * fs2 - 2.0f * p.b1 * fs + p.b0) / bd;
      coef[i][2] = (2.0f * p.a0 - 8.0f * p.a2 * fs2) / ad;
      coef[i][3] = (4.0f * p.a2 * fs2 - 2.0f * p.a1 * fs + p.a0) / ad;
      // Each section's own pair follows its gain, so the state keeps its
      // proportion to the input and the output stays continuous.
      if (gain[i] != 0.0f) {
        const float scale = ki / gain[i];
        for (int c = 0; c < fx::kStateChannels; ++c) {
          history[2 * i][c] *= scale;
          history[2 * i + 1][c] *= scale;
        }
      }
      gain[i] = ki;
      kk *= ki;
    }
    k = kk;
  }
  void retune() { updateState(resonance, cutoff); }
  void start() {
    maxCutoff = rate * 0.5f - 10.0f;
    proto[0] = {1, 0, 0, 1, 0.76536697f, 1};
    proto[1] = {1, 0, 0, 1, 1.8477590f, 1};
    gain[0] = gain[1] = 1.0f;
  }
  void settle() {
    cutoff = targetCutoff;
    resonance = targetResonance;
    retune();
  }
  void clear() {
    for (auto& row : history)
      for (float& h : row) h = 0.0f;
  }
  float operator()(int c, float x) {
    float out = x * k;
    for (int i = 0; i < 2; ++i) {
      float& h1 = history[2 * i][c];
      float& h2 = history[2 * i + 1][c];
      out = out - h1 * coef[i][0];
      const float n = out - h2 * coef[i][1];
      out = n + h1 * coef[i][2] + h2 * coef[i][3];
      h2 = h1;
      h1 = n;
    }
    return out;
  }
};

namespace {

using LP = DSPLowPass::State;

#if defined(__SSE2__)
// Channels c .. c + lanes - 1 (lanes 2 or 4) of every frame through both
// sections side by side; each lane computes what the scalar step computes.
// Only the lanes' own history is stored back.
void lpLanes(LP* e, const float* in, float* out, unsigned int frames, int channels, int c, int lanes,
             const float* guard) {
  __m128 h[4];
  for (int r = 0; r < 4; ++r) h[r] = _mm_loadu_ps(&e->history[r][c]);
  __m128 k[2][4];
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 4; ++j) k[i][j] = _mm_set1_ps(e->coef[i][j]);
  const __m128 gain = _mm_set1_ps(e->k), g = _mm_loadu_ps(guard);
  for (unsigned int f = 0; f < frames; ++f) {
    const float* x = in + static_cast<size_t>(f) * channels + c;
    const __m128 v = lanes == 4 ? _mm_loadu_ps(x) : _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(x)));
    __m128 o = _mm_mul_ps(_mm_add_ps(v, g), gain);
    for (int i = 0; i < 2; ++i) {
      o = _mm_sub_ps(o, _mm_mul_ps(h[2 * i], k[i][0]));
      const __m128 n = _mm_sub_ps(o, _mm_mul_ps(h[2 * i + 1], k[i][1]));
      o = _mm_add_ps(_mm_add_ps(n, _mm_mul_ps(h[2 * i], k[i][2])), _mm_mul_ps(h[2 * i + 1], k[i][3]));
      h[2 * i + 1] = h[2 * i];
      h[2 * i] = n;
    }
    float* y = out + static_cast<size_t>(f) * channels + c;
    if (lanes == 4) _mm_storeu_ps(y, o);
    else _mm_storel_pi(reinterpret_cast<__m64*>(y), o);
  }
  for (int r = 0; r < 4; ++r) {
    if (lanes == 4) _mm_storeu_ps(&e->history[r][c], h[r]);
    else _mm_storel_pi(reinterpret_cast<__m64*>(&e->history[r][c]), h[r]);
  }
}
#endif

void lpSteady(LP* e, const float* in, float* out, unsigned int frames, int channels, unsigned int mask) {
  if (!frames || fx::bypassFilter(e, in, out, frames, channels, mask, e->cutoff >= e->maxCutoff, e->cutoff < 10.0f))
    return;
#if defined(__SSE2__)
  // Six or eight channels, all processed: four (and two) lanes at a time.
  // With an even width each channel keeps one guard sign, as in the
  // scalar loop's fixed widths.
  if ((channels == 6 || channels == 8) && mask == fx::activeMask(0xFFFF, channels)) {
    const float guard[4] = {e->guard, -e->guard, e->guard, -e->guard};
    lpLanes(e, in, out, frames, channels, 0, 4, guard);
    lpLanes(e, in, out, frames, channels, 4, channels - 4, guard);
    return;
  }
#endif
  fx::runFilter(*e, in, out, frames, channels, mask, e->guard);
}

AUDX_RESULT lpRead(AUDX_DSP_STATE* state, float* in, float* out, unsigned int length, int inch, int) {
  LP* e = fx::effectOf<LP>(state);
  if (!e || !in) return AUDX_OK;
  const unsigned int mask = fx::activeMask(state->speakermask, inch);
  fx::glide(e, length, inch,
            [&](size_t at, unsigned int frames, bool) { lpSteady(e, in + at, out + at, frames, inch, mask); });
  return AUDX_OK;
}

}  // namespace

AUDX_DSP_DESCRIPTION_EX* DSPLowPass::getDescriptionEx() {
  static AUDX_DSP_DESCRIPTION_EX d = fx::describeEffect<LP>(
      "AUDX Lowpass", AUDX_DSP_TYPE_LOWPASS, gLowpassParams,
      {fx::createFilter<LP>, nullptr, nullptr, lpRead, fx::setCutoff<LP>, fx::getCutoff<LP>,
       fx::reportNoMemory<LP>, nullptr});
  return &d;
}

}  // namespace AUDX
