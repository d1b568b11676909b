// The day that starts a month on a 256 by 256 city of 20,000 one-cell homes,
// for the economy: the city's day on the game's path with the economy's
// layers alone in the layer simulator (ordinance, valve, residential,
// commercial, industrial, world, budget). Every home adds its residential
// supply (whose working-age share the workforce valve splits into
// commercial and industrial demand), its recreation demand and its cell's
// density; then those layers close the month. The anchor adds the same
// effects into plain variables and a map and publishes the map the same way.
// A third benchmark times only the buildings' month and the valve layer's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <tuple>
#include <vector>

#include "bench/BenchCity.h"
#include "game/city/tarnwick_gocitysimulator.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/sim/tarnwick_gocommerciallayer.h"
#include "game/sim/tarnwick_goindustriallayer.h"
#include "game/sim/tarnwick_goordinancelayer.h"
#include "game/sim/tarnwick_goresidentiallayer.h"
#include "game/sim/tarnwick_govalvelayer.h"
#include "game/sim/tarnwick_goworldlayer.h"

namespace {

using namespace Tarnwick;

constexpr int kBuildings = 20000;
constexpr uint32_t kSide = 256;
constexpr int32_t kSupply = 25, kDemand = 8;

struct EconomyFixture {
  EconomyFixture() : sim("tw_bench_economy", kSide) {
    goCity* city = sim.city;
    // Class valve data: a home supplies residents and wants recreation.
    auto* cvd = new goValveLayer::ClassValveData;
    cvd->m_class = &goBuilding::s_typeInfo;
    for (auto [id, s, d] : {std::tuple{kValveResidential, kSupply, 0}, std::tuple{kValveRecreation, 0, kDemand}}) {
      auto* e = new goValveLayer::ValveEffect;
      e->ValveId = id;
      e->SupplyEffect = s;
      e->DemandEffect = d;
      cvd->_addChild(e, nullptr);
    }
    city->m_valveLayer->_addChild(cvd, nullptr);
    sim.Start();
    for (int i = 0; i < kBuildings; ++i) sim.Place(&goBuilding::s_typeInfo, uint32_t(i) % kSide, uint32_t(i) / kSide);
    // Only the economy's layers stay in the layer simulator.
    const ICityAgent* economy[] = {city->m_ordinanceLayer, city->m_valveLayer,  city->m_residentialLayer,
                                   city->m_commercialLayer, city->m_industrialLayer, city->m_worldLayer,
                                   city->m_budgetLayer};
    goCitySimulator* layers = city->GetLayerSim();
    for (tExecutionInterval i = 0; i < kExecutionIntervalCount; ++i) {
      std::vector<ICityAgent*> others;
      for (ICityAgent* a : layers->GetAgents(i))
        if (std::find(std::begin(economy), std::end(economy), a) == std::end(economy)) others.push_back(a);
      for (ICityAgent* a : others) layers->RemoveAgent(a);
    }
  }
  goValve* valve(e_ValveId id) const {
    goValve* v = nullptr;
    sim.city->m_valveLayer->GetValvePointer(id, &v);
    return v;
  }
  void count(benchmark::State& state) const {
    // The month just closed: the totals the month's additions made.
    for (auto [name, id, supply] : {std::tuple{"res", kValveResidential, true}, std::tuple{"wf", kValveWorkforce, true},
                                    std::tuple{"com", kValveCommercial, false},
                                    std::tuple{"ind", kValveIndustrial, false}}) {
      const goValve* v = valve(id);
      state.counters[name] = v ? double(supply ? v->GetTotalSupply() : v->GetTotalDemand()) : 0.0;
    }
  }
  twbench::BenchCity sim;
};

EconomyFixture& fixture() {
  static EconomyFixture f;
  return f;
}

void BM_EconomyMonthStartDay_Ours(benchmark::State& state) {
  EconomyFixture& f = fixture();
  const unsigned date = cRZDate(2u, 28u, 1903u).DayNumber();  // to 1 March
  if (!f.sim.started) state.SkipWithError("the city did not start");
  for (auto _ : state) f.sim.DayAfter(date);
  f.count(state);
}

// The buildings' month and the valve layer closing the month (valves, the
// density map published and cleared), without the other layers.
void BM_MonthStartBuildingsAndValves_Ours(benchmark::State& state) {
  EconomyFixture& f = fixture();
  if (!f.sim.started) state.SkipWithError("the city did not start");
  for (auto _ : state) {
    f.sim.city->m_valveLayer->BuildingsMonth();
    f.sim.city->m_valveLayer->EndOfMonth();
  }
  f.count(state);
}

// The anchor: the same effects added into plain variables and a map: each
// home's residential supply, the working-age share of it split between
// commercial and industrial demand (the remainder to the side behind its
// share), its recreation demand and one saturating density byte; then the
// map published and cleared.
void BM_EconomyMonthStartDay_Anchor(benchmark::State& state) {
  struct Home {
    uint32_t x, z;
  };
  std::vector<Home> homes(kBuildings);
  for (int i = 0; i < kBuildings; ++i) homes[i] = Home{uint32_t(i) % kSide, uint32_t(i) / kSide};
  std::vector<uint8_t> working(kSide * kSide), published(kSide * kSide);
  // The same working-age share and ratios as the city's.
  EconomyFixture& f = fixture();
  const float share = f.sim.city->m_residentialLayer->GetWorkforcePopPctKept();
  const goWorkforceValve* wf = static_cast<const goWorkforceValve*>(f.valve(kValveWorkforce));
  const uint32_t cr = wf ? wf->CommercialRatio : 1, ir = wf ? wf->IndustrialRatio : 1, sum = cr + ir;
  int64_t res = 0, fun = 0, work = 0, com = 0, ind = 0;
  for (auto _ : state) {
    res = fun = work = com = ind = 0;
    uint32_t comGiven = 0, indGiven = 0;
    for (const Home& h : homes) {
      res += kSupply;
      fun += kDemand;
      const int32_t w = int32_t(share * float(kSupply));
      work += w;
      int32_t c = int32_t(cr * uint32_t(w) / sum), i = int32_t(ir * uint32_t(w) / sum);
      const int32_t rest = w - c - i;
      if (rest > 0) {
        const uint32_t given = comGiven + indGiven;
        if ((given ? float(comGiven) / float(given) : 0.0f) < float(cr) / float(sum))
          c += rest;
        else
          i += rest;
      }
      com += c;
      ind += i;
      comGiven += uint32_t(c);
      indGiven += uint32_t(i);
      uint8_t& cell = working[h.x * kSide + h.z];
      const int v = cell + kSupply;
      cell = uint8_t(v > 255 ? 255 : v);
    }
    std::memcpy(published.data(), working.data(), working.size());
    std::memset(working.data(), 0, working.size());
    benchmark::DoNotOptimize(published.data());
    benchmark::DoNotOptimize(fun);
  }
  state.counters["res"] = double(res);
  state.counters["wf"] = double(work);
  state.counters["com"] = double(com);
  state.counters["ind"] = double(ind);
}

}  // namespace

BENCHMARK(BM_EconomyMonthStartDay_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MonthStartBuildingsAndValves_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EconomyMonthStartDay_Anchor)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
