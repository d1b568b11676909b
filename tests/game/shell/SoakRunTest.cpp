// The soak on a 64 city: the plan lays and a month runs with every invariant
// holding and every zoned cell served, the plan holds what a careful player
// builds, and the checker names each broken invariant (a valve pushed past
// its bound, wrapped funds, a garbage room beyond what the landfill holds);
// the player's mending clears what stands abandoned for lack of demand.
// (tw-sim soak runs the five-year form in CTest.)
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "game/building/tarnwick_gobuilding.h"
#include "game/city/tarnwick_gocity.h"
#include "game/core/cRZDate.h"
#include "game/disaster/tarnwick_godisasterlayer.h"
#include "game/land/tarnwick_gobuildinglayer.h"
#include "game/land/tarnwick_godemolitionlayer.h"
#include "game/net/tarnwick_goplumbinglayer.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "game/net/tarnwick_gotransitlayer.h"
#include "game/shell/BundleDataSupport.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "game/shell/tarnwick_soakrun.h"
#include "game/core/tarnwick_constants.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/sim/tarnwick_golandvaluelayer.h"
#include "game/sim/tarnwick_gopollutionlayer.h"
#include "game/sim/tarnwick_govalve.h"
#include "game/sim/tarnwick_govalvelayer.h"
#include "game/zone/tarnwick_gozonedeveloper.h"
#include "platform/effect/DeltaTime.h"

namespace shelltest {
namespace {

using namespace Tarnwick;

// Demolishes the building a plan step laid, free of charge.
void DemolishStep(goCity* city, const SoakRun::PlanStep& s) {
  goOccupantManager* surface = city->GetOccupantManager(0);
  goOccupant* standing = nullptr;
  ASSERT_TRUE(surface->GetOccupantAtCell(uint32_t(s.x0), uint32_t(s.z0), &standing));
  cTW3CityBounds bounds, changed;
  standing->GetBounds(bounds);
  uint32_t cost = 0;
  ASSERT_TRUE(city->GetDemolitionLayer()->DemolishOccupants(surface, bounds, nullptr, 0, true, cost, changed));
  ASSERT_FALSE(surface->GetOccupantAtCell(uint32_t(s.x0), uint32_t(s.z0), &standing));
}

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

// What a disaster destroys of the plan (its only plant, a pump, a police
// station) the player lays again free of charge: the city keeps its funds
// and a month later every zoned cell is powered and watered again.
TEST_F(SoakRunTest, WhatIsLostIsLaidAgainFreeOfCharge) {
  goCity* city = sim.GetCity();
  std::vector<SoakRun::PlanStep> lost;
  for (const char* kind : {"power_plant", "water_pump", "police_station"})
    for (const SoakRun::PlanStep& s : SoakRun::Plan(64))
      if (s.year == 0 && s.file && std::strstr(s.file, kind)) {
        lost.push_back(s);
        break;
      }
  ASSERT_EQ(lost.size(), 3u);
  for (const SoakRun::PlanStep& s : lost) ASSERT_NO_FATAL_FAILURE(DemolishStep(city, s));
  const int64_t funds = city->GetBudgetLayer()->GetTotalFunds();
  SoakRun run(sim);
  EXPECT_GE(run.Mend(0), 3u);
  EXPECT_EQ(city->GetBudgetLayer()->GetTotalFunds(), funds);
  for (const SoakRun::PlanStep& s : lost) {
    goOccupant* standing = nullptr;
    EXPECT_TRUE(city->GetOccupantManager(0)->GetOccupantAtCell(uint32_t(s.x0), uint32_t(s.z0), &standing)) << s.file;
  }
  EXPECT_EQ(run.Mend(0), 0u);  // nothing left to mend
  ASSERT_TRUE(run.RunMonths(1)) << sim.error();
  const SoakRun::Figures f = SoakRun::Measure(city);
  EXPECT_EQ(f.powered, f.zonedCells);
  EXPECT_EQ(f.watered, f.zonedCells);
}

// Shops without customers: with the commercial valve held at its minimum
// the visited shops are abandoned for lack of demand, and the player's
// mending clears them (their zones build again once demand returns) while
// the rest of the city stands.
TEST_F(SoakRunTest, ShopsAbandonedForLackOfDemandAreCleared) {
  goCity* city = sim.GetCity();
  city->GetDisasterLayer()->EnableDisasters(false);
  SoakRun run(sim);
  ASSERT_TRUE(run.RunMonths(2)) << sim.error();
  goValve* shops = nullptr;
  ASSERT_TRUE(city->m_valveLayer->GetValvePointer(kValveCommercial, &shops) && shops);
  shops->SetValveMin(-2000);
  shops->SetValveMax(-2000);  // no step: the value stays where it is put
  shops->CurrentValue = -2000;
  // The abandoned zone buildings by the development result at their corners.
  auto abandoned = [&](bool forDemand) {
    uint32_t count = 0;
    for (const auto& [x, z] : SoakRun::AbandonedOf(city))
      count += (city->GetZoneLayer()->GetDevResult(uint32_t(x >> 8), uint32_t(z >> 8)) ==
                goZoneDeveloper::kDevResult_AbandonedNoDemand) == forDemand;
    return count;
  };
  for (int day = 0; day < 150 && abandoned(true) < 3; ++day) ASSERT_TRUE(sim.RunDays(1)) << sim.error();
  ASSERT_GE(abandoned(true), 3u) << run.StatusLine();
  const uint32_t others = abandoned(false), buildings = SoakRun::ZoneBuildingsOf(city), shut = abandoned(true);
  EXPECT_GE(run.Mend(0), shut);
  EXPECT_EQ(abandoned(true), 0u);
  EXPECT_EQ(abandoned(false), others);
  EXPECT_EQ(SoakRun::ZoneBuildingsOf(city), buildings - shut);
}

// A day spread over frames (a view's bound, here so small that each look at
// the clock ends the frame's slice) leaves the city as the same seed passed
// whole: 40 days and more, their week and month starts among them, serialise
// byte for byte alike, a save ending the last day under way.
TEST_F(SoakRunTest, DaysSpreadOverFramesLeaveTheCityOfDaysPassedWhole) {
  // Forty days and more, up to a week start.
  unsigned days = 40;
  for (cRZDate d = sim.GetCity()->GetSimDate();; ++days) {
    d.Set(sim.GetCity()->GetSimDate().DayNumber() + days);
    if (d.WeekDay() == 1) break;
  }
  ASSERT_TRUE(sim.RunDays(days)) << sim.error();
  std::string whole, spread;
  ASSERT_TRUE(sim.Snapshot(whole));
  sim.Destroy();
  ASSERT_TRUE(sim.Create(64, kAfricanSwallow, 1)) << sim.error();
  std::string why;
  ASSERT_TRUE(SoakRun(sim).Lay(why)) << why;
  goCity* city = sim.GetCity();
  city->SetDaySlice(1);
  int leftPending = 0;
  for (unsigned day = 0; day < days; ++day) {
    ASSERT_TRUE(sim.RunDays(1)) << sim.error();
    leftPending += city->IsDayPending();
  }
  EXPECT_GT(leftPending, 5) << "the week and month starts spread over frames";
  ASSERT_TRUE(city->IsDayPending()) << "the last day, a week start, is under way";
  const std::string saved = (std::filesystem::current_path() / "spread.sav").string();
  ASSERT_TRUE(sim.Save(saved.c_str())) << sim.error();
  EXPECT_FALSE(city->IsDayPending()) << "the save ended the day";
  ASSERT_TRUE(sim.Snapshot(spread));
  EXPECT_TRUE(whole == spread) << "the spread days left another city";
}

// The land value layer's day in slices (a bound so small that each look at
// the clock ends the frame's slice) through the end of its sweep, where the
// modifier grids are rebuilt occupant by occupant over many frames, and the
// water layer's monthly passes in slices: the city serialises byte for byte
// like the same days passed whole.
TEST_F(SoakRunTest, LayerStepsInSlicesLeaveTheCityOfDaysPassedWhole) {
  goLandValueLayer* values = sim.GetCity()->m_landValueLayer;
  ASSERT_NE(values, nullptr);
  // Days enough for the sweep to pass its end once (its blocks a day cover
  // the city in 60 days).
  const unsigned days = 75;
  ASSERT_TRUE(sim.RunDays(days)) << sim.error();
  std::string whole, sliced;
  ASSERT_TRUE(sim.Snapshot(whole));
  sim.Destroy();
  ASSERT_TRUE(sim.Create(64, kAfricanSwallow, 1)) << sim.error();
  std::string why;
  ASSERT_TRUE(SoakRun(sim).Lay(why)) << why;
  goCity* city = sim.GetCity();
  values = city->m_landValueLayer;
  city->SetDaySlice(1);
  // The frames RunDays makes, looked into between them.
  const DeltaTime frame(Constants::fSimIntervalDelay[kAfricanSwallow]);
  const unsigned last = city->GetSimDate().DayNumber() + days;
  int dayFrames = 0, rebuildFrames = 0, waterFrames = 0, frames = 0;
  while (city->GetSimDate().DayNumber() < last && frames < 200000) {
    city->_updateHost(frame);
    if (goDisasterLayer* disasters = city->GetDisasterLayer()) disasters->_updateHost(frame);
    ++frames;
    dayFrames += values->IsDayUnderWay();
    rebuildFrames += values->IsModRebuildUnderWay();
    waterFrames += city->m_plumbingLayer && city->m_plumbingLayer->IsPassUnderWay();
  }
  ASSERT_EQ(city->GetSimDate().DayNumber(), last);
  EXPECT_GT(dayFrames, 0) << "the layer's days ended in slices of frames";
  EXPECT_GT(rebuildFrames, 2) << "the rebuild at the sweep's end spread over frames";
  EXPECT_GT(waterFrames, 0) << "the water's monthly passes ended in slices of frames";
  const std::string saved = (std::filesystem::current_path() / "sliced.sav").string();
  ASSERT_TRUE(sim.Save(saved.c_str())) << sim.error();
  EXPECT_FALSE(values->IsDayUnderWay()) << "the save ended the day";
  ASSERT_TRUE(sim.Snapshot(sliced));
  EXPECT_TRUE(whole == sliced) << "the sliced days left another city";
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

// The paid plan's later steps: more landfill beside the first, on the zones
// of the first two bands' last segment and never on a road; every home, shop
// and industry zone a density higher, all to medium before any to high.
TEST(PaidPlanTest, LaterStepsStayOnThePlansOwnZones) {
  using Step = SoakRun::PlanStep;
  auto inside = [](const Step& a, const Step& b) { return a.x0 >= b.x0 && a.x1 <= b.x1 && a.z0 >= b.z0 && a.z1 <= b.z1; };
  auto overlap = [](const Step& a, const Step& b) { return a.x0 <= b.x1 && b.x0 <= a.x1 && a.z0 <= b.z1 && b.z0 <= a.z1; };
  for (int32_t n : {64, 128, 256}) {
    std::vector<Step> zones;
    for (const Step& s : SoakRun::PaidPlan(n))
      if (s.kind == Step::kZone) zones.push_back(s);
    const std::vector<Step> more = SoakRun::LandfillExtensions(n);
    ASSERT_FALSE(more.empty()) << n;
    for (size_t i = 0; i < more.size(); ++i) {
      const Step& e = more[i];
      EXPECT_EQ(e.value, goZoneLayer::kLandfill);
      for (size_t j = 0; j < i; ++j) EXPECT_FALSE(overlap(e, more[j])) << n << ": extensions " << j << " and " << i;
      bool onZone = false;
      for (const Step& z : zones) {
        if (z.value == goZoneLayer::kLandfill) EXPECT_FALSE(overlap(e, z)) << n << ": over the first landfill";
        else onZone = onZone || inside(e, z);
      }
      EXPECT_TRUE(onZone) << n << ": extension " << i << " at " << e.x0 << "," << e.z0 << " is not on a zone";
    }

    const std::vector<Step> denser = SoakRun::DenserZones(n);
    bool high = false;
    for (const Step& d : denser) {
      const int32_t density = (d.value - 1) % 4;
      ASSERT_TRUE(density == 1 || density == 2) << n << ": zone type " << d.value;
      EXPECT_FALSE(high && density == 1) << n << ": a medium rezoning after a high one";
      high = high || density == 2;
      bool same = false;
      for (const Step& z : zones)
        same = same || (z.x0 == d.x0 && z.z0 == d.z0 && z.x1 == d.x1 && z.z1 == d.z1 && z.value < d.value &&
                        (z.value - 1) / 4 == (d.value - 1) / 4);
      EXPECT_TRUE(same) << n << ": rezoning at " << d.x0 << "," << d.z0 << " matches no zone of its kind";
    }
    EXPECT_TRUE(high) << n;
  }
}

// A service lost (burnt, struck) is laid again at its price like the plants
// and pumps, before anything new is laid.
class PaidRunTest : public BundleDataTest {
protected:
  void SetUp() override {
    BundleDataTest::SetUp();
    ASSERT_TRUE(sim.Create(64, kAfricanSwallow, 1)) << sim.error();
  }
  void TearDown() override {
    sim.Destroy();
    BundleDataTest::TearDown();
  }
  // The whole paid plan laid at once from ample funds.
  void LayWholePlan(SoakRun& run, SoakRun::PaidState& state) {
    std::string why;
    ASSERT_TRUE(run.PreparePaid(why)) << why;
    sim.GetCity()->GetBudgetLayer()->SetFunds(1000000);
    run.LayPaid(state, 1 << 30);
    ASSERT_EQ(state.next, SoakRun::PaidPlan(64).size());
  }
  // A new city with the whole paid plan laid by `run`, from a new `state`,
  // for one case of a table.
  void RenewWithWholePlan() {
    sim.Destroy();
    ASSERT_TRUE(sim.Create(64, kAfricanSwallow, 1)) << sim.error();
    state = SoakRun::PaidState();
    LayWholePlan(run, state);
  }
  void Demolish(const SoakRun::PlanStep& s) { DemolishStep(sim.GetCity(), s); }
  HeadlessCity sim;
  SoakRun run{sim};
  SoakRun::PaidState state;
};

TEST_F(PaidRunTest, ALostServiceIsLaidAgainAtItsPrice) {
  ASSERT_NO_FATAL_FAILURE(LayWholePlan(run, state));
  goCity* city = sim.GetCity();
  goBudgetLayer* budget = city->GetBudgetLayer();
  const std::vector<SoakRun::PlanStep> plan = SoakRun::PaidPlan(64);
  const SoakRun::PlanStep* hospital = nullptr;
  for (const SoakRun::PlanStep& s : plan)
    if (s.file && std::string(s.file).find("hospital") != std::string::npos) hospital = &s;
  ASSERT_NE(hospital, nullptr);

  goOccupantManager* surface = city->GetOccupantManager(0);
  goOccupant* standing = nullptr;
  ASSERT_TRUE(surface->GetOccupantAtCell(uint32_t(hospital->x0), uint32_t(hospital->z0), &standing));
  const Class* kind = standing->getClass();
  ASSERT_NO_FATAL_FAILURE(Demolish(*hospital));

  const int64_t before = budget->GetTotalFunds();
  const uint32_t replaced = state.replaced;
  EXPECT_GT(run.LayPaid(state, 0, true), 0);
  EXPECT_LT(budget->GetTotalFunds(), before);
  EXPECT_EQ(state.replaced, replaced + 1);
  ASSERT_TRUE(surface->GetOccupantAtCell(uint32_t(hospital->x0), uint32_t(hospital->z0), &standing));
  EXPECT_EQ(standing->getClass(), kind);
}

// A struck plant the funds do not cover is laid again with a bond only while
// the month's net before the loss carries the bond's payment with a second
// payment over, or when no plant is left (the city earns nothing without
// one); otherwise it waits for the funds. Once one plant of several lost is
// laid again the city is powered and the others wait for the funds. Once a
// plant stands, new steps keep its price back.
TEST_F(PaidRunTest, ABondMendsAPlantOnlyWhenTheCityCanRepayIt) {
  struct Case {
    const char* name;
    int64_t net;
    bool allPlants;  // every plant of the plan lost, else the first
    bool coversOne;  // funds for one plant over the reserve, else a dollar short of it
    bool borrows;
  } const cases[] = {
      {"a small net, a plant left", 10, false, false, false},
      {"a net that carries only the payment", 60, false, false, false},
      {"a net that carries the payment", 1000, false, false, true},
      {"no plant left", 0, true, false, true},
      {"no plant left, the funds cover one", 0, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(RenewWithWholePlan());
    goCity* city = sim.GetCity();
    goBudgetLayer* budget = city->GetBudgetLayer();
    const std::vector<SoakRun::PlanStep> plan = SoakRun::PaidPlan(64);
    std::vector<SoakRun::PlanStep> plants;
    for (const SoakRun::PlanStep& s : plan)
      if (s.file && std::string(s.file).find("power_plant") != std::string::npos) plants.push_back(s);
    ASSERT_GE(plants.size(), 2u);
    uint32_t price = 0;
    for (const SoakRun::PaidState::Utility& u : state.utilities)
      if (plan[u.step].x0 == plants[0].x0 && plan[u.step].z0 == plants[0].z0 && plan[u.step].file) price = u.price;
    ASSERT_GT(price, 0u);
    for (size_t i = 0; i < (c.allPlants ? plants.size() : 1u); ++i) ASSERT_NO_FATAL_FAILURE(Demolish(plants[i]));
    goOccupantManager* surface = city->GetOccupantManager(0);
    const int64_t funds = c.coversOne ? 550 + int64_t(price) : 499 + int64_t(price);
    budget->SetFunds(funds);
    state.net = c.net;
    const uint32_t bonds = budget->GetBondCount();
    run.LayPaid(state, 0, true);
    EXPECT_EQ(budget->GetBondCount(), bonds + (c.borrows ? 1u : 0u));
    goOccupant* standing = nullptr;
    EXPECT_EQ(surface->GetOccupantAtCell(uint32_t(plants[0].x0), uint32_t(plants[0].z0), &standing),
              c.borrows || c.coversOne);
    if (!c.borrows) {
      EXPECT_GT(state.waiting, 0u);
      EXPECT_EQ(budget->GetTotalFunds(), c.coversOne ? 550 : 499 + int64_t(price));
      if (c.allPlants) {
        EXPECT_FALSE(surface->GetOccupantAtCell(uint32_t(plants[1].x0), uint32_t(plants[1].z0), &standing));
      }
    }
  }
}

// What a storm or a fire leaves (a burnt shell) is a ruin like a quake's
// rubble: the player clears it from the zones, for the developers never build
// over it, and a plant, pump or service left burnt is laid again.
TEST_F(PaidRunTest, RuinsAreClearedAndBurntServicesLaidAgain) {
  ASSERT_NO_FATAL_FAILURE(LayWholePlan(run, state));
  goCity* city = sim.GetCity();
  const std::vector<SoakRun::PlanStep> plan = SoakRun::PaidPlan(64);
  const SoakRun::PlanStep* homes = nullptr;
  const SoakRun::PlanStep* hospital = nullptr;
  for (const SoakRun::PlanStep& s : plan) {
    if (!homes && s.kind == SoakRun::PlanStep::kZone && s.value == 1 && s.x1 > s.x0) homes = &s;
    if (s.file && std::string(s.file).find("hospital") != std::string::npos) hospital = &s;
  }
  ASSERT_NE(homes, nullptr);
  ASSERT_NE(hospital, nullptr);

  goOccupantManager* surface = city->GetOccupantManager(0);
  goZoneLayer* zones = city->GetZoneLayer();
  const HX_FILE_REF house = File::registerFilename("data/game/zone/buildings/res_low_dlow_lv_res_ld_house_1x1_2.gvf", true);
  const struct {
    uint32_t state;
    const char* what;
  } ruins[] = {{goBuildingLayer::kDestroyed, "rubble"}, {goBuildingLayer::kFireDamaged, "a burnt shell"}};
  uint32_t x = uint32_t(homes->x0);
  const uint32_t z = uint32_t(homes->z0);
  for (const auto& r : ruins) {
    SCOPED_TRACE(r.what);
    ASSERT_TRUE(zones->PlaceBuilding(house, sIGZPointXZUint32{x, z}, r.state, 0, true));
    goOccupant* ruin = nullptr;
    ASSERT_TRUE(surface->GetOccupantAtCell(x, z, &ruin));
    ASSERT_EQ(hxCast<goBuilding>(ruin)->GetOccupancyState(), r.state);
    const uint32_t cleared = state.cleared;
    run.LayPaid(state, 0, true);
    EXPECT_EQ(state.cleared, cleared + 1);
    EXPECT_FALSE(surface->DoesOccupantExistAtLocation(x, z));
    ++x;
  }

  goOccupant* standing = nullptr;
  ASSERT_TRUE(surface->GetOccupantAtCell(uint32_t(hospital->x0), uint32_t(hospital->z0), &standing));
  const Class* kind = standing->getClass();
  hxCast<goBuilding>(standing)->SetOccupancyState(goBuildingLayer::kFireDamaged);
  const uint32_t replaced = state.replaced;
  EXPECT_GT(run.LayPaid(state, 0, true), 0);
  EXPECT_EQ(state.replaced, replaced + 1);
  ASSERT_TRUE(surface->GetOccupantAtCell(uint32_t(hospital->x0), uint32_t(hospital->z0), &standing));
  EXPECT_EQ(standing->getClass(), kind);
  EXPECT_EQ(hxCast<goBuilding>(standing)->GetOccupancyState() & 0xFF, 1u);
}

// A landfill running out of room is extended while the plan is still being
// laid, before its next steps, and only over cells the plan has zoned; while
// the funds do not cover the rectangle nothing new is laid.
TEST_F(PaidRunTest, LandfillIsExtendedBeforeThePlansNextSteps) {
  struct Case {
    const char* name;
    bool bandsLaid;  // the plan has zoned the cells of the first extension
    int64_t funds;
    bool extends, lays;
  } const cases[] = {
      {"room runs low, funds cover it", true, 20000, true, true},
      {"room runs low, funds short", true, 600, false, false},
      {"the plan has not zoned the cells yet", false, 20000, false, true},
  };
  const std::vector<SoakRun::PlanStep> plan = SoakRun::PaidPlan(64);
  size_t services = 0;  // the first quarter's services, laid after the first two bands
  while (services < plan.size() && !(plan[services].file && std::strstr(plan[services].file, "small_park"))) ++services;
  ASSERT_LT(services, plan.size());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(RenewWithWholePlan());
    goCity* city = sim.GetCity();
    const goGarbageValve* garbage = city->m_pollutionLayer->GetGarbageValve();
    ASSERT_NE(garbage, nullptr);
    ASSERT_LT(garbage->GetCurrentDemand(), 80000) << "the landfill's room does not read low";
    // The plan laid up to the services; the rest stands but counts as to
    // come. A month past the landfill's pause and before the savings start.
    state.next = c.bandsLaid ? services : 0;
    state.month = 20;
    city->GetBudgetLayer()->SetFunds(c.funds);
    const size_t next = state.next;
    run.LayPaid(state, 1 << 30);
    EXPECT_EQ(state.landfills, c.extends ? 1u : 0u);
    EXPECT_EQ(state.next > next, c.lays);
    if (c.extends) {
      const SoakRun::PlanStep e = SoakRun::LandfillExtensions(64)[0];
      uint8_t zone = 0;
      city->GetZoneLayer()->GetValue(uint32_t(e.x0), uint32_t(e.z0), zone);
      EXPECT_EQ(zone, goZoneLayer::kLandfill);
    }
  }
}

// From the third year the player saves half of each month's positive net and
// lays new steps only out of what the funds hold over the savings; in the
// first two years the same net saves nothing and the funds go to the plan.
TEST_F(PaidRunTest, FromTheThirdYearHalfTheNetIsSaved) {
  struct Case {
    uint32_t monthsLaid;  // months LayPaid laid before
    int64_t net;
    int64_t saved;
  } const cases[] = {{0, 10000, 0}, {24, 10000, 5000}, {24, -3000, 0}};
  int64_t spentUnsaved = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.monthsLaid);
    sim.Destroy();
    ASSERT_TRUE(sim.Create(64, kAfricanSwallow, 1)) << sim.error();
    std::string why;
    ASSERT_TRUE(run.PreparePaid(why)) << why;
    goBudgetLayer* budget = sim.GetCity()->GetBudgetLayer();
    budget->SetFunds(20000);
    state = SoakRun::PaidState();
    state.month = c.monthsLaid;
    const int64_t spent = run.LayPaid(state, c.net);
    EXPECT_EQ(state.saved, c.saved);
    EXPECT_GE(budget->GetTotalFunds(), c.saved + 500);
    EXPECT_GT(spent, 0);
    if (!c.monthsLaid) {
      spentUnsaved = spent;
    } else if (c.saved) {
      EXPECT_LT(spent, spentUnsaved);
    }
  }
}

}  // namespace
}  // namespace shelltest
