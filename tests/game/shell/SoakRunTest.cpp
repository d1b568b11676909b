// The soak on a 64 city: the plan lays and a month runs with every invariant
// holding and every zoned cell served, the plan holds what a careful player
// builds, and the checker names each broken invariant (a valve pushed past
// its bound, wrapped funds, a garbage room beyond what the landfill holds).
// (tw-sim soak runs the five-year form in CTest.)
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "game/city/tarnwick_gocity.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/net/tarnwick_gotransitlayer.h"
#include "game/shell/BundleDataSupport.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "game/shell/tarnwick_soakrun.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/sim/tarnwick_gopollutionlayer.h"
#include "game/sim/tarnwick_govalve.h"
#include "game/sim/tarnwick_govalvelayer.h"

namespace shelltest {
namespace {

using namespace Tarnwick;

class SoakRunTest : public BundleDataTest {
protected:
  void SetUp() override {
    BundleDataTest::SetUp();
    ASSERT_TRUE(sim.Create(64, kAfricanSwallow, 1)) << sim.error();
    std::string why;
    ASSERT_TRUE(SoakRun(sim).Lay(why)) << why;
  }
  void TearDown() override {
    sim.Destroy();
    BundleDataTest::TearDown();
  }
  HeadlessCity sim;
};

TEST_F(SoakRunTest, PlanRunsAMonthWithEveryInvariantHolding) {
  SoakRun run(sim);
  ASSERT_TRUE(run.RunMonths(1)) << sim.error();
  std::string why;
  EXPECT_TRUE(run.Check(why)) << why;
  EXPECT_GT(SoakRun::ZoneBuildingsOf(sim.GetCity()), 0u) << run.StatusLine();
}

TEST_F(SoakRunTest, EveryZonedCellIsWateredPoweredAndWithinReachOfARoad) {
  ASSERT_TRUE(SoakRun(sim).RunMonths(1)) << sim.error();
  const SoakRun::Figures f = SoakRun::Measure(sim.GetCity());
  ASSERT_GT(f.zonedCells, 64u * 64u / 2);
  EXPECT_EQ(f.nearRoad, f.zonedCells);
  EXPECT_EQ(f.powered, f.zonedCells);
  EXPECT_EQ(f.watered, f.zonedCells);
}

TEST(SoakPlanTest, HoldsWhatACarefulPlayerBuildsOnEverySide) {
  for (int32_t n : {64, 128, 256}) {
    std::set<std::string> files;
    std::set<int32_t> zones, networks;
    for (const SoakRun::PlanStep& s : SoakRun::Plan(n)) {
      if (s.file) files.insert(s.file);
      if (s.kind == SoakRun::PlanStep::kZone) zones.insert(s.value);
      if (s.kind == SoakRun::PlanStep::kNetwork) networks.insert(s.value);
      EXPECT_TRUE(s.x0 >= 0 && s.z0 >= 0 && s.x1 < n && s.z1 < n) << n << ": a step off the map at " << s.x0 << "," << s.z0;
    }
    for (const char* kind : {"police_station", "fire_station", "school", "college", "hospital", "park", "water_pump",
                             "water_tower", "power_plant"}) {
      bool found = false;
      for (const std::string& f : files) found = found || f.find(kind) != std::string::npos;
      EXPECT_TRUE(found) << n << ": no " << kind;
    }
    // Incinerators take the garbage a grown city makes beyond its landfill.
    EXPECT_EQ(files.count("data/game/buildings/waste/incinerator.gvf"), n >= 128 ? 1u : 0u) << n;
    for (int32_t zone : {goZoneLayer::kLandfill, goZoneLayer::kAirport, goZoneLayer::kSeaport,
                         goZoneLayer::kLowDensityResidential, goZoneLayer::kLowDensityCommercial,
                         goZoneLayer::kLowDensityIndustrial})
      EXPECT_TRUE(zones.count(zone)) << n << ": no zone " << zone;
    EXPECT_EQ(networks, (std::set<int32_t>{goTransitLayer::kRoad, goTransitLayer::kPowr, goTransitLayer::kPipe})) << n;
  }
}

TEST_F(SoakRunTest, CheckerNamesEachBrokenInvariant) {
  goCity* city = sim.GetCity();
  SoakRun run(sim);
  std::string why;
  ASSERT_TRUE(run.Check(why)) << why;

  goValve* residential = nullptr;
  ASSERT_TRUE(city->m_valveLayer->GetValvePointer(kValveResidential, &residential));
  const int32_t kept = residential->CurrentValue;
  residential->CurrentValue = residential->GetValveMax() + 1;
  EXPECT_FALSE(run.Check(why));
  EXPECT_NE(why.find("valve 3000"), std::string::npos) << why;
  residential->CurrentValue = kept;

  why.clear();
  const int64_t funds = city->GetBudgetLayer()->GetTotalFunds();
  city->GetBudgetLayer()->SetFunds(INT64_MIN + 5);  // a balance that wrapped
  EXPECT_FALSE(run.Check(why));
  EXPECT_NE(why.find("funds"), std::string::npos) << why;
  city->GetBudgetLayer()->SetFunds(funds);

  why.clear();
  goGarbageValve* garbage = city->m_pollutionLayer->GetGarbageValve();
  ASSERT_NE(garbage, nullptr);
  garbage->CurrentCityDemand = INT32_MAX;  // more room than every landfill cell holds
  EXPECT_FALSE(run.Check(why));
  EXPECT_NE(why.find("garbage room"), std::string::npos) << why;
}

}  // namespace
}  // namespace shelltest
