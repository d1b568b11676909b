// The day that starts a month on a 256 by 256 city of 20,000 one-cell homes:
// every home's valve manipulator adds its residential supply, its
// recreation demand and its cell's density, then the monthly layers close
// the month (valves, density map, demographics, world). The anchor adds the
// same effects into plain arrays and publishes the map the same way; a third
// benchmark times only the buildings' pass and the valve layer's month.
#include <benchmark/benchmark.h>

#include <cstring>
#include <tuple>
#include <vector>

#include "bench/BenchCity.h"
#include "game/sim/tarnwick_govalvelayer.h"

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
  }
  twbench::BenchCity sim;
};

EconomyFixture& fixture() {
  static EconomyFixture f;
  return f;
}

void BM_MonthStartDay_Ours(benchmark::State& state) {
  EconomyFixture& f = fixture();
  const unsigned date = cRZDate(2u, 28u, 1903u).DayNumber();  // to 1 March
  if (!f.sim.started) state.SkipWithError("the city did not start");
  for (auto _ : state) f.sim.DayAfter(date);
  goValve* v = nullptr;
  f.sim.city->m_valveLayer->GetValvePointer(kValveResidential, &v);
  state.counters["supply"] = v ? double(v->GetTotalSupply()) : 0.0;
}

// The part of that day the anchor models: the buildings' month pass (each
// home's manipulators) and the valve layer closing the month (valves, the
// density map published and cleared), without the other layers' day.
void BM_MonthStartBuildingsAndValves_Ours(benchmark::State& state) {
  EconomyFixture& f = fixture();
  if (!f.sim.started) state.SkipWithError("the city did not start");
  goCitySimulator* occupants = f.sim.city->GetOccupantSim();
  for (auto _ : state) {
    occupants->DoSimulation(kExecutionInterval_Month);
    f.sim.city->m_valveLayer->EndOfMonth();
  }
  goValve* v = nullptr;
  f.sim.city->m_valveLayer->GetValvePointer(kValveResidential, &v);
  state.counters["supply"] = v ? double(v->GetTotalSupply()) : 0.0;
}

// The anchor: the same effects added into arrays (supply, demand, one
// saturating density byte per building), then the map published and cleared.
void BM_MonthStartDay_Anchor(benchmark::State& state) {
  struct Home {
    uint32_t x, z;
  };
  std::vector<Home> homes(kBuildings);
  for (int i = 0; i < kBuildings; ++i) homes[i] = Home{uint32_t(i) % kSide, uint32_t(i) / kSide};
  std::vector<uint8_t> working(kSide * kSide), published(kSide * kSide);
  int32_t supply = 0, demand = 0;
  for (auto _ : state) {
    supply = demand = 0;
    for (const Home& h : homes) {
      supply += kSupply;
      demand += kDemand;
      uint8_t& c = working[h.x * kSide + h.z];
      const int v = c + kSupply;
      c = uint8_t(v > 255 ? 255 : v);
    }
    std::memcpy(published.data(), working.data(), working.size());
    std::memset(working.data(), 0, working.size());
    benchmark::DoNotOptimize(published.data());
  }
  state.counters["supply"] = double(supply);
  benchmark::DoNotOptimize(demand);
}

}  // namespace

BENCHMARK(BM_MonthStartDay_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MonthStartBuildingsAndValves_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MonthStartDay_Anchor)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
