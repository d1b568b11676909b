// Terrain editing on a 256 by 256 city: a 10 by 10 raise (undone by a lower)
// and a 10 by 10 level 33 units above rolling land, each with its slope
// fixing, beside the naive full-grid formula of the same level's result.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "game/city/tarnwick_gocity.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "platform/file/File.h"
#include "platform/gv/gvFile.h"
#include "platform/reflect/Namespace.h"

namespace {

using namespace Tarnwick;

constexpr int kCells = 256;

cTW3CityBounds vertices(int x1, int z1, int x2, int z2) {
  return cTW3CityBounds(cTW3CityCoord(x1 * 256, z1 * 256, 0), cTW3CityCoord(x2 * 256, z2 * 256, 0));
}

struct TerrainFixture {
  TerrainFixture() {
    Namespace::initialize();
    File::initialize(false);
    gvFile::Initialize();
    city = new goCity;
    city->m_cellCountX = city->m_cellCountZ = kCells;
    city->CreateMembers();
    city->InitNewCity();
    terrain = city->GetTerrainLayer();
    terrain->SetGlobalSeaLevel(0);
    // Rolling land: neighbours at most 4 apart.
    for (uint32_t x = 0; x <= kCells; ++x)
      for (uint32_t z = 0; z <= kCells; ++z) terrain->SetVertexAltitude(x, z, (uint8_t)(125 + (x + 2 * z) % 5));
  }
  std::vector<uint8_t> heights() const {
    std::vector<uint8_t> out;
    for (uint32_t x = 0; x <= kCells; ++x)
      for (uint32_t z = 0; z <= kCells; ++z) {
        uint8_t d = 0;
        terrain->GetVertexAltitudeDirt(x, z, d);
        out.push_back(d);
      }
    return out;
  }
  goCity* city = nullptr;
  goTerrainLayer* terrain = nullptr;
};

TerrainFixture& fixture() {
  static TerrainFixture f;
  return f;
}

void BM_TerrainRaise10x10_256_Ours(benchmark::State& state) {
  TerrainFixture& f = fixture();
  cTW3CityBounds region;
  uint32_t cost = 0;
  for (auto _ : state) {
    f.terrain->RaiseTerrain(vertices(120, 120, 130, 130), region, cost, false, 255);
    f.terrain->LowerTerrain(vertices(120, 120, 130, 130), region, cost, false, 0);
  }
  state.SetItemsProcessed(state.iterations() * 2);  // edits
}
BENCHMARK(BM_TerrainRaise10x10_256_Ours)->Unit(benchmark::kMicrosecond);

void BM_TerrainLevel10x10_256_Ours(benchmark::State& state) {
  TerrainFixture& f = fixture();
  const std::vector<uint8_t> before = f.heights();
  cTW3CityBounds region;
  uint32_t cost = 0;
  for (auto _ : state) {
    f.terrain->LevelTerrain(vertices(60, 60, 70, 70), 160, region, cost, false);
    state.PauseTiming();
    for (uint32_t x = 40; x <= 90; ++x)
      for (uint32_t z = 40; z <= 90; ++z) f.terrain->SetVertexAltitude(x, z, before[x * (kCells + 1) + z]);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TerrainLevel10x10_256_Ours)->Unit(benchmark::kMicrosecond);

// The anchor: the same level's result by the closed formula over the whole
// grid (every vertex clamped into the band the rectangle's boundary allows).
void BM_TerrainLevel10x10_256_Anchor(benchmark::State& state) {
  TerrainFixture& f = fixture();
  const std::vector<uint8_t> before = f.heights();
  const int n = kCells + 1;
  for (auto _ : state) {
    std::vector<uint8_t> out = before;
    for (int x = 0; x < n; ++x)
      for (int z = 0; z < n; ++z) {
        int lo = 0, hi = 255;
        auto bound = [&](int fx, int fz) {
          const int d = std::abs(x - fx) + std::abs(z - fz);
          lo = std::max(lo, 160 - 4 * d);
          hi = std::min(hi, 160 + 4 * d);
        };
        for (int k = 60; k <= 70; ++k) bound(k, 60), bound(k, 70), bound(60, k), bound(70, k);
        out[(size_t)x * n + z] = (uint8_t)std::clamp((int)before[(size_t)x * n + z], lo, hi);
      }
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_TerrainLevel10x10_256_Anchor)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
