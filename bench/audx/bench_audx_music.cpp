// The tracker players beside libopenmpt with the same settings (44.1 kHz,
// float stereo, linear interpolation, full stereo separation, no volume
// ramping): 60 s of a 32-channel generated XM, of generated MOD and S3M
// songs and of the game's two tunes (when data/sound/music holds them),
// each rendered from the start; the counters give seconds of audio per CPU
// second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "audx.h"
#include "audx_codec.h"
#include "audx_file.h"
#include "audx_filekinds.h"
#include "bench_audx_modulerender.h"
#include "support/audx_modulewriters.h"

namespace {

using audxtest::ModuleBytes;

ModuleBytes Song(int which) {
  switch (which) {
    case 0: return audxtest::GeneratedXM(7, 32);
    case 1: return audxtest::GeneratedMod(7);
    case 2: return audxtest::GeneratedS3M(7);
    default: {
      std::ifstream in(std::string(TW_DATA_DIR) + (which == 3 ? "/sound/music/menu.caf" : "/sound/music/city.caf"),
                       std::ios::binary);
      return ModuleBytes(std::istreambuf_iterator<char>(in), {});
    }
  }
}
const char* const kNames[] = {"xm 32 channels", "mod", "s3m", "menu tune", "city tune"};

void Ours(benchmark::State& state) {
  audxbench::RenderOurs(state, Song(static_cast<int>(state.range(0))), kNames[state.range(0)]);
}
void Anchor(benchmark::State& state) {
  audxbench::RenderAnchor(state, Song(static_cast<int>(state.range(0))), kNames[state.range(0)]);
}

BENCHMARK(Ours)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(Anchor)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
