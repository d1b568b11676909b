// The two stereo mixing kernels over 1,024 frames (vector and the library's
// scalar path, steady and ramping through a connection) beside a plain loop
// written here; and float to PCM16 over 1,024 stereo frames beside a plain
// clamping loop.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "audx_dspconnectioni.h"
#include "audx_dspi.h"

namespace {

constexpr unsigned kFrames = 1024;

// Input and output for one group of benchmarks. The right channel is the negated left, and the
// inputs are never written after construction, so all runs read the same signal.
struct Buffers {
  std::vector<float> mono, stereo;
  // Aligned to 16 bytes, the width of four floats.
  alignas(16) float out[2 * kFrames];
  Buffers() : mono(kFrames), stereo(2 * kFrames) {
    for (unsigned i = 0; i < kFrames; ++i) {
      mono[i] = std::sin(static_cast<float>(i) * 0.01f);
      stereo[2 * i] = mono[i];
      stereo[2 * i + 1] = -mono[i];
    }
    for (float& o : out) o = 0.0f;
  }
};

// Arguments are input, output, frame count, left gain and right gain. Library kernels and plain
// loops share this signature, so they are called the same way.
typedef void (*Kernel)(const float*, float*, unsigned int, float, float);

// Times one kernel on a buffer set shared by all callers of this function. Nothing clears the
// output between iterations, and the plain loops add to it, so sums carry over from one pass to
// the next.
void kernel(benchmark::State& state, Kernel k, bool stereoIn) {
  static Buffers b;
  const float* in = stereoIn ? b.stereo.data() : b.mono.data();
  for (auto _ : state) {
    k(in, b.out, kFrames, 0.5f, 0.25f);
    benchmark::DoNotOptimize(b.out);
  }
  // An item is a frame, not a sample, so mono and stereo input give comparable rates.
  state.SetItemsProcessed(state.iterations() * kFrames);
}

// The anchor: the plain loops a caller would write.
void plainMono(const float* in, float* out, unsigned int frames, float l, float r) {
  for (unsigned f = 0; f < frames; ++f) {
    out[2 * f] += l * in[f];
    out[2 * f + 1] += r * in[f];
  }
}
void plainStereo(const float* in, float* out, unsigned int frames, float l, float r) {
  for (unsigned f = 0; f < frames; ++f) {
    out[2 * f] += l * in[2 * f];
    out[2 * f + 1] += r * in[2 * f + 1];
  }
}

void BM_MonoToStereo_Vector(benchmark::State& s) { kernel(s, AUDX::AUDX_DSP_Connection_MixMonoToStereo_SIMD, false); }
void BM_MonoToStereo_Scalar(benchmark::State& s) { kernel(s, AUDX::AUDX_DSP_Connection_MixMonoToStereo_Scalar, false); }
void BM_MonoToStereo_Anchor(benchmark::State& s) { kernel(s, plainMono, false); }
void BM_StereoToStereo_Vector(benchmark::State& s) { kernel(s, AUDX::AUDX_DSP_Connection_MixStereoToStereo_SIMD, true); }
void BM_StereoToStereo_Scalar(benchmark::State& s) {
  kernel(s, AUDX::AUDX_DSP_Connection_MixStereoToStereo_Scalar, true);
}
void BM_StereoToStereo_Anchor(benchmark::State& s) { kernel(s, plainStereo, true); }

// A connection mixing a block: steady (the kernels after alignment) or with a
// ramp running through the whole block.
void connection(benchmark::State& state, bool stereoIn, bool ramping) {
  static Buffers b;
  // Storage for 12 floats, handed to the connection by pointer. It is declared before the
  // connection and so is destroyed after it.
  std::vector<float> levels(2 * 3 * 2);
  float* cursor = levels.data();
  AUDX::DSPConnectionI c;
  c.init(cursor, 2, 2);
  c.reset();
  c.setUnity();
  for (auto _ : state) {
    if (ramping) {
      // Switches the target between 1.0 and 0.5 from block to block, so that there is a new level
      // to ramp to each time. The exact comparison works because both values are exact in a float.
      c.setMix(c.volume() == 1.0f ? 0.5f : 1.0f);
      c.mixAndRamp(b.out, stereoIn ? b.stereo.data() : b.mono.data(), 2, stereoIn ? 2 : 1, kFrames);
    } else {
      // The level is set once before the loop and left alone, so no ramp is asked for here.
      c.mix(b.out, stereoIn ? b.stereo.data() : b.mono.data(), 2, stereoIn ? 2 : 1, kFrames);
    }
    benchmark::DoNotOptimize(b.out);
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
void BM_Connection_Mono_Steady(benchmark::State& s) { connection(s, false, false); }
void BM_Connection_Stereo_Steady(benchmark::State& s) { connection(s, true, false); }
void BM_Connection_Mono_Ramping(benchmark::State& s) { connection(s, false, true); }
void BM_Connection_Stereo_Ramping(benchmark::State& s) { connection(s, true, true); }

BENCHMARK(BM_MonoToStereo_Vector);
BENCHMARK(BM_MonoToStereo_Scalar);
BENCHMARK(BM_MonoToStereo_Anchor);
BENCHMARK(BM_StereoToStereo_Vector);
BENCHMARK(BM_StereoToStereo_Scalar);
BENCHMARK(BM_StereoToStereo_Anchor);
BENCHMARK(BM_Connection_Mono_Steady);
BENCHMARK(BM_Connection_Stereo_Steady);
BENCHMARK(BM_Connection_Mono_Ramping);
BENCHMARK(BM_Connection_Stereo_Ramping);

void BM_ToPcm16_Ours(benchmark::State& state) {
  static Buffers b;
  std::vector<int16_t> out(2 * kFrames);
  for (auto _ : state) {
    // The count is in samples, 2,048 for 1,024 stereo frames. The gain of 0.8 matches the
    // anchor's.
    AUDX::DSPI::convert(out.data(), b.stereo.data(), AUDX_SOUND_FORMAT_PCM16, AUDX_SOUND_FORMAT_PCMFLOAT, 2 * kFrames, 1,
                        1, 0.8f);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_ToPcm16_Anchor(benchmark::State& state) {
  static Buffers b;
  std::vector<int16_t> out(2 * kFrames);
  for (auto _ : state) {
    for (unsigned i = 0; i < 2 * kFrames; ++i) {
      float v = b.stereo[i] * 0.8f * 32768.0f;
      // The limits are tested before the cast because converting an out-of-range float to int is
      // undefined. A sample of 1.0 gives 26,214.4 and is cut to 26,214, so this input never
      // reaches either limit, but the comparisons are still part of the loop.
      out[i] = static_cast<int16_t>(v >= 32767.0f ? 32767 : (v <= -32768.0f ? -32768 : static_cast<int>(v)));
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}

BENCHMARK(BM_ToPcm16_Ours);
BENCHMARK(BM_ToPcm16_Anchor);

}  // namespace

BENCHMARK_MAIN();
