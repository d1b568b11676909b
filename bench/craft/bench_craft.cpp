// The boat producer's first survey of a 256 x 256 map (half of it sea, a
// survey point every 16 cells) beside its anchor, in one run:
// - BM_BoatSurvey_Ours: a fresh producer surveys the map
//   (DeterminePointsWhereBoatsCanBePlaced: each point's cell and the runs of
//   water cells across it, up to 8 + 7 each way).
// - BM_BoatSurvey_Anchor: a plain loop asking the terrain's
//   CellWaterVertCount for the same cells, all 31 of each point.
// Goal: within 1.5 times the anchor, under 5 ms.
#include <benchmark/benchmark.h>

#include "game/city/tarnwick_gocity.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "street_sim/SSBoatProducer.h"

namespace {

constexpr unsigned kSide = 256;

struct SeaCity {
  SeaCity() {
    if (!Tarnwick::HeadlessCity::InitRuntime() || !sim.Create(kSide, Tarnwick::kAfricanSwallow, 1)) return;
    terrain = sim.GetCity()->GetTerrainLayer();
    terrain->SetGlobalSeaLevel(20);
    terrain->SetVertexAltitude(0, 0, kSide, kSide, 30);
    terrain->SetVertexAltitude(0, kSide / 2, kSide, kSide, 10);
  }
  Tarnwick::HeadlessCity sim;
  Tarnwick::goTerrainLayer* terrain = nullptr;
};

SeaCity& city() {
  static SeaCity c;
  return c;
}

void BM_BoatSurvey_Ours(benchmark::State& state) {
  if (!city().terrain) {
    state.SkipWithError("no city");
    return;
  }
  size_t points = 0;
  for (auto _ : state) {
    SSBoatProducer producer;
    producer.Init();
    producer.DeterminePointsWhereBoatsCanBePlaced();
    points = producer.PlacementPoints().size();
    producer.Shutdown();
  }
  state.counters["placements"] = double(points);
}
BENCHMARK(BM_BoatSurvey_Ours)->Unit(benchmark::kMicrosecond);

void BM_BoatSurvey_Anchor(benchmark::State& state) {
  Tarnwick::goTerrainLayer* t = city().terrain;
  if (!t) {
    state.SkipWithError("no city");
    return;
  }
  for (auto _ : state) {
    uint32_t sum = 0;
    for (uint32_t x = 8; x < kSide; x += 16)
      for (uint32_t z = 8; z < kSide; z += 16) {
        sum += t->CellWaterVertCount(x, z);
        for (int k = 1; k <= 8; ++k) {
          if (x >= uint32_t(k)) sum += t->CellWaterVertCount(x - k, z);
          if (z >= uint32_t(k)) sum += t->CellWaterVertCount(x, z - k);
          if (k <= 7 && x + k < kSide) sum += t->CellWaterVertCount(x + k, z);
          if (k <= 7 && z + k < kSide) sum += t->CellWaterVertCount(x, z + k);
        }
      }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_BoatSurvey_Anchor)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
