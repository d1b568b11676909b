// "AUDX Pitch Shifter": a short-time Fourier phase vocoder per channel. Each
// channel is windowed into overlapping frames, transformed, its bins moved to
// pitch-scaled frequencies with phase accumulation, transformed back and
// overlap-added. Every unit owns its transform tables and work arrays, so
// units of different FFT sizes run side by side.
#include <utility>

#include "audx_dsp_effect.h"

namespace AUDX {

namespace {

AUDX_DSP_PARAMETERDESC gPitchParams[4] = {
    {0.5f, 2.0f, 1.0f, "Pitch", "x", "Pitch value.  0.5 to 2.0.  Default = 1.0. 0.5 = one octave down, 2.0 = one octave up.  1.0 does not change the pitch."},
    {256.0f, 4096.0f, 1024.0f, "FFT size", "", "FFT window size.  256, 512, 1024, 2048, 4096.  Default = 1024.  Increase this to reduce 'smearing'.  This effect is a warbling sound similar to when an mp3 is encoded at very low bitrates."},
    {1.0f, 32.0f, 4.0f, "Overlap", "", "Window overlap.  1 to 32.  Default = 4.  Increase this to reduce 'tremolo' effect.  Increasing it by a factor of 2 doubles the CPU usage."},
    {0.0f, 16.0f, 0.0f, "Max channels", "channels", "Maximum channels supported.  0 to 16.  0 = same as audx's default output polyphony, 1 = mono, 2 = stereo etc.  See remarks for more.  Default = 0.  It is suggested to leave at 0!"},
};

constexpr int kPitchMaxN = 4096;
// The largest transform uses bins 0 to 2048, which is 2049 entries; the remainder is slack.
constexpr int kPitchBins = kPitchMaxN / 2 + 4;

// The first half plus the middle of a 1024-point Hann window.
struct PitchHann {
  // Indices 0 to 512 include the peak of 1 at 512. The falling half is read by mirroring the
  // index.
  float v[513];
  PitchHann() {
    for (int i = 0; i <= 512; ++i)
      v[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * 3.14159265358979323846 * i / 1024.0));
  }
};
// Built on the first call and shared by all units afterwards; it is only read from then on.
const PitchHann& pitchHann() {
  static const PitchHann table;
  return table;
}

}  // namespace

// One channel's vocoder state.
struct PitchChannel {
  // Holds the latest n input samples, with rover marking where the next one goes.
  float inFIFO[kPitchMaxN];
  // Holds the step finished samples of the last frame, played out while the next hop is gathered.
  float outFIFO[kPitchMaxN];
  // lastPhase is each bin's measured phase in the previous frame, and sumPhase is the running
  // phase of the resynthesised bin.
  float lastPhase[kPitchBins];
  float sumPhase[kPitchBins];
  // Twice the largest frame, because sliding it reads up to n + step entries.
  float accumulator[2 * kPitchMaxN];
  int rover;
  bool phasesStale;

  // Clearing the bytes is valid only while the struct holds nothing but plain numbers and flags. A
  // rover of 0 marks a channel that hasn't started; shift moves it to its working position.
  void init() {
    std::memset(this, 0, sizeof(*this));
  }
};

struct DSPPitchShift::State {
  bool counted = false;
  float cosine[8192] = {};
  float window[kPitchMaxN] = {};
  float pitch = 1.0f;
  int fftSize = 0;
  int overlap = 4;
  int maxChannels = 0;
  PitchChannel* channels = nullptr;
  int rate = 0;
  int channelCount = 0;
  int log2n = 0;
  // The transform of this unit: twiddles (cos, sin of 2 pi k / N) and the
  // bit-reversal order for fftSize points, and the work arrays.
  int tableSize = 0;
  float twiddle[kPitchMaxN] = {};
  unsigned short reverse[kPitchMaxN] = {};
  float work[2 * kPitchMaxN] = {};
  float anaMagn[kPitchBins] = {}, anaFreq[kPitchBins] = {}, synMagn[kPitchMaxN] = {}, synFreq[kPitchMaxN] = {};

  // n must be a power of two no larger than kPitchMaxN. With n = 8 there are 3 bits, so index 1
  // (001) maps to 4 (100) and 3 (011) to 6 (110).
  void initFft(int n) {
    tableSize = n;
    int bits = 0;
    while ((1 << bits) < n) ++bits;
    for (int i = 0; i < n; ++i) {
      unsigned int r = 0;
      for (int b = 0; b < bits; ++b)
        if (i & (1 << b)) r |= 1u << (bits - 1 - b);
      reverse[i] = static_cast<unsigned short>(r);
    }
    for (int k = 0; k < n / 2; ++k) {
      twiddle[2 * k] = static_cast<float>(std::cos(2.0 * 3.14159265358979323846 * k / n));
      twiddle[2 * k + 1] = static_cast<float>(std::sin(2.0 * 3.14159265358979323846 * k / n));
    }
  }
  // In place over n interleaved complex values, unnormalised: sign >= 0
  // computes sum x[j] e^(+2 pi i jk/n), sign < 0 sum x[j] e^(-2 pi i jk/n).
  void fft(float* data, int sign) {
    const int n = tableSize;
    for (int i = 0; i < n; ++i) {
      const int j = reverse[i];
      // Swapping only when j is above i handles each pair once; without the test the second visit
      // would undo the swap.
      if (j > i) {
        std::swap(data[2 * i], data[2 * j]);
        std::swap(data[2 * i + 1], data[2 * j + 1]);
      }
    }
    // The table holds sines for the positive exponent, so the other direction just negates them.
    const float s = sign >= 0 ? 1.0f : -1.0f;
    for (int len = 2; len <= n; len <<= 1) {
      // A stage of length len needs only every (n / len)th twiddle: with n = 1024 and len = 8 the
      // stride is 128.
      const int half = len >> 1, stride = n / len;
      for (int start = 0; start < n; start += len) {
        for (int k = 0; k < half; ++k) {
          const float wr = twiddle[2 * k * stride], wi = s * twiddle[2 * k * stride + 1];
          float* a = data + 2 * (start + k);
          float* b = data + 2 * (start + k + half);
          const float tr = b[0] * wr - b[1] * wi, ti = b[0] * wi + b[1] * wr;
          // b is written from the old a, so a has to be updated last.
          b[0] = a[0] - tr;
          b[1] = a[1] - ti;
          a[0] += tr;
          a[1] += ti;
        }
      }
    }
  }
  // Scales the 1024-point Hann table to fftSize points. It depends on both fftSize and overlap, so
  // it must be rebuilt when either changes.
  void buildWindow() {
    const float* v = pitchHann().v;
    const int n = fftSize;
    // Overlap-adding the squared Hann window over `overlap` hops sums to
    // 3/8 x overlap; dividing by that (times the transform's gain n) gives
    // unity gain.
    const float norm = std::sqrt(static_cast<float>(n) * 0.375f * static_cast<float>(overlap));
    for (int i = 0; i < n; ++i) {
      float p = static_cast<float>(i) * 1024.0f / static_cast<float>(n);
      int dir = 1;
      if (p > 512.0f) {
        p = 1024.0f - p;
        dir = -1;
      }
      const int j = static_cast<int>(p);
      float w = v[j];
      if (p != static_cast<float>(j) && j + dir >= 0 && j + dir <= 512) w += (p - static_cast<float>(j)) * (v[j + dir] - w);
      // The window is applied twice, before the forward transform and after the inverse one, so
      // each pass carries the square root of the whole correction. For n = 1024 and an overlap of
      // 4, norm is sqrt(1536), about 39.2.
      window[i] = w / norm;
    }
  }
  void resetChannels() {
    for (int c = 0; c < channelCount; ++c) channels[c].init();
  }
  // Pointer and count are cleared together, so calling this again does nothing and psRead falls
  // back to copying.
  void freeChannels() {
    if (channels) AUDX_Memory_Free(channels);
    channels = nullptr;
    channelCount = 0;
  }

  // Feeds one channel of interleaved audio through the vocoder. Samples collect in inFIFO, and
  // after each step of them a whole frame is analysed, moved in pitch, resynthesised and added to
  // the accumulator. With n = 1024 and an overlap of 4, step is 256 and latency 768, and a sample
  // comes out n frames after it went in.
  void shift(PitchChannel& ch, unsigned int frames, const float* in, float* out, int c, int stride) {
    const int n = fftSize, step = n / overlap, latency = n - step, half = n / 2;
    const float fs = static_cast<float>(rate);
    const float binFreq = fs / static_cast<float>(n);
    const float expected = 6.2831855f * static_cast<float>(step) / static_cast<float>(n);
    float sum = 0.0f;
    for (unsigned int f = 0; f < frames; ++f) sum += std::fabs(in[static_cast<size_t>(f) * stride + c]);
    // A nearly silent block gives zeros and leaves the FIFOs, phases and rover as they were.
    if (sum < 0.001f) {
      for (unsigned int f = 0; f < frames; ++f) out[static_cast<size_t>(f) * stride + c] = 0.0f;
      return;
    }
    if (ch.rover == 0) ch.rover = latency;
    if (ch.phasesStale) {
      std::memset(ch.lastPhase, 0, sizeof(ch.lastPhase));
      std::memset(ch.sumPhase, 0, sizeof(ch.sumPhase));
      ch.phasesStale = false;
    }
    for (unsigned int f = 0; f < frames; ++f) {
      const size_t i = static_cast<size_t>(f) * stride + c;
      // The input is read before the output is written at the same index, so both may be the same
      // buffer.
      ch.inFIFO[ch.rover] = in[i];
      out[i] = ch.outFIFO[ch.rover - latency];
      if (++ch.rover < n) continue;
      ch.rover = latency;
      for (int k = 0; k < n; ++k) {
        work[2 * k] = window[k] * ch.inFIFO[k];
        work[2 * k + 1] = 0.0f;
      }
      fft(work, -1);
      for (int k = 0; k <= half; ++k) {
        const float re = work[2 * k], im = work[2 * k + 1];
        const float magn = 2.0f * std::sqrt(re * re + im * im);
        float phase;
        if (im == 0.0f) phase = 0.0f;
        else if (re == 0.0f) phase = im > 0.0f ? 1.5707964f : -1.5707964f;
        else phase = static_cast<float>(std::atan2(static_cast<double>(im), static_cast<double>(re)));
        // The phase advance since the last frame, less what bin k's own centre frequency would
        // give, shows how far the real tone lies from that centre.
        float d = phase - ch.lastPhase[k];
        ch.lastPhase[k] = phase;
        d -= static_cast<float>(k) * expected;
        // Removes whole turns by rounding q away from zero to an even number of half turns,
        // leaving d between -pi and pi. For d = 4, q is 1 and becomes 2, so d ends near -2.28.
        int q = static_cast<int>(d * 0.31830987f);
        if (q >= 0) q += q & 1;
        else q -= q & 1;
        d += static_cast<float>(q) * -3.1415927f;
        // Converts the leftover phase to hertz. At 48000 Hz and n = 1024 a bin is 46.875 Hz wide;
        // with an overlap of 4, a d of pi/2 means exactly one bin, so k = 10 reads as 515.625 Hz.
        anaFreq[k] = binFreq * static_cast<float>(overlap) / 6.2831855f * d + static_cast<float>(k) * binFreq;
        anaMagn[k] = magn;
      }
      std::memset(synMagn, 0, sizeof(float) * static_cast<size_t>(n));
      std::memset(synFreq, 0, sizeof(float) * static_cast<size_t>(n));
      for (int k = 0; k <= half; ++k) {
        // Rounds to the nearest target bin. At pitch 0.5, bins 9 and 10 both land on 5: their
        // magnitudes add and the later frequency wins. At pitch 2, bins whose target passes half
        // are dropped.
        const int j = static_cast<int>(static_cast<float>(k) * pitch + 0.5f);
        if (j <= half) {
          synMagn[j] += anaMagn[k];
          synFreq[j] = anaFreq[k] * pitch;
        }
      }
      for (int k = 0; k <= half; ++k) {
        float& sp = ch.sumPhase[k];
        // The reverse of the analysis: the bin's true frequency is turned back into a phase
        // advance for one step and added to the running phase, which keeps successive frames in
        // line.
        sp += (6.2831855f / static_cast<float>(overlap)) * (synFreq[k] / binFreq - static_cast<float>(k)) +
              static_cast<float>(k) * expected;
        // Whole turns are taken off so the sum stays small and keeps its float precision.
        if (sp > 3.1415927f || sp < -3.1415927f)
          sp -= static_cast<float>(static_cast<int>(sp * 0.15915494f)) * 6.2831855f;
        work[2 * k] = synMagn[k] * fx::tableCosine(cosine, sp * 0.15915494f);
        // The table lookup takes turns rather than radians, and a cosine a quarter turn back is
        // the sine.
        work[2 * k + 1] = synMagn[k] * fx::tableCosine(cosine, sp * 0.15915494f - 0.25f);
      }
      // Bins above half stay zero instead of mirroring the lower ones. The factor 2 in the
      // magnitude makes up for that, since only the real part is used afterwards.
      for (int k = n + 2; k < 2 * n; ++k) work[k] = 0.0f;
      fft(work, 1);
      for (int k = 0; k < n; ++k) ch.accumulator[k] += window[k] * work[2 * k];
      // The first step entries have now received every frame that overlaps them, so they are
      // final. They must be copied out before the accumulator slides over them.
      for (int k = 0; k < step; ++k) ch.outFIFO[k] = ch.accumulator[k];
      std::memmove(ch.accumulator, ch.accumulator + step, sizeof(float) * static_cast<size_t>(n));
      std::memset(ch.accumulator + n, 0, sizeof(float) * static_cast<size_t>(step));
      // Keeps the newest latency samples at the front, so the next hop is written from rover =
      // latency onwards.
      std::memmove(ch.inFIFO, ch.inFIFO + step, sizeof(float) * static_cast<size_t>(latency));
    }
  }
};

namespace {

using PS = DSPPitchShift::State;

AUDX_RESULT psReset(AUDX_DSP_STATE* state) {
  if (PS* e = fx::effectOf<PS>(state)) e->resetChannels();
  return AUDX_OK;
}

AUDX_RESULT psCreate(AUDX_DSP_STATE* state) {
  PS* e = fx::constructEffect<PS>(state);
  fx::fillQuarterCosine(e->cosine);
  e->overlap = 4;
  e->channels = nullptr;
  e->pitch = 1.0f;
  AUDX_RESULT r = fx::applyDefaults(state);
  // A setter may already have allocated the channels when a later default fails, so they are
  // released here.
  if (r != AUDX_OK) e->freeChannels();
  return r;
}

AUDX_RESULT psRelease(AUDX_DSP_STATE* state) {
  if (PS* e = fx::effectOf<PS>(state)) e->freeChannels();
  return AUDX_OK;
}

AUDX_RESULT psRead(AUDX_DSP_STATE* state, float* in, float* out, unsigned int length, int inch, int outch) {
  PS* e = fx::effectOf<PS>(state);
  if (!e || !in) return AUDX_OK;
  const unsigned int mask = fx::activeMask(state->speakermask, inch);
  // The audio is passed through until there are enough channels for the input and the transform
  // tables match the chosen size.
  if (!e->channels || e->channelCount < inch || !mask || e->tableSize != e->fftSize) {
    fx::copyFrames(out, in, length, outch);
    return AUDX_OK;
  }
  for (int c = 0; c < inch; ++c) {
    if (!(mask & (1u << c)))
      fx::copyChannel(out, in, length, inch, c);
    else
      e->shift(e->channels[c], length, in, out, c, inch);
  }
  return AUDX_OK;
}

// Stores the parameter, then compares with the old values to rebuild only what depends on the
// change: transform tables for a new size, window and history for a new size or overlap, and the
// channel block for a new count.
AUDX_RESULT psSet(AUDX_DSP_STATE* state, int index, float value) {
  PS* e = fx::effectOf<PS>(state);
  if (!e) return AUDX_ERR_INVALID_PARAM;
  // Every change that rebuilds state happens under the DSP lock.
  fx::DSPLockScope lock(state);
  const int oldCount = e->channelCount, oldN = e->fftSize, oldO = e->overlap;
  const float oldPitch = e->pitch;
  switch (index) {
    case 0: e->pitch = value == 0.0f ? 1.0f : value; break;
    case 1: {
      // Rounds up to a power of two from 256 to 4096, as initFft requires: 1000 gives 1024 and
      // 1025 gives 2048.
      int n = 256;
      if (value > 4096.0f) n = 4096;
      else
        while (n < 4096 && static_cast<float>(n) < value) n <<= 1;
      e->fftSize = n;
      break;
    }
    case 2: e->overlap = 4; break;
    case 3: e->maxChannels = static_cast<int>(value); break;
    default: break;
  }
  int outch = 0;
  AUDX_RESULT r = fx::outputFormat(state, &e->rate, &outch);
  if (r != AUDX_OK) return r;
  // Zero means follow the output format's channel count.
  const int count = e->maxChannels != 0 ? e->maxChannels : outch;
  if (e->fftSize != oldN && e->fftSize > 0) e->initFft(e->fftSize);
  if ((e->fftSize != oldN || e->overlap != oldO) && e->fftSize > 0) {
    // A new size can only be set once channels exist. While fftSize is still 0, setting another
    // parameter skips this block and allocates them below.
    if (!e->channels) return AUDX_ERR_INVALID_HANDLE;
    e->buildWindow();
    e->resetChannels();
  }
  if (count != oldCount || !e->channels) {
    // The old block is freed before the new one is requested, so a change of count drops all
    // channel history.
    e->freeChannels();
    if (count > 0) {
      e->channels = static_cast<PitchChannel*>(AUDX_Memory_Alloc(static_cast<unsigned int>(sizeof(PitchChannel)) *
                                                                 static_cast<unsigned int>(count)));
      if (!e->channels) return AUDX_ERR_MEMORY;
      e->channelCount = count;
      e->resetChannels();
    }
  }
  // Only a flag is set; shift clears the phases when it next processes the channel, and the
  // samples already in the FIFOs are kept.
  if (e->pitch != oldPitch)
    for (int c = 0; c < e->channelCount; ++c) e->channels[c].phasesStale = true;
  e->log2n = 0;
  for (int n = e->fftSize; n > 1; n >>= 1) ++e->log2n;
  return AUDX_OK;
}

AUDX_RESULT psGet(AUDX_DSP_STATE* state, int index, float* value, char* text) {
  PS* e = fx::effectOf<PS>(state);
  if (!e) return AUDX_OK;
  switch (index) {
    case 0: fx::putValue(value, e->pitch); fx::putText(text, "%.02f", e->pitch); break;
    case 1: fx::putValue(value, static_cast<float>(e->fftSize)); fx::putInt(text, e->fftSize); break;
    case 2: fx::putValue(value, static_cast<float>(e->overlap)); fx::putInt(text, e->overlap); break;
    case 3: fx::putValue(value, static_cast<float>(e->maxChannels)); fx::putInt(text, e->maxChannels); break;
    default: break;
  }
  return AUDX_OK;
}

AUDX_RESULT psMemory(AUDX_DSP_STATE* state, MemoryTracker* tracker) {
  PS* e = fx::effectOf<PS>(state);
  if (!e) return AUDX_OK;
  // Only the separately allocated channel block is counted here; the tables and work arrays are
  // members of State.
  return fx::reportMemory(e->counted, tracker,
                          e->channels ? static_cast<unsigned int>(sizeof(PitchChannel)) * static_cast<unsigned int>(e->channelCount) : 0);
}

}  // namespace

AUDX_DSP_DESCRIPTION_EX* DSPPitchShift::getDescriptionEx() {
  static AUDX_DSP_DESCRIPTION_EX d = fx::describeEffect<PS>(
      "AUDX Pitch Shifter", AUDX_DSP_TYPE_PITCHSHIFT, gPitchParams,
      {psCreate, psRelease, psReset, psRead, psSet, psGet, psMemory, nullptr});
  return &d;
}

}  // namespace AUDX
