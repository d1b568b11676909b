// The weekly traffic step on a 256 by 256 city built without a data tree: a
// road grid every 8 cells and 20,000 occupied one-cell buildings (residential,
// commercial and industrial in turn) between the roads, each week applying
// the traffic manipulator to every building as the city's weekly step does
// (the buildings of that week's slot travel). The goal is under 10 ms a week.
// The anchor is a plain four-way breadth-first flood fill over the same
// 256 by 256 cells in a byte grid (the road cells).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "../BenchCity.h"
#include "game/net/tarnwick_gotrafficlayer.h"
#include "game/occupant/tarnwick_gonetworkoccupant.h"

namespace {

using namespace Tarnwick;

constexpr uint32_t kSide = 256;
constexpr uint32_t kBuildings = 20000;

struct TrafficFixture {
  TrafficFixture() : bench("bench_traffic", kSide) {
    goCity* city = bench.city;
    if (!bench.Start() || !city->m_trafficLayer) {
      std::fprintf(stderr, "bench_traffic: the city did not start\n");
      return;
    }
    traffic = city->m_trafficLayer;
    // Road pieces: one data file, one piece a cell.
    if (!bench.LayRoads(8, "bench_traffic")) return;
    const Class* kinds[3] = {Class::getClass("Tarnwick::ResLowDLowLV"), Class::getClass("Tarnwick::ComLowDLowMedLV"),
                             Class::getClass("Tarnwick::IndDirtyLowD")};
    uint32_t n = 0;
    for (uint32_t x = 0; x < kSide && n < kBuildings; ++x)
      for (uint32_t z = 0; z < kSide && n < kBuildings; ++z) {
        if (x % 8 == 0 || z % 8 == 0 || (x + z) % 5 == 0) continue;
        if (goBuilding* b = bench.Place(kinds[n % 3], x, z)) {
          buildings.push_back(b);
          ++n;
        }
      }
    roads.assign(size_t(kSide) * kSide, 0);
    for (uint32_t x = 0; x < kSide; ++x)
      for (uint32_t z = 0; z < kSide; ++z) roads[size_t(x) * kSide + z] = traffic->mNetworkFlags.At(x, z) & 1;
    size_t roadCells = 0;
    for (uint8_t r : roads) roadCells += r;
    ok = buildings.size() == kBuildings && roadCells > 0;
    if (!ok) std::fprintf(stderr, "bench_traffic: %zu buildings, %zu road cells\n", buildings.size(), roadCells);
  }

  // One weekly step: every building's manipulator, in week `week` of the cycle.
  void Week(unsigned week) {
    goCity* city = bench.city;
    city->SetSimDate(base + 7 * (week % 12));
    BuildingTrafficMonthly* const manips[4] = {goTrafficLayer::spBldgResManip, goTrafficLayer::spBldgComManip,
                                               goTrafficLayer::spBldgIndManip, goTrafficLayer::spBldgAllManip};
    for (goBuilding* b : buildings) {
      goTrafficLayer::e_GenericBldgType t = goTrafficLayer::kOther;
      if (traffic->GetGenericBuildingType(b->getClass(), t)) manips[t]->Apply(b);
    }
  }

  twbench::BenchCity bench;
  goTrafficLayer* traffic = nullptr;
  std::vector<goBuilding*> buildings;
  std::vector<uint8_t> roads;
  unsigned base = 84 * 30000;
  bool ok = false;
};

TrafficFixture& fixture() {
  static TrafficFixture f;
  return f;
}

void BM_WeeklyTraffic_Ours(benchmark::State& state) {
  TrafficFixture& f = fixture();
  if (!f.ok) return state.SkipWithError("no city");
  unsigned week = 0;
  uint64_t trips = 0, failed = 0;
  for (auto _ : state) {
    const uint32_t before = f.traffic->mNumTrips, failedBefore = f.traffic->mNumTripsFailed;
    f.Week(week++);
    trips += f.traffic->mNumTrips - before;
    failed += f.traffic->mNumTripsFailed - failedBefore;
  }
  state.counters["trips/week"] = double(trips) / double(state.iterations());
  state.counters["failed/week"] = double(failed) / double(state.iterations());
}
BENCHMARK(BM_WeeklyTraffic_Ours)->Unit(benchmark::kMillisecond);

// The same week with every judged cell forgotten first, so that each of the
// week's buildings runs its trip (the first cycle of a new city).
void BM_WeeklyTrafficAllTravel_Ours(benchmark::State& state) {
  TrafficFixture& f = fixture();
  if (!f.ok) return state.SkipWithError("no city");
  unsigned week = 0;
  uint64_t trips = 0;
  for (auto _ : state) {
    f.traffic->SetTripSuccess(0, 0, kSide - 1, kSide - 1, 2);
    const uint32_t before = f.traffic->mNumTrips;
    f.Week(week++);
    trips += f.traffic->mNumTrips - before;
  }
  state.counters["trips/week"] = double(trips) / double(state.iterations());
}
BENCHMARK(BM_WeeklyTrafficAllTravel_Ours)->Unit(benchmark::kMillisecond);

void BM_WeeklyTraffic_Anchor(benchmark::State& state) {
  TrafficFixture& f = fixture();
  if (!f.ok) return state.SkipWithError("no city");
  std::vector<uint8_t> seen(f.roads.size());
  std::vector<uint32_t> queue(f.roads.size());
  size_t reached = 0;
  for (auto _ : state) {
    std::fill(seen.begin(), seen.end(), 0);
    size_t head = 0, tail = 0;
    queue[tail++] = 0;
    seen[0] = 1;
    while (head < tail) {
      const uint32_t c = queue[head++];
      const uint32_t x = c / kSide, z = c % kSide;
      const uint32_t next[4] = {x > 0 ? c - kSide : c, x + 1 < kSide ? c + kSide : c, z > 0 ? c - 1 : c,
                                z + 1 < kSide ? c + 1 : c};
      for (uint32_t n : next)
        if (!seen[n] && f.roads[n]) seen[n] = 1, queue[tail++] = n;
    }
    benchmark::DoNotOptimize(tail);
    reached = tail;
  }
  state.counters["cells"] = double(reached);
}
BENCHMARK(BM_WeeklyTraffic_Anchor)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
