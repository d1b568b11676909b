// The IT player beside libopenmpt with the same settings (44.1 kHz, float
// stereo, linear interpolation, full stereo separation, no volume ramping):
// 60 s of a 32-channel generated IT song with a low-pass on every voice,
// and of the game's two tunes written as IT from the music tables, each
// rendered from the start; the counters give seconds of audio per CPU
// second.
#include <benchmark/benchmark.h>
#include <libopenmpt/libopenmpt.h>

#include <string>
#include <vector>

#include "audx.h"
#include "audx_codec.h"
#include "audx_file.h"
#include "audx_pluginfactory.h"
#include "audx_soundcreate.h"
#include "audx_systemi.h"
#include "sgIT.h"
#include "sgMusic.h"
#include "sgTables.h"
#include "support/audx_itwriter.h"

namespace {

constexpr int kRate = 44100;
constexpr unsigned int kSeconds = 60;
constexpr unsigned int kBlock = 4096;

using audxtest::ModuleBytes;

// The game's tunes as IT, built once from the music tables.
const std::vector<ModuleBytes>& Tunes() {
  static const std::vector<ModuleBytes> tunes = [] {
    std::vector<ModuleBytes> out;
    const std::string root = std::string(TW_ROOT_DIR) + "/tools/sound/music/";
    std::vector<sg::Line> lines;
    std::vector<sg::Job> jobs;
    std::vector<sg::XMSong> songs;
    std::string error;
    for (const char* t : {"instruments.tab", "songs/menu.tab", "songs/city.tab"})
      if (!sg::readLines(root + t, t, lines, error)) return out;
    if (!sg::planJobs(lines, jobs, error) || !sg::buildSongs(songs, error)) return out;
    for (const sg::XMSong& s : songs) {
      const std::string bytes = sg::writeIT(s);
      out.emplace_back(bytes.begin(), bytes.end());
    }
    return out;
  }();
  return tunes;
}

ModuleBytes Song(int which) {
  if (which == 0) return audxtest::GeneratedIT(7, 32, true);
  const std::vector<ModuleBytes>& tunes = Tunes();
  return static_cast<size_t>(which - 1) < tunes.size() ? tunes[static_cast<size_t>(which - 1)] : ModuleBytes{};
}
const char* const kNames[] = {"it 32 channels filtered", "city tune as it", "menu tune as it"};

void Ours(benchmark::State& state) {
  const ModuleBytes module = Song(static_cast<int>(state.range(0)));
  state.SetLabel(kNames[state.range(0)]);
  if (module.empty()) {
    state.SkipWithError("no song");
    return;
  }
  AUDX::System* handle = nullptr;
  AUDX::SystemI* sys = nullptr;
  AUDX_System_Create(&handle);
  AUDX::SystemI::validate(handle, &sys);
  handle->setSoftwareFormat(kRate, AUDX_SOUND_FORMAT_PCMFLOAT, 0, 0, 1);
  handle->setOutput(AUDX::AUDX_OUTPUTTYPE_NOSOUND_NRT);
  handle->init(8, 0, nullptr);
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
  state.counters["audio_s_per_cpu_s"] =
      benchmark::Counter(static_cast<double>(kSeconds) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

void Anchor(benchmark::State& state) {
  const ModuleBytes module = Song(static_cast<int>(state.range(0)));
  state.SetLabel(kNames[state.range(0)]);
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
  state.counters["audio_s_per_cpu_s"] =
      benchmark::Counter(static_cast<double>(kSeconds) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

BENCHMARK(Ours)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(Anchor)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
