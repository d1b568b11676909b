// The IT player beside libopenmpt with the same settings (44.1 kHz, float
// stereo, linear interpolation, full stereo separation, no volume ramping):
// 60 s of a 32-channel generated IT song with a low-pass on every voice,
// and of the game's two tunes written as IT from the music tables, each
// rendered from the start; the counters give seconds of audio per CPU
// second.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "audx.h"
#include "audx_codec.h"
#include "audx_file.h"
#include "bench_audx_modulerender.h"
#include "sgIT.h"
#include "sgMusic.h"
#include "sgTables.h"
#include "support/audx_itwriter.h"

namespace {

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
  audxbench::RenderOurs(state, Song(static_cast<int>(state.range(0))), kNames[state.range(0)]);
}
void Anchor(benchmark::State& state) {
  audxbench::RenderAnchor(state, Song(static_cast<int>(state.range(0))), kNames[state.range(0)]);
}

BENCHMARK(Ours)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(Anchor)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
