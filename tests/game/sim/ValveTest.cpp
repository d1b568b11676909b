// Demand valves: the month step's rate limit and zero crossing, the cap, the
// bounds, and a new city's valve taking its value at the start; the valve
// layer's buildings (kept through state changes and removal), density maps,
// valve replacement and runs of additions on the fixture city.
#include <iterator>
#include <vector>

#include "platform/gv/gvFileIter.h"

#include "game/land/tarnwick_gozonelayer.h"
#include "game/sim/FixtureCity.h"
#include "game/sim/tarnwick_gocommerciallayer.h"
#include "game/sim/tarnwick_goindustriallayer.h"
#include "game/sim/tarnwick_govalvelayer.h"
#include "game/sim/tarnwick_goworldlayer.h"

using namespace simtest;

TEST(Valve, MonthStepsTowardItsTarget) {
  struct Case {
    const char* name;
    int32_t lo, hi, start, demand, supply;
    uint8_t cap;
    float tax;
    std::vector<int32_t> values;
  };
  const Case cases[] = {
      {"rate limited", -2000, 2000, 0, 1500, 900, 0, 0.0667f, {280, 560, 733, 733}},
      {"zero crossing", -2000, 2000, -1000, 500, 0, 0, 0.0f, {0, 280, 500}},
      {"cap 100", -2000, 2000, 0, 5000, 0, 100, 0.0f, {0, 0}},
      {"cap 50", -2000, 2000, 900, 5000, 0, 50, 0.0f, {1000, 1000}},
      {"max equals min", 5, 5, 3, 100, 0, 0, 0.0f, {3, 3}},
      {"connection range", INT32_MIN, INT32_MAX, 0, 30000, 25000, 0, 0.0f, {5000}},
      {"connection extremes", INT32_MIN, INT32_MAX, 0, INT32_MAX, INT32_MIN, 0, 0.0f, {300647710}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    goValve v;
    v.SetValveMax(c.hi);
    v.SetValveMin(c.lo);
    v.SetTaxModifier(c.tax);
    v.SetDemandCap(c.cap);
    v.CurrentValue = c.start;
    for (int32_t expected : c.values) {
      v.AddToDemandValue(c.demand);
      v.AddToSupplyValue(c.supply);
      v.EndOfMonth();
      EXPECT_EQ(v.QueryValveValue(), expected);
    }
  }
}

TEST(Valve, BoundsCapAndInitialSupply) {
  goValve v;
  v.SetValveMax(-10);
  EXPECT_EQ(v.GetValveMax(), 0);  // not below the minimum 0
  v.SetDemandCap(250);
  EXPECT_EQ(v.GetDemandCap(), 100);
  v.SetInitialSupplyValue(25000);
  EXPECT_EQ(v.GetTotalSupply(), 25000);  // the finished month sees it at once
  v.EndOfMonth();
  EXPECT_EQ(v.GetCurrentSupply(), 25000);  // each month starts from it
  v.EndOfMonth();
  EXPECT_EQ(v.GetTotalSupply(), 25000);
  // Counters near the ends of the range saturate instead of wrapping.
  v.AddToDemandValue(INT32_MAX);
  v.AddToDemandValue(5);
  v.AddToSupplyValue(INT32_MIN);
  v.AddToSupplyValue(INT32_MIN);
  EXPECT_EQ(v.GetCurrentDemand(), INT32_MAX);
  EXPECT_EQ(v.GetCurrentSupply(), INT32_MIN);
}

TEST(Valve, DemandCapFromUse) {
  struct Case { int32_t d, s; uint8_t cap; };
  const Case cases[] = {{0, 25000, 0}, {30000, 25000, 100}, {12500, 25000, 50}, {5, 0, 100}, {-3, 10, 0},
                        {2000000000, 2100000000, 95}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.d);
    EXPECT_EQ(DemandCapFromUse(c.d, c.s), c.cap);
  }
}

class ValveLayerTest : public FixtureCity {
protected:
  // Class valve data for cls: one effect on a valve.
  void effect(const Class* cls, e_ValveId id, int32_t supply, int32_t demand) {
    build();
    auto* data = new goValveLayer::ClassValveData;
    data->m_class = cls;
    auto* e = new goValveLayer::ValveEffect;
    e->ValveId = id;
    e->SupplyEffect = supply;
    e->DemandEffect = demand;
    ASSERT_TRUE(data->_addChild(e, nullptr));
    ASSERT_TRUE(city->m_valveLayer->_addChild(data, nullptr));
  }
  goValve* valve(e_ValveId id) {
    goValve* v = nullptr;
    city->m_valveLayer->GetValvePointer(id, &v);
    return v;
  }
};

TEST_F(ValveLayerTest, BuildingFeedsValveAndDensityThatPublishesAMonthLater) {
  effect(&FixtureHome::s_typeInfo, kValveResidential, 40, 0);
  effect(&FixtureHome::s_typeInfo, kValveRecreation, 0, 5);
  effect(&FixturePark::s_typeInfo, kValveResidential, 200, 0);
  effect(&FixturePark::s_typeInfo, kValveWorkforce, 0, 100);  // 200 + 100 saturates at 255
  startCity();
  goValveLayer* layer = city->m_valveLayer;
  EXPECT_EQ(layer->GetAgentSupplyEffect(kValveResidential, &FixtureHome::s_typeInfo), 40);
  EXPECT_EQ(layer->GetAgentSupplyEffect(kValveResidential, &goBuilding::s_typeInfo), 0);
  ASSERT_NE(place(&FixtureHome::s_typeInfo, 2, 3, 4, 4), nullptr);
  ASSERT_NE(place(&FixtureHome::s_typeInfo, 1, 1, 10, 10, 4), nullptr);  // under construction: nothing
  ASSERT_NE(place(&FixturePark::s_typeInfo, 1, 1, 20, 20), nullptr);
  ASSERT_NE(place(&FixtureHome::s_typeInfo, 1, 1, 21, 20), nullptr);
  uint8_t d = 0;
  layer->GetDensity(5, 6, d);
  EXPECT_EQ(d, 0);  // nothing shows before a month step
  runMonth();
  goValve* res = valve(kValveResidential);
  // 2x3 home 240, 1x1 home 40, park 200.
  EXPECT_EQ(res->GetTotalSupply(), 480);
  EXPECT_EQ(valve(kValveRecreation)->GetTotalDemand(), 35);
  EXPECT_EQ(layer->GetWorkingDensity(5, 6), 0);  // published and cleared
  layer->GetDensity(5, 6, d);
  EXPECT_EQ(d, 40);
  layer->GetDensity(6, 8, d);
  EXPECT_EQ(d, 0);  // outside the 2x3 footprint
  layer->GetDensity(20, 20, d);
  EXPECT_EQ(d, 255);
  layer->GetDensity(21, 20, d);
  EXPECT_EQ(d, 40);
  layer->GetDensity(10, 10, d);
  EXPECT_EQ(d, 0);
}

TEST_F(ValveLayerTest, ReAddingTheMappedValveKeepsItAndAnotherReplacesIt) {
  startCity();
  goValveLayer* layer = city->m_valveLayer;
  goValve* com = valve(kValveCommercial);
  ASSERT_NE(com, nullptr);
  EXPECT_TRUE(layer->AddValveToLayer(com));
  EXPECT_EQ(valve(kValveCommercial), com);
  EXPECT_EQ(com->GetValveMax(), 2000);
  goValve* out = nullptr;
  EXPECT_FALSE(layer->CreateNewValve(kValveCommercial, &goBuilding::s_typeInfo, "x", &out, nullptr));
  EXPECT_EQ(out, nullptr);
  // New city: connection supply, no demand, no cap.
  EXPECT_EQ(valve(kValveComConnection)->GetTotalSupply(), 25000);
  EXPECT_EQ(valve(kValveIndConnection)->GetTotalSupply(), 70000);
  EXPECT_EQ(valve(kValveRecreation)->GetTotalSupply(), 25000);
  runMonth();
  EXPECT_EQ(com->GetDemandCap(), 0);
}

TEST_F(ValveLayerTest, ConnectionUseCapsCommercialDemand) {
  effect(&FixtureShop::s_typeInfo, kValveComConnection, 0, 12500);
  startCity();
  ASSERT_NE(place(&FixtureShop::s_typeInfo, 1, 1, 3, 3), nullptr);
  runMonth();
  EXPECT_EQ(valve(kValveCommercial)->GetDemandCap(), 50);
}

TEST_F(ValveLayerTest, InPlaceStateChangesAndRemovalReachTheMonth) {
  effect(&FixtureHome::s_typeInfo, kValveResidential, 40, 0);
  startCity();
  goValveLayer* layer = city->m_valveLayer;
  goValve* res = valve(kValveResidential);
  goBuilding* home = place(&FixtureHome::s_typeInfo, 1, 1, 4, 4);
  ASSERT_NE(home, nullptr);
  ASSERT_NE(place(&FixtureHome::s_typeInfo, 1, 1, 6, 4, 4), nullptr);  // under construction
  EXPECT_EQ(layer->GetBuildingCount(), 2u);
  runMonth();
  EXPECT_EQ(res->GetTotalSupply(), 40);
  home->SetOccupancyState(16);  // burnt in place
  runMonth();
  EXPECT_EQ(res->GetTotalSupply(), 0);
  home->SetOccupancyState(1);
  runMonth();
  EXPECT_EQ(res->GetTotalSupply(), 40);
  // Removed while burnt: its record goes all the same.
  home->SetOccupancyState(16);
  ASSERT_TRUE(city->GetOccupantManager(0)->RemoveOccupant(home));
  EXPECT_EQ(layer->GetBuildingCount(), 1u);
  home->SetOccupancyState(1);
  runMonth();
  EXPECT_EQ(res->GetTotalSupply(), 0);
}

TEST_F(ValveLayerTest, RepeatedValvesAndLoweredDensityAddBuildingByBuilding) {
  effect(&FixtureHome::s_typeInfo, kValveResidential, 40, 0);
  effect(&FixtureHome::s_typeInfo, kValveResidential, 10, 0);  // the same valve twice
  effect(&FixtureShop::s_typeInfo, kValveCommercial, -5, 0);   // below 0 on the density map
  startCity();
  ASSERT_NE(place(&FixtureHome::s_typeInfo, 1, 1, 4, 4), nullptr);
  ASSERT_NE(place(&FixtureShop::s_typeInfo, 2, 1, 6, 4), nullptr);
  runMonth();
  EXPECT_EQ(valve(kValveResidential)->GetTotalSupply(), 50);
  EXPECT_EQ(valve(kValveCommercial)->GetTotalSupply(), -10);
  uint8_t d = 0;
  city->m_valveLayer->GetDensity(4, 4, d);
  EXPECT_EQ(d, 50);
  city->m_valveLayer->GetDensity(7, 4, d);
  EXPECT_EQ(d, 0);
}

// A run added at once gives every valve it reaches what the same additions
// one by one give: sums, the workforce split with its remainders, the demand
// jobs pass on to homes, and saturation near the ends of the 32-bit range.
TEST_F(ValveLayerTest, RunsAddWhatSingleAdditionsAdd) {
  startCity();
  goValve* valves[] = {valve(kValveResidential), valve(kValveWorkforce), valve(kValveCommercial),
                       valve(kValveIndustrial), valve(kValveRecreation)};
  for (goValve* v : valves) ASSERT_NE(v, nullptr);
  auto* wf = static_cast<goWorkforceValve*>(valves[1]);
  wf->SetRatios(2, 1);
  struct State {
    std::vector<int32_t> counters;
    uint32_t com, ind;
    bool operator==(const State&) const = default;
  };
  auto state = [&] {
    State s{{}, wf->CommercialAmmount, wf->IndustrialAmmount};
    for (goValve* v : valves) s.counters.insert(s.counters.end(), {v->CurrentCitySupply, v->CurrentCityDemand});
    return s;
  };
  auto restore = [&](const State& s) {
    for (size_t i = 0; i < std::size(valves); ++i) {
      valves[i]->CurrentCitySupply = s.counters[2 * i];
      valves[i]->CurrentCityDemand = s.counters[2 * i + 1];
    }
    wf->CommercialAmmount = s.com;
    wf->IndustrialAmmount = s.ind;
  };
  struct Case {
    const char* what;
    int valve;
    bool supply;
    std::vector<int32_t> values;
  };
  const Case cases[] = {
      {"homes: workforce split with remainders", 0, true, {31, 25, 7, 0, 31, 60, 1, 31}},
      {"jobs: residential demand", 1, false, {8, 20, -3, 50}},
      {"workforce supplied directly", 1, true, {5, 5, 4, 7, 0, 9}},
      {"saturating both ways", 4, false, {INT32_MAX - 10, 20, -30, INT32_MIN, INT32_MIN, 5}},
  };
  for (const Case& c : cases) {
    const State before = state();
    goValve* v = valves[c.valve];
    for (int32_t n : c.values) c.supply ? v->AddToSupplyValue(n) : v->AddToDemandValue(n);
    const State single = state();
    restore(before);
    const goValve::Run run = goValve::MakeRun(c.values.data(), uint32_t(c.values.size()));
    c.supply ? v->AddSupplyRun(run) : v->AddDemandRun(run);
    EXPECT_EQ(state(), single) << c.what;
    EXPECT_NE(single, before) << c.what;
  }
}

class ValveLoadTest : public occtest::OccupantTest {};

TEST_F(ValveLoadTest, DamagedSavedValuesAreRepaired) {
  writeFile("valve.gvf",
            "Tarnwick::goValve V { ID = kValveCommercial; DemandCap = 120; CurrentValue = 99999; RecalcValue = false; }\n");
  objSerial* loaded = objSerial::_load(File::registerFilename("valve.gvf", true), &goValve::s_typeInfo);
  goValve* v = hxCast<goValve>(loaded);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->GetID(), kValveCommercial);
  EXPECT_EQ(v->GetDemandCap(), 100);
  v->SetValveMax(2000);
  v->SetValveMin(-2000);
  v->SimulationBegin();  // a loaded value outside the bounds comes back in
  EXPECT_EQ(v->QueryValveValue(), 2000);
  v->destroy();
}

// The zone layer's filled demand (its keys come from a saved game) follows the
// class supply effects of the buildings that come and go: supply per cell
// times the plot's cells, for occupied buildings and ones under construction.
TEST_F(ValveLayerTest, FilledDemandFollowsInsertionAndRemoval) {
  effect(&FixtureHome::s_typeInfo, kValveResidential, 40, 0);
  effect(&FixtureHome::s_typeInfo, kValveRecreation, 0, 5);
  startCity();
  goZoneLayer* zones = city->GetZoneLayer();
  ASSERT_NE(zones, nullptr);
  {
    gvFileIter w(GV_WRITE);
    ASSERT_EQ(w.createGroup("Zone"), GV_WRITE);
    uint32_t n = 2;
    uint8_t keys[8] = {0xB8, 0x0B, 0, 0, 0xB9, 0x0B, 0, 0};  // 3000, 3001 little-endian
    uint8_t data[8] = {7, 0, 0, 0, 0, 0, 0, 0};
    w.updateValue("FilledDemand_Count", &n, 0u);
    w.updateValue("FilledDemand_Keys", static_cast<void*>(keys), 8u);
    w.updateValue("FilledDemand_Data", static_cast<void*>(data), 8u);
    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(w.save(true, &bytes, &size, MEM_TEMP), GV_WRITE);
    gvFileIter r(GV_READ);
    ASSERT_EQ(r.load(bytes, size), GV_READ);
    MemoryManager::Free(MEM_TEMP, bytes);
    ASSERT_EQ(r.getChild(), GV_READ);
    ASSERT_TRUE(zones->_postLoadObject(&r, false));
  }
  ASSERT_EQ(zones->GetFilledDemand(kValveResidential), 7);
  goBuilding* home = place(&FixtureHome::s_typeInfo, 2, 3, 4, 4);
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(zones->GetFilledDemand(kValveResidential), 7 + 240);
  ASSERT_NE(place(&FixtureHome::s_typeInfo, 1, 1, 10, 10, 4), nullptr);  // under construction
  EXPECT_EQ(zones->GetFilledDemand(kValveResidential), 7 + 280);
  ASSERT_NE(place(&FixtureHome::s_typeInfo, 1, 1, 12, 10, 2), nullptr);  // abandoned: none
  EXPECT_EQ(zones->GetFilledDemand(kValveResidential), 7 + 280);
  EXPECT_EQ(zones->GetFilledDemand(kValveRecreation), 0);  // the home supplies none to it
  ASSERT_TRUE(city->GetOccupantManager(0)->RemoveOccupant(home));
  EXPECT_EQ(zones->GetFilledDemand(kValveResidential), 7 + 40);
}
