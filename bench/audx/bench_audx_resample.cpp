// Resampling and the spectrum beside their anchors, in one run:
// - N wave-table voices (44.1 kHz PCM16 stereo, linear, to 48 kHz) mixed
//   through a system on the non-real-time no-sound output, as a real-time
//   factor, beside a plain scalar loop resampling and summing the same voices
//   and converting to PCM16;
// - the two kernels in frames a second beside libsamplerate's linear and
//   zero-order-hold converters on the same data;
// - a 1,024-point spectrum beside FFTW's real-input transform of the same
//   points (its plan made once) and the same magnitudes.
#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "audx_dspconnectioni.h"
#include "audx_dspfft.h"
#include "audx_dspresampler.h"
#include "audx_globals.h"
#include "audx_memory.h"
#include "audx_output.h"
#include "audx_systemi.h"

namespace {

// Measures the sound library against reference code that does the same job on the same input. The
// voice runs advance a whole system, or a hand-written loop, by one 1,024-frame block per
// iteration and report seconds of audio per second of measured time. The kernel runs convert 4,096
// frames from an identical starting state each time, and the spectrum runs transform one fixed
// 1,024-point signal. The input tables are built on first use, kept for the life of the program
// and only read, so both sides of a pair see the same samples.
constexpr int kSourceRate = 44100;
constexpr int kMixRate = 48000;
constexpr unsigned int kSourceFrames = 44100 * 4;
constexpr unsigned int kBlock = 1024;

// Four seconds of a stereo chord in PCM16, with guard frames after the data.
const std::vector<int16_t>& voiceData() {
  static const std::vector<int16_t> data = [] {
    // Sizes count frames, so the vector holds twice as many values. Linear interpolation at frame
    // 176,399 also reads frame 176,400, which is the first guard frame.
    std::vector<int16_t> d(2 * (kSourceFrames + 8));
    for (unsigned int n = 0; n < kSourceFrames + 8; ++n) {
      // The modulo makes the guard frames repeat the start of the loop. All three tones complete
      // whole cycles in four seconds (220 Hz gives 880), so the wrap has no step in it.
      double t = static_cast<double>(n % kSourceFrames) / kSourceRate;
      d[2 * n] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 220 * t) + 4000 * std::sin(2 * M_PI * 330 * t));
      d[2 * n + 1] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 277 * t));
    }
    return d;
  }();
  return data;
}

void BM_Voices_Ours(benchmark::State& state) {
  const int voices = static_cast<int>(state.range(0));
  AUDX::System* handle = nullptr;
  AUDX::SystemI* sys = nullptr;
  AUDX_System_Create(&handle);
  AUDX::SystemI::validate(handle, &sys);
  handle->setDSPBufferSize(kBlock, 4);
  handle->setSoftwareFormat(kMixRate, AUDX_SOUND_FORMAT_PCM16, 0, 0, 1);
  handle->setOutput(AUDX::AUDX_OUTPUTTYPE_NOSOUND_NRT);
  if (!sys || handle->init(0, 0, nullptr) != AUDX_OK) {
    state.SkipWithError("init failed");
    return;
  }
  // The units keep a pointer to this local, so they have to be released before the function
  // returns.
  AUDX::AUDX_WAVETABLE_SOURCE source{voiceData().data(), AUDX_SOUND_FORMAT_PCM16, 2, kSourceFrames, false};
  std::vector<AUDX::DSPWaveTable*> units;
  for (int v = 0; v < voices; ++v) {
    AUDX::DSPI* u = nullptr;
    sys->createDSP(AUDX::DSPWaveTable::description(), &u);
    auto* w = static_cast<AUDX::DSPWaveTable*>(u);
    w->mSource = &source;
    w->mMode = AUDX::kModeLoopNormal;
    w->mLoopStart = 0;
    w->mLoopLength = kSourceFrames;
    w->mLoopCount = -1;
    w->setFrequency(static_cast<float>(kSourceRate));
    // Starting points lie 997 frames apart, so the voices read different parts of the table. With
    // 64 voices the last starts at frame 62,811, still inside the source, and the anchor uses the
    // same offsets.
    w->setPendingPosition(static_cast<unsigned int>(v) * 997u);
    w->setActive(true);
    AUDX::DSPConnectionI* c = nullptr;
    sys->mChannelGroupTarget->addInput(w, &c);
    sys->flushDSPConnectionRequests();
    c->setUnity();
    // Each voice gets an equal share of the mix, 0.125 with 8 voices, so the total cannot exceed
    // the peak of a single voice.
    c->setMix(1.0f / voices);
    units.push_back(w);
  }
  for (auto _ : state) handle->update();
  // Each update counts as one block, 1,024 / 48,000 or about 21.3 ms of audio. The rate flag
  // divides the total by the measured time, so 1,000 updates in 0.1 s read as about 213.
  state.counters["rtf"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kBlock / kMixRate, benchmark::Counter::kIsRate);
  for (AUDX::DSPWaveTable* w : units) w->release(true);
  // The library has no system release: the run takes its system out of the
  // list itself, so the next run finds a free index.
  sys->closeEx(false);
  sys->mSystemNode.removeNode();
  // The memory goes back through the library's own allocator, not delete, so the destructor has to
  // be called by hand first.
  sys->~SystemI();
  AUDX_Memory_Free(sys);
}

void BM_Voices_Anchor(benchmark::State& state) {
  const int voices = static_cast<int>(state.range(0));
  const int16_t* data = voiceData().data();
  std::vector<double> position(static_cast<size_t>(voices));
  for (int v = 0; v < voices; ++v) position[static_cast<size_t>(v)] = v * 997.0;
  // Source frames advanced per output frame, 0.91875. Being below one, it lets a single
  // subtraction at the loop end bring the position back into range.
  const double step = static_cast<double>(kSourceRate) / kMixRate;
  std::vector<float> mix(2 * kBlock);
  std::vector<int16_t> out(2 * kBlock);
  const float gain = 1.0f / voices;
  for (auto _ : state) {
    std::fill(mix.begin(), mix.end(), 0.0f);
    for (int v = 0; v < voices; ++v) {
      double p = position[static_cast<size_t>(v)];
      for (unsigned int f = 0; f < kBlock; ++f) {
        const unsigned int i = static_cast<unsigned int>(p);
        const float t = static_cast<float>(p - i);
        for (int c = 0; c < 2; ++c) {
          // Blends frame i with the one after it: at position 10.25, i is 10 and t is 0.25, giving
          // three quarters of frame 10 and one quarter of frame 11.
          const float a = data[2 * i + c] / 32768.0f, b = data[2 * i + 2 + c] / 32768.0f;
          mix[2 * f + c] += gain * (a + (b - a) * t);
        }
        p += step;
        if (p >= kSourceFrames) p -= kSourceFrames;
      }
      // The fractional position carries over, so the next block continues exactly where this one
      // stopped.
      position[static_cast<size_t>(v)] = p;
    }
    // Clamping comes before the cast because converting a float outside the int16 range is
    // undefined; a mix value of 1.0 scales to 32,768 and is stored as 32,767.
    for (unsigned int s = 0; s < 2 * kBlock; ++s)
      out[s] = static_cast<int16_t>(std::clamp(mix[s] * 32768.0f, -32768.0f, 32767.0f));
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["rtf"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kBlock / kMixRate, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_Voices_Ours)->Arg(8)->Arg(32)->Arg(64);
BENCHMARK(BM_Voices_Anchor)->Arg(8)->Arg(32)->Arg(64);

// ---- Kernels: float stereo, 44.1 kHz to 48 kHz, 4,096 output frames ----

constexpr unsigned int kOut = 4096;
const std::vector<float>& floatSource() {
  static const std::vector<float> f = [] {
    // 4,096 output frames consume about 3,763 source frames at this ratio, so the reads stay
    // inside the 4,160 held here.
    std::vector<float> v(2 * (kOut + 64));
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>(std::sin(0.013 * static_cast<double>(i)));
    return v;
  }();
  return f;
}

void kernelOurs(benchmark::State& state, bool linear) {
  const std::vector<float>& src = floatSource();
  std::vector<float> out(2 * kOut);
  // The step in 32.32 fixed point: 0.91875 times 2^32 is 3,946,001,203, with whole frames in the
  // upper 32 bits.
  const uint64_t speed = static_cast<uint64_t>(static_cast<double>(kSourceRate) / kMixRate * 4294967296.0);
  for (auto _ : state) {
    // The kernel gets this by address, so it is reset here to make each iteration convert the same
    // frames.
    uint64_t pos = 0;
    if (linear)
      AUDX::AUDX_Resampler_Linear(out.data(), kOut, src.data(), AUDX_SOUND_FORMAT_PCMFLOAT, &pos, &speed, 2);
    else
      AUDX::AUDX_Resampler_NoInterp(out.data(), kOut, src.data(), AUDX_SOUND_FORMAT_PCMFLOAT, &pos, &speed, 2);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kOut);
}

void kernelAnchor(benchmark::State& state, int converter) {
  const std::vector<float>& src = floatSource();
  std::vector<float> out(2 * kOut);
  int error = 0;
  SRC_STATE* s = src_new(converter, 2, &error);
  SRC_DATA d{};
  for (auto _ : state) {
    // Drops the position and last samples kept from the previous call, matching the reset position
    // in kernelOurs.
    src_reset(s);
    d.data_in = src.data();
    d.input_frames = static_cast<long>(src.size() / 2);
    d.data_out = out.data();
    d.output_frames = kOut;
    // libsamplerate takes output rate over input rate, about 1.088, the inverse of the step in
    // kernelOurs. The 4,160 input frames could yield over 4,500, so output_frames is the limit
    // that ends the call.
    d.src_ratio = static_cast<double>(kMixRate) / kSourceRate;
    src_process(s, &d);
    benchmark::DoNotOptimize(out.data());
  }
  src_delete(s);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kOut);
}

void BM_KernelLinear_Ours(benchmark::State& state) { kernelOurs(state, true); }
void BM_KernelLinear_Anchor(benchmark::State& state) { kernelAnchor(state, SRC_LINEAR); }
void BM_KernelZeroOrderHold_Ours(benchmark::State& state) { kernelOurs(state, false); }
void BM_KernelZeroOrderHold_Anchor(benchmark::State& state) { kernelAnchor(state, SRC_ZERO_ORDER_HOLD); }
BENCHMARK(BM_KernelLinear_Ours);
BENCHMARK(BM_KernelLinear_Anchor);
BENCHMARK(BM_KernelZeroOrderHold_Ours);
BENCHMARK(BM_KernelZeroOrderHold_Anchor);

// ---- Spectrum of 1,024 points ----

constexpr int kPoints = 1024;
const std::vector<float>& history() {
  static const std::vector<float> h = [] {
    std::vector<float> v(kPoints);
    // The tones fall between bins, at about 21.3 and 106.7, so their energy spreads over
    // neighbours and the comparison covers more than two isolated peaks.
    for (int n = 0; n < kPoints; ++n)
      v[static_cast<size_t>(n)] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 1000.0 * n / kMixRate)) +
                                  0.1f * static_cast<float>(std::sin(2 * M_PI * 5000.0 * n / kMixRate));
    return v;
  }();
  return h;
}

// Owns the buffers and the plan. The plan is tied to both buffers, so they must stay declared
// before it: members are initialised in declaration order.
struct Fftw {
  float* in = fftwf_alloc_real(kPoints);
  fftwf_complex* out = fftwf_alloc_complex(kPoints / 2 + 1);
  fftwf_plan plan = fftwf_plan_dft_r2c_1d(kPoints, in, out, FFTW_ESTIMATE);
  ~Fftw() {
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
  }
  void spectrum(const float* h, float* s) {
    // Dividing by the point count makes levels independent of the length. A full-scale sine
    // centred on a bin has magnitude 0.5 here, which the factor 2.5 raises to 1.25 and the limit
    // cuts to 1.
    for (int j = 0; j < kPoints; ++j) in[j] = h[j] / kPoints;
    fftwf_execute(plan);
    // A real transform yields 513 bins; the last, at half the sample rate, is left out to give 512
    // values.
    for (int k = 0; k < kPoints / 2; ++k)
      s[k] = std::min(1.0f, 2.5f * std::sqrt(out[k][0] * out[k][0] + out[k][1] * out[k][1]));
  }
};

void BM_Spectrum1024_Ours(benchmark::State& state) {
  std::vector<float> s(kPoints / 2), anchor(kPoints / 2);
  Fftw f;
  f.spectrum(history().data(), anchor.data());
  for (auto _ : state) {
    AUDX::DSPFFT::instance().getSpectrum(history().data(), 0, kPoints, s.data(), kPoints, 0, 1,
                                         AUDX::AUDX_DSP_FFT_WINDOW_RECT);
    benchmark::DoNotOptimize(s.data());
  }
  // Compares the last timed result with the reference computed before the loop, so a fast but
  // differing spectrum shows up in the counters.
  float diff = 0.0f;
  for (int k = 0; k < kPoints / 2; ++k) diff = std::max(diff, std::fabs(s[static_cast<size_t>(k)] - anchor[static_cast<size_t>(k)]));
  state.counters["max_diff_to_anchor"] = diff;
  state.SetItemsProcessed(state.iterations());
}

void BM_Spectrum1024_Anchor(benchmark::State& state) {
  std::vector<float> s(kPoints / 2);
  Fftw f;
  for (auto _ : state) {
    f.spectrum(history().data(), s.data());
    benchmark::DoNotOptimize(s.data());
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_Spectrum1024_Ours);
BENCHMARK(BM_Spectrum1024_Anchor);

}  // namespace
BENCHMARK_MAIN();
