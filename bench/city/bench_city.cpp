// One city day and the worst day (1 January: year, month, week and day
// steps) of a 256 by 256 city whose occupant simulator runs 20,000 building
// agents, each applying one daily manipulator, beside a plain loop that
// makes the same virtual calls on the same number of objects.
#include <benchmark/benchmark.h>

#include <vector>

#include "game/building/tarnwick_gobuilding.h"
#include "game/city/tarnwick_gocity.h"
#include "game/city/tarnwick_gocitysimulator.h"
#include "game/core/tarnwick_constants.h"
#include "platform/file/File.h"
#include "platform/gv/gvFile.h"
#include "platform/reflect/Namespace.h"

namespace {

using namespace Tarnwick;

constexpr int kBuildings = 20000;

// A layer that hands every building one daily manipulator, as the
// simulation layers do: the agents' work is one virtual call each.
class DailyLayer : public goCityLayer {
public:
  class Count : public Manipulator {
  public:
    void Apply(Object*) override { ++applied; }
    bool IsLockingCity() const override { return false; }
    long applied = 0;
  };
  bool GetManipulator(const Class* cls, Manipulator** m, tExecutionInterval& interval) override {
    if (cls != &goBuilding::s_typeInfo) return false;
    *m = &count;
    interval = kExecutionInterval_Day;
    return true;
  }
  Count count;
};

struct CityFixture {
  CityFixture() {
    Namespace::initialize();
    File::initialize(false);
    gvFile::Initialize();
    city = new goCity;
    city->m_cellCountX = city->m_cellCountZ = 256;
    city->CreateMembers();
    layer = new DailyLayer;
    city->addChild(layer, nullptr);
    city->InitNewCity();
    city->StartCitySimulation();
    city->m_simSpeed = kAfricanSwallow;
    buildings.reserve(kBuildings);
    for (int i = 0; i < kBuildings; ++i) {
      goBuilding* b = new goBuilding;
      b->Init(city);
      city->GetOccupantSim()->AddAgent(b);
      buildings.push_back(b);
    }
  }
  // One frame that passes the day after `date`.
  void dayAfter(unsigned date) {
    city->SetSimDate(date);
    city->_updateHost(DeltaTime(Constants::fSimIntervalDelay[kAfricanSwallow]));
  }
  goCity* city = nullptr;
  DailyLayer* layer = nullptr;
  std::vector<goBuilding*> buildings;
};

CityFixture& fixture() {
  static CityFixture f;
  return f;
}

void BM_CityDay_Ours(benchmark::State& state) {
  CityFixture& f = fixture();
  const unsigned date = cRZDate(3u, 4u, 1903u).DayNumber();  // to Thursday 5 March
  for (auto _ : state) f.dayAfter(date);
  benchmark::DoNotOptimize(f.layer->count.applied);
}

void BM_CityNewYear_Ours(benchmark::State& state) {
  CityFixture& f = fixture();
  const unsigned date = cRZDate(12u, 31u, 1905u).DayNumber();  // to Monday 1 January 1906
  for (auto _ : state) f.dayAfter(date);
  benchmark::DoNotOptimize(f.layer->count.applied);
}

// The anchor: the virtual calls of one day step without the simulator (one
// Simulate per agent, one Apply per manipulator) over the same buildings.
void BM_CityDay_Anchor(benchmark::State& state) {
  CityFixture& f = fixture();
  for (auto _ : state)
    for (goBuilding* b : f.buildings) b->Simulate(kExecutionInterval_Day);
  benchmark::DoNotOptimize(f.layer->count.applied);
}

}  // namespace

BENCHMARK(BM_CityDay_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CityNewYear_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CityDay_Anchor)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
