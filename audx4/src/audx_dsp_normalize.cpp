// "AUDX Normalize": raises quiet signals toward full scale, following peaks
// and letting the followed peak fall slowly.
#include "audx_dsp_effect.h"

namespace AUDX {

namespace {

AUDX_DSP_PARAMETERDESC gNormalizeParams[3] = {
    {0.0f, 20000.0f, 5000.0f, "Fade in time", "seconds", "Time to ramp the silence to full in ms.  0.0 to 20000.0. Default = 5000.0."},
    {0.0f, 1.0f, 0.1f, "Lowest volume", "", "Lower volume range threshold to ignore.  0.0 to 1.0.  Default = 0.1.  Raise higher to stop amplification of very quiet signals."},
    {0.0f, 100000.0f, 20.0f, "Maximum amp", "x", "Maximum amplification allowed.  1.0 to 100000.0.  Default = 20.0.  1.0 = no amplifaction, higher values allow more boost."},
};

}  // namespace

// The parameters lowest, maximum and fadeTime (in milliseconds) are stored as set. step is derived
// from fadeTime and rate and is the amount by which peak falls in each frame.
struct DSPNormalize::State {
  bool counted = false;
  float lowest = 0, maximum = 0, fadeTime = 0, step = 1, peak = 1, second = 1;
  int rate = 48000;
};

namespace {

using NORM = DSPNormalize::State;

// The rate has to be stored before the defaults are applied, because normSet divides by it to
// derive step. If the format can't be read, creation stops with that error.
AUDX_RESULT normCreate(AUDX_DSP_STATE* state) {
  NORM* e = fx::constructEffect<NORM>(state);
  AUDX_RESULT r = fx::outputFormat(state, &e->rate);
  if (r != AUDX_OK) return r;
  e->peak = e->second = 1.0f;
  return fx::applyDefaults(state);
}

// A peak of 1 means a gain of about 1, so after a reset quiet material is brought up gradually
// over the fade time. The parameters are kept.
AUDX_RESULT normReset(AUDX_DSP_STATE* state) {
  if (NORM* e = fx::effectOf<NORM>(state)) e->peak = e->second = 1.0f;
  return AUDX_OK;
}

AUDX_RESULT normRelease(AUDX_DSP_STATE*) { return AUDX_OK; }

// Each frame lowers the followed peak by step, raises it at once to the loudest followed sample,
// and scales the frame by the reciprocal. The peak is updated before the gain is taken, so a
// sudden loud sample is already covered by its own frame's gain. One gain serves all followed
// channels, which keeps their balance.
AUDX_RESULT normRead(AUDX_DSP_STATE* state, float* in, float* out, unsigned int length, int inch, int) {
  NORM* e = fx::effectOf<NORM>(state);
  if (!e || !in) return AUDX_OK;
  const unsigned int mask = fx::activeMask(state->speakermask, inch);
  if (!mask) {
    fx::copyFrames(out, in, length, inch);
    return AUDX_OK;
  }
  // The followed peak in a local: stores to the output cannot touch it.
  float peak = e->peak;
  const float step = e->step, lowest = e->lowest, maximum = e->maximum;
  // Channels past kStateChannels are neither followed nor scaled; they are copied.
  const int processed = inch < fx::kStateChannels ? inch : fx::kStateChannels;
  // With every channel followed, the frame loop drops the mask tests.
  const bool whole = inch <= fx::kStateChannels && mask == fx::activeMask(0xFFFF, inch);
  for (unsigned int f = 0; f < length; ++f) {
    const float* x = in + static_cast<size_t>(f) * inch;
    float* y = out + static_cast<size_t>(f) * inch;
    peak -= step;
    // The floor bounds the boost: with lowest at 0.1 the gain can't pass 10, even if maximum is
    // 20.
    if (peak < lowest) peak = lowest;
    for (int c = 0; c < processed; ++c)
      if ((whole || (mask & (1u << c))) && std::fabs(x[c]) > peak) peak = std::fabs(x[c]);
    // With lowest at 0, silence lets the peak reach 0, and the test avoids dividing by it. A peak
    // of 0.02 would ask for a gain of 50, which the next line cuts to maximum.
    float gain = peak > 0.0f ? 1.0f / peak : maximum;
    if (gain > maximum) gain = maximum;
    if (whole) {
      for (int c = 0; c < inch; ++c) y[c] = x[c] * gain;
    } else {
      for (int c = 0; c < inch; ++c) y[c] = (c < processed && (mask & (1u << c))) ? x[c] * gain : x[c];
    }
  }
  e->peak = peak;
  return AUDX_OK;
}

AUDX_RESULT normSet(AUDX_DSP_STATE* state, int index, float value) {
  NORM* e = fx::effectOf<NORM>(state);
  if (!e) return AUDX_ERR_INVALID_PARAM;
  // The mixer reads what is stored here: it waits for the store.
  fx::DSPLockScope lock(state);
  if (index == 0) e->fadeTime = value;
  else if (index == 1) e->lowest = value;
  else if (index == 2) e->maximum = value;
  // The fade time is turned into frames: 5000 ms at 48000 Hz is 240000 frames, so peak falls by
  // 1/240000 a frame. A zero time gives a step of 1, which drops a full-scale peak within one
  // frame.
  e->step = e->fadeTime == 0.0f ? 1.0f : 1.0f / (e->fadeTime * static_cast<float>(e->rate) / 1000.0f);
  return AUDX_OK;
}

AUDX_RESULT normGet(AUDX_DSP_STATE* state, int index, float* value, char* text) {
  NORM* e = fx::effectOf<NORM>(state);
  // The index is checked here because it is used directly to subscript values below.
  if (!e || index < 0 || index > 2) return AUDX_OK;
  const float values[3] = {e->fadeTime, e->lowest, e->maximum};
  fx::putValue(value, values[index]);
  fx::putText(text, "%.02f", values[index]);
  return AUDX_OK;
}

}  // namespace

AUDX_DSP_DESCRIPTION_EX* DSPNormalize::getDescriptionEx() {
  static AUDX_DSP_DESCRIPTION_EX d = fx::describeEffect<NORM>(
      "AUDX Normalize", AUDX_DSP_TYPE_NORMALIZE, gNormalizeParams,
      {normCreate, normRelease, normReset, normRead, normSet, normGet, fx::reportNoMemory<NORM>, nullptr});
  return &d;
}

}  // namespace AUDX
