// A road preview on a 256 by 256 city from the bundle's data: a 1280-cell
// drag of L legs (along x across a river, down z, back along x, ...), placed
// in the city's temporary mode and undone, as the network tool does every
// frame while the player drags. The goal is one frame (33 ms). The anchor is
// a plain four-way flood fill over the same cells in a byte grid.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "bench/FloodFill.h"
#include "game/city/tarnwick_gocity.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/net/tarnwick_gotransitlayer.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/view/tarnwick_cityviewselection.h"

namespace {

using namespace Tarnwick;

constexpr int kSide = 256;
constexpr int kCells = 1280;
constexpr int kLeg = 250;    // cells of one leg along x
constexpr int kStep = 4;     // rows between two legs
constexpr uint8_t kLand = 30, kSea = 20;

// The drag: legs along x joined by short runs along z, kCells in all.
std::vector<cTW3CityCoord> DragCells() {
  std::vector<cTW3CityCoord> cells;
  int x = 2, z = 2, dir = 1;
  auto add = [&](int cx, int cz) {
    if (int(cells.size()) < kCells) cells.push_back(cTW3CityCoord::FromCell(cx, cz));
  };
  add(x, z);
  while (int(cells.size()) < kCells) {
    for (int i = 1; i < kLeg; ++i) add(x += dir, z);
    for (int i = 0; i < kStep; ++i) add(x, ++z);
    dir = -dir;
  }
  return cells;
}

struct TransitFixture {
  TransitFixture() {
    if (!HeadlessCity::InitRuntime() || !sim.Create(kSide, kPaused, 1)) {
      std::fprintf(stderr, "bench_transit: %s\n", sim.error());
      return;
    }
    city = sim.GetCity();
    goTerrainLayer* terrain = city->GetTerrainLayer();
    terrain->SetGlobalSeaLevel(kSea);
    terrain->SetVertexAltitude(0, 0, kSide, kSide, kLand);
    // A river three cells wide along z, crossed by every leg.
    terrain->SetVertexAltitude(121, 0, 122, kSide, 10);
    city->GetBudgetLayer()->SetFunds(100000000);
    layer = city->findChild<goTransitLayer>();
    cells = DragCells();
    for (const cTW3CityCoord& c : cells) selection.Append(c);
  }
  ~TransitFixture() {
    sim.Destroy();
    HeadlessCity::ShutdownRuntime();
  }
  HeadlessCity sim;
  goCity* city = nullptr;
  goTransitLayer* layer = nullptr;
  std::vector<cTW3CityCoord> cells;
  cSLCityViewSelection selection;
};

TransitFixture& fixture() {
  static TransitFixture f;
  return f;
}

void BM_RoadPreview_Ours(benchmark::State& state) {
  TransitFixture& f = fixture();
  if (!f.layer) {
    state.SkipWithError("no city");
    return;
  }
  unsigned cost = 0;
  bool ok = true;
  for (auto _ : state) {
    cTW3CityBounds changed;
    cTW3CityCoord end(goTransitLayer::kEmpty, goTransitLayer::kEmpty, goTransitLayer::kEmpty);
    f.layer->ClearAreas();
    f.city->BeginTemporaryMode();
    ok = f.layer->PlaceNetwork(&f.selection, goTransitLayer::kRoad, cost, changed, end) && ok;
    f.city->EndTemporaryMode();
  }
  if (!ok) state.SkipWithError("the preview was refused");
  if (f.layer->RoadCount() != 0) state.SkipWithError("the preview was not undone");
  state.counters["cost"] = double(cost);
  state.SetItemsProcessed(state.iterations() * kCells);
}

// The anchor: a flood fill from the first cell over the dragged cells.
void BM_RoadPreview_FloodFillAnchor(benchmark::State& state) {
  const std::vector<cTW3CityCoord> cells = DragCells();
  std::vector<uint8_t> grid(kSide * kSide);
  std::vector<int> stack;
  stack.reserve(kCells);
  int reached = 0;
  for (auto _ : state) {
    std::fill(grid.begin(), grid.end(), uint8_t(0));
    for (const cTW3CityCoord& c : cells) grid[(c.x >> 8) * kSide + (c.z >> 8)] = 1;
    reached = twbench::FloodFill(grid, kSide, (cells[0].x >> 8) * kSide + (cells[0].z >> 8), stack);
    benchmark::DoNotOptimize(grid.data());
  }
  if (reached != kCells) state.SkipWithError("the fill missed cells");
  state.SetItemsProcessed(state.iterations() * kCells);
}

}  // namespace

BENCHMARK(BM_RoadPreview_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoadPreview_FloodFillAnchor)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
