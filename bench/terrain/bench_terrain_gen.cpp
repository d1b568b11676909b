// Terrain benchmarks: generating the land of a 256 by 256 city, and the
// seaport distance map of that land by the word-wise passes beside the naive
// full-grid version of the same passes.
#include <benchmark/benchmark.h>

#include <vector>

#include "../../tests/game/land/SeaportNaive.h"
#include "game/land/tarnwick_seaport.h"
#include "game/land/tarnwick_terraingenerator.h"

using namespace Tarnwick;

namespace {

void BM_TerrainGenerate256(benchmark::State& state) {
  TerrainGenerator* g = new TerrainGenerator;
  uint32_t seed = 1;
  for (auto _ : state) benchmark::DoNotOptimize(g->Generate(256, 256, seed++));
  g->destroy();
}
BENCHMARK(BM_TerrainGenerate256)->Unit(benchmark::kMillisecond);

// The water and deep cells of a generated 256 map with a high water level.
struct SeaportInput {
  SeaportInput() : water(256 * 256), deep(256 * 256) {
    TerrainGenerator* g = new TerrainGenerator;
    g->m_waterLevelSetting = 120;
    g->m_waterStructure = TerrainGenerator::kFlagShoreNW | TerrainGenerator::kFlagShoreSE |
                          TerrainGenerator::kFlagRiverSWNE;
    g->Generate(256, 256, 42);
    const uint8_t sea = g->GetWaterLevel();
    std::vector<uint32_t> Wb(256 * 256 / 32), Db(256 * 256 / 32);
    std::vector<uint8_t> dirt(&g->DirtMap().At(0, 0), &g->DirtMap().At(0, 0) + 257 * 257);
    Seaport_BuildWaterGrids(dirt.data(), &g->WaterMap().At(0, 0), 257, sea, nullptr, Wb.data(), Db.data(), 256);
    for (uint32_t z = 0; z < 256; ++z)
      for (uint32_t x = 0; x < 256; ++x) {
        water[x + 256 * z] = (Wb[(256 * z + x) / 32] >> (x & 31)) & 1;
        deep[x + 256 * z] = (Db[(256 * z + x) / 32] >> (x & 31)) & 1;
      }
    W = Wb;
    D = Db;
    g->destroy();
  }
  std::vector<uint8_t> water, deep;
  std::vector<uint32_t> W, D;
};
const SeaportInput& input() {
  static const SeaportInput s;
  return s;
}

void BM_Seaport256_Ours(benchmark::State& state) {
  const SeaportInput& in = input();
  std::vector<uint32_t> S(in.W.size());
  std::vector<uint16_t> map(256 * 256);
  for (auto _ : state) benchmark::DoNotOptimize(Seaport_Recompute(map.data(), S.data(), in.W.data(), in.D.data(), 256));
}
BENCHMARK(BM_Seaport256_Ours)->Unit(benchmark::kMicrosecond);

void BM_Seaport256_Anchor(benchmark::State& state) {
  const SeaportInput& in = input();
  for (auto _ : state) benchmark::DoNotOptimize(seaporttest::NaiveSeaport(in.water, in.deep, 256));
}
BENCHMARK(BM_Seaport256_Anchor)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
