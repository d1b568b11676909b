// Opening a starter city: the shipped 128 starter (Greystone, a grown town
// with every zone type) read through the saved-game reader and restored to a
// ready, paused city, beside founding a new empty city of the same side from
// the game data, the floor of any city that opens.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "game/city/tarnwick_gocity.h"
#include "game/shell/tarnwick_headlesscity.h"

namespace {

using namespace Tarnwick;

constexpr unsigned kSide = 128;
constexpr const char* kStarter = "data/scenarios/greystone.sav";

// The headless runtime (it makes the bundle root the working folder),
// started before the first city and shut down after the last one is gone.
struct Runtime {
  Runtime() : ok(HeadlessCity::InitRuntime()) {}
  ~Runtime() { HeadlessCity::ShutdownRuntime(); }
  bool ok;
};

bool runtime() {
  static Runtime r;
  return r.ok;
}

void BM_StarterCityOpen_Ours(benchmark::State& state) {
  if (!runtime()) return state.SkipWithError("no runtime");
  const std::string path = std::filesystem::absolute(kStarter).string();
  for (auto _ : state) {
    HeadlessCity sim;
    if (!sim.Load(path.c_str(), kPaused) || !sim.GetCity() || sim.GetCity()->CellCountX() != kSide)
      return state.SkipWithError(sim.error());
    benchmark::DoNotOptimize(sim.GetCity());
  }
}
BENCHMARK(BM_StarterCityOpen_Ours)->Unit(benchmark::kMillisecond);

void BM_StarterCityOpen_Anchor(benchmark::State& state) {
  if (!runtime()) return state.SkipWithError("no runtime");
  for (auto _ : state) {
    HeadlessCity sim;
    if (!sim.Create(kSide, kPaused, 1)) return state.SkipWithError(sim.error());
    benchmark::DoNotOptimize(sim.GetCity());
  }
}
BENCHMARK(BM_StarterCityOpen_Anchor)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
