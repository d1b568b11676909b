// The previews the city tools compute while the finger drags, on a 256 by
// 256 city from the bundle's data, in a city view bound to it: a zone tool's
// 30 by 30 area (the zone check, the tile colours cleared and set, the
// outline and handles), goal one frame (33 ms), beside a plain rectangle fill
// of the same colour codes in a 16-bit grid; a road tool's 100-cell run (the
// parallel check, the trial in the city's temporary mode and its colours),
// goal 16 ms, beside a plain four-way flood fill over the run's cells.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "bench/FloodFill.h"
#include "game/city/tarnwick_gocity.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/net/tarnwick_gotransitlayer.h"
#include "game/shell/tarnwick_game.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/tools/tarnwick_citytool_network.h"
#include "game/tools/tarnwick_citytool_zone.h"
#include "game/view/tarnwick_vocity.h"
#include "game/view/tarnwick_vooccupantmanager.h"

namespace {

using namespace Tarnwick;

constexpr int kSide = 256;
constexpr int kZoneSide = 30;
constexpr int kRunCells = 100;
constexpr uint16_t kZoneCode = 26;  // low-density residential

struct ToolsFixture {
  ToolsFixture() {
    if (!HeadlessCity::InitRuntime() || !sim.Create(kSide, kPaused, 1)) {
      std::fprintf(stderr, "bench_tools: %s\n", sim.error());
      return;
    }
    city = sim.GetCity();
    goTerrainLayer* terrain = city->GetTerrainLayer();
    terrain->SetGlobalSeaLevel(20);
    terrain->SetVertexAltitude(0, 0, kSide, kSide, 30);
    city->GetBudgetLayer()->SetFunds(100000000);
    view = new voCity;
    if (!view->_bindGameObject(sim.GetGame())) {
      std::fprintf(stderr, "bench_tools: the view does not bind\n");
      return;
    }
    // The headless city's occupant managers are members, not children: their
    // views are bound here.
    if (!view->getActiveOccMan()) {
      for (int level = 0; level < 3; ++level) {
        voOccupantManager* v = new voOccupantManager;
        view->_addChild(v, nullptr);
        v->setGameObject(city->GetOccupantManager(level));
      }
      view->setActiveView(voCity::VIEW_UNKNOWN, false);
      view->setActiveView(voCity::VIEW_SURFACE, false);
    }
    ready = true;
  }
  ~ToolsFixture() {
    if (view) view->destroy();
    sim.Destroy();
    HeadlessCity::ShutdownRuntime();
  }
  HeadlessCity sim;
  goCity* city = nullptr;
  voCity* view = nullptr;
  bool ready = false;
};

ToolsFixture& fixture() {
  static ToolsFixture f;
  return f;
}

// Two same-sized areas a drag alternates between, so every step is new.
cTW3CityBounds Area(int x, int z, int w, int d) {
  return cTW3CityBounds(cTW3CityCoord::FromCell(x, z), cTW3CityCoord::FromCell(x + w - 1, z + d - 1));
}

void BM_ZoneDragPreview_Ours(benchmark::State& state) {
  ToolsFixture& f = fixture();
  if (!f.ready) {
    state.SkipWithError("no city");
    return;
  }
  CityTool_PlaceZone* tool = new CityTool_PlaceZone;
  tool->setZoneType(goZoneLayer::kLowDensityResidential);
  tool->activate(nullptr, f.view);
  const cTW3CityBounds areas[2] = {Area(40, 40, kZoneSide, kZoneSide), Area(41, 40, kZoneSide, kZoneSide)};
  int i = 0;
  for (auto _ : state) tool->_setPreviewArea(areas[i++ & 1]);
  if (!tool->isPreviewClear()) state.SkipWithError("the area was refused");
  state.counters["cost"] = double(tool->getCost());
  tool->deactivate();
  tool->destroy();
  state.SetItemsProcessed(state.iterations() * kZoneSide * kZoneSide);
}

// The anchor: the previous rectangle cleared and the new one filled with
// the zone's colour code in a 16-bit grid of the map.
void BM_ZoneDragPreview_RectFillAnchor(benchmark::State& state) {
  std::vector<uint16_t> grid(kSide * kSide, 0xFFFF);
  int i = 0, last = -1;
  for (auto _ : state) {
    const int x0 = 40 + (i++ & 1);
    if (last >= 0)
      for (int x = last; x < last + kZoneSide; ++x)
        for (int z = 40; z < 40 + kZoneSide; ++z) grid[x * kSide + z] = 0xFFFF;
    for (int x = x0; x < x0 + kZoneSide; ++x)
      for (int z = 40; z < 40 + kZoneSide; ++z) grid[x * kSide + z] = kZoneCode;
    last = x0;
    benchmark::DoNotOptimize(grid.data());
  }
  state.SetItemsProcessed(state.iterations() * kZoneSide * kZoneSide);
}

void BM_RoadPreview_Ours(benchmark::State& state) {
  ToolsFixture& f = fixture();
  if (!f.ready) {
    state.SkipWithError("no city");
    return;
  }
  CityTool_PlaceNetwork* tool = new CityTool_PlaceNetwork;
  tool->setNetType(goTransitLayer::kRoad);
  tool->activate(nullptr, f.view);
  const cTW3CityBounds runs[2] = {Area(10, 100, kRunCells, 1), Area(10, 102, kRunCells, 1)};
  int i = 0;
  for (auto _ : state) tool->_setPreviewArea(runs[i++ & 1]);
  if (!tool->isPreviewClear()) state.SkipWithError("the run was refused");
  goTransitLayer* transit = static_cast<goTransitLayer*>(f.city->_find(&goTransitLayer::s_typeInfo, f.city, nullptr));
  if (!transit || transit->RoadCount() != 0) state.SkipWithError("the trial was not undone");
  state.counters["cost"] = double(tool->getCost());
  tool->deactivate();
  tool->destroy();
  state.SetItemsProcessed(state.iterations() * kRunCells);
}

// The anchor: a flood fill from the first cell over the run's cells.
void BM_RoadPreview_FloodFillAnchor(benchmark::State& state) {
  std::vector<uint8_t> grid(kSide * kSide);
  std::vector<int> stack;
  stack.reserve(kRunCells);
  int reached = 0;
  for (auto _ : state) {
    std::fill(grid.begin(), grid.end(), uint8_t(0));
    for (int x = 10; x < 10 + kRunCells; ++x) grid[x * kSide + 100] = 1;
    reached = twbench::FloodFill(grid, kSide, 10 * kSide + 100, stack);
    benchmark::DoNotOptimize(grid.data());
  }
  if (reached != kRunCells) state.SkipWithError("the fill missed cells");
  state.SetItemsProcessed(state.iterations() * kRunCells);
}

}  // namespace

BENCHMARK(BM_ZoneDragPreview_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoneDragPreview_RectFillAnchor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoadPreview_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoadPreview_FloodFillAnchor)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
