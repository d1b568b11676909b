// "AUDX Reverb": a stereo room reverberator of eight low-pass-feedback combs
// and four series all-passes per side, the right side's lines a fixed spread
// longer; all its lines live inside the unit.
#include <cstdint>

#include "audx_dsp_effect.h"

namespace AUDX {

namespace {

AUDX_DSP_PARAMETERDESC gReverbParams[6] = {
    {0.0f, 1.0f, 0.5f, "Roomsize", "", "Roomsize.  0.0 to 1.0.  Default = 0.5"},
    {0.0f, 1.0f, 0.5f, "Damp", "", "Damp.  0.0 to 1.0.  Default = 0.5"},
    {0.0f, 1.0f, 0.33f, "Wet", "", "Wet mix.  0.0 to 1.0.  Default = 0.33"},
    {0.0f, 1.0f, 0.66f, "Dry", "", "Dry mix.  0.0 to 1.0.  Default = 0.66"},
    {0.0f, 1.0f, 1.0f, "Width", "", "Width.  0.0 to 1.0.  Default = 1.0"},
    {0.0f, 1.0f, 0.0f, "Mode", "", "Mode.  0, 1.  Default = 0"},
};

constexpr int kCombTuning[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr int kAllpassTuning[4] = {556, 441, 341, 225};
constexpr int kStereoSpread = 23;
constexpr float kFixedGain = 0.015f, kScaleWet = 3.0f, kScaleDry = 2.0f, kScaleDamp = 0.4f, kScaleRoom = 0.28f,
                kOffsetRoom = 0.7f, kFreezeMode = 0.5f;

constexpr int kReverbFloats = 1116 + 1188 + 1277 + 1356 + 1422 + 1491 + 1557 + 1617 + 556 + 441 + 341 + 225;
constexpr int kReverbTotal = 2 * kReverbFloats + 12 * kStereoSpread;

// Zero for zero and denormal values (exponent bits all clear).
inline float undenormal(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  return (bits & 0x7F800000u) == 0 ? 0.0f : v;
}

}  // namespace

struct ReverbComb {
  float feedback = 0, store = 0, damp1 = 0, damp2 = 0;
  float* buffer = nullptr;
  int size = 0, index = 0;
};

// Adds the outputs of a side's eight combs, in their order, for each of
// `count` inputs to acc (count no longer than any comb). Each comb's
// stretch of line is read whole first (no frame of the piece reads what
// another writes), the recursions then run side by side, four combs to a
// vector and both vectors in one loop, and the stretches are written back:
// every comb sees the products and sums it would see a frame at a time.
void runCombs(ReverbComb* comb, const float* input, float* acc, unsigned int count) {
  constexpr int kCombs = 8;
  constexpr unsigned int kMost = 256;
  alignas(16) float y[kCombs][kMost];
  for (int j = 0; j < kCombs; ++j) {
    // The stretch [index, index + count) of the line, wrapping once at most.
    const unsigned int at = static_cast<unsigned int>(comb[j].index), size = static_cast<unsigned int>(comb[j].size);
    const unsigned int before = size - at < count ? size - at : count;
    std::memcpy(y[j], comb[j].buffer + at, before * sizeof(float));
    std::memcpy(y[j] + before, comb[j].buffer, (count - before) * sizeof(float));
    for (unsigned int k = 0; k < count; ++k) y[j][k] = undenormal(y[j][k]);
  }
  for (unsigned int k = 0; k < count; ++k) {
    float sum = acc[k];
    for (int j = 0; j < kCombs; ++j) sum += y[j][k];
    acc[k] = sum;
  }
  float fb[kCombs], d1[kCombs], d2[kCombs], kept[kCombs];
  for (int j = 0; j < kCombs; ++j) {
    fb[j] = comb[j].feedback;
    d1[j] = comb[j].damp1;
    d2[j] = comb[j].damp2;
    kept[j] = comb[j].store;
  }
  // y[j][k] becomes what line j takes at frame k.
  unsigned int k = 0;
#if defined(__SSE2__)
  const __m128i exponent = _mm_set1_epi32(0x7F800000);
  __m128 vfb[2], vd1[2], vd2[2], vk[2];
  for (int g = 0; g < 2; ++g) {
    vfb[g] = _mm_loadu_ps(fb + 4 * g);
    vd1[g] = _mm_loadu_ps(d1 + 4 * g);
    vd2[g] = _mm_loadu_ps(d2 + 4 * g);
    vk[g] = _mm_loadu_ps(kept + 4 * g);
  }
  for (; k + 4 <= count; k += 4) {
    // r[g][i]: frame k + i of combs 4g .. 4g + 3.
    __m128 r[2][4];
    for (int g = 0; g < 2; ++g) {
      for (int i = 0; i < 4; ++i) r[g][i] = _mm_load_ps(&y[4 * g + i][k]);
      _MM_TRANSPOSE4_PS(r[g][0], r[g][1], r[g][2], r[g][3]);
    }
    for (int i = 0; i < 4; ++i) {
      const __m128 x = _mm_set1_ps(input[k + i]);
      for (int g = 0; g < 2; ++g) {
        const __m128 v = _mm_add_ps(_mm_mul_ps(r[g][i], vd2[g]), _mm_mul_ps(vk[g], vd1[g]));
        // Zero where the exponent bits are all clear.
        const __m128i flat = _mm_cmpeq_epi32(_mm_and_si128(_mm_castps_si128(v), exponent), _mm_setzero_si128());
        vk[g] = _mm_andnot_ps(_mm_castsi128_ps(flat), v);
        r[g][i] = _mm_add_ps(x, _mm_mul_ps(vk[g], vfb[g]));
      }
    }
    for (int g = 0; g < 2; ++g) {
      _MM_TRANSPOSE4_PS(r[g][0], r[g][1], r[g][2], r[g][3]);
      for (int i = 0; i < 4; ++i) _mm_store_ps(&y[4 * g + i][k], r[g][i]);
    }
  }
  for (int g = 0; g < 2; ++g) _mm_storeu_ps(kept + 4 * g, vk[g]);
#endif
  for (; k < count; ++k)
    for (int j = 0; j < kCombs; ++j) {
      kept[j] = undenormal(y[j][k] * d2[j] + kept[j] * d1[j]);
      y[j][k] = input[k] + kept[j] * fb[j];
    }
  for (int j = 0; j < kCombs; ++j) {
    const unsigned int at = static_cast<unsigned int>(comb[j].index), size = static_cast<unsigned int>(comb[j].size);
    const unsigned int before = size - at < count ? size - at : count;
    std::memcpy(comb[j].buffer + at, y[j], before * sizeof(float));
    std::memcpy(comb[j].buffer, y[j] + before, (count - before) * sizeof(float));
    comb[j].store = kept[j];
    comb[j].index = static_cast<int>(at + count >= size ? at + count - size : at + count);
  }
}

struct ReverbAllpass {
  float feedback = 0;
  float* buffer = nullptr;
  int size = 0, index = 0;
  // Passes each of `count` samples of acc through the all-pass in place.
  void run(float* acc, unsigned int count) {
    float* const line = buffer;
    const float fb = feedback;
    int at = index;
    for (unsigned int k = 0; k < count; ++k) {
      const float b = undenormal(line[at]);
      line[at] = acc[k] + b * fb;
      if (++at >= size) at = 0;
      acc[k] = b - acc[k];
    }
    index = at;
  }
};

struct DSPReverb::State {
  bool counted = false;
  float gain = 0, roomsize = 0, roomsize1 = 0, damp = 0, damp1 = 0, wet = 0, wet1 = 0, wet2 = 0, dry = 0, width = 0,
        mode = 0;
  ReverbComb combL[8], combR[8];
  ReverbAllpass allpassL[4], allpassR[4];
  float buffers[kReverbTotal] = {};

  void construct() {
    float* p = buffers;
    for (int i = 0; i < 8; ++i) {
      combL[i].buffer = p;
      combL[i].size = kCombTuning[i];
      p += kCombTuning[i];
      combR[i].buffer = p;
      combR[i].size = kCombTuning[i] + kStereoSpread;
      p += kCombTuning[i] + kStereoSpread;
    }
    for (int i = 0; i < 4; ++i) {
      allpassL[i].buffer = p;
      allpassL[i].size = kAllpassTuning[i];
      p += kAllpassTuning[i];
      allpassR[i].buffer = p;
      allpassR[i].size = kAllpassTuning[i] + kStereoSpread;
      p += kAllpassTuning[i] + kStereoSpread;
      allpassL[i].feedback = allpassR[i].feedback = 0.5f;
    }
    wet = 0.33333334f * kScaleWet;
    update();
    roomsize = 0.84f;
    update();
    damp = 0.2f;
    dry = 0.0f;
    update();
    width = 1.0f;
    update();
    mode = 0.0f;
    update();
    mute();
  }
  void update() {
    wet1 = wet * (width / 2.0f + 0.5f);
    wet2 = wet * ((1.0f - width) / 2.0f);
    if (mode >= kFreezeMode) {
      roomsize1 = 1.0f;
      damp1 = 0.0f;
      gain = 0.0f;
    } else {
      roomsize1 = roomsize;
      damp1 = damp;
      gain = kFixedGain;
    }
    for (int i = 0; i < 8; ++i) {
      combL[i].feedback = combR[i].feedback = roomsize1;
      combL[i].damp1 = combR[i].damp1 = damp1;
      combL[i].damp2 = combR[i].damp2 = 1.0f - damp1;
    }
  }
  void mute() {
    if (mode >= kFreezeMode) return;
    std::memset(buffers, 0, sizeof(buffers));
  }
  // Writes channels 0 and 1 of each frame from its channels 0 and 1 (a mono
  // frame feeds both sides from channel 0 and takes the left side only).
  void process(const float* in, float* out, unsigned int frames, int stride, unsigned int mask) {
    const bool mono = stride == 1;
    const bool left = (mask & 1u) != 0, right = !mono && (mask & 2u) != 0;
    // A line at a time over pieces of the block: the combs add to each
    // side's sum in their order, then the all-passes run in theirs.
    constexpr unsigned int kPiece = 256;
    float input[kPiece], sumL[kPiece], sumR[kPiece];
    for (unsigned int first = 0; first < frames; first += kPiece) {
      const unsigned int count = frames - first < kPiece ? frames - first : kPiece;
      const float* x = in + static_cast<size_t>(first) * stride;
      float* y = out + static_cast<size_t>(first) * stride;
      for (unsigned int k = 0; k < count; ++k) {
        const float* f = x + static_cast<size_t>(k) * stride;
        input[k] = (f[0] + (mono ? f[0] : f[1])) * gain;
        sumL[k] = sumR[k] = 0.0f;
      }
      if (left) {
        runCombs(combL, input, sumL, count);
        for (ReverbAllpass& a : allpassL) a.run(sumL, count);
      }
      if (right) {
        runCombs(combR, input, sumR, count);
        for (ReverbAllpass& a : allpassR) a.run(sumR, count);
      }
      for (unsigned int k = 0; k < count; ++k) {
        const float* f = x + static_cast<size_t>(k) * stride;
        float* o = y + static_cast<size_t>(k) * stride;
        const float inL = f[0], inR = mono ? f[0] : f[1];
        const float outL = sumL[k], outR = sumR[k];
        if (left) o[0] = outL * wet1 + outR * wet2 + inL * dry;
        if (right) o[1] = outR * wet1 + outL * wet2 + inR * dry;
      }
    }
  }
};

namespace {

using REV = DSPReverb::State;
static_assert(kReverbTotal > 0, "reverb lines");

AUDX_RESULT revCreate(AUDX_DSP_STATE* state) {
  REV* e = fx::constructEffect<REV>(state);
  e->construct();
  return fx::applyDefaults(state);
}

AUDX_RESULT revNothing(AUDX_DSP_STATE*) { return AUDX_OK; }

AUDX_RESULT revRead(AUDX_DSP_STATE* state, float* in, float* out, unsigned int length, int inch, int) {
  REV* e = fx::effectOf<REV>(state);
  if (!e || !in) return AUDX_OK;
  const unsigned int m = state->speakermask & 3u & fx::activeMask(0xFFFF, inch);
  if (!m) {
    fx::copyFrames(out, in, length, inch);
    return AUDX_OK;
  }
  if (inch > 2 || m != 3u) fx::copyFrames(out, in, length, inch);
  e->process(in, out, length, inch, m);
  return AUDX_OK;
}

AUDX_RESULT revSet(AUDX_DSP_STATE* state, int index, float value) {
  REV* e = fx::effectOf<REV>(state);
  if (!e) return AUDX_ERR_INVALID_PARAM;
  fx::DSPLockScope lock(state);
  const float v = value > 1.0f ? 1.0f : (value < 0.0f ? 0.0f : value);
  switch (index) {
    case 0: e->roomsize = v * kScaleRoom + kOffsetRoom; e->update(); break;
    case 1: e->damp = v * kScaleDamp; e->update(); break;
    case 2: e->wet = v * kScaleWet; e->update(); break;
    case 3: e->dry = v * kScaleDry; break;
    case 4: e->width = v; e->update(); break;
    case 5: e->mode = value >= 0.5f ? 1.0f : 0.0f; e->update(); break;
    default: break;
  }
  return AUDX_OK;
}

AUDX_RESULT revGet(AUDX_DSP_STATE* state, int index, float* value, char* text) {
  REV* e = fx::effectOf<REV>(state);
  if (!e) return AUDX_OK;
  float v = 0.0f;
  switch (index) {
    case 0: v = (e->roomsize - kOffsetRoom) / kScaleRoom; break;
    case 1: v = e->damp / kScaleDamp; break;
    case 2: v = e->wet / kScaleWet; break;
    case 3: v = e->dry * 0.5f; break;
    case 4: v = e->width; break;
    case 5:
      v = e->mode >= kFreezeMode ? 1.0f : 0.0f;
      fx::putValue(value, v);
      fx::putString(text, v >= 0.5f ? "FREEZE" : "NORMAL");
      return AUDX_OK;
    default: return AUDX_OK;
  }
  fx::putValue(value, v);
  fx::putText(text, "%0.2f", v);
  return AUDX_OK;
}

}  // namespace

AUDX_DSP_DESCRIPTION_EX* DSPReverb::getDescriptionEx() {
  static AUDX_DSP_DESCRIPTION_EX d = fx::describeEffect<REV>(
      "AUDX Reverb", AUDX_DSP_TYPE_REVERB, gReverbParams,
      {revCreate, revNothing, revNothing, revRead, revSet, revGet, fx::reportNoMemory<REV>, nullptr});
  return &d;
}

}  // namespace AUDX
