// "AUDX Oscillator": a mono tone and noise generator (sine, square, saws,
// triangle, noise); the square and triangle turn once per phase cycle.
#include "audx_dsp_effect.h"

namespace AUDX {

namespace {

AUDX_DSP_PARAMETERDESC gOscillatorParams[2] = {
    {0.0f, 5.0f, 0.0f, "Oscillator type", "", "Select a waveform type"},
    {1.0f, 22000.0f, 220.0f, "Frequency", "hz", "Playback frequency of tone, for example music note A above middle C is 440.0."},
};

const char* const kOscillatorNames[6] = {"sine", "square", "saw up", "saw down", "triangle", "noise"};

}  // namespace

// The meaning of phase depends on type: radians from 0 to 2 pi for the sine, a 0 to 1 fraction for
// the square and saws, and the output value itself, -1 to 1, for the triangle. increment is
// frequency divided by the sample rate.
struct DSPOscillator::State {
  bool counted = false;
  float increment = 0;
  int type = 0;
  float frequency = 0;
  int direction = 1;
  float phase = 0;
};

namespace {

using OSC = DSPOscillator::State;

AUDX_RESULT oscCreate(AUDX_DSP_STATE* state) {
  fx::constructEffect<OSC>(state);
  return fx::applyDefaults(state);
}

AUDX_RESULT oscRelease(AUDX_DSP_STATE*) { return AUDX_OK; }

// Runs the chosen waveform for one block, giving out the current value before advancing the phase,
// and stores phase and direction at the end so the next block continues without a break.
AUDX_RESULT oscRead(AUDX_DSP_STATE* state, float* in, float* out, unsigned int length, int, int outch) {
  OSC* e = fx::effectOf<OSC>(state);
  if (!e || !in || outch < 1) return AUDX_OK;
  // Mono samples, one per frame of the output; the state in locals, so
  // stores to the output cannot touch it.
  float phase = e->phase;
  const float increment = e->increment;
  int direction = e->direction;
  const int type = e->type;
  for (unsigned int f = 0; f < length; ++f) {
    float v;
    switch (type) {
      case 0:
        v = std::sin(phase);
        // increment is in cycles per frame, so it is scaled to radians: 220 Hz at 48000 Hz is
        // about 0.00458 cycles, or 0.0288 radians. One subtraction is enough to wrap as long as
        // the frequency is below the sample rate.
        phase += increment * 6.2831855f;
        if (phase >= 6.2831855f) phase -= 6.2831855f;
        break;
      case 1:
        v = static_cast<float>(direction);
        phase += increment;
        if (phase >= 1.0f) {
          phase -= 1.0f;
          direction = -direction;
        }
        break;
      case 2:
      case 3:
        v = type == 2 ? 2.0f * phase - 1.0f : 1.0f - 2.0f * phase;
        phase += increment;
        if (phase >= 1.0f) phase -= 1.0f;
        break;
      case 4: {
        v = phase;
        const float step = 2.0f * static_cast<float>(direction) * increment;
        phase += step;
        // A step that would leave -1 to 1 is undone and the direction reversed, so the turning
        // value is given out twice. From 0.998 a step of 0.009 would reach 1.007; phase stays at
        // 0.998 and then goes down.
        if (phase > 1.0f || phase < -1.0f) {
          direction = -direction;
          phase -= step;
        }
        break;
      }
      case 5: {
        // The seed is global, so noise units draw from one shared sequence rather than each having
        // its own.
        unsigned int& seed = gGlobal->randomSeed;
        seed = seed * 214013u + 2531011u;
        // The 15 bits taken give 0 to 32767, which scale to -1 up to just under 1.
        v = static_cast<float>((seed >> 16) & 0x7FFF) * (1.0f / 16384.0f) - 1.0f;
        break;
      }
      default:
        e->phase = phase;
        e->direction = direction;
        return AUDX_OK;
    }
    // Only the first sample of each frame is written; outch serves as the stride.
    out[static_cast<size_t>(f) * outch] = v;
  }
  e->phase = phase;
  e->direction = direction;
  return AUDX_OK;
}

AUDX_RESULT oscSet(AUDX_DSP_STATE* state, int index, float value) {
  OSC* e = fx::effectOf<OSC>(state);
  if (!e) return AUDX_ERR_INVALID_PARAM;
  // The mixer reads what is stored here: it waits for the store.
  fx::DSPLockScope lock(state);
  if (index == 0) {
    e->type = static_cast<int>(value);
    // The phase ranges differ between waveforms, so a value left by the old type could lie outside
    // the new one's range. A frequency change leaves the phase alone, and a sine or saw carries on
    // from where it was.
    e->phase = 0.0f;
  } else if (index == 1) {
    e->frequency = value;
  }
  e->direction = 1;
  int rate = 0;
  AUDX_RESULT r = fx::outputFormat(state, &rate);
  if (r != AUDX_OK) return r;
  e->increment = e->frequency / static_cast<float>(rate);
  return AUDX_OK;
}

AUDX_RESULT oscGet(AUDX_DSP_STATE* state, int index, float* value, char* text) {
  OSC* e = fx::effectOf<OSC>(state);
  if (!e) return AUDX_OK;
  if (index == 0) {
    fx::putValue(value, static_cast<float>(e->type));
    // The range check guards the name table, since oscSet stores the type without limiting it.
    if (e->type >= 0 && e->type < 6) fx::putString(text, kOscillatorNames[e->type]);
  } else if (index == 1) {
    fx::putValue(value, e->frequency);
    fx::putText(text, "%.02f", e->frequency);
  }
  return AUDX_OK;
}

}  // namespace

AUDX_DSP_DESCRIPTION_EX* DSPOscillator::getDescriptionEx() {
  static AUDX_DSP_DESCRIPTION_EX d = fx::describeEffect<OSC>(
      "AUDX Oscillator", AUDX_DSP_TYPE_OSCILLATOR, gOscillatorParams,
      {oscCreate, oscRelease, nullptr, oscRead, oscSet, oscGet, fx::reportNoMemory<OSC>, nullptr}, 1);
  return &d;
}

}  // namespace AUDX
