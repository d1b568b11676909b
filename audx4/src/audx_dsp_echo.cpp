// "AUDX Echo": a feedback echo per channel over a 16-bit delay line that is
// rebuilt in read when the delay or the channel count changes.
#include "audx_dsp_effect.h"

namespace AUDX {

namespace {

AUDX_DSP_PARAMETERDESC gEchoParams[5] = {
    {1.0f, 5000.0f, 500.0f, "Delay", "ms", "Echo delay in ms.  10  to 5000.  Default = 500."},
    {0.0f, 1.0f, 0.5f, "Decay", "%", "Echo decay per delay.  0 to 1.  1.0 = No decay, 0.0 = total decay.  Default = 0.5."},
    {0.0f, 16.0f, 0.0f, "Max channels", "channels", "Maximum channels supported.  0 to 16.  0 = same as audx's default output polyphony, 1 = mono, 2 = stereo etc.  Default = 0.  It is suggested to leave at 0!"},
    {0.0f, 1.0f, 1.0f, "Drymix", "%", "Volume of original signal to pass to output.  0.0 to 1.0. Default = 1.0."},
    {0.0f, 1.0f, 1.0f, "Wetmix", "%", "Volume of echo delay signal to pass to output.  0.0 to 1.0. Default = 1.0."},
};

}  // namespace

struct DSPEcho::State {
  bool counted = false;
  float delay = 0, decay = 0, dry = 0, wet = 0;
  float targetDelay = 0, targetDecay = 0;
  int maxChannels = 0;
  float targetDry = 0, targetWet = 0;
  short* line = nullptr;
  void* memory = nullptr;
  unsigned int bytes = 0;
  unsigned int position = 0, length = 0;
  int channels = 0, targetChannels = 0;
  unsigned int lastMask = 0xFFFF;

  void freeLine() {
    if (memory) AUDX_Memory_Free(memory);
    memory = nullptr;
    line = nullptr;
    bytes = length = position = 0;
  }
  // Builds the line for the current delay and channel count.
  AUDX_RESULT build(int rate) {
    freeLine();
    length = static_cast<unsigned int>(static_cast<int>(static_cast<float>(rate) * delay) / 1000);
    if (length == 0 || channels <= 0) return AUDX_OK;
    bytes = length * static_cast<unsigned int>(channels) * 2;
    memory = AUDX_Memory_Calloc(bytes + 16);
    if (!memory) {
      bytes = length = 0;
      return AUDX_ERR_MEMORY;
    }
    line = reinterpret_cast<short*>((reinterpret_cast<uintptr_t>(memory) + 15) & ~static_cast<uintptr_t>(15));
    return AUDX_OK;
  }
};

namespace {

using ECHO = DSPEcho::State;

AUDX_RESULT echoCreate(AUDX_DSP_STATE* state) {
  ECHO* e = fx::constructEffect<ECHO>(state);
  e->channels = 0;
  e->lastMask = 0xFFFF;
  AUDX_RESULT r = fx::applyDefaults(state);
  if (r != AUDX_OK) return r;
  e->channels = e->targetChannels;
  e->delay = e->targetDelay;
  e->decay = e->targetDecay;
  e->dry = e->targetDry;
  e->wet = e->targetWet;
  int rate = 0;
  r = fx::outputFormat(state, &rate);
  return r == AUDX_OK ? e->build(rate) : r;
}

AUDX_RESULT echoRelease(AUDX_DSP_STATE* state) {
  if (ECHO* e = fx::effectOf<ECHO>(state)) e->freeLine();
  return AUDX_OK;
}

AUDX_RESULT echoReset(AUDX_DSP_STATE* state) {
  ECHO* e = fx::effectOf<ECHO>(state);
  if (!e) return AUDX_OK;
  e->position = 0;
  if (e->line) std::memset(e->line, 0, e->bytes);
  return AUDX_OK;
}

AUDX_RESULT echoRead(AUDX_DSP_STATE* state, float* in, float* out, unsigned int length, int inch, int) {
  ECHO* e = fx::effectOf<ECHO>(state);
  if (!e || !in) return AUDX_OK;
  if (e->targetChannels != e->channels || e->targetDelay != e->delay) {
    e->channels = e->targetChannels;
    e->delay = e->targetDelay;
    int rate = 0;
    fx::outputFormat(state, &rate);
    if (e->build(rate) != AUDX_OK) return AUDX_ERR_MEMORY;
  }
  e->decay = e->targetDecay;
  e->dry = e->targetDry;
  e->wet = e->targetWet;
  const unsigned int mask = fx::activeMask(state->speakermask, inch);
  // The line holds `channels` columns; an input wider than that passes through.
  const bool fits = e->line && inch <= e->channels;
  const unsigned int changed = (mask ^ e->lastMask) & fx::activeMask(0xFFFF, inch);
  if (changed && fits)
    for (int c = 0; c < inch; ++c)
      if (changed & (1u << c))
        for (unsigned int f = 0; f < e->length; ++f) e->line[static_cast<size_t>(f) * inch + c] = 0;
  e->lastMask = state->speakermask;
  if (!fits || !mask) {
    fx::copyFrames(out, in, length, inch);
    return AUDX_OK;
  }
  unsigned int done = 0;
  while (done < length) {
    unsigned int piece = e->length - e->position;
    if (piece > length - done) piece = length - done;
    for (unsigned int f = 0; f < piece; ++f) {
      const size_t io = static_cast<size_t>(done + f) * inch;
      short* l = e->line + static_cast<size_t>(e->position + f) * inch;
      for (int c = 0; c < inch; ++c) {
        const float x = in[io + c];
        if (!(mask & (1u << c))) {
          out[io + c] = x;
          continue;
        }
        const float d = static_cast<float>(l[c]) * 3.0518509e-5f;
        out[io + c] = d * e->wet + x * e->dry;
        const float v = x + d * e->decay;
        l[c] = v > 1.0f ? static_cast<short>(32767) : (v < -1.0f ? static_cast<short>(-32768) : static_cast<short>(v * 32767.0f));
      }
    }
    done += piece;
    e->position += piece;
    if (e->position >= e->length) e->position = 0;
  }
  return AUDX_OK;
}

AUDX_RESULT echoSet(AUDX_DSP_STATE* state, int index, float value) {
  ECHO* e = fx::effectOf<ECHO>(state);
  if (!e) return AUDX_ERR_INVALID_PARAM;
  // The mixer reads what is stored here: it waits for the store.
  fx::DSPLockScope lock(state);
  AUDX_RESULT r = fx::outputFormat(state, nullptr, &e->targetChannels);
  if (r != AUDX_OK) return r;
  switch (index) {
    case 0: e->targetDelay = value; break;
    case 1: e->targetDecay = value; break;
    case 2:
      e->maxChannels = static_cast<int>(value);
      if (e->maxChannels != 0) e->targetChannels = e->maxChannels;
      break;
    case 3: e->targetDry = value; break;
    case 4: e->targetWet = value; break;
    default: break;
  }
  return AUDX_OK;
}

AUDX_RESULT echoGet(AUDX_DSP_STATE* state, int index, float* value, char* text) {
  ECHO* e = fx::effectOf<ECHO>(state);
  if (!e) return AUDX_OK;
  switch (index) {
    case 0: fx::putValue(value, e->targetDelay); fx::putText(text, "%.02f", e->targetDelay); break;
    case 1: fx::putValue(value, e->targetDecay); fx::putText(text, "%.1f", e->targetDecay * 100.0f); break;
    case 2: fx::putValue(value, static_cast<float>(e->maxChannels)); fx::putInt(text, e->maxChannels); break;
    case 3: fx::putValue(value, e->targetDry); fx::putText(text, "%.1f", e->targetDry * 100.0f); break;
    case 4: fx::putValue(value, e->targetWet); fx::putText(text, "%.1f", e->targetWet * 100.0f); break;
    default: break;
  }
  return AUDX_OK;
}

AUDX_RESULT echoMemory(AUDX_DSP_STATE* state, MemoryTracker* tracker) {
  ECHO* e = fx::effectOf<ECHO>(state);
  return e ? fx::reportMemory(e->counted, tracker, e->memory ? e->bytes + 16 : 0) : AUDX_OK;
}

}  // namespace

AUDX_DSP_DESCRIPTION_EX* DSPEcho::getDescriptionEx() {
  static AUDX_DSP_DESCRIPTION_EX d = fx::describeEffect<ECHO>(
      "AUDX Echo", AUDX_DSP_TYPE_ECHO, gEchoParams,
      {echoCreate, echoRelease, echoReset, echoRead, echoSet, echoGet, echoMemory, nullptr});
  return &d;
}

}  // namespace AUDX
