// Renders a module held in memory for 60 s of 44.1 kHz float stereo, through
// the library's codec probe or through libopenmpt with the same settings
// (linear interpolation, full stereo separation, no volume ramping), each
// iteration from the start; the counter gives seconds of audio per CPU
// second. The tracker and IT benchmarks share it; the MIDI benchmark takes
// its system and its counter.
#pragma once

#include <benchmark/benchmark.h>
#include <libopenmpt/libopenmpt.h>

#include <vector>

#include "audx.h"
#include "audx_codec.h"
#include "audx_file.h"
#include "audx_pluginfactory.h"
#include "audx_soundcreate.h"
#include "audx_systemi.h"

namespace audxbench {

constexpr int kRate = 44100;
constexpr unsigned int kSeconds = 60;
constexpr unsigned int kBlock = 4096;

using ModuleBytes = std::vector<unsigned char>;

// A system mixing float stereo at kRate into the silent non-real-time
// output; the caller releases `handle`.
inline AUDX::SystemI* MakeRenderSystem(AUDX::System** handle) {
  AUDX::SystemI* sys = nullptr;
  AUDX_System_Create(handle);
  AUDX::SystemI::validate(*handle, &sys);
  (*handle)->setSoftwareFormat(kRate, AUDX_SOUND_FORMAT_PCMFLOAT, 0, 0, 1);
  (*handle)->setOutput(AUDX::AUDX_OUTPUTTYPE_NOSOUND_NRT);
  (*handle)->init(8, 0, nullptr);
  return sys;
}

// Seconds of audio per CPU second over the iterations run.
inline void CountAudioSeconds(benchmark::State& state) {
  state.counters["audio_s_per_cpu_s"] =
      benchmark::Counter(static_cast<double>(kSeconds) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

inline void RenderOurs(benchmark::State& state, const ModuleBytes& module, const char* label) {
  state.SetLabel(label);
  if (module.empty()) {
    state.SkipWithError("no song");
    return;
  }
  AUDX::System* handle = nullptr;
  AUDX::SystemI* sys = MakeRenderSystem(&handle);
  std::vector<float> block(kBlock * 2);
  for (auto _ : state) {
    AUDX::AUDX_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof info;
    info.length = static_cast<unsigned int>(module.size());
    const unsigned int mode = AUDX::SoundCreate_NormaliseMode(AUDX::AUDX_OPENMEMORY, false);
    AUDX::File* file = nullptr;
    AUDX::Codec* codec = nullptr;
    unsigned int m = mode;
    if (AUDX::SoundCreate_OpenFile(sys, AUDX::FileCallbacks{}, 0, reinterpret_cast<const char*>(module.data()), mode,
                                   &info, &file) != AUDX_OK ||
        AUDX::SoundCreate_ProbeCodecs(sys->mPluginFactory, sys, file, &m, mode, &info, &codec) != AUDX_OK) {
      state.SkipWithError("open failed");
      break;
    }
    for (unsigned int done = 0; done < kSeconds * kRate; done += kBlock) {
      unsigned int got = 0;
      codec->read(block.data(), kBlock * 8, &got);
    }
    benchmark::DoNotOptimize(block.data());
    codec->release();
  }
  handle->release();
  CountAudioSeconds(state);
}

inline void RenderAnchor(benchmark::State& state, const ModuleBytes& module, const char* label) {
  state.SetLabel(label);
  if (module.empty()) {
    state.SkipWithError("no song");
    return;
  }
  std::vector<float> block(kBlock * 2);
  for (auto _ : state) {
    openmpt_module* mod = openmpt_module_create_from_memory2(module.data(), module.size(), nullptr, nullptr, nullptr,
                                                             nullptr, nullptr, nullptr, nullptr);
    if (!mod) {
      state.SkipWithError("anchor open failed");
      break;
    }
    openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, 2);
    openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_STEREOSEPARATION_PERCENT, 100);
    openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_VOLUMERAMPING_STRENGTH, 0);
    openmpt_module_set_repeat_count(mod, -1);
    for (unsigned int done = 0; done < kSeconds * kRate; done += kBlock)
      openmpt_module_read_interleaved_float_stereo(mod, kRate, kBlock, block.data());
    benchmark::DoNotOptimize(block.data());
    openmpt_module_destroy(mod);
  }
  CountAudioSeconds(state);
}

}  // namespace audxbench
