// Disasters on a 256 by 256 city, each beside its anchor in one run:
// - a level-3 earthquake's aftermath along a fault line across a city
//   covered with buildings that burn, beside destroying the same cells'
//   occupants and setting fire to the same ones directly (goal within 1.5x);
// - a fire start on a city covered with buildings that cannot burn (every
//   cell searched, twice: buildings first, then any occupant), beside a
//   row-major loop (in the grids' memory order) of the same number of cell
//   look-ups (goal within 1.5x and under 5 ms);
// - the layer's simulator walk with 20 fires and 6 tornadoes, beside a plain
//   loop of their Tick calls (goal within 1.2x and under 1 ms);
// - the toxic cloud's location search on an empty map striped with short
//   light-industry runs that never make a cross worth more than 79, so the
//   spiral visits every cell, beside a row-major scan of the zone bytes
//   (goal under 20 ms);
// - an alien visit's choice of targets on the covered city, beside
//   std::shuffle of 65,536 integers and the same cell look-ups (goal within
//   1.5x and under 5 ms);
// - a heat wave's pass over the covered city (the plumbing and power
//   recompute apart), beside a plain loop of the same 65,536 cell look-ups
//   with the pass's draw and look at the kind of each occupant (goal within
//   1.5x and under 10 ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <random>
#include <vector>

#include "bench/BenchCity.h"
#include "game/disaster/tarnwick_godisasterlayer.h"
#include "game/disaster/tarnwick_goearthquakedisaster.h"
#include "game/disaster/tarnwick_gofiredisaster.h"
#include "game/disaster/tarnwick_gotornadodisaster.h"
#include "game/disaster/tarnwick_gotoxicclouddisastermanager.h"
#include "game/disaster/tarnwick_goufodisastermanager.h"
#include "game/disaster/tarnwick_goweatherdisaster.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/land/tarnwick_landservices.h"
#include "math/Math.h"

namespace {

using namespace Tarnwick;
using twbench::BenchCity;

constexpr uint32_t kSide = 256;

// Collects the instances the layer is told of.
struct Created : Object {
  e_evResult on(const goDisasterLayer::geDisasterChanged* e) {
    if (e->change == 0) list.push_back(e->inst);
    return EV_RESULT_HANDLED;
  }
  std::vector<goDisasterInstance*> list;
};

struct DisasterCity {
  explicit DisasterCity(const char* scratch, int flammability) : bench(scratch, kSide) {
    const std::string data = bench.WriteFile(
        "home.gvf", std::string(goBuilding::Data::s_typeInfo.getScopedName()) +
                        " Kind { CellBoundsX = 1; CellBoundsZ = 1; CellHeight = 2; Flammability = " +
                        std::to_string(flammability) + "; }\n");
    home = File::registerFilename(data.c_str(), true);
    bench.Start();
    city = bench.city;
    layer = city->GetDisasterLayer();
    for (uint32_t x = 0; x < kSide; ++x)
      for (uint32_t z = 0; z < kSide; ++z) Put(x, z);
    layer->addListener<&Created::on>(&created);
    uint32_t covered = 0;
    for (uint32_t x = 0; x < kSide; ++x)
      for (uint32_t z = 0; z < kSide; ++z) covered += city->m_surface->DoesOccupantExistAtLocation(x, z);
    if (covered != kSide * kSide) std::fprintf(stderr, "%s: only %u cells covered\n", scratch, covered);
  }
  // A fresh building on the cell, replacing what stands there.
  void Put(uint32_t x, uint32_t z) {
    goOccupantManager* surface = city->m_surface;
    goOccupant* there = nullptr;
    if (surface->GetOccupantAtCell(x, z, &there) && there) {
      const goBuilding* b = hxCast<goBuilding>(there);
      if (b && b->GetOccupancyState() == 1) return;
      surface->RemoveOccupantAtCell(x, z);
    }
    goBuilding* b = new goBuilding;
    b->Init(home, city);
    b->SetLocationInCellCoords(x, z);
    b->SetOccupancyState(1);
    if (!surface->InsertOccupant(b)) b->destroy();
  }
  // Ends every instance the layer was told of.
  void StopAll() {
    for (goDisasterInstance* i : created.list)
      if (goDisasterManager* m = i->Manager()) m->StopInstance(i);
    created.list.clear();
    goOccupant::ClearDestroyList();
  }

  BenchCity bench;
  goCity* city = nullptr;
  goDisasterLayer* layer = nullptr;
  HX_FILE_REF home = -1;
  Created created;
};

// --- the earthquake's aftermath ----------------------------------------------

struct QuakeFixture {
  QuakeFixture() : c("tw_bench_quake", 100) {
    quake = hxCast<goEarthquakeDisasterManager>(c.layer->GetDisasterManager(kGZDISASTERID_Earthquake));
    inst = new goEarthquakeDisasterInstance;
    inst->AddRef();
    // A level-3 quake (magnitude 7.0) along a line across the map.
    inst->Init(quake, 7.0f, Vec3i{0, 0, 40 * 256}, Vec3i{255 * 256, 0, 200 * 256}, Vec3i{0, 0, 40 * 256}, true);
    inst->GetFaultLineCells();
    c.created.list.clear();  // the quake stays; the fires it sets are stopped between runs
    const int32_t R = int32_t(goEarthquakeDisasterManager::mCellRadiusOfEffectAtHighIntensity);
    for (uint32_t i = 0; i < inst->mNumFaultCells; ++i)
      for (int32_t z = inst->mFaultCells[i][1] - R; z <= inst->mFaultCells[i][1] + R; ++z)
        if (z >= 0 && z < int32_t(kSide)) band.push_back({uint32_t(inst->mFaultCells[i][0]), uint32_t(z)});
    Restore();
    // The cells the aftermath destroys, for the anchor: their occupant changed.
    const RandomState before = Math::mtState;
    std::vector<goOccupant*> standing;
    for (const auto& cell : band) {
      goOccupant* o = nullptr;
      c.city->m_surface->GetOccupantAtCell(cell.first, cell.second, &o);
      standing.push_back(o);
    }
    inst->DoPostEarthquakeDamage();
    for (size_t i = 0; i < band.size(); ++i) {
      goOccupant* o = nullptr;
      c.city->m_surface->GetOccupantAtCell(band[i].first, band[i].second, &o);
      if (o != standing[i]) destroyed.push_back(band[i]);
    }
    // The fires it set, for the anchor: their cells.
    for (goDisasterInstance* i : c.created.list) {
      uint32_t x = 0, z = 0;
      if (hxCast<goFireDisasterInstance>(i) && i->GetLocation(x, z)) burnt.push_back({x, z});
    }
    Math::mtState = before;
    Restore();
  }
  void Restore() {
    c.StopAll();
    for (const auto& cell : band) c.Put(cell.first, cell.second);
    goOccupant::ClearDestroyList();
    Math::mtState = seed;
  }
  DisasterCity c;
  goEarthquakeDisasterManager* quake = nullptr;
  goEarthquakeDisasterInstance* inst = nullptr;
  std::vector<std::pair<uint32_t, uint32_t>> band, destroyed, burnt;
  RandomState seed = Math::mtState;
};

QuakeFixture& quakeFixture() {
  static QuakeFixture* f = new QuakeFixture;
  return *f;
}

void BM_QuakeAftermath_Ours(benchmark::State& state) {
  QuakeFixture& f = quakeFixture();
  for (auto _ : state) {
    state.PauseTiming();
    f.Restore();
    state.ResumeTiming();
    f.inst->DoPostEarthquakeDamage();
  }
  state.counters["cells"] = double(f.destroyed.size());
  state.counters["fires"] = double(f.burnt.size());
}
BENCHMARK(BM_QuakeAftermath_Ours)->Unit(benchmark::kMillisecond);

void BM_QuakeAftermath_Anchor(benchmark::State& state) {
  QuakeFixture& f = quakeFixture();
  auto* fire = hxCast<goFireDisasterManager>(f.c.layer->GetDisasterManager(kGZDISASTERID_Fire));
  for (auto _ : state) {
    state.PauseTiming();
    f.Restore();
    state.ResumeTiming();
    for (const auto& cell : f.destroyed) {
      goOccupant* o = nullptr;
      f.c.city->m_surface->GetOccupantAtCell(cell.first, cell.second, &o);
      uint32_t cost = 0;
      if (o) f.c.layer->DestroyOccupant(o, 8, cost);
    }
    for (const auto& cell : f.burnt) {
      goOccupant* o = nullptr;
      f.c.city->m_surface->GetOccupantAtCell(cell.first, cell.second, &o);
      if (o) fire->SetFire(o, 0);
    }
  }
  state.counters["cells"] = double(f.destroyed.size());
  state.counters["fires"] = double(f.burnt.size());
}
BENCHMARK(BM_QuakeAftermath_Anchor)->Unit(benchmark::kMillisecond);

// --- a fire start with nothing to burn -----------------------------------------

DisasterCity& coldCity() {
  static DisasterCity* c = new DisasterCity("tw_bench_cold", 0);
  return *c;
}

void BM_FireStart_Ours(benchmark::State& state) {
  DisasterCity& c = coldCity();
  auto* fire = hxCast<goFireDisasterManager>(c.layer->GetDisasterManager(kGZDISASTERID_Fire));
  for (auto _ : state) benchmark::DoNotOptimize(fire->AttemptDisasterStart());
}
BENCHMARK(BM_FireStart_Ours)->Unit(benchmark::kMillisecond);

// Looks every cell's occupant up, rows of x (z outer) or columns of z.
void lookUpEveryCell(goOccupantManager* surface, bool rows) {
  for (uint32_t i = 0; i < kSide; ++i)
    for (uint32_t j = 0; j < kSide; ++j) {
      goOccupant* o = nullptr;
      benchmark::DoNotOptimize(rows ? surface->GetOccupantAtCell(j, i, &o) : surface->GetOccupantAtCell(i, j, &o));
      benchmark::DoNotOptimize(o);
    }
}

void BM_FireStart_Anchor(benchmark::State& state) {
  goOccupantManager* surface = coldCity().city->m_surface;
  for (auto _ : state)
    for (int pass = 0; pass < 2; ++pass) lookUpEveryCell(surface, false);  // the start searches twice
}
BENCHMARK(BM_FireStart_Anchor)->Unit(benchmark::kMillisecond);

// --- the simulator walk ------------------------------------------------------------

struct WalkFixture {
  WalkFixture() : c("tw_bench_walk", 200) {
    auto* fire = hxCast<goFireDisasterManager>(c.layer->GetDisasterManager(kGZDISASTERID_Fire));
    auto* tornado = hxCast<goTornadoDisasterManager>(c.layer->GetDisasterManager(kGZDISASTERID_Tornado));
    for (uint32_t i = 0; i < 20; ++i) {
      goOccupant* o = nullptr;
      c.city->m_surface->GetOccupantAtCell(10 + 11 * i, 30 + 9 * i, &o);
      fire->SetFire(o, 0);
    }
    for (int i = 0; i < 6; ++i) tornado->AttemptDisasterStart(false);
    for (goDisasterInstance* i : c.created.list) {
      if (auto* f = hxCast<goFireDisasterInstance>(i)) sims.push_back(f->GetFlames());
      if (auto* t = hxCast<goTornadoDisasterInstance>(i)) sims.push_back(t->mSimulator.get());
    }
  }
  DisasterCity c;
  std::vector<goDisasterSimulator*> sims;
};

WalkFixture& walkFixture() {
  static WalkFixture* f = new WalkFixture;
  return *f;
}

// A step far below a microsecond: the walk runs, nothing moves and no
// instance comes due.
const DeltaTime kTinyStep(1e-7f);

void BM_SimulatorWalk_Ours(benchmark::State& state) {
  WalkFixture& f = walkFixture();
  for (auto _ : state) f.c.layer->_updateHost(kTinyStep);
  state.counters["simulators"] = double(f.sims.size());
}
BENCHMARK(BM_SimulatorWalk_Ours);

void BM_SimulatorWalk_Anchor(benchmark::State& state) {
  WalkFixture& f = walkFixture();
  for (auto _ : state)
    for (goDisasterSimulator* s : f.sims) s->Tick(0);
  state.counters["simulators"] = double(f.sims.size());
}
BENCHMARK(BM_SimulatorWalk_Anchor);

// --- the toxic cloud's location search --------------------------------------------

struct StripedCity {
  StripedCity() : bench("tw_bench_striped", kSide) {
    bench.Start();
    goZoneLayer* zones = bench.city->GetZoneLayer();
    // Light industry in every fourth column, broken every eighth cell: each
    // cross is worth 7 x 2 = 14, so no cross ends the search early.
    for (uint32_t x = 0; x < kSide; x += 4)
      for (uint32_t z = 0; z < kSide; ++z)
        if (z % 8 != 7) zones->SetValue(x, z, x, z, goZoneLayer::kLowDensityIndustrial);
    cloud = hxCast<goToxicCloudDisasterManager>(bench.city->GetDisasterLayer()->GetDisasterManager(
        kGZDISASTERID_ToxicCloud));
  }
  BenchCity bench;
  goToxicCloudDisasterManager* cloud = nullptr;
};

StripedCity& stripedCity() {
  static StripedCity* c = new StripedCity;
  return *c;
}

void BM_CloudLocation_Ours(benchmark::State& state) {
  StripedCity& c = stripedCity();
  for (auto _ : state) {
    uint32_t x = 0, z = 0;
    c.cloud->ChooseLocationForCloud(x, z);
    benchmark::DoNotOptimize(x + z);
  }
}
BENCHMARK(BM_CloudLocation_Ours)->Unit(benchmark::kMillisecond);

void BM_CloudLocation_Anchor(benchmark::State& state) {
  goZoneLayer* zones = stripedCity().bench.city->GetZoneLayer();
  for (auto _ : state) {
    uint32_t industrial = 0;
    for (uint32_t z = 0; z < kSide; ++z)
      for (uint32_t x = 0; x < kSide; ++x) {
        uint8_t v = 0;
        zones->GetValue(x, z, v);
        industrial += v >= goZoneLayer::kLowDensityIndustrial && v <= goZoneLayer::kHighDensityIndustrial;
      }
    benchmark::DoNotOptimize(industrial);
  }
}
BENCHMARK(BM_CloudLocation_Anchor)->Unit(benchmark::kMillisecond);

// --- an alien visit's targets ------------------------------------------------------

goUFODisasterInstance* ufoVisit() {
  static goUFODisasterInstance* v = [] {
    DisasterCity& c = coldCity();
    auto* ufo = hxCast<goUFODisasterManager>(c.layer->GetDisasterManager(kGZDISASTERID_UFO));
    auto* visit = new goUFODisasterInstance;
    visit->AddRef();
    visit->Init(ufo, kUFOVisitation_Attack, 0, true);  // warning only: it attacks nothing
    return visit;
  }();
  return v;
}

void BM_UFOTargets_Ours(benchmark::State& state) {
  goUFODisasterInstance* visit = ufoVisit();
  goUFODisasterInstance::cRZPoint targets[256];
  for (auto _ : state) {
    uint32_t count = 256;
    visit->GetBuildingTargetList(targets, count);
    benchmark::DoNotOptimize(count);
  }
}
BENCHMARK(BM_UFOTargets_Ours)->Unit(benchmark::kMillisecond);

void BM_UFOTargets_Anchor(benchmark::State& state) {
  goOccupantManager* surface = coldCity().city->m_surface;
  std::vector<uint32_t> cells(kSide * kSide);
  std::mt19937 rng(1);
  for (auto _ : state) {
    std::iota(cells.begin(), cells.end(), 0u);
    std::shuffle(cells.begin(), cells.end(), rng);
    for (uint32_t k : cells) {
      goOccupant* o = nullptr;
      surface->GetOccupantAtCell(k % kSide, k / kSide, &o);
      benchmark::DoNotOptimize(o);
    }
  }
}
BENCHMARK(BM_UFOTargets_Anchor)->Unit(benchmark::kMillisecond);

// --- a heat wave's pass ---------------------------------------------------------------

// The simulator of a heat wave started on the covered city; its pass finds
// homes only, so it changes nothing and every run does the same work.
goHeatWaveSimulator* heatWave() {
  static goHeatWaveSimulator* sim = [] {
    DisasterCity& c = coldCity();
    auto* heat = hxCast<goHeatWaveDisasterManager>(c.layer->GetDisasterManager(kGZDISASTERID_HeatWave));
    goHeatWaveDisasterInstance* wave = heat->StartHeatWave(5, 0, 0, false);  // striking inside the start
    wave->Tick();                                                          // its simulator a tick later
    return wave->mSimulators.empty() ? nullptr : hxCast<goHeatWaveSimulator>(wave->mSimulators[0]);
  }();
  return sim;
}

void BM_HeatWavePass_Ours(benchmark::State& state) {
  goHeatWaveSimulator* sim = heatWave();
  if (!sim) {
    state.SkipWithError("no heat wave simulator");
    return;
  }
  for (auto _ : state) sim->DamageCells();
}
BENCHMARK(BM_HeatWavePass_Ours)->Unit(benchmark::kMillisecond);

// The same look-ups, x outer as the pass, and what the pass must do at an
// occupied cell: one draw in 0 to 98 and a look at the occupant's kind.
void BM_HeatWavePass_Anchor(benchmark::State& state) {
  goOccupantManager* surface = coldCity().city->m_surface;
  for (auto _ : state) {
    uint32_t hits = 0;
    for (uint32_t x = 0; x < kSide; ++x)
      for (uint32_t z = 0; z < kSide; ++z) {
        goOccupant* o = nullptr;
        surface->GetOccupantAtCell(x, z, &o);
        if (!o) continue;
        const uint32_t d = mt_rand(Math::mtState) % 99;
        hits += (o->GetGeomFlag() & (land::kGeomWater | land::kGeomFlora | land::kGeomPower)) && d < 20;
      }
    benchmark::DoNotOptimize(hits);
  }
}
BENCHMARK(BM_HeatWavePass_Anchor)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
