// The day that starts a month on a 256 by 256 city of 20,000 one-cell homes:
// every home's valve manipulator adds its residential supply, its
// recreation demand and its cell's density, then the monthly layers close
// the month (valves, density map, demographics, world). The anchor adds the
// same effects into plain arrays and publishes the map the same way.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <tuple>
#include <vector>

#include "game/building/tarnwick_gobuilding.h"
#include "game/city/tarnwick_gocity.h"
#include "game/city/tarnwick_gocitysimulator.h"
#include "game/core/tarnwick_constants.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/sim/tarnwick_godepartmentbudget.h"
#include "game/sim/tarnwick_govalvelayer.h"
#include "platform/file/File.h"
#include "platform/gv/gvFile.h"
#include "platform/gv/gvFileFactory.h"
#include "platform/reflect/Namespace.h"
#include "platform/serial/IInstanceObject.h"
#include "platform/serial/gvObjSerial.h"

namespace {

using namespace Tarnwick;

constexpr int kBuildings = 20000;
constexpr uint32_t kSide = 256;
constexpr int32_t kSupply = 25, kDemand = 8;

struct EconomyFixture {
  EconomyFixture() {
    Namespace::initialize();
    gvObjSerial::install();
    File::initialize(false);
    gvFile::Initialize();
    IInstanceObject::SetFactory(&factory);
    const std::string dir = (std::filesystem::temp_directory_path() / "tw_bench_economy").string();
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/home.gvf";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
      std::fputs("Tarnwick::goBuilding::Data Kind { CellBoundsX = 1; CellBoundsZ = 1; CellHeight = 2; }\n", f);
      std::fclose(f);
    }
    const HX_FILE_REF data = File::registerFilename(path.c_str(), true);
    city = new goCity;
    city->m_cellCountX = city->m_cellCountZ = kSide;
    city->CreateMembers();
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
    // The departments the game data gives the budget layer.
    for (const Class* cls : {&goFireDeptBudget::s_typeInfo, &goPoliceDeptBudget::s_typeInfo,
                             &goEducationDeptBudget::s_typeInfo, &goHealthDeptBudget::s_typeInfo})
      city->m_budgetLayer->_addChild(hxCast<objNode>(cls->getAllocator()()), nullptr);
    city->InitNewCity();
    started = city->StartCitySimulation();
    city->m_simSpeed = kAfricanSwallow;
    for (int i = 0; i < kBuildings; ++i) {
      goBuilding* b = new goBuilding;
      b->Init(data, city);
      b->SetLocationInCellCoords(uint32_t(i) % kSide, uint32_t(i) / kSide);
      b->SetOccupancyState(1);
      city->GetOccupantManager(0)->InsertOccupant(b);
    }
  }
  void dayAfter(unsigned date) {
    city->SetSimDate(date);
    city->_updateHost(DeltaTime(Constants::fSimIntervalDelay[kAfricanSwallow]));
  }
  gvFileFactory files;
  AssetFactory factory{"InstanceObjects", 31};
  goCity* city = nullptr;
  bool started = false;
};

EconomyFixture& fixture() {
  static EconomyFixture f;
  return f;
}

void BM_MonthStartDay_Ours(benchmark::State& state) {
  EconomyFixture& f = fixture();
  const unsigned date = cRZDate(2u, 28u, 1903u).DayNumber();  // to 1 March
  if (!f.started) state.SkipWithError("the city did not start");
  for (auto _ : state) f.dayAfter(date);
  goValve* v = nullptr;
  f.city->m_valveLayer->GetValvePointer(kValveResidential, &v);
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
BENCHMARK(BM_MonthStartDay_Anchor)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
