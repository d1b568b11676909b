// "AUDX Compressor": a peak-following limiter with attack, release and
// make-up gain.
#include "audx_dsp_effect.h"

namespace AUDX {

namespace {

// Limits the level by following the peak of the active channels, smoothing its ratio to the
// threshold, and dividing the signal by that ratio while it exceeds 1. compSet converts dB and ms
// settings into linear factors and per-frame coefficients at the output rate. compRead selects a
// compFrames variant by channel count and mask, and that loop carries the followers and the
// smoothed ratio from block to block in the state. Parameter order here matches the indices in
// compSet and compGet.
AUDX_DSP_PARAMETERDESC gCompressorParams[4] = {
    {-60.0f, 0.0f, 0.0f, "Threshold", "dB", "Compressor threshold [-60dB, 0dB]  Default = 0dB."},
    {10.0f, 200.0f, 50.0f, "Attack", "ms", "Compressor attack time. [10ms,200ms]  Default = 50ms."},
    {20.0f, 1000.0f, 50.0f, "Release", "ms", "Compressor release time. [10ms,1000ms]  Default = 50ms."},
    {0.0f, 30.0f, 0.0f, "Make up gain", "dB", "Compressor make up gain [0dB, 30dB]  Default = 0dB."},
};

}  // namespace

struct DSPCompressor::State {
  bool counted = false;
  // The Db and Ms fields keep the values as set, for compGet; the frame loop uses only the derived
  // ones beside them.
  float thresholdDb = 0, threshold = 1, attackMs = 0, attack = 0, releaseMs = 0, release = 0, makeupDb = 0,
        makeup = 1, decay = 0;
  // A smoothed peak-to-threshold ratio, not a multiplier: the larger it is, the quieter the
  // output.
  float gain = 1.0f;
  float follower[fx::kStateChannels] = {};
};

namespace {

using COMP = DSPCompressor::State;

AUDX_RESULT compCreate(AUDX_DSP_STATE* state) {
  COMP* e = fx::constructEffect<COMP>(state);
  e->gain = 1.0f;
  return fx::applyDefaults(state);
}

// The frame loop. With N > 0 the input has N channels, all followed (the
// followers then stay in registers); N = 0 takes the mask.
template <int N>
void compFrames(COMP* e, const float* in, float* out, unsigned int length, int inch, unsigned int mask) {
  if constexpr (N > 0) inch = N;
  const int processed = inch < fx::kStateChannels ? inch : fx::kStateChannels;
  // Followers and gain in locals: stores to the output cannot touch them.
  float follower[fx::kStateChannels];
  std::memcpy(follower, e->follower, sizeof follower);
  float gain = e->gain;
  const float decay = e->decay, threshold = e->threshold, attack = e->attack, release = e->release,
              makeup = e->makeup;
  for (unsigned int f = 0; f < length; ++f) {
    const float* x = in + static_cast<size_t>(f) * inch;
    float* y = out + static_cast<size_t>(f) * inch;
    float peak = 0.0f;
    for (int c = 0; c < processed; ++c) {
      if (N == 0 && !(mask & (1u << c))) continue;
      // A follower rises at once but falls by a fixed step. At 48000 Hz the step is 10 / 48000, so
      // it drops from 1.0 to 0 in 4800 frames, or 100 ms. It cannot go negative, as the absolute
      // sample replaces it first.
      float fl = follower[c] - decay;
      const float a = std::fabs(x[c]);
      if (a > fl) fl = a;
      follower[c] = fl;
      if (fl > peak) peak = fl;
    }
    const float level = peak / threshold;
    const float coef = level > 1.0f ? attack : release;
    // Moves gain towards level, keeping the fraction coef of the gap each frame. With threshold
    // 0.1 and a steady peak of 0.5, gain settles at 5 and the peak leaves at 0.1 before make-up.
    // Under the threshold gain may sink below 1, and reduction starts only once it climbs past 1
    // again.
    gain = level + coef * (gain - level);
    const float factor = gain > 1.0f ? makeup / gain : makeup;
    // All processed channels share one factor, which preserves the balance between them; the
    // others are copied.
    for (int c = 0; c < inch; ++c) y[c] = (N > 0 || (c < processed && (mask & (1u << c)))) ? x[c] * factor : x[c];
  }
  std::memcpy(e->follower, follower, sizeof follower);
  e->gain = gain;
}

AUDX_RESULT compRead(AUDX_DSP_STATE* state, float* in, float* out, unsigned int length, int inch, int) {
  COMP* e = fx::effectOf<COMP>(state);
  if (!e || !in) return AUDX_OK;
  const unsigned int mask = fx::activeMask(state->speakermask, inch);
  if (!mask) {
    fx::copyFrames(out, in, length, inch);
    return AUDX_OK;
  }
  fx::byWidth(inch, mask, [&](auto width) { compFrames<decltype(width)::value>(e, in, out, length, inch, mask); });
  return AUDX_OK;
}

AUDX_RESULT compSet(AUDX_DSP_STATE* state, int index, float value) {
  COMP* e = fx::effectOf<COMP>(state);
  if (!e) return AUDX_ERR_INVALID_PARAM;
  // The mixer reads what is stored here: it waits for the store.
  fx::DSPLockScope lock(state);
  int rate = 0;
  // The coefficients depend on the rate, so without one nothing is stored and the old settings
  // stay.
  AUDX_RESULT r = fx::outputFormat(state, &rate);
  if (r != AUDX_OK) return r;
  const float fs = static_cast<float>(rate);
  e->decay = 10.0f / fs;
  switch (index) {
    case 0:
      e->thresholdDb = value;
      e->threshold = static_cast<float>(std::pow(10.0, static_cast<double>(value) / 20.0));
      break;
    case 1:
      e->attackMs = value;
      // The gap to the level shrinks to 1/e over the attack time: 50 ms at 48000 Hz gives
      // exp(-1/2400), about 0.99958.
      e->attack = std::exp(-1000.0f / (value * fs));
      break;
    case 2:
      e->releaseMs = value;
      e->release = std::exp(-1000.0f / (value * fs));
      break;
    case 3:
      e->makeupDb = value;
      e->makeup = static_cast<float>(std::pow(10.0, static_cast<double>(value) / 20.0));
      break;
    default: break;
  }
  return AUDX_OK;
}

AUDX_RESULT compGet(AUDX_DSP_STATE* state, int index, float* value, char* text) {
  COMP* e = fx::effectOf<COMP>(state);
  if (!e || index < 0 || index > 3) return AUDX_OK;
  const float values[4] = {e->thresholdDb, e->attackMs, e->releaseMs, e->makeupDb};
  fx::putValue(value, values[index]);
  fx::putText(text, "%.02f", values[index]);
  return AUDX_OK;
}

}  // namespace

AUDX_DSP_DESCRIPTION_EX* DSPCompressor::getDescriptionEx() {
  static AUDX_DSP_DESCRIPTION_EX d = fx::describeEffect<COMP>(
      "AUDX Compressor", AUDX_DSP_TYPE_COMPRESSOR, gCompressorParams,
      {compCreate, nullptr, nullptr, compRead, compSet, compGet, fx::reportNoMemory<COMP>, nullptr});
  return &d;
}

}  // namespace AUDX
