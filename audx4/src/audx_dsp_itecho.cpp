// "AUDX IT Echo": the two-channel float echo of IT songs, with separate left
// and right delay lines rebuilt under the DSP lock when a delay changes.
#include "audx_dsp_effect.h"

namespace AUDX {

namespace {

// Adds a repeating echo to the first two channels, each with its own circular float line, and
// passes wider channels through. Setting a delay allocates the line and so fixes the echo time;
// the read then walks each line from its stored position, mixing the old sample into the output
// and writing input plus feedback over it. The channel mask of the previous read is remembered so
// that a channel switched on or off drops its old echoes.
AUDX_DSP_PARAMETERDESC gItEchoParams[5] = {
    {0.0f, 100.0f, 50.0f, "WetDryMix", "", "Ratio of wet (processed) signal to dry (unprocessed) signal. Must be in the range from 0.0 through 100.0 (all wet). The default value is 50."},
    {0.0f, 100.0f, 50.0f, "Feedback", "%", "Percentage of output fed back into input, in the range from 0.0 through 100.0. The default value is 50."},
    {1.0f, 2000.0f, 500.0f, "LeftDelay", "ms", "Delay for left channel, in milliseconds, in the range from 1.0 through 2000.0. The default value is 500 ms."},
    {1.0f, 2000.0f, 500.0f, "RightDelay", "ms", "Delay for right channel, in milliseconds, in the range from 1.0 through 2000.0. The default value is 500 ms."},
    {0.0f, 1.0f, 0.0f, "PanDelay", "", "Value that specifies whether to swap left and right delays with each successive echo. The default value is zero, meaning no swap. Possible values are defined as 0.0 (equivalent to FALSE) and 1.0 (equivalent to TRUE)."},
};

}  // namespace

// Index 0 is left, 1 is right. The state owns both lines; length counts samples and bytes is four
// times that, both zero when there is no line. Position must stay below length while a line
// exists.
struct DSPITEcho::State {
  bool counted = false;
  float wetDry = 0, feedback = 0;
  float delay[2] = {};
  bool panDelay = false;
  float* line[2] = {};
  unsigned int bytes[2] = {};
  unsigned int position[2] = {};
  unsigned int length[2] = {};
  int rate = 0;
  unsigned int lastMask = 0xFFFF;

  void clear() {
    for (int c = 0; c < 2; ++c) {
      position[c] = 0;
      if (line[c]) std::memset(line[c], 0, bytes[c]);
    }
  }
  void freeLines() {
    for (int c = 0; c < 2; ++c) {
      if (line[c]) AUDX_Memory_Free(line[c]);
      line[c] = nullptr;
      bytes[c] = length[c] = position[c] = 0;
    }
  }
};

namespace {

using ITE = DSPITEcho::State;

AUDX_RESULT iteCreate(AUDX_DSP_STATE* state) {
  ITE* e = fx::constructEffect<ITE>(state);
  e->lastMask = 0xFFFF;
  AUDX_RESULT r = fx::applyDefaults(state);
  // A failure can come after one line was already allocated, so both are released before the error
  // is returned.
  if (r != AUDX_OK) e->freeLines();
  return r;
}

AUDX_RESULT iteRelease(AUDX_DSP_STATE* state) {
  if (ITE* e = fx::effectOf<ITE>(state)) e->freeLines();
  return AUDX_OK;
}

AUDX_RESULT iteReset(AUDX_DSP_STATE* state) {
  if (ITE* e = fx::effectOf<ITE>(state)) e->clear();
  return AUDX_OK;
}

AUDX_RESULT iteRead(AUDX_DSP_STATE* state, float* in, float* out, unsigned int length, int inch, int outch) {
  ITE* e = fx::effectOf<ITE>(state);
  if (!e || !in) return AUDX_OK;
  const int n = inch < 2 ? inch : 2;
  const unsigned int mask = fx::activeMask(state->speakermask, n);
  // Bits that differ from the last read, limited to the channels handled here. If both were active
  // and now only the left is, the right line is wiped; it is wiped again when the channel returns.
  const unsigned int changed = (mask ^ e->lastMask) & fx::activeMask(0xFFFF, n);
  for (int c = 0; c < n; ++c)
    if ((changed & (1u << c)) && e->line[c]) std::memset(e->line[c], 0, e->bytes[c]);
  // Bits above n keep their old value, so a mono block does not disturb the right channel's
  // record.
  e->lastMask = (e->lastMask & ~fx::activeMask(0xFFFF, n)) | mask;
  if (!mask) {
    fx::copyFrames(out, in, length, outch);
    return AUDX_OK;
  }
  // Whole frames are copied first; the loop below then overwrites channels 0 and 1.
  if (inch > 2) fx::copyFrames(out, in, length, inch);
  for (int c = 0; c < n; ++c) {
    if (!(mask & (1u << c)) || !e->line[c] || !e->length[c]) {
      fx::copyChannel(out, in, length, inch, c);
      continue;
    }
    // Gains and position in locals: stores to the output cannot touch them.
    const float wet = e->wetDry, dry = 1.0f - e->wetDry, feedback = e->feedback;
    const unsigned int size = e->length[c];
    unsigned int position = e->position[c];
    unsigned int done = 0;
    // Each piece stops at the end of the line, so the inner loop needs no wrap test. With size
    // 480, position 400 and 512 frames, the pieces are 80 and 432, leaving position 432.
    while (done < length) {
      unsigned int piece = size - position;
      if (piece > length - done) piece = length - done;
      float* l = e->line[c] + position;
      const float* x = in + static_cast<size_t>(done) * inch + c;
      float* y = out + static_cast<size_t>(done) * inch + c;
      for (unsigned int f = 0; f < piece; ++f) {
        const float xs = x[static_cast<size_t>(f) * inch];
        // Read before it is overwritten, this is the value stored one full delay ago. With mix and
        // feedback at 0.5, an impulse of 1 gives 0.5 at once, 0.5 after one delay and 0.25 after
        // two.
        const float b = l[f];
        y[static_cast<size_t>(f) * inch] = wet * b + xs * dry;
        l[f] = xs + b * feedback;
      }
      done += piece;
      position += piece;
      if (position >= size) position = 0;
    }
    e->position[c] = position;
  }
  return AUDX_OK;
}

AUDX_RESULT iteSet(AUDX_DSP_STATE* state, int index, float value) {
  ITE* e = fx::effectOf<ITE>(state);
  if (!e) return AUDX_ERR_INVALID_PARAM;
  int rate = 0;
  // The rate is fetched before any field changes, so a failure here leaves the settings untouched.
  AUDX_RESULT r = fx::outputFormat(state, &rate);
  if (r != AUDX_OK) return r;
  fx::DSPLockScope lock(state);
  const float old[2] = {e->delay[0], e->delay[1]};
  e->rate = rate;
  switch (index) {
    case 0: e->wetDry = value / 100.0f; break;
    case 1: e->feedback = value / 100.0f; break;
    case 2: e->delay[0] = value; break;
    case 3: e->delay[1] = value; break;
    case 4: e->panDelay = value >= 0.5f; break;
    default: break;
  }
  bool made = false;
  for (int c = 0; c < 2; ++c) {
    // A line is kept only if its delay is unchanged and it exists; a missing one is tried again on
    // any later set.
    if (e->delay[c] == old[c] && e->line[c]) continue;
    if (e->delay[c] <= 0.0f) continue;
    // Truncated to whole samples: 500 ms at 48000 Hz gives 24000, while 1 ms at 44100 Hz gives 44.
    const unsigned int len = static_cast<unsigned int>(static_cast<int>(e->delay[c] * static_cast<float>(rate)) / 1000);
    if (e->line[c]) AUDX_Memory_Free(e->line[c]);
    // Pointer and sizes are cleared before allocating, so if that fails the read finds no line and
    // passes the channel through.
    e->line[c] = nullptr;
    e->bytes[c] = e->length[c] = 0;
    if (!len) continue;
    e->line[c] = static_cast<float*>(AUDX_Memory_Calloc(len * 4));
    if (!e->line[c]) return AUDX_ERR_MEMORY;
    e->length[c] = len;
    e->bytes[c] = len * 4;
    made = true;
  }
  // Rewinding is required: a position left from a longer line could lie past the new end, and size
  // - position would wrap around. Both lines are cleared, so changing one delay also silences the
  // other side's echoes.
  if (made) e->clear();
  return AUDX_OK;
}

AUDX_RESULT iteGet(AUDX_DSP_STATE* state, int index, float* value, char* text) {
  ITE* e = fx::effectOf<ITE>(state);
  if (!e) return AUDX_OK;
  switch (index) {
    // Mix and feedback are stored as fractions and scaled back to the 0 to 100 range that iteSet
    // takes.
    case 0: fx::putValue(value, e->wetDry * 100.0f); fx::putText(text, "%.1f", e->wetDry * 100.0f); break;
    case 1: fx::putValue(value, e->feedback * 100.0f); fx::putText(text, "%.1f", e->feedback * 100.0f); break;
    case 2:
    case 3: fx::putValue(value, e->delay[index - 2]); fx::putText(text, "%.02f", e->delay[index - 2]); break;
    case 4: fx::putValue(value, e->panDelay ? 1.0f : 0.0f); fx::putString(text, e->panDelay ? "on" : "off"); break;
    default: break;
  }
  return AUDX_OK;
}

AUDX_RESULT iteMemory(AUDX_DSP_STATE* state, MemoryTracker* tracker) {
  ITE* e = fx::effectOf<ITE>(state);
  return e ? fx::reportMemory(e->counted, tracker, e->bytes[0] + e->bytes[1]) : AUDX_OK;
}

}  // namespace

AUDX_DSP_DESCRIPTION_EX* DSPITEcho::getDescriptionEx() {
  static AUDX_DSP_DESCRIPTION_EX d = fx::describeEffect<ITE>(
      "AUDX IT Echo", AUDX_DSP_TYPE_ITECHO, gItEchoParams,
      {iteCreate, iteRelease, iteReset, iteRead, iteSet, iteGet, iteMemory, nullptr});
  return &d;
}

}  // namespace AUDX
