// Channels at the game's scale. 64 looping samples played through playSound
// and mixed into the non-real-time no-sound output with an update every
// 32 ms of audio, as a real-time factor, beside the plain scalar mixing loop
// (64 mono voices into stereo); and the system update with 200 channels, 64
// software voices and priorities churning, beside a plain loop computing and
// sorting the same sort keys.
#include <benchmark/benchmark.h>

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

  BenchSystem(int output, int channelCount, int count) {
    if (AUDX_System_Create(&handle) != AUDX_OK || AUDX::SystemI::validate(handle, &s) != AUDX_OK) return;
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

void BM_PlaySound64_Ours(benchmark::State& state) {
  BenchSystem b(AUDX::AUDX_OUTPUTTYPE_NOSOUND_NRT, 64, 64);
  if (!b.ok) {
    state.SkipWithError("system or sounds could not be made");
    return;
  }
  for (auto _ : state) b.handle->update();
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kBlock / kRate, benchmark::Counter::kIsRate);
}

void BM_PlaySound64_Anchor(benchmark::State& state) {
  std::vector<float> in(kBlock), out(2 * kBlock);
  for (unsigned int i = 0; i < kBlock; ++i) in[i] = std::sin(static_cast<float>(i) * 0.01f);
  for (auto _ : state) {
    std::fill(out.begin(), out.end(), 0.0f);
    for (int v = 0; v < 64; ++v) {
      const float l = 0.5f + 0.001f * v, r = 0.5f - 0.001f * v;
      for (unsigned int f = 0; f < kBlock; ++f) {
        out[2 * f] += l * in[f];
        out[2 * f + 1] += r * in[f];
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
BENCHMARK(BM_Update200_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Update200_Anchor)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
