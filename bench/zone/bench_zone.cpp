// The zone layer's daily development pass on a 256 by 256 city zoned for
// low-density homes with every layer listening: a day's 34 visits of cells
// that place nothing (per visit), beside an anchor reading the same grids
// directly; and the low-density residential rule growing a 3 by 3 block
// through the zone layer (per building placed, listeners included), beside
// an anchor inserting the same houses into the surface manager.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchCity.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/sim/tarnwick_golandvaluelayer.h"
#include "game/sim/tarnwick_govalvelayer.h"
#include "game/zone/tarnwick_goreszonedeveloper.h"
#include "game/zone/tarnwick_squarefillrule.h"

namespace {

using namespace Tarnwick;

constexpr uint32_t kSide = 256;

struct ZoneFixture {
  ZoneFixture() : sim("tw_bench_zone", kSide) {
    const std::string& dir = sim.Dir();
    sim.WriteFile("house.gvf", "Tarnwick::ResLowDLowLV::Data H { CellBoundsX = 1; CellBoundsZ = 1; CellHeight = 2; }\n");
    sim.WriteFile("filler.gvf",
          "Tarnwick::ResLowDLowLV::Data F { CellBoundsX = 1; CellBoundsZ = 1; CellHeight = 2; PlacementInfo = 256; }\n");
    sim.WriteFile("family.gvf", "Tarnwick::BuildingFamily F { BuildingClass = Tarnwick::ResLowDLowLV;\n"
                                "  Tarnwick::BuildingFamily::Node H { File = ~" + dir + "/house.gvf; Weight = 2; }\n"
                                "  Tarnwick::BuildingFamily::Node F { File = ~" + dir + "/filler.gvf; Weight = 1; }\n}\n");
    sim.Start();
    goCity* city = sim.city;
    zones = city->GetZoneLayer();
    zones->SetValue(0, 0, kSide - 1, kSide - 1, goZoneLayer::kLowDensityResidential);
    dev = new goResZoneDeveloper;
    auto* t = new goZoneDeveloper::BuildingType;
    t->mBuildingClass = &ResLowDLowLV::s_typeInfo;
    t->mLandValue[0] = 0;
    t->mLandValue[1] = 255;
    dev->_addChild(t, nullptr);
    rule = new goResLDDeveloperRule;
    auto* set = new goDeveloperRule::BuildingSet;
    set->mFile = File::registerFilename((dir + "/family.gvf").c_str(), true);
    rule->_addChild(set, nullptr);
    dev->_addChild(rule, t);
    dev->_setName("ResLow");
    zones->_addChild(dev, zones->getLastChild());
    zones->BindDevelopers(false);
    ok = dev->SimulationBegin() && rule->FindFamily(&ResLowDLowLV::s_typeInfo) != nullptr;
    goValve* v = nullptr;
    city->m_valveLayer->GetValvePointer(kValveResidential, &v);
    if (v) v->CurrentValue = 1000;
  }
  twbench::BenchCity sim;
  goZoneLayer* zones = nullptr;
  goResZoneDeveloper* dev = nullptr;
  goResLDDeveloperRule* rule = nullptr;
  bool ok = false;
};

ZoneFixture& fixture() {
  static ZoneFixture f;
  return f;
}

// One day of the pass: 34 visits that place nothing (no cell is powered).
void BM_ZonePassVisit_Ours(benchmark::State& state) {
  ZoneFixture& f = fixture();
  if (!f.ok) state.SkipWithError("the developer did not start");
  for (auto _ : state) f.zones->doDailySim();
  state.SetItemsProcessed(int64_t(state.iterations()) * f.zones->GetDailyBatchSize());
}
BENCHMARK(BM_ZonePassVisit_Ours);

// The anchor: the same number of cells read straight from the zone and
// land-value grids and the surface manager.
void BM_ZonePassVisit_Anchor(benchmark::State& state) {
  ZoneFixture& f = fixture();
  goCity* city = f.sim.city;
  goOccupantManager* surface = city->GetOccupantManager(0);
  uint32_t cell = 0;
  for (auto _ : state) {
    for (uint32_t k = 0; k < f.zones->GetDailyBatchSize(); ++k) {
      cell = (cell * 1103515245u + 12345u) & 0xFFFFu;
      const uint32_t x = cell % kSide, z = cell / kSide;
      uint8_t zone = 0;
      f.zones->GetValue(x, z, zone);
      goOccupant* occ = nullptr;
      surface->GetOccupantAtCell(x, z, &occ);
      benchmark::DoNotOptimize(zone + city->m_landValueLayer->GetValue(x, z));
      benchmark::DoNotOptimize(occ);
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * f.zones->GetDailyBatchSize());
}
BENCHMARK(BM_ZonePassVisit_Anchor);

// Clears the block the rule grows on.
void clearBlock(goOccupantManager* surface, uint32_t x0, uint32_t z0) {
  for (uint32_t x = x0; x < x0 + 3; ++x)
    for (uint32_t z = z0; z < z0 + 3; ++z) {
      goOccupant* occ = nullptr;
      if (surface->GetOccupantAtCell(x, z, &occ) && occ) surface->RemoveOccupant(occ);
    }
}

// The rule grows nine houses on a 3 by 3 block (per building placed).
void BM_GrowBlock_Ours(benchmark::State& state) {
  ZoneFixture& f = fixture();
  goOccupantManager* surface = f.sim.city->GetOccupantManager(0);
  if (!f.ok) state.SkipWithError("the developer did not start");
  int64_t placed = 0;
  for (auto _ : state) {
    f.rule->Apply(sIGZRectUint32(100, 100, 102, 102), &ResLowDLowLV::s_typeInfo, 1000, 2000);
    state.PauseTiming();
    for (uint32_t x = 100; x < 103; ++x)
      for (uint32_t z = 100; z < 103; ++z) placed += surface->DoesOccupantExistAtLocation(x, z);
    clearBlock(surface, 100, 100);
    goOccupant::ClearDestroyList();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(placed);
}
BENCHMARK(BM_GrowBlock_Ours);

// The anchor: the same nine houses created and inserted straight into the
// surface manager.
void BM_GrowBlock_Anchor(benchmark::State& state) {
  ZoneFixture& f = fixture();
  goOccupantManager* surface = f.sim.city->GetOccupantManager(0);
  int64_t placed = 0;
  for (auto _ : state) {
    for (uint32_t x = 110; x < 113; ++x)
      for (uint32_t z = 110; z < 113; ++z) placed += f.sim.Place(&ResLowDLowLV::s_typeInfo, x, z, 4) != nullptr;
    state.PauseTiming();
    clearBlock(surface, 110, 110);
    goOccupant::ClearDestroyList();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(placed);
}
BENCHMARK(BM_GrowBlock_Anchor);

}  // namespace

BENCHMARK_MAIN();
