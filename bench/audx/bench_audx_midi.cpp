// The MIDI synthesiser beside FluidSynth with the same collection (44.1 kHz,
// float stereo, reverb and chorus off, linear interpolation): 60 s of the
// game's city tune as tw-soundgen writes it, with its instruments as a DLS
// collection, rendered from the start; the collection stays loaded between
// runs on both sides. The counters give seconds of audio per CPU second.
#include <benchmark/benchmark.h>
#include <fluidsynth.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "audx.h"
#include "audx_codec.h"
#include "audx_output.h"
#include "audx_soundcreate.h"
#include "audx_soundi.h"
#include "audx_systemi.h"
#include "bench_audx_modulerender.h"

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that the child runs
// with this process's environment.
extern char** environ;

namespace {

using audxbench::kBlock;
using audxbench::kRate;
using audxbench::kSeconds;

// The collection and tunes, written once into a scratch folder.
const std::string& Folder() {
  // Runs once, on the first call. A failed run is remembered as an empty string, which both
  // benchmarks test before building paths from it.
  static const std::string folder = [] {
    const std::string f =
        (std::filesystem::temp_directory_path() / ("bench_audx_midi_" + std::to_string(getpid()))).string();
    std::vector<std::string> args = {TW_SOUNDGEN, "--midi", f, TW_SOURCE_ROOT};
    // These pointers reach into the strings of args, so args must stay unchanged until the spawn.
    // The null pointer ends the list.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // Starts non-zero so that a failed spawn counts as failure; otherwise waitpid stores the
    // child's status, which is 0 only for a normal exit with code 0.
    int status = 1;
    if (posix_spawn(&pid, TW_SOUNDGEN, nullptr, nullptr, argv.data(), environ) == 0) waitpid(pid, &status, 0);
    return status == 0 ? f : std::string();
  }();
  return folder;
}

void Ours(benchmark::State& state) {
  const std::string& folder = Folder();
  if (folder.empty()) {
    state.SkipWithError("tw-soundgen --midi failed");
    return;
  }
  const std::string dls = folder + "/instruments.dls", midi = folder + "/city.mid";
  AUDX::System* handle = nullptr;
  AUDX::SystemI* sys = audxbench::MakeRenderSystem(&handle);
  AUDX::AUDX_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof info;
  // Only the pointer is stored here, so the string dls has to outlive each createSound that takes
  // info.
  info.dlsname = dls.c_str();
  const unsigned int mode = AUDX::AUDX_CREATESTREAM | AUDX::AUDX_SOFTWARE | AUDX::AUDX_OPENONLY;
  // Holds the collection in the readers' cache.
  AUDX::SoundI* keeper = nullptr;
  if (sys->createSound(midi.c_str(), mode, &info, &keeper) != AUDX_OK) {
    state.SkipWithError("open failed");
    handle->release();
    return;
  }
  std::vector<float> block(kBlock * 2);
  for (auto _ : state) {
    AUDX::SoundI* sound = nullptr;
    if (sys->createSound(midi.c_str(), mode, &info, &sound) != AUDX_OK) {
      state.SkipWithError("open failed");
      break;
    }
    // 60 s is 2,646,000 frames, so the loop runs 646 blocks of 4,096 and renders 2,646,016 frames,
    // 16 past the minute. The anchor's loop has the same bounds.
    for (unsigned int done = 0; done < kSeconds * kRate; done += kBlock) {
      unsigned int got = 0;
      // The size is in bytes: 4,096 frames of two 4-byte floats make 32,768, exactly what block
      // holds. Reading from the codec directly leaves the mixer out of the measurement.
      sound->mCodec->read(block.data(), kBlock * 8, &got);
    }
    benchmark::DoNotOptimize(block.data());
    sound->release(true);
  }
  keeper->release(true);
  handle->release();
  audxbench::CountAudioSeconds(state);
}

void Anchor(benchmark::State& state) {
  const std::string& folder = Folder();
  if (folder.empty()) {
    state.SkipWithError("tw-soundgen --midi failed");
    return;
  }
  const std::string dls = folder + "/instruments.dls", midi = folder + "/city.mid";
  fluid_settings_t* settings = new_fluid_settings();
  fluid_settings_setnum(settings, "synth.sample-rate", kRate);
  fluid_settings_setint(settings, "synth.reverb.active", 0);
  fluid_settings_setint(settings, "synth.chorus.active", 0);
  fluid_synth_t* synth = new_fluid_synth(settings);
  // Loaded before the timed loop, as the keeper does on the other side, so that loading is not
  // measured.
  if (fluid_synth_sfload(synth, dls.c_str(), 1) < 0) {
    state.SkipWithError("anchor load failed");
  } else {
    // Channel -1 applies the method to all MIDI channels.
    fluid_synth_set_interp_method(synth, -1, FLUID_INTERP_LINEAR);
    std::vector<float> left(kBlock), right(kBlock);
    for (auto _ : state) {
      // A new player for each iteration starts the song from its beginning.
      fluid_player_t* player = new_fluid_player(synth);
      fluid_player_add(player, midi.c_str());
      fluid_player_play(player);
      for (unsigned int done = 0; done < kSeconds * kRate; done += kBlock)
        fluid_synth_write_float(synth, kBlock, left.data(), 0, 1, right.data(), 0, 1);
      benchmark::DoNotOptimize(left.data());
      delete_fluid_player(player);
      // Silences voices still sounding and resets the controllers, so the next iteration does not
      // inherit them.
      fluid_synth_system_reset(synth);
    }
  }
  // The synth was built on these settings, so it goes first.
  delete_fluid_synth(synth);
  delete_fluid_settings(settings);
  audxbench::CountAudioSeconds(state);
}

// CPU time is taken over the whole process, so work done on other threads would count too.
BENCHMARK(Ours)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(Anchor)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
