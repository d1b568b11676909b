// "AUDX Distortion": a soft clipper whose hardness follows its level.
#include "audx_dsp_effect.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace AUDX {

namespace {

AUDX_DSP_PARAMETERDESC gDistortionParams[1] = {
    {0.0f, 1.0f, 0.5f, "Level", "", "Distortion value.  0.0 to 1.0.  Default = 0.5."},
};

}  // namespace

struct DSPDistortion::State {
  bool counted = false;
  float level = 0;
};

namespace {

using DIST = DSPDistortion::State;

AUDX_RESULT distCreate(AUDX_DSP_STATE* state) {
  fx::constructEffect<DIST>(state);
  return fx::applyDefaults(state);
}

AUDX_RESULT distNothing(AUDX_DSP_STATE*) { return AUDX_OK; }

// One sample through the clipper.
inline float distShape(float x, float k, float g) { return g * x / (1.0f + k * std::fabs(x)); }

// The clipper over n consecutive samples in runs of 8 and a remainder.
void distShapeRun(const float* in, float* out, size_t n, float k, float g) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8)
    for (int j = 0; j < 8; ++j) out[i + j] = distShape(in[i + j], k, g);
  for (; i < n; ++i) out[i] = distShape(in[i], k, g);
}

#if defined(__x86_64__) || defined(__i386__)
// distShapeRun eight lanes at a time: each lane's product, sum and quotient
// are the scalar form's, so the results are the same; the divider takes
// eight lanes in about the time four take without it.
[[gnu::target("avx")]] void distShapeRunAvx(const float* in, float* out, size_t n, float k, float g) {
  const __m256 vk = _mm256_set1_ps(k), vg = _mm256_set1_ps(g), one = _mm256_set1_ps(1.0f);
  const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256 x = _mm256_loadu_ps(in + i);
    const __m256 d = _mm256_add_ps(one, _mm256_mul_ps(vk, _mm256_and_ps(x, magnitude)));
    _mm256_storeu_ps(out + i, _mm256_div_ps(_mm256_mul_ps(vg, x), d));
  }
  for (; i < n; ++i) out[i] = distShape(in[i], k, g);
}
#endif

using DistShapeRun = void (*)(const float*, float*, size_t, float, float);

// The run the processor can do fastest, chosen once.
DistShapeRun distShapeRunHere() {
#if defined(__x86_64__) || defined(__i386__)
  static const DistShapeRun chosen = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") ? distShapeRunAvx : distShapeRun;
  }();
  return chosen;
#else
  return distShapeRun;
#endif
}

AUDX_RESULT distRead(AUDX_DSP_STATE* state, float* in, float* out, unsigned int length, int inch, int) {
  DIST* e = fx::effectOf<DIST>(state);
  if (!e || !in) return AUDX_OK;
  const unsigned int mask = fx::activeMask(state->speakermask, inch);
  if (!mask) {
    fx::copyFrames(out, in, length, inch);
    return AUDX_OK;
  }
  const float k = e->level < 1.0f ? 2.0f * e->level / (1.0f - e->level) : 19994.681640625f;
  const float g = k + 1.0f;
  const unsigned int all = inch >= 16 ? 0xFFFFu : ((1u << inch) - 1u);
  if (mask == all && inch <= 16) {
    distShapeRunHere()(in, out, static_cast<size_t>(length) * static_cast<size_t>(inch), k, g);
    return AUDX_OK;
  }
  for (int c = 0; c < inch; ++c) {
    if (c >= 16 || !(mask & (1u << c))) {
      fx::copyChannel(out, in, length, inch, c);
      continue;
    }
    for (unsigned int f = 0; f < length; ++f) {
      const size_t i = static_cast<size_t>(f) * inch + c;
      out[i] = distShape(in[i], k, g);
    }
  }
  return AUDX_OK;
}

AUDX_RESULT distSet(AUDX_DSP_STATE* state, int, float value) {
  DIST* e = fx::effectOf<DIST>(state);
  if (!e) return AUDX_ERR_INVALID_PARAM;
  // The mixer reads what is stored here: it waits for the store.
  fx::DSPLockScope lock(state);
  e->level = value;
  return AUDX_OK;
}

AUDX_RESULT distGet(AUDX_DSP_STATE* state, int index, float* value, char* text) {
  DIST* e = fx::effectOf<DIST>(state);
  if (!e || index != 0) return AUDX_OK;
  fx::putValue(value, e->level);
  fx::putText(text, "%.02f", e->level);
  return AUDX_OK;
}

}  // namespace

AUDX_DSP_DESCRIPTION_EX* DSPDistortion::getDescriptionEx() {
  static AUDX_DSP_DESCRIPTION_EX d = fx::describeEffect<DIST>(
      "AUDX Distortion", AUDX_DSP_TYPE_DISTORTION, gDistortionParams,
      {distCreate, distNothing, distNothing, distRead, distSet, distGet, nullptr, nullptr});
  return &d;
}

}  // namespace AUDX
