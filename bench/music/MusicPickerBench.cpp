// The music picker's listing (from fill to the last row) of a folder of
// 1,000 and of 5,000 tiny valid tracks in subfolders of 100, beside its
// anchor: looking at the same files' headers in a plain loop. Counters: the
// longest and the median frame of the window's updates meanwhile (ms), and
// the heap the filled list holds per file (bytes).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchStats.h"
#include "engine/music/UserMusic.h"
#include "engine/ui/uiList.h"
#include "engine/ui/uiSelectItem.h"
#include "game/window/tarnwick_musicpickerwindow.h"
#include "platform/file/File.h"
#include "platform/reflect/Namespace.h"

using namespace Tarnwick;

namespace {

namespace fs = std::filesystem;

// A folder of `count` one-hundredth-second mono WAVs, made once.
std::string folderOf(int count) {
  const fs::path root = fs::temp_directory_path() / ("tarnwick_bench_music_" + std::to_string(count));
  if (fs::exists(root / "done")) return root.string();
  fs::remove_all(root);
  std::string wav = "RIFF";
  auto put = [&wav](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) wav.push_back(char((v >> (8 * i)) & 0xFF));
  };
  const uint32_t frames = 220;
  put(36 + frames * 2, 4);
  wav += "WAVEfmt ";
  put(16, 4), put(1, 2), put(1, 2), put(22050, 4), put(44100, 4), put(2, 2), put(16, 2);
  wav += "data";
  put(frames * 2, 4);
  wav.append(frames * 2, '\0');
  for (int i = 0; i < count; ++i) {
    const fs::path dir = root / ("Album " + std::to_string(i / 100));
    fs::create_directories(dir);
    FILE* f = std::fopen((dir / ("Track " + std::to_string(i) + ".wav")).c_str(), "wb");
    std::fwrite(wav.data(), 1, wav.size(), f);
    std::fclose(f);
  }
  std::fclose(std::fopen((root / "done").c_str(), "wb"));
  return root.string();
}

struct Env {
  Env() {
    Namespace::initialize();
    File::initialize(false);
  }
};

void BM_MusicPicker_Ours(benchmark::State& state) {
  static Env env;
  const int count = int(state.range(0));
  const std::string folder = folderOf(count);
  MusicPickerWindow* window = new MusicPickerWindow;
  window->_addChild(new uiList, nullptr);
  double longest = 0.0, median = 0.0, perFile = 0.0;
  for (auto _ : state) {
    window->fill("");  // an empty list to start from
    while (window->isFilling()) window->_update(0.0f);
    const size_t before = mallinfo2().uordblks;
    std::vector<double> frames;
    window->fill(folder);
    while (window->isFilling()) {
      const auto start = std::chrono::steady_clock::now();
      window->_update(1.0f / 60.0f);
      frames.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    perFile = double(mallinfo2().uordblks - before) / count;
    for (double ms : frames) longest = std::max(longest, ms);
    median = benchMedianMs(frames);
    if (int(window->tracks().size()) != count) state.SkipWithError("not every track was listed");
  }
  state.counters["files"] = count;
  state.counters["longest_frame_ms"] = longest;
  state.counters["median_frame_ms"] = median;
  state.counters["bytes_per_file"] = perFile;
  window->destroy();
}
BENCHMARK(BM_MusicPicker_Ours)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MusicPicker_Anchor(benchmark::State& state) {
  const int count = int(state.range(0));
  const std::string folder = folderOf(count);
  for (auto _ : state) {
    int plays = 0;
    for (const std::string& path : UserMusic::findCandidates(folder))
      plays += UserMusic::check(path) == UserMusic::Check::Plays;
    benchmark::DoNotOptimize(plays);
  }
  state.counters["files"] = count;
}
BENCHMARK(BM_MusicPicker_Anchor)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
