// The whole city on a 256 by 256 map founded from the shipped data: the soak
// plan (roads, every zone type, plants, water, services) with every layer,
// filled to about 20,000 occupied buildings. An ordinary day, a week-start
// day, a month-start day and a saved city loaded until its simulation runs;
// the same days spread over frames as a city view spreads them (a bound of
// goCity::SetDaySlice per frame): the main thread's processor time of each
// day's worst frame, its median (worst_frame_cpu_ms) and the worst of all
// (most_cpu_ms), beside the day passed whole in one frame (whole_cpu_ms). Beside it the
// planned city as it grows: the same plan run six years, until it is built
// out (about 33,000 zone buildings), through a day, a month start and a new
// year.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchStats.h"
#include "game/city/tarnwick_gocity.h"
#include "game/core/tarnwick_constants.h"
#include "game/net/tarnwick_netcityrun.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "game/shell/tarnwick_soakrun.h"
#include "game/sim/tarnwick_scriptrun.h"
#include "game/view/tarnwick_vocity.h"

namespace {

using namespace Tarnwick;

constexpr uint32_t kSide = 256;
constexpr uint32_t kBuildings = 20000;

// The headless runtime, started before the first city and shut down after
// the last one is gone.
struct Runtime {
  Runtime() : ok(HeadlessCity::InitRuntime()) {}
  ~Runtime() { HeadlessCity::ShutdownRuntime(); }
  bool ok;
};

bool runtime() {
  static Runtime r;
  return r.ok;
}

// One frame of a city that passes the day after `date`.
void passDayAfter(goCity* city, unsigned date) {
  city->SetSimDate(date);
  city->_updateHost(DeltaTime(Constants::fSimIntervalDelay[kAfricanSwallow]));
}


struct WholeCity {
  WholeCity() {
    std::string why;
    if (!runtime() || !sim.Create(kSide, kAfricanSwallow, 1) || !SoakRun::LayOn(sim.GetCity(), why)) {
      std::fprintf(stderr, "bench_wholecity: %s%s\n", sim.error(), why.c_str());
      return;
    }
    city = sim.GetCity();
    // A month of growth, then homes, shops and works on free cells (every
    // third cell left open) up to the count.
    NetCityRun::RunMonthsOf(sim, 1);
    const char* classes[] = {"ResLowDLowLV", "ComLowDLowMedLV", "IndDirtyLowD"};
    std::string dataDir, error;
    uint32_t placed = SoakRun::ZoneBuildingsOf(city), i = 0;
    for (uint32_t z = 1; z + 8 < kSide && placed < kBuildings; ++z)
      for (uint32_t x = 1; x + 1 < kSide && placed < kBuildings; ++x)
        if ((x + z) % 3 && PlaceScriptBuilding(city, dataDir, "tw-bench-", classes[i++ % 3], x, z, 1, 1, error))
          ++placed;
    buildings = SoakRun::ZoneBuildingsOf(city);
    NetCityRun::RunMonthsOf(sim, 1);
    save = (std::filesystem::temp_directory_path() / "bench_wholecity.sav").string();
    if (!sim.Save(save.c_str())) save.clear();
  }
  HeadlessCity sim;
  goCity* city = nullptr;
  uint32_t buildings = 0;
  std::string save;
};

WholeCity& fixture() {
  static WholeCity f;
  return f;
}

// The planned 256 city grown for six years by its own simulation, the steps
// of each year laid as the soak lays them.
struct PlannedCity {
  PlannedCity() {
    std::string why;
    if (!runtime() || !sim.Create(kSide, kAfricanSwallow, 1) || !SoakRun::LayOn(sim.GetCity(), why)) {
      std::fprintf(stderr, "bench_wholecity: %s%s\n", sim.error(), why.c_str());
      return;
    }
    for (int32_t year = 1; year <= kYears; ++year)
      if (!NetCityRun::RunMonthsOf(sim, 12) || !SoakRun::LayYearOn(sim.GetCity(), year, why)) {
        std::fprintf(stderr, "bench_wholecity: year %d: %s%s\n", year, sim.error(), why.c_str());
        return;
      }
    city = sim.GetCity();
    buildings = SoakRun::ZoneBuildingsOf(city);
  }
  static constexpr int32_t kYears = 6;
  HeadlessCity sim;
  goCity* city = nullptr;
  uint32_t buildings = 0;
};

PlannedCity& planned() {
  static PlannedCity f;
  return f;
}

void runPlannedDay(benchmark::State& state, unsigned date) {
  PlannedCity& f = planned();
  if (!f.city) return state.SkipWithError("no planned city");
  for (auto _ : state) passDayAfter(f.city, date);
  state.counters["buildings"] = f.buildings;
}

void runDay(benchmark::State& state, unsigned date) {
  WholeCity& f = fixture();
  if (!f.city) return state.SkipWithError("no city");
  for (auto _ : state) passDayAfter(f.city, date);
  state.counters["buildings"] = f.buildings;
}

// The day after `date`, passed whole and then spread over frames of the
// view's bound, alternately, each day from the same date: the main thread's
// processor time of the whole day's frame and of the spread day's worst frame.
void runSpreadDay(benchmark::State& state, unsigned date) {
  WholeCity& f = fixture();
  if (!f.city) return state.SkipWithError("no city");
  const DeltaTime step(Constants::fSimIntervalDelay[kAfricanSwallow]);
  std::vector<double> whole, worst, frames;
  double most = 0.0;
  for (auto _ : state) {
    f.city->SetDaySlice(0);
    double t = benchThreadCpuMs();
    passDayAfter(f.city, date);
    whole.push_back(benchThreadCpuMs() - t);
    f.city->SetDaySlice(voCity::kDaySliceUs);
    double dayWorst = 0.0;
    int n = 0;
    f.city->SetSimDate(date);
    do {
      t = benchThreadCpuMs();
      f.city->_updateHost(step);
      dayWorst = std::max(dayWorst, benchThreadCpuMs() - t);
      ++n;
    } while (f.city->IsDayPending());
    worst.push_back(dayWorst);
    frames.push_back(n);
    most = std::max(most, dayWorst);
  }
  f.city->SetDaySlice(0);
  state.counters["whole_cpu_ms"] = benchMedianMs(whole);
  state.counters["worst_frame_cpu_ms"] = benchMedianMs(worst);
  state.counters["most_cpu_ms"] = most;
  state.counters["frames"] = benchMedianMs(frames);
  state.counters["buildings"] = f.buildings;
}

void BM_WholeCityDay(benchmark::State& state) { runDay(state, cRZDate(3u, 11u, 1903u).DayNumber()); }
// 9 March 1903 is a Monday.
void BM_WholeCityWeekStart(benchmark::State& state) { runDay(state, cRZDate(3u, 8u, 1903u).DayNumber()); }
void BM_WholeCityMonthStart(benchmark::State& state) { runDay(state, cRZDate(3u, 31u, 1903u).DayNumber()); }
void BM_SpreadDay(benchmark::State& state) { runSpreadDay(state, cRZDate(3u, 11u, 1903u).DayNumber()); }
void BM_SpreadWeekStart(benchmark::State& state) { runSpreadDay(state, cRZDate(3u, 8u, 1903u).DayNumber()); }
void BM_SpreadMonthStart(benchmark::State& state) { runSpreadDay(state, cRZDate(3u, 31u, 1903u).DayNumber()); }
void BM_WholeCityNewYear(benchmark::State& state) { runDay(state, cRZDate(12u, 31u, 1905u).DayNumber()); }

void BM_PlannedCityDay(benchmark::State& state) { runPlannedDay(state, cRZDate(3u, 11u, 1907u).DayNumber()); }
void BM_PlannedCityMonthStart(benchmark::State& state) { runPlannedDay(state, cRZDate(3u, 31u, 1907u).DayNumber()); }
void BM_PlannedCityNewYear(benchmark::State& state) { runPlannedDay(state, cRZDate(12u, 31u, 1907u).DayNumber()); }

// Reading the saved city and starting its simulation (the load restores the
// city and begins its simulation at the speed given).
void BM_WholeCityLoadAndStart(benchmark::State& state) {
  WholeCity& f = fixture();
  if (f.save.empty()) return state.SkipWithError("no saved city");
  for (auto _ : state) {
    HeadlessCity loaded;
    if (!loaded.Load(f.save.c_str(), kAfricanSwallow)) return state.SkipWithError(loaded.error());
    state.PauseTiming();
    loaded.Destroy();
    state.ResumeTiming();
  }
}

// Starting the simulation of the loaded city alone: every layer's
// SimulationBegin over the restored 20,000 buildings (what the load runs
// after restoring the city).
void BM_WholeCityLoadedStart(benchmark::State& state) {
  WholeCity& f = fixture();
  HeadlessCity loaded;
  if (f.save.empty() || !loaded.Load(f.save.c_str(), kAfricanSwallow)) return state.SkipWithError("no saved city");
  for (auto _ : state) benchmark::DoNotOptimize(loaded.GetCity()->StartCitySimulation());
}

}  // namespace

BENCHMARK(BM_WholeCityDay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeCityWeekStart)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeCityMonthStart)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpreadDay)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_SpreadWeekStart)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_SpreadMonthStart)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_WholeCityNewYear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlannedCityDay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlannedCityMonthStart)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlannedCityNewYear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeCityLoadAndStart)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WholeCityLoadedStart)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
