// The monthly passes of the power and water layers on a 256 by 256 city from
// the bundle's data. Power: the whole map zoned, 20 coal plants, one consumer
// building every sixth cell. Water: 5 groups (five pipes across the map, 50
// towers along each: 150,000 units, as much as the 10,000 consumer buildings
// need, so the water spreads over nearly all the area it can reach). The goal of each
// pass is under 5 ms. The anchor is a plain four-way breadth-first flood fill
// over the same 256 by 256 cells in a byte grid.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "game/building/tarnwick_gobuilding.h"
#include "game/city/tarnwick_gocity.h"
#include "game/land/tarnwick_gobuildinglayer.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/net/tarnwick_goplumbinglayer.h"
#include "game/net/tarnwick_gopowerlayer.h"
#include "game/net/tarnwick_netrun.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "platform/file/File.h"

namespace {

using namespace Tarnwick;

constexpr uint32_t kSide = 256;
constexpr uint8_t kLand = 30, kSea = 20;

struct NetLayersFixture {
  NetLayersFixture() {
    if (!HeadlessCity::InitRuntime() || !sim.Create(kSide, kPaused, 1)) {
      std::fprintf(stderr, "bench_power_water: %s\n", sim.error());
      return;
    }
    city = sim.GetCity();
    goTerrainLayer* terrain = city->GetTerrainLayer();
    terrain->SetGlobalSeaLevel(kSea);
    terrain->SetVertexAltitude(0, 0, kSide, kSide, kLand);
    city->GetBudgetLayer()->SetFunds(1000000000);
    city->GetZoneLayer()->SetValue(0, 0, kSide - 1, kSide - 1, uint8_t(1));
    buildings = city->GetBuildingLayer();
    const HX_FILE_REF coal = File::registerFilename("data/game/buildings/power/coal_power_plant.gvf", true);
    const HX_FILE_REF tower = File::registerFilename("data/game/buildings/water/water_tower.gvf", true);
    const HX_FILE_REF park = File::registerFilename("data/game/buildings/parks/small_park.gvf", true);
    for (uint32_t i = 0; i < 20; ++i) put(coal, 8 + (i % 5) * 50, 8 + (i / 5) * 60);
    // Five pipes across the map, a tower at the head of each.
    NetRun net(city);
    for (uint32_t g = 0; g < 5; ++g) {
      const int32_t z = 30 + int32_t(g) * 50;
      std::vector<cTW3CityCoord> cells;
      NetRun::DragCells(2, z, 250, z, nullptr, cells);
      NetRun::LayResult r;
      net.Lay(goTransitLayer::kPipe, cells, false, r);
      for (uint32_t x = 1; x < 251; x += 5) put(tower, x, uint32_t(z - 1));  // beside the pipe
    }
    uint32_t placed = 0;
    for (uint32_t z = 0; z < kSide && placed < 10000; ++z)
      for (uint32_t x = (z % 3) * 2; x < kSide && placed < 10000; x += 6)
        if (put(park, x, z)) ++placed;
    consumers = placed;
    power = city->m_powerLayer;
    water = city->m_plumbingLayer;
    power->UpdateLayer(kExecutionInterval_None);
  }
  ~NetLayersFixture() {
    sim.Destroy();
    HeadlessCity::ShutdownRuntime();
  }
  bool put(HX_FILE_REF file, uint32_t x, uint32_t z) {
    goOccupant* occ = nullptr;
    if (!buildings->CreateBuilding(file, &occ)) return false;
    goBuilding* b = hxCast<goBuilding>(occ);
    if (!b) return false;
    b->SetLocationInCellCoords(x, z);
    b->SetOccupancyState(goBuildingLayer::kOccupied);
    if (buildings->InsertBuilding(b)) return true;
    buildings->RemoveBuilding(b);
    return false;
  }
  HeadlessCity sim;
  goCity* city = nullptr;
  goBuildingLayer* buildings = nullptr;
  goPowerLayer* power = nullptr;
  goPlumbingLayer* water = nullptr;
  uint32_t consumers = 0;
};

NetLayersFixture& fixture() {
  static NetLayersFixture f;
  return f;
}

void BM_PowerMonth_Ours(benchmark::State& state) {
  NetLayersFixture& f = fixture();
  if (!f.power) {
    state.SkipWithError("no city");
    return;
  }
  for (auto _ : state) f.power->UpdateLayer(kExecutionInterval_Month);
  state.counters["plants"] = double(f.power->GetPowerPlantCount());
  state.counters["capacity"] = double(f.power->mTotalCapacity);
}
BENCHMARK(BM_PowerMonth_Ours)->Unit(benchmark::kMillisecond);

void BM_WaterMonth_Ours(benchmark::State& state) {
  NetLayersFixture& f = fixture();
  if (!f.water) {
    state.SkipWithError("no city");
    return;
  }
  for (auto _ : state) f.water->do_plumbinglayer_monthly_sim();
  state.counters["consumers"] = double(f.consumers);
  state.counters["capacity"] = double(f.water->lastCapacity);
}
BENCHMARK(BM_WaterMonth_Ours)->Unit(benchmark::kMillisecond);

// The anchor: a plain four-way breadth-first flood fill from a corner over
// the whole 256 by 256 byte grid.
void BM_FloodFill_Plain(benchmark::State& state) {
  std::vector<uint8_t> seen(kSide * kSide);
  std::vector<uint32_t> queue(kSide * kSide);
  for (auto _ : state) {
    std::fill(seen.begin(), seen.end(), uint8_t(0));
    size_t head = 0, tail = 0;
    queue[tail++] = 0;
    seen[0] = 1;
    while (head < tail) {
      const uint32_t c = queue[head++];
      const uint32_t x = c % kSide, z = c / kSide;
      auto push = [&](uint32_t n) {
        if (!seen[n]) seen[n] = 1, queue[tail++] = n;
      };
      if (x > 0) push(c - 1);
      if (x + 1 < kSide) push(c + 1);
      if (z > 0) push(c - kSide);
      if (z + 1 < kSide) push(c + kSide);
    }
    benchmark::DoNotOptimize(tail);
  }
}
BENCHMARK(BM_FloodFill_Plain)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
