// The landfill developer on a 256 by 256 city with roads every 8 cells and
// 2,000 landfill cells in 500 scattered 2 by 2 blocks, all active, all full,
// one heap each:
//   - the worst visit: 655,340 garbage waiting, the visited block's heap
//     last, so every heap is flooded and ring-searched before the visited
//     cell's freed room takes some and the rest waits (goal: under 5 ms);
//   - the connection-map flood fill from every block, beside a plain
//     std::deque breadth-first search over the same cells (goal: within 2x).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "bench/BenchCity.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/net/tarnwick_gotrafficlayer.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "game/sim/tarnwick_gopollutionlayer.h"
#include "game/zone/tarnwick_golandfilldeveloper.h"

namespace {

using namespace Tarnwick;

constexpr uint32_t kSide = 256;
constexpr uint32_t kBlocks = 500;
constexpr int32_t kWaiting = 655340;

struct LandfillFixture {
  LandfillFixture() : sim("tw_bench_landfill", kSide) {
    const std::string& dir = sim.Dir();
    sim.WriteFile("tile.gvf", "Tarnwick::Landfill::Data T { CellBoundsX = 1; CellBoundsZ = 1; CellHeight = 1; }\n");
    const std::string keep = "TileEvaluator { TilingFamily { TilingSet { Bits = [0, 0, 0, 0, 0, 0, 0, 0, 0]; Rule { "
                             "Condition { Tile = ~" + dir + "/tile.gvf; Rot = 0; Pos = kFocusTile; } "
                             "Solution { Tile = ~" + dir + "/tile.gvf; Rot = 0; Pos = kFocusTile; } } } } }\n";
    sim.WriteFile("tiling.gvf", keep);
    sim.WriteFile("start.gvf", keep);
    if (!sim.Start()) {
      std::fprintf(stderr, "bench_landfill: the city did not start\n");
      return;
    }
    goCity* city = sim.city;
    zones = city->GetZoneLayer();
    pollution = city->m_pollutionLayer;
    if (!sim.LayRoads(8, "bench_landfill")) return;
    // 500 of the 1024 road squares get a 2 by 2 block at a scattered spot.
    for (uint32_t k = 0; blocks.size() < kBlocks && k < 1024; ++k) {
      const uint32_t i = (k * 37) % 1024;
      if ((i * 2654435761u) % 1024 >= 500) continue;
      const uint32_t x = (i % 32) * 8 + 1 + (i % 5), z = (i / 32) * 8 + 1 + (i % 3) * 2;
      blocks.push_back(sIGZPointXZUint32{x, z});
    }
    dev = new goLandfillDeveloper;
    dev->mDefaultTile = File::registerFilename((dir + "/tile.gvf").c_str(), true);
    dev->mTileEvaluatorFiles[0] = File::registerFilename((dir + "/tiling.gvf").c_str(), true);
    dev->mStartTileEvaluatorFile = File::registerFilename((dir + "/start.gvf").c_str(), true);
    dev->_setName("Landfill");
    for (const sIGZPointXZUint32& b : blocks) zones->SetValue(b.x, b.z, b.x + 1, b.z + 1, goZoneLayer::kLandfill);
    zones->_addChild(dev, zones->getLastChild());
    zones->BindDevelopers(false);
    if (!dev->SimulationBegin()) {
      std::fprintf(stderr, "bench_landfill: the developer did not start\n");
      return;
    }
    valve = dev->GetValve();
    // The visited block goes last, so its heap is the last one tried.
    visited = blocks.front();
    blocks.erase(blocks.begin());
    blocks.push_back(visited);
    for (const sIGZPointXZUint32& b : blocks) {
      for (uint32_t x = b.x; x <= b.x + 1; ++x)
        for (uint32_t z = b.z; z <= b.z + 1; ++z) {
          pollution->SetIsActiveLandfill(x, z, true);
          pollution->SetGarbageValue(x, z, 32767);
        }
      if (!dev->createNewHeap(b)) {
        std::fprintf(stderr, "bench_landfill: no heap at %u,%u\n", b.x, b.z);
        return;
      }
    }
    traffic = city->m_trafficLayer;
    Reach();
    cells = 0;
    for (uint32_t x = 0; x < kSide; ++x)
      for (uint32_t z = 0; z < kSide; ++z) cells += pollution->IsActiveLandfill(x, z);
    ok = cells == 4 * kBlocks && dev->GetHeaps().getCount() == int(kBlocks);
    if (!ok) std::fprintf(stderr, "bench_landfill: %u cells, %d heaps\n", cells, dev->GetHeaps().getCount());
  }

  // Back to the worst case: the visited cell full, its heap alone and last,
  // 655,340 waiting.
  void Reset() {
    pollution->SetGarbageValue(visited.x, visited.z, 1);
    dev->decay(visited);  // drops every heap at the cell
    dev->createNewHeap(visited);
    Reach();  // the tile's removal took its reach away
    pollution->SetGarbageValue(visited.x, visited.z, 32767);
    valve->AddToSupplyValue(kWaiting - valve->GetTotalSupply());
  }

  // A trip from the visited block arrives at once.
  void Reach() {
    for (uint32_t x = visited.x; x <= visited.x + 1; ++x)
      for (uint32_t z = visited.z; z <= visited.z + 1; ++z) traffic->mCommercialReach.At(x, z) = true;
  }

  twbench::BenchCity sim;
  goZoneLayer* zones = nullptr;
  goPollutionLayer* pollution = nullptr;
  goLandfillDeveloper* dev = nullptr;
  goValve* valve = nullptr;
  goTrafficLayer* traffic = nullptr;
  std::vector<sIGZPointXZUint32> blocks;
  sIGZPointXZUint32 visited;
  uint32_t cells = 0;
  bool ok = false;
};

LandfillFixture& fixture() {
  static LandfillFixture f;
  return f;
}

// The fixture, or null (the run marked skipped) when it could not be built.
LandfillFixture* ready(benchmark::State& state) {
  LandfillFixture& f = fixture();
  if (!f.ok) state.SkipWithError("fixture not built");
  return f.ok ? &f : nullptr;
}

void BM_LandfillWorstVisit(benchmark::State& state) {
  LandfillFixture* built = ready(state);
  if (!built) return;
  LandfillFixture& f = *built;
  int32_t waiting = 0;
  tDevResult result = 0;
  for (auto _ : state) {
    state.PauseTiming();
    f.Reset();
    state.ResumeTiming();
    result = f.dev->UpdateCell(f.visited);
    waiting = f.valve->GetTotalSupply();
  }
  state.counters["heaps"] = f.dev->GetHeaps().getCount();
  state.counters["dumped"] = kWaiting - waiting;
  state.counters["result"] = result;
}
BENCHMARK(BM_LandfillWorstVisit)->Unit(benchmark::kMillisecond);

// One fill from every block's corner, cleared in between as a visit does.
void BM_LandfillFloodFill_Ours(benchmark::State& state) {
  LandfillFixture* built = ready(state);
  if (!built) return;
  LandfillFixture& f = *built;
  for (auto _ : state)
    for (const sIGZPointXZUint32& b : f.blocks) {
      f.dev->clearConnectionMap();
      f.dev->fillConnectionMap(b.x, b.z);
      benchmark::DoNotOptimize(f.dev->IsConnected(b.x + 1, b.z + 1));
    }
  state.counters["fills"] = double(f.blocks.size());
}
BENCHMARK(BM_LandfillFloodFill_Ours)->Unit(benchmark::kMicrosecond);

// The anchor: a plain breadth-first search with a std::deque and a fresh
// visited map per fill, reading the same zone grid.
void BM_LandfillFloodFill_Deque(benchmark::State& state) {
  LandfillFixture* built = ready(state);
  if (!built) return;
  LandfillFixture& f = *built;
  for (auto _ : state)
    for (const sIGZPointXZUint32& b : f.blocks) {
      std::vector<uint8_t> seen(size_t(kSide) * kSide, 0);
      std::deque<sIGZPointXZUint32> queue;
      auto push = [&](uint32_t x, uint32_t z) {
        uint8_t zone = 0;
        uint8_t& s = seen[size_t(x) * kSide + z];
        if (s || !f.zones->GetValue(x, z, zone) || zone != goZoneLayer::kLandfill) return;
        s = 1;
        queue.push_back(sIGZPointXZUint32{x, z});
      };
      push(b.x, b.z);
      while (!queue.empty()) {
        const sIGZPointXZUint32 c = queue.front();
        queue.pop_front();
        if (c.x > 0) push(c.x - 1, c.z);
        if (c.x + 1 < kSide) push(c.x + 1, c.z);
        if (c.z > 0) push(c.x, c.z - 1);
        if (c.z + 1 < kSide) push(c.x, c.z + 1);
      }
      benchmark::DoNotOptimize(seen[size_t(b.x + 1) * kSide + b.z + 1]);
    }
  state.counters["fills"] = double(f.blocks.size());
}
BENCHMARK(BM_LandfillFloodFill_Deque)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
