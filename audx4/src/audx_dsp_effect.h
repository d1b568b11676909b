// What every effect shares: its state placed after the unit's filter part,
// its description record, the speaker-mask and copy conventions, the
// per-channel filter loop with its fast paths and denormal guard, parameter
// texts, the output format and the memory report.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "audx_dspi.h"
#include "audx_effects.h"
#include "audx_globals.h"
#include "audx_memory.h"
#include "audx_systemi.h"

namespace AUDX::fx {

// Filter state exists for this many channels; later channels are copied.
constexpr int kStateChannels = 16;
// The memory category effects report under.
constexpr int kMemoryCategory = 14;
// The effect's own state begins here in the unit's memory.
constexpr size_t kStateOffset = (sizeof(DSPFilter) + 15) & ~static_cast<size_t>(15);
// The starting magnitude of the denormal guard offset.
constexpr float kGuard = 1e-20f;

inline DSPI* unitOf(AUDX_DSP_STATE* state) { return state ? static_cast<DSPI*>(state->instance) : nullptr; }

// The effect object of a callback's state (null for a null state).
template <class T>
T* effectOf(AUDX_DSP_STATE* state) {
  DSPI* u = unitOf(state);
  if (!u) return nullptr;
  return std::launder(reinterpret_cast<T*>(reinterpret_cast<char*>(u) + kStateOffset));
}

// Makes the library's global record current and builds the effect object in
// the unit's zero-filled memory.
template <class T>
T* constructEffect(AUDX_DSP_STATE* state) {
  DSPI* u = unitOf(state);
  if (!u) return nullptr;
  if (u->mGlobal && gGlobal != u->mGlobal) gGlobal = u->mGlobal;
  return new (reinterpret_cast<char*>(u) + kStateOffset) T();
}

template <class T>
void destroyEffect(AUDX_DSP_STATE* state) {
  if (T* e = effectOf<T>(state)) e->~T();
}

// Applies every parameter's default in index order through the unit's own
// setParameter (so the core's clamping applies); the first failure is returned.
inline AUDX_RESULT applyDefaults(AUDX_DSP_STATE* state) {
  DSPI* u = unitOf(state);
  const AUDX_DSP_DESCRIPTION_EX& d = u->description();
  for (int i = 0; i < d.numparameters; ++i) {
    AUDX_RESULT r = u->setParameter(i, d.paramdesc[i].defaultval);
    if (r != AUDX_OK) return r;
  }
  return AUDX_OK;
}

// The output sample rate (and channel counts) of the unit's system.
inline AUDX_RESULT outputFormat(AUDX_DSP_STATE* state, int* rate, int* channels = nullptr, int* maxInput = nullptr) {
  DSPI* u = unitOf(state);
  if (!u || !u->mSystem) return AUDX_ERR_UNINITIALIZED;
  return u->mSystem->getSoftwareFormat(rate, nullptr, channels, maxInput, nullptr, nullptr);
}

// The DSP lock of the unit's system, held for a scope.
class DSPLockScope {
 public:
  explicit DSPLockScope(AUDX_DSP_STATE* state) : mSystem(unitOf(state) ? unitOf(state)->mSystem : nullptr) {
    if (mSystem) mSystem->lockDSP();
  }
  ~DSPLockScope() {
    if (mSystem) mSystem->unlockDSP();
  }
  DSPLockScope(const DSPLockScope&) = delete;
  DSPLockScope& operator=(const DSPLockScope&) = delete;

 private:
  SystemI* mSystem;
};

// Parameter texts (the core's scratch holds 32 bytes).
inline void putText(char* text, const char* format, double value) {
  if (text) std::snprintf(text, 32, format, value);
}
inline void putInt(char* text, int value) {
  if (text) std::snprintf(text, 32, "%d", value);
}
inline void putString(char* text, const char* s) {
  if (text) std::snprintf(text, 32, "%s", s);
}
inline void putValue(float* out, float value) {
  if (out) *out = value;
}

// The memory report: adds `bytes` once per tracking pass; a null tracker
// clears the counted flag.
inline AUDX_RESULT reportMemory(bool& counted, MemoryTracker* tracker, unsigned int bytes) {
  if (!tracker) {
    counted = false;
    return AUDX_OK;
  }
  if (!counted) {
    MemoryTracker::add(tracker, kMemoryCategory, bytes);
    counted = true;
  }
  return AUDX_OK;
}

// The speaker mask limited to the input's channels.
inline unsigned int activeMask(unsigned short mask, int channels) {
  if (channels <= 0) return 0;
  if (channels >= 16) return mask;
  return mask & ((1u << channels) - 1u);
}

inline void copyFrames(float* out, const float* in, unsigned int frames, int channels) {
  if (out != in && frames && channels > 0)
    std::memmove(out, in, static_cast<size_t>(frames) * static_cast<size_t>(channels) * sizeof(float));
}

inline void copyChannel(float* out, const float* in, unsigned int frames, int channels, int c) {
  if (out == in) return;
  for (unsigned int f = 0; f < frames; ++f) out[static_cast<size_t>(f) * channels + c] = in[static_cast<size_t>(f) * channels + c];
}

// Calls body(std::integral_constant<int, N>{}) with N = channels for 1, 2, 6
// or 8 channels all processed (the mask covering them), else with N = 0: one
// place picks the loops of fixed width.
template <class Body>
void byWidth(int channels, unsigned int mask, Body&& body) {
  if (channels <= kStateChannels && mask == activeMask(0xFFFF, channels)) {
    switch (channels) {
      case 1: body(std::integral_constant<int, 1>{}); return;
      case 2: body(std::integral_constant<int, 2>{}); return;
      case 6: body(std::integral_constant<int, 6>{}); return;
      case 8: body(std::integral_constant<int, 8>{}); return;
      default: break;
    }
  }
  body(std::integral_constant<int, 0>{});
}

// Runs a per-channel recursive filter over a block: `step(c, x)` filters one
// sample of channel c (x already carries the guard offset). Channels whose
// mask bit is clear, and channels 16 and above, are copied. With 1, 2, 6 or
// 8 channels all processed, a frame-major loop of fixed width runs; it
// computes what the per-channel loop computes. The guard's sign flips after
// every sample.
template <int N, class Step>
void runFixed(Step& step, const float* in, float* out, unsigned int frames, float& guard) {
  if constexpr (N % 2 == 0) {
    // With an even width each channel sees the same sign in every frame.
    float g[N];
    for (int c = 0; c < N; ++c) g[c] = (c & 1) ? -guard : guard;
    for (unsigned int f = 0; f < frames; ++f) {
      const float* x = in + static_cast<size_t>(f) * N;
      float* y = out + static_cast<size_t>(f) * N;
      for (int c = 0; c < N; ++c) y[c] = step(c, x[c] + g[c]);
    }
    return;
  }
  for (unsigned int f = 0; f < frames; ++f) {
    const float* x = in + static_cast<size_t>(f) * N;
    float* y = out + static_cast<size_t>(f) * N;
    for (int c = 0; c < N; ++c) {
      y[c] = step(c, x[c] + guard);
      guard = -guard;
    }
  }
}

template <class Step>
void runFilterLocal(Step& step, const float* in, float* out, unsigned int frames, int channels, unsigned int mask,
                    float& guard);

// The filter's state is worked on in a local copy, so stores to the output
// never force it back to memory.
template <class Step>
void runFilter(Step& step, const float* in, float* out, unsigned int frames, int channels, unsigned int mask,
               float& guard) {
  Step local = step;
  float g = guard;
  runFilterLocal(local, in, out, frames, channels, mask, g);
  step = local;
  guard = g;
}

template <class Step>
void runFilterLocal(Step& step, const float* in, float* out, unsigned int frames, int channels, unsigned int mask,
                    float& guard) {
  bool fixed = false;
  byWidth(channels, mask, [&](auto width) {
    if constexpr (decltype(width)::value > 0) {
      runFixed<decltype(width)::value>(step, in, out, frames, guard);
      fixed = true;
    }
  });
  if (fixed) return;
  for (int c = 0; c < channels; ++c) {
    if (c >= kStateChannels || !(mask & (1u << c))) {
      copyChannel(out, in, frames, channels, c);
      continue;
    }
    for (unsigned int f = 0; f < frames; ++f) {
      const size_t i = static_cast<size_t>(f) * channels + c;
      out[i] = step(c, in[i] + guard);
      guard = -guard;
    }
  }
}

// Zero-fills the processed channels' output (the rest copied).
inline void silenceChannels(const float* in, float* out, unsigned int frames, int channels, unsigned int mask) {
  for (int c = 0; c < channels; ++c) {
    if (c < kStateChannels && (mask & (1u << c))) {
      for (unsigned int f = 0; f < frames; ++f) out[static_cast<size_t>(f) * channels + c] = 0.0f;
    } else {
      copyChannel(out, in, frames, channels, c);
    }
  }
}

// Moves `current` toward `target` by `step`, landing on the target when the
// step would reach or pass it.
inline void moveToward(float& current, float target, float step) {
  if (current < target) current = current + step >= target ? target : current + step;
  else if (current > target) current = current - step <= target ? target : current - step;
}

// What the resonant filters keep of their cutoff and resonance: the targets
// the parameters set, the values the read has reached, the highest cutoff
// (0: none), the guard offset and the output rate.
struct CutoffState {
  bool counted = false;
  float cutoff = 0, targetCutoff = 0, resonance = 0, targetResonance = 0, maxCutoff = 0;
  float guard = kGuard;
  float rate = 48000;

  bool moved() const { return cutoff != targetCutoff || resonance != targetResonance; }
};

// A direct-form-I biquad per channel; coefficients are divided by a0
// through its inverse.
struct BiquadState {
  float x1[kStateChannels] = {}, x2[kStateChannels] = {}, y1[kStateChannels] = {}, y2[kStateChannels] = {};
  float a0 = 1, a1 = 0, a2 = 0, b0 = 1, b1 = 0, b2 = 0, inverseA0 = 1;

  void clear() {
    for (int c = 0; c < kStateChannels; ++c) x1[c] = x2[c] = y1[c] = y2[c] = 0.0f;
  }
  float operator()(int c, float x) {
    const float y = (b0 * x + b1 * x1[c] + b2 * x2[c] - a1 * y1[c] - a2 * y2[c]) * inverseA0;
    x2[c] = x1[c];
    x1[c] = x;
    y2[c] = y1[c];
    y1[c] = y;
    return y;
  }
};

// Creates a filter: the output rate, T::start() (what holds before the
// defaults), the defaults, a clear history and T::settle() (the values
// taken from the targets, the coefficients made).
template <class T>
AUDX_RESULT createFilter(AUDX_DSP_STATE* state) {
  T* e = constructEffect<T>(state);
  int rate = 0;
  AUDX_RESULT r = outputFormat(state, &rate);
  if (r != AUDX_OK) return r;
  e->rate = static_cast<float>(rate);
  e->start();
  r = applyDefaults(state);
  if (r != AUDX_OK) return r;
  e->clear();
  e->settle();
  return AUDX_OK;
}

// The reset of an effect whose state clears with T::clear().
template <class T>
AUDX_RESULT resetEffect(AUDX_DSP_STATE* state) {
  if (T* e = effectOf<T>(state)) e->clear();
  return AUDX_OK;
}

// The steady part of a filter's block when it need not filter: a copy when
// no channel is processed or the filter passes everything, silence on the
// processed channels (and a clear history) when it passes nothing. False
// when the caller must filter.
template <class T>
bool bypassFilter(T* e, const float* in, float* out, unsigned int frames, int channels, unsigned int mask, bool passes,
                  bool silent) {
  if (!mask || passes) {
    copyFrames(out, in, frames, channels);
    return true;
  }
  if (silent) {
    silenceChannels(in, out, frames, channels, mask);
    e->clear();
    return true;
  }
  return false;
}

// The memory report of an effect that allocates nothing.
template <class T>
AUDX_RESULT reportNoMemory(AUDX_DSP_STATE* state, MemoryTracker* tracker) {
  T* e = effectOf<T>(state);
  return e ? reportMemory(e->counted, tracker, 0) : AUDX_OK;
}

// Parameter 0 the cutoff (held to maxCutoff when there is one), 1 the
// resonance, of the T::kParameters the filter has.
template <class T>
AUDX_RESULT setCutoff(AUDX_DSP_STATE* state, int index, float value) {
  T* e = effectOf<T>(state);
  if (!e) return AUDX_ERR_INVALID_PARAM;
  // The mixer reads what is stored here: it waits for the store.
  DSPLockScope lock(state);
  if (index == 0) {
    e->targetCutoff = value;
    if (e->maxCutoff > 0.0f && e->targetCutoff >= e->maxCutoff) e->targetCutoff = e->maxCutoff;
  } else if (index == 1 && index < T::kParameters) {
    e->targetResonance = value;
  }
  return AUDX_OK;
}

template <class T>
AUDX_RESULT getCutoff(AUDX_DSP_STATE* state, int index, float* value, char* text) {
  T* e = effectOf<T>(state);
  if (!e || index < 0 || index >= T::kParameters || index > 1) return AUDX_OK;
  const float v = index == 0 ? e->targetCutoff : e->targetResonance;
  putValue(value, v);
  putText(text, "%.02f", v);
  return AUDX_OK;
}

// Glides cutoff and resonance a frame at a time toward their targets
// (resonance by 1, cutoff by cutoff / 100 + 10), with new coefficients
// (T::retune()) for each gliding frame: run(first sample, frames, gliding)
// processes each such frame, then the rest of the block at once.
template <class T, class Run>
void glide(T* e, unsigned int length, int inch, Run&& run) {
  unsigned int f = 0;
  for (; f < length && e->moved(); ++f) {
    const float step = e->cutoff / 100.0f + 10.0f;
    moveToward(e->resonance, e->targetResonance, 1.0f);
    moveToward(e->cutoff, e->targetCutoff, step);
    e->retune();
    run(static_cast<size_t>(f) * inch, 1u, true);
  }
  run(static_cast<size_t>(f) * inch, length - f, false);
}

// A description record of the effect form.
struct EffectCallbacks {
  AUDX_DSP_CREATECALLBACK create;
  AUDX_DSP_RELEASECALLBACK release;
  AUDX_DSP_RESETCALLBACK reset;
  AUDX_DSP_READCALLBACK read;
  AUDX_DSP_SETPARAMCALLBACK setparameter;
  AUDX_DSP_GETPARAMCALLBACK getparameter;
  AUDX_DSP_GETMEMORYUSEDCALLBACK getmemoryused;
  AUDX_DSP_NOTIFYCALLBACK update;
};

template <class T, int N>
AUDX_DSP_DESCRIPTION_EX describeEffect(const char* name, int type, AUDX_DSP_PARAMETERDESC (&params)[N],
                                       const EffectCallbacks& cb, int channels = 0) {
  AUDX_DSP_DESCRIPTION_EX d{};
  std::strncpy(d.name, name, sizeof(d.name) - 1);
  d.version = 0x00010100;
  d.channels = channels;
  d.create = cb.create;
  d.release = cb.release;
  d.reset = cb.reset;
  d.read = cb.read;
  d.numparameters = N;
  d.paramdesc = params;
  d.setparameter = cb.setparameter;
  d.getparameter = cb.getparameter;
  d.getmemoryused = cb.getmemoryused;
  d.notify = cb.update;
  d.type = type;
  d.size = static_cast<int>(kStateOffset + sizeof(T));
  d.category = AUDX_DSP_CATEGORY_FILTER;
  return d;
}

// cos(2 pi x) from a quarter-period table of 8192 entries.
inline float tableCosine(const float* table, float x) {
  int i = static_cast<int>(x * 32768.0f);
  i = (i < 0 ? -i : i) & 0x7FFF;
  // Quarters 1 and 3 read the table backwards; quarters 1 and 2 are negative.
  const int quarter = i >> 13;
  const int j = (quarter & 1) ? 8191 - (i & 0x1FFF) : (i & 0x1FFF);
  const float v = table[j];
  return ((quarter + 1) & 2) ? -v : v;
}

#if defined(__SSE2__)
// tableCosine on four lanes, each lane computing what tableCosine computes.
inline __m128 tableCosineLanes(const float* table, __m128 x) {
  __m128i i = _mm_cvttps_epi32(_mm_mul_ps(x, _mm_set1_ps(32768.0f)));
  const __m128i sign = _mm_srai_epi32(i, 31);
  i = _mm_and_si128(_mm_sub_epi32(_mm_xor_si128(i, sign), sign), _mm_set1_epi32(0x7FFF));
  const __m128i quarter = _mm_srli_epi32(i, 13);
  const __m128i low = _mm_and_si128(i, _mm_set1_epi32(0x1FFF));
  const __m128i odd = _mm_sub_epi32(_mm_setzero_si128(), _mm_and_si128(quarter, _mm_set1_epi32(1)));
  const __m128i back = _mm_sub_epi32(_mm_set1_epi32(8191), low);
  const __m128i j = _mm_or_si128(_mm_and_si128(odd, back), _mm_andnot_si128(odd, low));
  const __m128i turned = _mm_and_si128(_mm_add_epi32(quarter, _mm_set1_epi32(1)), _mm_set1_epi32(2));
  const __m128i negative = _mm_slli_epi32(turned, 30);
  alignas(16) int at[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(at), j);
  const __m128 v = _mm_setr_ps(table[at[0]], table[at[1]], table[at[2]], table[at[3]]);
  return _mm_xor_ps(v, _mm_castsi128_ps(negative));
}
#endif

inline void fillQuarterCosine(float* table) {
  for (int i = 0; i < 8192; ++i) table[i] = std::cos(static_cast<float>(i) * 1.5707964f * 0.00012207031f);
}

// A sample to 16 bits: held to [-32768, 32767], then truncated toward zero.
inline short heldSample(float v) {
  return static_cast<short>(static_cast<int>(std::max(std::min(v, 32767.0f), -32768.0f)));
}

#if defined(__SSE2__)
// Lanes of 2 or 4 consecutive channels: loads and stores of that many
// floats or 16-bit samples.
template <int Lanes>
__m128 loadLanes(const float* p) {
  if constexpr (Lanes == 4) return _mm_loadu_ps(p);
  else return _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(p)));
}
template <int Lanes>
void storeLanes(float* p, __m128 v) {
  if constexpr (Lanes == 4) _mm_storeu_ps(p, v);
  else _mm_storel_pi(reinterpret_cast<__m64*>(p), v);
}
template <int Lanes>
__m128 loadShortLanes(const short* p) {
  __m128i v;
  if constexpr (Lanes == 4) {
    v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  } else {
    int two;
    std::memcpy(&two, p, sizeof two);
    v = _mm_cvtsi32_si128(two);
  }
  return _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16));
}
// Held to [-32768, 32767], truncated toward zero and stored as 16 bits, as
// heldSample does lane by lane.
template <int Lanes>
void storeHeldLanes(short* p, __m128 v) {
  const __m128 held = _mm_max_ps(_mm_min_ps(v, _mm_set1_ps(32767.0f)), _mm_set1_ps(-32768.0f));
  const __m128i t = _mm_cvttps_epi32(held);
  const __m128i packed = _mm_packs_epi32(t, t);
  if constexpr (Lanes == 4) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), packed);
  } else {
    const int two = _mm_cvtsi128_si32(packed);
    std::memcpy(p, &two, sizeof two);
  }
}

// One frame's channels c .. c + Lanes - 1 through the voice's lane form.
// (Inlined: a call per frame costs more than the work.)
template <int Lanes, class Voice>
[[gnu::always_inline]] inline void sweepLanes(const Voice& v, const float* x, float* y, const short* const* taps, const float* fracs, short* w,
                int n) {
  constexpr int kTaps = Voice::kTaps;
  __m128 a[kTaps], b[kTaps], f[kTaps], g[kTaps];
  for (int j = 0; j < kTaps; ++j) {
    a[j] = loadShortLanes<Lanes>(taps[j]);
    b[j] = loadShortLanes<Lanes>(taps[j] + n);
    f[j] = _mm_set1_ps(fracs[j]);
    g[j] = _mm_set1_ps(1.0f - fracs[j]);
  }
  __m128 kept;
  storeLanes<Lanes>(y, v.lanes(loadLanes<Lanes>(x), a, b, f, g, kept));
  storeHeldLanes<Lanes>(w, kept);
}

// Two consecutive stereo frames on four lanes (frame 0's channels, then
// frame 1's): each frame's taps, each tap's two fractions, each frame's line
// frame to write.
// Each lane computes what sweepLanes<2> computes for its frame.
template <class Voice>
[[gnu::always_inline]] inline void sweepStereoPair(const Voice& v, const float* x, float* y,
                                                   const short* const* taps0, const short* const* taps1,
                                                   const float* const* fracPairs, short* w0, short* w1) {
  constexpr int kTaps = Voice::kTaps;
  __m128 a[kTaps], b[kTaps], f[kTaps], g[kTaps];
  for (int j = 0; j < kTaps; ++j) {
    // A tap's two line frames are adjacent: four samples a frame.
    const __m128i s = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(taps0[j])),
                                         _mm_loadl_epi64(reinterpret_cast<const __m128i*>(taps1[j])));
    const __m128 first = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(s, s), 16));
    const __m128 second = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(s, s), 16));
    a[j] = _mm_movelh_ps(first, second);
    b[j] = _mm_movehl_ps(second, first);
    const __m128 pair = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(fracPairs[j])));
    f[j] = _mm_unpacklo_ps(pair, pair);
    g[j] = _mm_sub_ps(_mm_set1_ps(1.0f), f[j]);
  }
  __m128 kept;
  _mm_storeu_ps(y, v.lanes(_mm_loadu_ps(x), a, b, f, g, kept));
  const __m128 held = _mm_max_ps(_mm_min_ps(kept, _mm_set1_ps(32767.0f)), _mm_set1_ps(-32768.0f));
  const __m128i t = _mm_cvttps_epi32(held);
  const __m128i packed = _mm_packs_epi32(t, t);
  const int frame0 = _mm_cvtsi128_si32(packed), frame1 = _mm_cvtsi128_si32(_mm_srli_si128(packed, 4));
  std::memcpy(w0, &frame0, sizeof frame0);
  std::memcpy(w1, &frame1, sizeof frame1);
}
#endif

// Frames a swept line's offsets are computed for at once.
constexpr unsigned int kSweepPiece = 64;

#if defined(__SSE2__)
// An LFO's phase for four consecutive frames, moved on four steps: the step
// added a frame at a time, a whole cycle dropped on reaching 1.
inline __m128 fourPhases(float& phase, float step) {
  float four[4];
  for (float& f : four) {
    f = phase;
    phase += step;
    if (phase >= 1.0f) phase -= 1.0f;
  }
  return _mm_setr_ps(four[0], four[1], four[2], four[3]);
}
#endif

// What flange and chorus keep of their line: 16-bit samples in `columns`
// columns of `length` frames (and a guard frame) within `bytes` of memory,
// the write position, the output rate and the quarter-cosine table.
struct SweptLineState {
  short* line = nullptr;
  unsigned int bytes = 0, length = 0, write = 0;
  int rate = 0;
  int columns = 0;
  float table[8192] = {};

  // Fills the table and allocates a silent line of `ms` milliseconds for
  // `channels` columns (held to 1 .. 16).
  AUDX_RESULT allocate(int channels, float ms) {
    fillQuarterCosine(table);
    columns = channels < 1 ? 1 : (channels > kStateChannels ? kStateChannels : channels);
    bytes = static_cast<unsigned int>(static_cast<int>(static_cast<float>(rate) * ms) / 1000) *
                static_cast<unsigned int>(columns) * 2 + 1024;
    line = static_cast<short*>(AUDX_Memory_Calloc(bytes));
    return line ? AUDX_OK : AUDX_ERR_MEMORY;
  }
  void release() {
    if (line) AUDX_Memory_Free(line);
    line = nullptr;
  }
  void clear() {
    write = 0;
    if (line) std::memset(line, 0, bytes);
  }
  // A new length of at least 4 frames, never outgrowing the memory (with
  // its guard frame); the line starts silent.
  void resize(unsigned int frames) {
    if (frames < 4) frames = 4;
    const unsigned int most = bytes / (static_cast<unsigned int>(columns) * 2) - 1;
    length = frames < most ? frames : most;
    clear();
  }
  unsigned int memoryUsed() const { return line ? bytes : 0; }
};

// Finishes creating a swept-line effect whose rate is set: the line for
// `channels` columns and `ms` milliseconds, then the defaults (the line
// freed when one fails).
template <class T>
AUDX_RESULT createSweptLine(AUDX_DSP_STATE* state, T* e, int channels, float ms) {
  AUDX_RESULT r = e->allocate(channels, ms);
  if (r != AUDX_OK) return r;
  r = applyDefaults(state);
  if (r != AUDX_OK) e->release();
  return r;
}

template <class T>
AUDX_RESULT releaseSweptLine(AUDX_DSP_STATE* state) {
  if (T* e = effectOf<T>(state)) e->release();
  return AUDX_OK;
}

// A 16-bit line of `n` columns, with a copy of its first frame after its
// end, read by taps that an LFO sweeps: the frame loop flange and chorus
// share. `Voice` gives the taps' count (kTaps), whether a column's copy
// follows the mask (kMaskedCopy), `offsets(o, count)` (the offsets of the
// next `count` frames, tap j's in o[j][0 .. count - 1], with o[j][count]
// free to use; the LFO `count` frames on), `sample(x, taps, fracs, n, kept)` (one
// channel's output from its input, each tap's first sample with the second
// n further on, and the fractions; `kept` is the line's new value) and,
// with SSE2, `lanes(x, a, b, frac, 1 - frac, kept)`: the same on lanes of
// channels, with the taps' samples as floats and `kept` before holding.
// With N > 0 the input has N channels, all in the line and all processed;
// N = 0 takes `n` line columns of `inch` channels and the mask.
template <int N, class Voice>
void sweepLine(Voice& voice, short* line, unsigned int size, unsigned int& writeAt, const float* in, float* out,
               unsigned int length, int inch, int n, unsigned int mask) {
  constexpr int kTaps = Voice::kTaps;
  if constexpr (N > 0) {
    n = N;
    inch = N;
  }
  // The voice in a local: stores to the output cannot touch it.
  Voice v = voice;
  unsigned int write = writeAt;
  // The sweep does not depend on the line: each piece's offsets come first.
  constexpr unsigned int kPiece = kSweepPiece;
  float offsets[kTaps][kPiece + 1];
  // Each frame's taps: line frames (tap j's in lineAt[j]) and fractions.
  unsigned int from[kPiece];
  int lineAt[kTaps][kPiece];
  float frac[kTaps][kPiece];
  for (unsigned int first = 0; first < length; first += kPiece) {
    const unsigned int count = length - first < kPiece ? length - first : kPiece;
    v.offsets(offsets, count);
    for (unsigned int k = 0, w = write; k < count; ++k) {
      from[k] = w;
      if (++w >= size) w = 0;
    }
    // Whether a tap of the piece reads a line frame 1 or 2 behind its own
    // write position (ahead by size - 2 or size - 1): the line frame the
    // frame before writes, or the guard frame copied from it.
    bool recent = false;
#if defined(__SSE2__)
    __m128i recentLanes = _mm_setzero_si128();
#endif
    for (int j = 0; j < kTaps; ++j) {
      unsigned int k = 0;
#if defined(__SSE2__)
      const __m128i last = _mm_set1_epi32(static_cast<int>(size) - 1), whole = _mm_set1_epi32(static_cast<int>(size));
      const __m128i farthest = _mm_set1_epi32(static_cast<int>(size) - 3);
      for (; k + 4 <= count; k += 4) {
        const __m128 o = _mm_loadu_ps(&offsets[j][k]);
        const __m128i part = _mm_cvttps_epi32(o);
        _mm_storeu_ps(&frac[j][k], _mm_sub_ps(o, _mm_cvtepi32_ps(part)));
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&from[k]));
        __m128i p = _mm_add_epi32(w, part);
        for (__m128i over = _mm_cmpgt_epi32(p, last); _mm_movemask_epi8(over); over = _mm_cmpgt_epi32(p, last))
          p = _mm_sub_epi32(p, _mm_and_si128(over, whole));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&lineAt[j][k]), p);
        __m128i ahead = _mm_sub_epi32(p, w);
        ahead = _mm_add_epi32(ahead, _mm_and_si128(_mm_cmplt_epi32(ahead, _mm_setzero_si128()), whole));
        recentLanes = _mm_or_si128(recentLanes, _mm_cmpgt_epi32(ahead, farthest));
      }
#endif
      for (; k < count; ++k) {
        const int part = static_cast<int>(offsets[j][k]);
        unsigned int p = from[k] + static_cast<unsigned int>(part);
        while (p >= size) p -= size;
        lineAt[j][k] = static_cast<int>(p);
        frac[j][k] = offsets[j][k] - static_cast<float>(part);
        const unsigned int ahead = p >= from[k] ? p - from[k] : p + size - from[k];
        recent = recent || ahead + 2 >= size;
      }
    }
#if defined(__SSE2__)
    recent = recent || _mm_movemask_epi8(recentLanes) != 0;
#endif
    unsigned int k = 0;
#if defined(__SSE2__)
    if constexpr (N == 2) {
      // Stereo runs two frames at once unless a frame may read what the
      // frame before it writes.
      for (; !recent && k + 1 < count; k += 2) {
        const short* taps0[kTaps];
        const short* taps1[kTaps];
        const float* fracPairs[kTaps];
        for (int j = 0; j < kTaps; ++j) {
          taps0[j] = line + static_cast<size_t>(lineAt[j][k]) * 2;
          taps1[j] = line + static_cast<size_t>(lineAt[j][k + 1]) * 2;
          fracPairs[j] = &frac[j][k];
        }
        const size_t io = static_cast<size_t>(first + k) * 2;
        const unsigned int w0 = from[k], w1 = from[k + 1];
        sweepStereoPair(v, in + io, out + io, taps0, taps1, fracPairs, line + static_cast<size_t>(w0) * 2,
                        line + static_cast<size_t>(w1) * 2);
        if (w0 == 0 || w1 == 0) std::memcpy(line + static_cast<size_t>(size) * 2, line, 2 * sizeof(short));
      }
      if (k > 0) write = from[k - 1] + 1 < size ? from[k - 1] + 1 : 0;
    }
#endif
    for (; k < count; ++k) {
      const size_t io = static_cast<size_t>(first + k) * inch;
      const short* taps[kTaps];
      float fracs[kTaps];
      for (int j = 0; j < kTaps; ++j) {
        taps[j] = line + static_cast<size_t>(lineAt[j][k]) * n;
        fracs[j] = frac[j][k];
      }
      short* w = line + static_cast<size_t>(write) * n;
#if defined(__SSE2__)
      // Fixed widths of two or more run four (and two) channels at once.
      if constexpr (N >= 2) {
        constexpr int kFours = N / 4, kTwo = N % 4 == 2;
        const short* at[kTaps];
        for (int q = 0; q < kFours; ++q) {
          for (int j = 0; j < kTaps; ++j) at[j] = taps[j] + 4 * q;
          sweepLanes<4>(v, in + io + 4 * q, out + io + 4 * q, at, fracs, w + 4 * q, n);
        }
        if constexpr (kTwo) {
          for (int j = 0; j < kTaps; ++j) at[j] = taps[j] + 4 * kFours;
          sweepLanes<2>(v, in + io + 4 * kFours, out + io + 4 * kFours, at, fracs, w + 4 * kFours, n);
        }
      } else
#endif
      for (int c = 0; c < n; ++c) {
        const float x = in[io + c];
        if (N == 0 && !(mask & (1u << c))) {
          out[io + c] = x;
          continue;
        }
        const short* at[kTaps];
        for (int j = 0; j < kTaps; ++j) at[j] = taps[j] + c;
        short kept;
        out[io + c] = v.sample(x, at, fracs, n, kept);
        w[c] = kept;
      }
      if (write == 0)
        for (int c = 0; c < n; ++c)
          if (N > 0 || !Voice::kMaskedCopy || (mask & (1u << c))) line[static_cast<size_t>(size) * n + c] = line[c];
      if (++write >= size) write = 0;
    }
  }
  writeAt = write;
  voice = v;
}

// Runs sweepLine with the fixed width for 1, 2, 6 or 8 channels all in the
// line and all processed, else the general loop.
template <class Voice>
void sweepLineBlock(Voice& voice, short* line, unsigned int size, unsigned int& write, const float* in, float* out,
                    unsigned int length, int inch, int n, unsigned int mask) {
  byWidth(n == inch ? inch : 0, mask, [&](auto width) {
    sweepLine<decltype(width)::value>(voice, line, size, write, in, out, length, inch, n, mask);
  });
}

}  // namespace AUDX::fx
