// Channels at the game's scale. 64 looping samples played through playSound
// and mixed into the non-real-time no-sound output with an update every
// 32 ms of audio, as a real-time factor, beside the plain scalar mixing loop
// (64 mono voices resampled and summed into stereo); and the system update
// with 200 channels, 64 software voices and priorities churning, beside a
// plain loop computing and sorting the same sort keys; and the mixer with 64
// and 200 voices beside a vectorised sum of the same streams.
#include <benchmark/benchmark.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "audx.h"
#include "audx_channeli.h"
#include "audx_codec.h"
#include "audx_memory.h"
#include "audx_output.h"
#include "audx_sample.h"
#include "audx_soundcreate.h"
#include "audx_soundgroupi.h"
#include "audx_soundi.h"
#include "audx_systemi.h"

namespace {

constexpr unsigned int kBlock = 1536;  // 32 ms at 48 kHz
constexpr int kRate = 48000;

// A system with `channels` channels on an output, and `count` looping
// one-second samples from the user-sound path (silence is mixed like sound).
struct BenchSystem {
  AUDX::System* handle = nullptr;
  AUDX::SystemI* s = nullptr;
  std::vector<AUDX::SoundI*> sounds;
  std::vector<AUDX::Channel*> channels;
  bool ok = false;

  BenchSystem(int output, int channelCount, int count, int softwareVoices = 64) {
    if (AUDX_System_Create(&handle) != AUDX_OK || AUDX::SystemI::validate(handle, &s) != AUDX_OK) return;
    s->mMaxSoftwareChannels = softwareVoices;
    handle->setDSPBufferSize(kBlock, 4);
    handle->setSoftwareFormat(kRate, AUDX_SOUND_FORMAT_PCMFLOAT, 0, 0, 1);
    handle->setOutput(output);
    if (handle->init(channelCount, 0, nullptr) != AUDX_OK) {
      std::fprintf(stderr, "init failed\n");
      return;
    }
    for (int i = 0; i < count; ++i) {
      AUDX::AUDX_CODEC_WAVEFORMAT w{};
      std::strcpy(w.name, "bench");
      w.format = AUDX_SOUND_FORMAT_PCM16;
      w.channels = 1;
      w.frequency = kRate;
      w.lengthpcm = kRate;
      w.lengthbytes = kRate * 2;
      AUDX::Sample* sample = nullptr;
      if (s->createSample(AUDX::AUDX_SOFTWARE | AUDX::AUDX_2D, &w, &sample) != AUDX_OK) {
        std::fprintf(stderr, "sample %d failed\n", i);
        return;
      }
      AUDX::SoundI* sound = sample;
      sounds.push_back(sound);
      sound->mDefaultFrequency = static_cast<float>(kRate - 100 * i);
      sound->setMode(AUDX::AUDX_LOOP_NORMAL);
      AUDX::ChannelI* ci = nullptr;
      if (s->playSound(-1, sound, false, nullptr, &ci) != AUDX_OK) {
        std::fprintf(stderr, "play %d failed\n", i);
        return;
      }
      AUDX::Channel* c = ci->handle();
      c->setPan(static_cast<float>(i % 9) / 4.0f - 1.0f);
      channels.push_back(c);
    }
    ok = true;
  }
  ~BenchSystem() {
    for (AUDX::SoundI* snd : sounds) snd->release(true);
    if (!s) return;
    s->closeEx(false);
    if (s->mMasterSoundGroup) s->mMasterSoundGroup->releaseInternal();
    s->mMasterSoundGroup = nullptr;
    s->mSystemNode.removeNode();
    s->~SystemI();
    AUDX_Memory_Free(s);
  }
};

// `voices` sounds played, every one on a software voice of its own, and
// mixed, as a real-time factor.
void playAndMix(benchmark::State& state, int voices) {
  BenchSystem b(AUDX::AUDX_OUTPUTTYPE_NOSOUND_NRT, voices, voices, std::max(voices, 64));
  if (!b.ok) {
    state.SkipWithError("system or sounds could not be made");
    return;
  }
  for (auto _ : state) b.handle->update();
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kBlock / kRate, benchmark::Counter::kIsRate);
}

void BM_PlaySound64_Ours(benchmark::State& state) { playAndMix(state, 64); }

// The plain scalar loop of the mixing graph's benchmark on the same voices:
// each mono 16-bit source resampled linearly from its own rate to the mix
// rate and summed into stereo with its pan levels.
void BM_PlaySound64_Anchor(benchmark::State& state) {
  constexpr int kVoices = 64;
  std::vector<int16_t> data(kRate + 1);
  for (size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<int16_t>(std::sin(static_cast<float>(i) * 0.01f) * 8000);
  std::vector<double> position(kVoices, 0.0);
  std::vector<float> out(2 * kBlock);
  for (auto _ : state) {
    std::fill(out.begin(), out.end(), 0.0f);
    for (int v = 0; v < kVoices; ++v) {
      const double step = static_cast<double>(kRate - 100 * v) / kRate;
      const float p = 0.5f + 0.5f * (static_cast<float>(v % 9) / 4.0f - 1.0f);
      const float l = std::sqrt(1.0f - p), r = std::sqrt(p);
      double at = position[static_cast<size_t>(v)];
      for (unsigned int f = 0; f < kBlock; ++f) {
        const unsigned int i = static_cast<unsigned int>(at);
        const float t = static_cast<float>(at - i);
        const float a = data[i] / 32768.0f, b = data[i + 1] / 32768.0f;
        const float s = a + (b - a) * t;
        out[2 * f] += l * s;
        out[2 * f + 1] += r * s;
        at += step;
        if (at >= kRate) at -= kRate;
      }
      position[static_cast<size_t>(v)] = at;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kBlock / kRate, benchmark::Counter::kIsRate);
}

// The mixer with 64 and 200 voices.
void BM_Mix_Ours(benchmark::State& state) { playAndMix(state, static_cast<int>(state.range(0))); }

// The same voices' streams, already float at the mix rate, summed into
// stereo with their pan levels, four frames at a time.
void BM_Mix_Anchor(benchmark::State& state) {
  const int voices = static_cast<int>(state.range(0));
  std::vector<float> streams(static_cast<size_t>(voices) * kBlock);
  for (size_t i = 0; i < streams.size(); ++i) streams[i] = std::sin(static_cast<float>(i) * 0.01f) * 0.25f;
  std::vector<float> out(2 * kBlock);
  for (auto _ : state) {
    std::fill(out.begin(), out.end(), 0.0f);
    for (int v = 0; v < voices; ++v) {
      const float p = 0.5f + 0.5f * (static_cast<float>(v % 9) / 4.0f - 1.0f);
      const __m128 l = _mm_set1_ps(std::sqrt(1.0f - p)), r = _mm_set1_ps(std::sqrt(p));
      const float* in = streams.data() + static_cast<size_t>(v) * kBlock;
      for (unsigned int f = 0; f < kBlock; f += 4) {
        const __m128 x = _mm_loadu_ps(in + f);
        const __m128 left = _mm_mul_ps(x, l), right = _mm_mul_ps(x, r);
        float* o = out.data() + 2 * f;
        _mm_storeu_ps(o, _mm_add_ps(_mm_loadu_ps(o), _mm_unpacklo_ps(left, right)));
        _mm_storeu_ps(o + 4, _mm_add_ps(_mm_loadu_ps(o + 4), _mm_unpackhi_ps(left, right)));
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kBlock / kRate, benchmark::Counter::kIsRate);
}

// 200 channels on the real-time no-sound output (its mixer thread mixes
// apart); each call churns eight priorities and times one update.
void BM_Update200_Ours(benchmark::State& state) {
  BenchSystem b(AUDX::AUDX_OUTPUTTYPE_NOSOUND, 200, 200);
  if (!b.ok) {
    state.SkipWithError("system or sounds could not be made");
    return;
  }
  uint32_t seed = 1;
  for (auto _ : state) {
    for (int k = 0; k < 8; ++k) {
      seed = seed * 214013u + 2531011u;
      b.channels[(seed >> 16) % b.channels.size()]->setPriority(static_cast<int>((seed >> 8) % 257));
    }
    b.handle->update();
  }
}

void BM_Update200_Anchor(benchmark::State& state) {
  std::vector<int> priority(200);
  std::vector<float> audibility(200);
  std::vector<uint32_t> keys(200);
  for (int i = 0; i < 200; ++i) {
    priority[i] = (i * 37) % 257;
    audibility[i] = static_cast<float>(i % 10) / 10.0f;
  }
  uint32_t seed = 1;
  for (auto _ : state) {
    for (int k = 0; k < 8; ++k) {
      seed = seed * 214013u + 2531011u;
      priority[(seed >> 16) % 200] = static_cast<int>((seed >> 8) % 257);
    }
    for (int i = 0; i < 200; ++i) keys[i] = AUDX::ChannelI::sortKeyOf(priority[i], audibility[i]);
    std::sort(keys.begin(), keys.end());
    benchmark::DoNotOptimize(keys.data());
  }
}

BENCHMARK(BM_PlaySound64_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlaySound64_Anchor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Mix_Ours)->Arg(64)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Mix_Anchor)->Arg(64)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Update200_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Update200_Anchor)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
