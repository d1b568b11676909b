// "AUDX Delay": a fixed delay per channel (up to 16 channels) over one
// interleaved float line sized by the maximum delay.
#include "audx_dsp_effect.h"

namespace AUDX {

namespace {

// Delays each channel by its own time, using one circular float line with a single write position
// and a read position per channel. dlySet only records targets; dlyRead compares them with the
// applied values at the start of a block, rebuilds the line when the maximum or the channel count
// changed, and moves read positions when a delay changed. It then writes input and reads output in
// runs that stop wherever either position wraps. The first sixteen rows are the channel delays and
// index 16 is the maximum, as dlySet and dlyGet expect.
AUDX_DSP_PARAMETERDESC gDelayParams[17] = {
    {0.0f, 10000.0f, 0.0f, "Delay ch0", "ms", "Channel #0 delay in ms.  0  to 10000.  Default = 0."},
    {0.0f, 10000.0f, 0.0f, "Delay ch1", "ms", "Channel #1 delay in ms.  0  to 10000.  Default = 0."},
    {0.0f, 10000.0f, 0.0f, "Delay ch2", "ms", "Channel #2 delay in ms.  0  to 10000.  Default = 0."},
    {0.0f, 10000.0f, 0.0f, "Delay ch3", "ms", "Channel #3 delay in ms.  0  to 10000.  Default = 0."},
    {0.0f, 10000.0f, 0.0f, "Delay ch4", "ms", "Channel #4 delay in ms.  0  to 10000.  Default = 0."},
    {0.0f, 10000.0f, 0.0f, "Delay ch5", "ms", "Channel #5 delay in ms.  0  to 10000.  Default = 0."},
    {0.0f, 10000.0f, 0.0f, "Delay ch6", "ms", "Channel #6 delay in ms.  0  to 10000.  Default = 0."},
    {0.0f, 10000.0f, 0.0f, "Delay ch7", "ms", "Channel #7 delay in ms.  0  to 10000.  Default = 0."},
    {0.0f, 10000.0f, 0.0f, "Delay ch8", "ms", "Channel #8 delay in ms.  0  to 10000.  Default = 0."},
    {0.0f, 10000.0f, 0.0f, "Delay ch9", "ms", "Channel #9 delay in ms.  0  to 10000.  Default = 0."},
    {0.0f, 10000.0f, 0.0f, "Delay ch10", "ms", "Channel #10 delay in ms.  0  to 10000.  Default = 0."},
    {0.0f, 10000.0f, 0.0f, "Delay ch11", "ms", "Channel #11 delay in ms.  0  to 10000.  Default = 0."},
    {0.0f, 10000.0f, 0.0f, "Delay ch12", "ms", "Channel #12 delay in ms.  0  to 10000.  Default = 0."},
    {0.0f, 10000.0f, 0.0f, "Delay ch13", "ms", "Channel #13 delay in ms.  0  to 10000.  Default = 0."},
    {0.0f, 10000.0f, 0.0f, "Delay ch14", "ms", "Channel #14 delay in ms.  0  to 10000.  Default = 0."},
    {0.0f, 10000.0f, 0.0f, "Delay ch15", "ms", "Channel #15 delay in ms.  0  to 10000.  Default = 0."},
    {1.0f, 10000.0f, 10.0f, "Max delay", "ms", "Maximum delay in ms.  1  to 10000.  Default = 10."},
};

}  // namespace

struct DSPDelay::State {
  static constexpr int kChannels = fx::kStateChannels;
  bool counted = false;
  // The target fields hold what was requested, while maxDelay and delay hold what the line
  // currently uses; a difference tells dlyRead to act.
  float maxDelay = 0, targetMax = 0;
  float delay[kChannels] = {}, target[kChannels] = {};
  unsigned int frames[kChannels] = {};
  float* line = nullptr;
  // The raw allocation, and the pointer to free; line is the aligned address inside it.
  void* memory = nullptr;
  unsigned int bytes = 0, length = 0, write = 0;
  unsigned int read[kChannels] = {};
  // Columns of the line (the input's channels, at most 16).
  int channels = 0;
  unsigned int lastMask = 0xFFFF;
  int rate = 0;

  unsigned int framesOf(float ms) const {
    // Rounds to the nearest frame: 1.5 ms at 44100 Hz is 66.15, so 66 frames.
    return static_cast<unsigned int>(static_cast<int>(ms * static_cast<float>(rate) / 1000.0f + 0.5f));
  }
  void freeLine() {
    if (memory) AUDX_Memory_Free(memory);
    memory = nullptr;
    line = nullptr;
    bytes = length = 0;
  }
  AUDX_RESULT build() {
    freeLine();
    // The extra frame keeps the longest delay distinct from no delay, as a distance of length
    // would wrap onto the write position. At 48000 Hz, 10 ms needs 480 frames and a length of 481.
    length = static_cast<unsigned int>(static_cast<int>(static_cast<float>(rate) * maxDelay / 1000.0f + 0.5f)) + 1;
    if (channels <= 0) return AUDX_OK;
    bytes = length * static_cast<unsigned int>(channels) * 4;
    memory = AUDX_Memory_Calloc(bytes + 16);
    if (!memory) {
      bytes = length = 0;
      return AUDX_ERR_MEMORY;
    }
    // Rounds up to a multiple of 16. This skips at most 15 bytes, which the 16 extra bytes
    // allocated above cover.
    line = reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(memory) + 15) & ~static_cast<uintptr_t>(15));
    return AUDX_OK;
  }
  void reset() {
    write = 0;
    // With the write position at 0, a delay of 480 in a line of 481 starts reading at frame 1. A
    // zero delay, or one that does not fit, reads at the write position.
    for (int c = 0; c < kChannels; ++c) read[c] = frames[c] && frames[c] < length ? length - frames[c] : 0;
    if (line) std::memset(line, 0, bytes);
  }
};

namespace {

using DLY = DSPDelay::State;

AUDX_RESULT dlyCreate(AUDX_DSP_STATE* state) {
  DLY* e = fx::constructEffect<DLY>(state);
  e->channels = 0;
  e->lastMask = 0xFFFF;
  AUDX_RESULT r = fx::applyDefaults(state);
  if (r != AUDX_OK) return r;
  // The order matters from here: the maximum and the rate must be known before delays become
  // frames, and reset() needs both the frame counts and the built length.
  e->maxDelay = e->targetMax;
  int outch = 0;
  r = fx::outputFormat(state, &e->rate, &outch);
  if (r != AUDX_OK) return r;
  e->channels = outch < DLY::kChannels ? outch : DLY::kChannels;
  for (int c = 0; c < DLY::kChannels; ++c) {
    e->delay[c] = e->target[c] < e->maxDelay ? e->target[c] : e->maxDelay;
    e->frames[c] = e->framesOf(e->delay[c]);
  }
  r = e->build();
  if (r != AUDX_OK) return r;
  e->reset();
  return AUDX_OK;
}

AUDX_RESULT dlyRelease(AUDX_DSP_STATE* state) {
  if (DLY* e = fx::effectOf<DLY>(state)) e->freeLine();
  return AUDX_OK;
}

AUDX_RESULT dlyReset(AUDX_DSP_STATE* state) {
  if (DLY* e = fx::effectOf<DLY>(state)) e->reset();
  return AUDX_OK;
}

AUDX_RESULT dlyRead(AUDX_DSP_STATE* state, float* in, float* out, unsigned int length, int inch, int outch) {
  DLY* e = fx::effectOf<DLY>(state);
  if (!e || !in) return AUDX_OK;
  fx::outputFormat(state, &e->rate);
  const int lc = inch < DLY::kChannels ? inch : DLY::kChannels;
  bool rebuilt = false;
  if (lc != e->channels || e->targetMax != e->maxDelay) {
    e->channels = lc;
    e->maxDelay = e->targetMax;
    // A failed build leaves no line and a length of 0, so later calls with the same settings copy
    // the input through.
    if (e->build() != AUDX_OK) return AUDX_ERR_MEMORY;
    rebuilt = true;
  }
  // A new line (a smaller maximum) takes every channel's delay again, so
  // none reads past its end.
  for (int c = 0; c < lc; ++c) {
    if (!rebuilt && e->target[c] == e->delay[c]) continue;
    // The clamp changes the target itself, so dlyGet then reports the reduced delay, and raising
    // the maximum later does not bring the old value back.
    if (e->target[c] > e->maxDelay) e->target[c] = e->maxDelay;
    e->delay[c] = e->target[c];
    e->frames[c] = e->framesOf(e->delay[c]);
    // The rate is refreshed on every call but the line keeps the length it was built with, so the
    // count is held below that length.
    if (e->frames[c] >= e->length) e->frames[c] = e->length ? e->length - 1 : 0;
    // Steps back from the write position and wraps: writing at 100 with a delay of 480 in 481
    // frames reads at 101.
    e->read[c] = e->write >= e->frames[c] ? e->write - e->frames[c] : e->write + e->length - e->frames[c];
  }
  // This has to follow the loop above, since it sets the write position to 0 and derives the read
  // positions again from the new frame counts.
  if (rebuilt || !e->line) e->reset();
  const unsigned int mask = fx::activeMask(state->speakermask, inch);
  // A channel whose mask bit changed gets its column silenced, so sound from before the switch is
  // not heard later.
  const unsigned int changed = (mask ^ e->lastMask) & fx::activeMask(0xFFFF, lc);
  if (changed && e->line)
    for (int c = 0; c < lc; ++c)
      if (changed & (1u << c))
        for (unsigned int f = 0; f < e->length; ++f) e->line[static_cast<size_t>(f) * lc + c] = 0.0f;
  e->lastMask = state->speakermask;
  if (!e->line || !mask) {
    fx::copyFrames(out, in, length, outch);
    return AUDX_OK;
  }
  for (int c = lc; c < inch; ++c) fx::copyChannel(out, in, length, inch, c);
  unsigned int done = 0;
  while (done < length) {
    // A piece ends where the write position wraps. With length 481, write at 400 and a block of
    // 1024 frames, the pieces are 81, 481 and 462.
    unsigned int piece = e->length - e->write;
    if (piece > length - done) piece = length - done;
    // Each channel's column is its own: a channel at a time, in runs that
    // end where its read position wraps.
    for (int c = 0; c < lc; ++c) {
      float* w = e->line + static_cast<size_t>(e->write) * lc + c;
      const float* x = in + static_cast<size_t>(done) * inch + c;
      float* y = out + static_cast<size_t>(done) * inch + c;
      unsigned int r = e->read[c];
      for (unsigned int f = 0; f < piece;) {
        unsigned int run = e->length - r;
        if (run > piece - f) run = piece - f;
        const float* src = e->line + static_cast<size_t>(r) * lc + c;
        for (unsigned int k = f; k < f + run; ++k) {
          // The store must come before the load: with a zero delay both touch the same frame, and
          // the output is then the current input.
          w[static_cast<size_t>(k) * lc] = x[static_cast<size_t>(k) * inch];
          y[static_cast<size_t>(k) * inch] = src[static_cast<size_t>(k - f) * lc];
        }
        f += run;
        r += run;
        if (r >= e->length) r = 0;
      }
      e->read[c] = r;
    }
    done += piece;
    // The write position moves only after all channels are done, because each of them starts this
    // piece from it.
    e->write += piece;
    if (e->write >= e->length) e->write = 0;
  }
  return AUDX_OK;
}

AUDX_RESULT dlySet(AUDX_DSP_STATE* state, int index, float value) {
  DLY* e = fx::effectOf<DLY>(state);
  if (!e) return AUDX_ERR_INVALID_PARAM;
  // The mixer reads what is stored here: it waits for the store.
  fx::DSPLockScope lock(state);
  // No memory is allocated here; the next dlyRead applies the new target. Other indices are
  // ignored and still return AUDX_OK.
  if (index >= 0 && index < 16) e->target[index] = value;
  else if (index == 16) e->targetMax = value;
  return AUDX_OK;
}

AUDX_RESULT dlyGet(AUDX_DSP_STATE* state, int index, float* value, char* text) {
  DLY* e = fx::effectOf<DLY>(state);
  if (!e || index < 0 || index > 16) return AUDX_OK;
  const float v = index < 16 ? e->target[index] : e->targetMax;
  fx::putValue(value, v);
  fx::putText(text, "%.02f", v);
  return AUDX_OK;
}

AUDX_RESULT dlyMemory(AUDX_DSP_STATE* state, MemoryTracker* tracker) {
  DLY* e = fx::effectOf<DLY>(state);
  // Adds the 16 alignment bytes, which e->bytes leaves out.
  return e ? fx::reportMemory(e->counted, tracker, e->memory ? e->bytes + 16 : 0) : AUDX_OK;
}

}  // namespace

AUDX_DSP_DESCRIPTION_EX* DSPDelay::getDescriptionEx() {
  static AUDX_DSP_DESCRIPTION_EX d = fx::describeEffect<DLY>(
      "AUDX Delay", AUDX_DSP_TYPE_DELAY, gDelayParams,
      {dlyCreate, dlyRelease, dlyReset, dlyRead, dlySet, dlyGet, dlyMemory, nullptr});
  return &d;
}

}  // namespace AUDX
