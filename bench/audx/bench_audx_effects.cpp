// The eighteen effects beside plain loops of the same kind, in one run, on
// 1,024-frame blocks at 48 kHz in 2 and 6 channels:
// - the filters beside a direct-form biquad,
// - the delay lines beside a ring-buffer delay,
// - modulation and dynamics beside a gain multiply,
// - the reverb beside eight combs and four all-passes per side,
// - flange and chorus also beside a ring-buffer delay whose tap sweeps and is
//   read between two samples, tremolo beside a gain that ramps each frame,
//   and the compressor and normalizer beside a gain that follows the peak
//   each frame: plain loops doing the per-frame work those effects must do,
//   which a fixed delay or a fixed gain leaves out, and the oscillator beside
//   a sine computed each frame,
// - the pitch shifter and SFX reverb on their own (their goal is a share of
//   one core).
// Items are samples (frames x channels); "rtf" is audio seconds per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "audx.h"
#include "audx_dspi.h"
#include "audx_effects.h"
#include "audx_output.h"
#include "audx_systemi.h"

namespace {

constexpr unsigned int kBlock = 1024;
constexpr int kRate = 48000;

struct Rig {
  AUDX::System* handle = nullptr;
  AUDX::SystemI* sys = nullptr;
  explicit Rig(int channels) {
    AUDX_System_Create(&handle);
    AUDX::SystemI::validate(handle, &sys);
    handle->setOutput(AUDX::AUDX_OUTPUTTYPE_NOSOUND_NRT);
    handle->setSoftwareFormat(kRate, AUDX_SOUND_FORMAT_PCM16, channels, channels, 1);
    handle->setSpeakerMode(channels == 6 ? AUDX_SPEAKERMODE_5POINT1 : AUDX_SPEAKERMODE_STEREO);
    handle->init(0, 0, nullptr);
  }
  ~Rig() { handle->release(); }
};

std::vector<float> signal(int channels) {
  std::vector<float> x(kBlock * static_cast<size_t>(channels));
  unsigned int s = 1;
  for (float& v : x) {
    s = s * 1664525u + 1013904223u;
    v = 0.5f * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
  }
  return x;
}

void finish(benchmark::State& state, int channels) {
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBlock * channels);
  state.counters["rtf"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock / kRate,
                                             benchmark::Counter::kIsRate);
}

void BM_Effect(benchmark::State& state, int type) {
  const int channels = static_cast<int>(state.range(0));
  Rig rig(channels);
  AUDX::DSPI* unit = nullptr;
  if (rig.sys->createDSPByType(type, &unit) != AUDX_OK) {
    state.SkipWithError("no unit");
    return;
  }
  if (type == AUDX::AUDX_DSP_TYPE_SFXREVERB) {
    unit->setParameter(1, 0.0f);
    rig.sys->flushDSPConnectionRequests(true);
  }
  const int outch = unit->description().channels ? unit->description().channels : channels;
  std::vector<float> in = signal(channels), out(kBlock * static_cast<size_t>(outch));
  unit->mState.instance = unit;
  for (auto _ : state) {
    unit->description().read(&unit->mState, in.data(), out.data(), kBlock, channels, outch);
    benchmark::DoNotOptimize(out.data());
  }
  finish(state, channels);
  unit->release(true);
}

// A direct-form-I biquad per channel (low-pass coefficients).
void BM_Anchor_Biquad(benchmark::State& state) {
  const int channels = static_cast<int>(state.range(0));
  std::vector<float> in = signal(channels), out(in.size());
  const float b0 = 0.0675f, b1 = 0.135f, b2 = 0.0675f, a1 = -1.143f, a2 = 0.4128f;
  float x1[16] = {}, x2[16] = {}, y1[16] = {}, y2[16] = {};
  for (auto _ : state) {
    for (unsigned int f = 0; f < kBlock; ++f)
      for (int c = 0; c < channels; ++c) {
        const float x = in[f * channels + c];
        const float y = b0 * x + b1 * x1[c] + b2 * x2[c] - a1 * y1[c] - a2 * y2[c];
        x2[c] = x1[c];
        x1[c] = x;
        y2[c] = y1[c];
        y1[c] = y;
        out[f * channels + c] = y;
      }
    benchmark::DoNotOptimize(out.data());
  }
  finish(state, channels);
}

// A ring-buffer delay of 500 ms per channel with feedback.
void BM_Anchor_RingDelay(benchmark::State& state) {
  const int channels = static_cast<int>(state.range(0));
  std::vector<float> in = signal(channels), out(in.size());
  const unsigned int length = kRate / 2;
  std::vector<float> line(length * static_cast<size_t>(channels));
  unsigned int pos = 0;
  for (auto _ : state) {
    for (unsigned int f = 0; f < kBlock; ++f) {
      float* l = &line[pos * static_cast<size_t>(channels)];
      for (int c = 0; c < channels; ++c) {
        const float x = in[f * channels + c], d = l[c];
        out[f * channels + c] = d + x;
        l[c] = x + d * 0.5f;
      }
      if (++pos == length) pos = 0;
    }
    benchmark::DoNotOptimize(out.data());
  }
  finish(state, channels);
}

// A ring-buffer delay of 10 ms per channel with `taps` taps that triangles
// sweep over the line, each read between two samples (one tap as in flange,
// three as in chorus).
void BM_Anchor_SweptDelay(benchmark::State& state, int taps) {
  const int channels = static_cast<int>(state.range(0));
  std::vector<float> in = signal(channels), out(in.size());
  const unsigned int length = kRate / 100;
  std::vector<float> line((length + 1) * static_cast<size_t>(channels));
  unsigned int pos = 0;
  float sweep[3] = {0.0f, 0.3f, 0.6f}, step[3];
  for (float& s : step) s = 2.0f / static_cast<float>(kRate);
  for (auto _ : state) {
    for (unsigned int f = 0; f < kBlock; ++f) {
      const float* a[3];
      float frac[3];
      for (int t = 0; t < taps; ++t) {
        const float offset = sweep[t] * static_cast<float>(length - 2);
        unsigned int p = pos + static_cast<unsigned int>(offset);
        if (p >= length) p -= length;
        frac[t] = offset - static_cast<float>(static_cast<int>(offset));
        a[t] = &line[p * static_cast<size_t>(channels)];
        sweep[t] += step[t];
        if (sweep[t] >= 1.0f || sweep[t] <= 0.0f) step[t] = -step[t];
      }
      float* w = &line[pos * static_cast<size_t>(channels)];
      for (int c = 0; c < channels; ++c) {
        const float x = in[f * channels + c];
        float y = x * 0.5f;
        for (int t = 0; t < taps; ++t) y += (a[t][c] + (a[t][channels + c] - a[t][c]) * frac[t]) * 0.5f;
        out[f * channels + c] = y;
        w[c] = x;
      }
      if (pos == 0)
        for (int c = 0; c < channels; ++c) line[length * static_cast<size_t>(channels) + c] = line[c];
      if (++pos == length) pos = 0;
    }
    benchmark::DoNotOptimize(out.data());
  }
  finish(state, channels);
}

void BM_Anchor_Gain(benchmark::State& state) {
  const int channels = static_cast<int>(state.range(0));
  std::vector<float> in = signal(channels), out(in.size());
  float g = 0.5f;
  for (auto _ : state) {
    for (size_t i = 0; i < in.size(); ++i) out[i] = in[i] * g;
    g += 1e-9f;
    benchmark::DoNotOptimize(out.data());
  }
  finish(state, channels);
}

// A sine computed each frame into a one-channel output, as the oscillator
// writes (counted like it, per frame and input channel).
void BM_Anchor_Sine(benchmark::State& state) {
  const int channels = static_cast<int>(state.range(0));
  std::vector<float> out(kBlock);
  float phase = 0.0f;
  const float step = 220.0f / static_cast<float>(kRate) * 6.2831855f;
  for (auto _ : state) {
    for (unsigned int f = 0; f < kBlock; ++f) {
      out[f] = std::sin(phase);
      phase += step;
      if (phase >= 6.2831855f) phase -= 6.2831855f;
    }
    benchmark::DoNotOptimize(out.data());
  }
  finish(state, channels);
}

// A gain that ramps a little each frame and turns at either end.
void BM_Anchor_SweptGain(benchmark::State& state) {
  const int channels = static_cast<int>(state.range(0));
  std::vector<float> in = signal(channels), out(in.size());
  float g = 0.5f, step = 1.0f / static_cast<float>(kRate);
  for (auto _ : state) {
    for (unsigned int f = 0; f < kBlock; ++f) {
      for (int c = 0; c < channels; ++c) out[f * channels + c] = in[f * channels + c] * g;
      g += step;
      if (g >= 1.0f || g <= 0.0f) step = -step;
    }
    benchmark::DoNotOptimize(out.data());
  }
  finish(state, channels);
}

// A gain that follows each frame's peak through a one-pole smoother.
void BM_Anchor_FollowedGain(benchmark::State& state) {
  const int channels = static_cast<int>(state.range(0));
  std::vector<float> in = signal(channels), out(in.size());
  float peak = 0.0f, gain = 1.0f;
  for (auto _ : state) {
    for (unsigned int f = 0; f < kBlock; ++f) {
      const float* x = &in[f * channels];
      peak -= 0.0002f;
      for (int c = 0; c < channels; ++c) peak = std::fabs(x[c]) > peak ? std::fabs(x[c]) : peak;
      gain = peak + 0.999f * (gain - peak);
      const float factor = gain > 1.0f ? 1.0f / gain : 1.0f;
      for (int c = 0; c < channels; ++c) out[f * channels + c] = x[c] * factor;
    }
    benchmark::DoNotOptimize(out.data());
  }
  finish(state, channels);
}

// Eight combs and four all-passes per side over the summed input.
void BM_Anchor_CombsAllpasses(benchmark::State& state) {
  const int channels = static_cast<int>(state.range(0));
  std::vector<float> in = signal(channels), out(in.size());
  const int combs[2][8] = {{1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617}, {1139, 1211, 1300, 1379, 1445, 1514, 1580, 1640}};
  const int aps[2][4] = {{556, 441, 341, 225}, {579, 464, 364, 248}};
  std::vector<float> cb[2][8], ab[2][4];
  int ci[2][8] = {}, ai[2][4] = {};
  float store[2][8] = {};
  for (int s = 0; s < 2; ++s) {
    for (int i = 0; i < 8; ++i) cb[s][i].assign(static_cast<size_t>(combs[s][i]), 0.0f);
    for (int i = 0; i < 4; ++i) ab[s][i].assign(static_cast<size_t>(aps[s][i]), 0.0f);
  }
  for (auto _ : state) {
    for (unsigned int f = 0; f < kBlock; ++f) {
      const float x = (in[f * channels] + in[f * channels + 1]) * 0.015f;
      for (int s = 0; s < 2; ++s) {
        float acc = 0.0f;
        for (int i = 0; i < 8; ++i) {
          float& b = cb[s][i][static_cast<size_t>(ci[s][i])];
          const float y = b;
          store[s][i] = y * 0.8f + store[s][i] * 0.2f;
          b = x + store[s][i] * 0.84f;
          if (++ci[s][i] == combs[s][i]) ci[s][i] = 0;
          acc += y;
        }
        for (int i = 0; i < 4; ++i) {
          float& b = ab[s][i][static_cast<size_t>(ai[s][i])];
          const float y = b;
          b = acc + y * 0.5f;
          if (++ai[s][i] == aps[s][i]) ai[s][i] = 0;
          acc = y - acc;
        }
        out[f * channels + s] = acc;
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
  finish(state, channels);
}

#define TW_EFFECT_BENCH(Name, Type) \
  BENCHMARK_CAPTURE(BM_Effect, Name, AUDX::Type)->Arg(2)->Arg(6)->Unit(benchmark::kMicrosecond)

TW_EFFECT_BENCH(Lowpass, AUDX_DSP_TYPE_LOWPASS);
TW_EFFECT_BENCH(ITLowpass, AUDX_DSP_TYPE_ITLOWPASS);
TW_EFFECT_BENCH(LowpassSimple, AUDX_DSP_TYPE_LOWPASS_SIMPLE);
TW_EFFECT_BENCH(Highpass, AUDX_DSP_TYPE_HIGHPASS);
TW_EFFECT_BENCH(ParamEQ, AUDX_DSP_TYPE_PARAMEQ);
BENCHMARK(BM_Anchor_Biquad)->Arg(2)->Arg(6)->Unit(benchmark::kMicrosecond);
TW_EFFECT_BENCH(Echo, AUDX_DSP_TYPE_ECHO);
TW_EFFECT_BENCH(ITEcho, AUDX_DSP_TYPE_ITECHO);
TW_EFFECT_BENCH(Delay, AUDX_DSP_TYPE_DELAY);
TW_EFFECT_BENCH(Flange, AUDX_DSP_TYPE_FLANGE);
TW_EFFECT_BENCH(Chorus, AUDX_DSP_TYPE_CHORUS);
BENCHMARK(BM_Anchor_RingDelay)->Arg(2)->Arg(6)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Anchor_SweptDelay, OneTap, 1)->Arg(2)->Arg(6)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Anchor_SweptDelay, ThreeTaps, 3)->Arg(2)->Arg(6)->Unit(benchmark::kMicrosecond);
TW_EFFECT_BENCH(Tremolo, AUDX_DSP_TYPE_TREMOLO);
TW_EFFECT_BENCH(Compressor, AUDX_DSP_TYPE_COMPRESSOR);
TW_EFFECT_BENCH(Normalize, AUDX_DSP_TYPE_NORMALIZE);
TW_EFFECT_BENCH(Distortion, AUDX_DSP_TYPE_DISTORTION);
TW_EFFECT_BENCH(Oscillator, AUDX_DSP_TYPE_OSCILLATOR);
BENCHMARK(BM_Anchor_Gain)->Arg(2)->Arg(6)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Anchor_SweptGain)->Arg(2)->Arg(6)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Anchor_FollowedGain)->Arg(2)->Arg(6)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Anchor_Sine)->Arg(2)->Arg(6)->Unit(benchmark::kMicrosecond);
TW_EFFECT_BENCH(Reverb, AUDX_DSP_TYPE_REVERB);
BENCHMARK(BM_Anchor_CombsAllpasses)->Arg(2)->Arg(6)->Unit(benchmark::kMicrosecond);
TW_EFFECT_BENCH(PitchShifter, AUDX_DSP_TYPE_PITCHSHIFT);
TW_EFFECT_BENCH(SfxReverb, AUDX_DSP_TYPE_SFXREVERB);

}  // namespace

BENCHMARK_MAIN();
