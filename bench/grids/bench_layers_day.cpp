// The grid layers of a 256 by 256 city with 20,000 one-cell buildings (homes,
// shops, factories, parks and schools on their zones, police and fire
// stations, coal plants, a casino and a jail): the seven layers' day
// (pollution, land value, crime, police, fire, flammability, aura) and each
// layer's alone, pollution's day beside a plain loop over the 65,536 garbage
// cells (and beside the reads of a day's shuffled squares), one building removed and inserted again through every listener, and
// the land value layer's end-of-sweep rebuild.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench/BenchCity.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/sim/tarnwick_goauralayer.h"
#include "game/sim/tarnwick_gocrimelayer.h"
#include "game/sim/tarnwick_gofirelayer.h"
#include "game/sim/tarnwick_goflammabilitylayer.h"
#include "game/sim/tarnwick_golandvaluelayer.h"
#include "game/sim/tarnwick_gopolicelayer.h"
#include "game/sim/tarnwick_gopollutionlayer.h"

namespace {

using namespace Tarnwick;
using twbench::BenchCity;

constexpr uint32_t kSide = 256;
constexpr int kBuildings = 20000;

// The zoned mix, one entry a building in turn.
struct Kind {
  const char* cls;
  uint8_t zone;
};
const Kind kMix[] = {
    {"Tarnwick::ResLowDMedLV", goZoneLayer::kLowDensityResidential},
    {"Tarnwick::ResMedDMedLV", goZoneLayer::kMedDensityResidential},
    {"Tarnwick::ResHighDMedLV", goZoneLayer::kHighDensityResidential},
    {"Tarnwick::ResMedDLowLV", goZoneLayer::kMedDensityResidential},
    {"Tarnwick::ComLowDMedHighLV", goZoneLayer::kLowDensityCommercial},
    {"Tarnwick::ResLowDMedLV", goZoneLayer::kLowDensityResidential},
    {"Tarnwick::IndDirtyMedD", goZoneLayer::kMedDensityIndustrial},
    {"Tarnwick::ResMedDMedLV", goZoneLayer::kMedDensityResidential},
    {"Tarnwick::ComMedDLowMedLV", goZoneLayer::kMedDensityCommercial},
    {"Tarnwick::IndCleanLowD", goZoneLayer::kLowDensityIndustrial},
    {"Tarnwick::ResHighDMedLV", goZoneLayer::kHighDensityResidential},
    {"Tarnwick::ComHighDMedHighLV", goZoneLayer::kHighDensityCommercial},
    {"Tarnwick::goSmallPark", goZoneLayer::kPloppedBuilding},
    {"Tarnwick::ResMedDLowLV", goZoneLayer::kMedDensityResidential},
    {"Tarnwick::IndAgriculture", goZoneLayer::kLowDensityIndustrial},
    {"Tarnwick::ComLowDMedHighLV", goZoneLayer::kLowDensityCommercial},
    {"Tarnwick::goBigPark", goZoneLayer::kPloppedBuilding},
    {"Tarnwick::IndDirtyMedD", goZoneLayer::kMedDensityIndustrial},
    {"Tarnwick::goSchool", goZoneLayer::kPloppedBuilding},
    {"Tarnwick::ComMedDLowMedLV", goZoneLayer::kMedDensityCommercial},
};

// The civic buildings, by building number: a police and a fire station in
// each of 16 districts, four coal plants, a casino and a jail.
const char* civicAt(int k) {
  if (k % 1250 == 600) return "Tarnwick::goPoliceStation";
  if (k % 1250 == 610) return "Tarnwick::goFireStation";
  if (k % 5000 == 1000) return "Tarnwick::goCoalPowerPlant";
  if (k == 10001) return "Tarnwick::goCasino";
  if (k == 12001) return "Tarnwick::goJail";
  return nullptr;
}

struct LayersFixture {
  LayersFixture() : sim("tw_bench_layers_day", kSide) {
    sim.Start();
    goCity* city = sim.city;
    layers = {city->m_pollutionLayer, city->m_landValueLayer, city->m_crimeLayer, city->m_policeLayer,
              city->m_fireLayer,      city->m_flammabilityLayer, city->m_auraLayer};
    goZoneLayer* zones = city->GetZoneLayer();
    for (int k = 0; k < kBuildings; ++k) {
      // Spread evenly over the map, x-major like the grids.
      const uint32_t cell = uint32_t(uint64_t(k) * kSide * kSide / kBuildings);
      const uint32_t x = cell / kSide, z = cell % kSide;
      const char* civic = civicAt(k);
      const Kind& kind = kMix[k % (sizeof kMix / sizeof kMix[0])];
      const char* name = civic ? civic : kind.cls;
      goBuilding* b = sim.Place(Class::getClass(name), x, z);
      if (!b) {
        if (!failed) failed = name;
        continue;
      }
      ++placed;
      if (zones) zones->SetValue(x, z, civic ? uint8_t(goZoneLayer::kPloppedBuilding) : kind.zone);
      if (civic && std::strcmp(civic, "Tarnwick::goPoliceStation") == 0 && !station) station = b;
      if (k == kBuildings / 2 + 1) home = b;  // a high-density home mid-map
    }
    // The garbage and its disposal before any day ran.
    if (goPollutionLayer* p = city->m_pollutionLayer) {
      const auto& g = p->GetGarbageGrid();
      startGarbage.assign(g.Column(0), g.Column(0) + size_t(g.Width()) * g.Height());
      startUncollected = p->mTotalGarbageUncollected;
      startAbducted = p->mGarbageAbducted;
      if (const goGarbageValve* v = p->GetGarbageValve())
        startValve = {v->TotalCitySupply, v->CurrentCitySupply, v->TotalCityDemand, v->CurrentCityDemand};
    }
  }
  BenchCity sim;
  std::vector<cLayerAgent*> layers;
  goBuilding* station = nullptr;
  goBuilding* home = nullptr;
  int placed = 0;
  const char* failed = nullptr;  // the first class that could not be placed
  std::vector<uint16_t> startGarbage;
  uint32_t startUncollected = 0, startAbducted = 0;
  struct {
    int32_t totalSupply, currentSupply, totalDemand, currentDemand;
  } startValve{};
};

LayersFixture& fixture() {
  static LayersFixture f;
  return f;
}

bool ready(benchmark::State& state, LayersFixture& f) {
  const std::string unplaced = std::string("cannot place ") + (f.failed ? f.failed : "");
  const char* why = !f.sim.started ? "the city did not start" : f.failed ? unplaced.c_str() : nullptr;
  for (cLayerAgent* l : f.layers)
    if (!why && !l) why = "a grid layer is missing";
  if (why) state.SkipWithError(why);
  return !why;
}

const char* const kLayerNames[] = {"pollution", "landvalue", "crime", "police", "fire", "flammability", "aura"};

// The seven layers' day, each layer's daily step in the city's order.
void BM_SevenLayersDay_Ours(benchmark::State& state) {
  LayersFixture& f = fixture();
  if (!ready(state, f)) return;
  for (auto _ : state)
    for (cLayerAgent* l : f.layers) l->Simulate(kExecutionInterval_Day);
  state.counters["buildings"] = f.placed;
}
BENCHMARK(BM_SevenLayersDay_Ours)->Unit(benchmark::kMicrosecond);

// One layer's day alone (argument: the index in the order above).
void BM_LayerDay_Ours(benchmark::State& state) {
  LayersFixture& f = fixture();
  if (!ready(state, f)) return;
  cLayerAgent* l = f.layers[size_t(state.range(0))];
  state.SetLabel(kLayerNames[state.range(0)]);
  for (auto _ : state) l->Simulate(kExecutionInterval_Day);
}
BENCHMARK(BM_LayerDay_Ours)->DenseRange(0, 6)->Unit(benchmark::kMicrosecond);

// The anchor of pollution's day: a plain sum over the 65,536 garbage cells.
void BM_GarbageCells_Anchor(benchmark::State& state) {
  LayersFixture& f = fixture();
  if (!ready(state, f)) return;
  const auto& garbage = f.sim.city->m_pollutionLayer->GetGarbageGrid();
  std::vector<uint16_t> cells(size_t(kSide) * kSide);
  for (uint32_t x = 0; x < kSide; ++x)
    for (uint32_t z = 0; z < kSide; ++z) cells[size_t(x) * kSide + z] = garbage.At(x, z);
  for (auto _ : state) {
    uint64_t sum = 0;
    for (uint16_t c : cells) sum += c;
    benchmark::DoNotOptimize(sum);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_GarbageCells_Anchor)->Unit(benchmark::kMicrosecond);

// What pollution's day cannot avoid: a day's 546 squares taken in a shuffled
// order, each reading the cells of the grids a square reads (modifiers,
// pollution, garbage and zones of its four cells) and nothing else.
void BM_ShuffledSquareReads_Anchor(benchmark::State& state) {
  LayersFixture& f = fixture();
  if (!ready(state, f)) return;
  goPollutionLayer* p = f.sim.city->m_pollutionLayer;
  goZoneLayer* zones = f.sim.city->GetZoneLayer();
  const uint32_t half = kSide / 2, perDay = kSide * kSide / (4u * goPollutionLayer::mUpdatePeriod);
  std::vector<uint32_t> order(size_t(half) * half);
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  uint32_t r = 12345;
  for (size_t i = order.size() - 1; i > 0; --i) {
    r = r * 1103515245u + 12345u;
    std::swap(order[i], order[(r >> 8) % (i + 1)]);
  }
  size_t next = 0;
  for (auto _ : state) {
    int64_t sum = 0;
    for (uint32_t i = 0; i < perDay; ++i, next = (next + 1) % order.size()) {
      const uint32_t x = (order[next] % half) * 2, z = (order[next] / half) * 2;
      sum += p->GetAirModGrid().At(x, z) + p->GetWaterModGrid().At(x, z) + p->GetGarbageModGrid().At(x, z);
      sum += p->GetPollutionGrid().At(x, z);
      for (uint32_t cx : {x, x + 1}) {
        uint32_t zoned = 0;
        const uint8_t* col = zones ? zones->GetColumn(cx, zoned) : nullptr;
        for (uint32_t cz : {z, z + 1}) sum += p->GetGarbageGrid().At(cx, cz) + (col && cz < zoned ? col[cz] : 0);
      }
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_ShuffledSquareReads_Anchor)->Unit(benchmark::kMicrosecond);

// The part of pollution's day that reads every cell: the recount of the
// garbage lying off the landfills.
void BM_PollutionRecount_Ours(benchmark::State& state) {
  LayersFixture& f = fixture();
  if (!ready(state, f)) return;
  const goPollutionLayer* p = f.sim.city->m_pollutionLayer;
  for (auto _ : state) benchmark::DoNotOptimize(p->CountUncollectedGarbage());
}
BENCHMARK(BM_PollutionRecount_Ours)->Unit(benchmark::kMicrosecond);

// One building through every listener: argument 0 a home, 1 a police station.
goBuilding* subject(benchmark::State& state, LayersFixture& f) {
  goBuilding* b = state.range(0) == 0 ? f.home : f.station;
  state.SetLabel(state.range(0) == 0 ? "home" : "police station");
  if (!b) state.SkipWithError("no such building");
  return b;
}

// Removes the building and inserts it again, timing only the removal or only
// the insertion.
void removeAndInsert(benchmark::State& state, bool timeRemoval) {
  LayersFixture& f = fixture();
  if (!ready(state, f)) return;
  goBuilding* b = subject(state, f);
  if (!b) return;
  goOccupantManager* surface = f.sim.city->GetOccupantManager(0);
  for (auto _ : state)
    for (const bool removal : {true, false}) {
      const bool timed = removal == timeRemoval;
      if (!timed) state.PauseTiming();
      const bool done = removal ? surface->RemoveOccupant(b) : surface->InsertOccupant(b);
      if (!timed) state.ResumeTiming();
      if (!done) state.SkipWithError(removal ? "the removal failed" : "the insertion failed");
    }
}

void BM_RemoveBuilding_Ours(benchmark::State& state) { removeAndInsert(state, true); }
BENCHMARK(BM_RemoveBuilding_Ours)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_InsertBuilding_Ours(benchmark::State& state) { removeAndInsert(state, false); }
BENCHMARK(BM_InsertBuilding_Ours)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The land value layer's end of a sweep: maxima, the modifier grids rebuilt
// from every occupant and smoothed, the average.
void BM_LandValueEndOfSweep_Ours(benchmark::State& state) {
  LayersFixture& f = fixture();
  if (!ready(state, f)) return;
  goLandValueLayer* lv = f.sim.city->m_landValueLayer;
  for (auto _ : state) lv->EndOfSweep();
}
BENCHMARK(BM_LandValueEndOfSweep_Ours)->Unit(benchmark::kMillisecond);

// Pollution's day from a state that does not drift (BM_LayerDay_Ours/0 runs
// on from wherever the earlier days left the garbage, and after about 50,000
// days its cells pile up to their cap). Argument 0: the garbage and the
// disposal as they stood before any day ran, put back before each day
// (untimed); 1: piled up, every cell of a square that produces garbage at
// 32767 (the state a city without disposal reaches and keeps). Registered
// last: the piled garbage stays.
void BM_PollutionDay_Ours(benchmark::State& state) {
  LayersFixture& f = fixture();
  if (!ready(state, f)) return;
  goPollutionLayer* p = f.sim.city->m_pollutionLayer;
  const bool piled = state.range(0) == 1;
  state.SetLabel(piled ? "piled up" : "from the start");
  auto& garbage = p->GetGarbageGrid();
  auto restore = [&] {
    std::memcpy(garbage.Column(0), f.startGarbage.data(), f.startGarbage.size() * sizeof(uint16_t));
    p->mTotalGarbageUncollected = f.startUncollected;
    p->mGarbageAbducted = f.startAbducted;
    if (goGarbageValve* v = p->GetGarbageValve()) {
      v->TotalCitySupply = f.startValve.totalSupply;
      v->CurrentCitySupply = f.startValve.currentSupply;
      v->TotalCityDemand = f.startValve.totalDemand;
      v->CurrentCityDemand = f.startValve.currentDemand;
    }
  };
  if (piled) {
    restore();
    for (uint32_t x = 0; x < kSide; ++x)
      for (uint32_t z = 0; z < kSide; ++z)
        if (p->GetGarbageModGrid().At(x, z) > 0) p->SetGarbageValue(x, z, 32767);
    for (int day = 0; day < 60; ++day) p->Simulate(kExecutionInterval_Day);  // the valve settles
  }
  for (auto _ : state) {
    if (!piled) {
      state.PauseTiming();
      restore();
      state.ResumeTiming();
    }
    p->Simulate(kExecutionInterval_Day);
  }
}
BENCHMARK(BM_PollutionDay_Ours)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
