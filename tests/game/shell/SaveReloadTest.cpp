// Saves against the live city: the comparison names each difference by its
// path, a soak city saved in every month of a year reloads to its live self
// with its random state and square orders,
// damaged saves are refused and leave the running city as it was, and one
// record off the map is left out while the rest of its layer comes back.
// (tw-sim soak --check --save-every 1 runs the same check on longer cities.)
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "game/advisor/tarnwick_goadvisorforutilities.h"
#include "game/advisor/tarnwick_ticker.h"
#include "game/building/tarnwick_gopowerplant.h"
#include "game/land/tarnwick_godemolitionlayer.h"
#include "game/city/tarnwick_gocity.h"
#include "game/shell/BundleDataSupport.h"
#include "game/shell/SavedGameEdit.h"
#include "game/shell/tarnwick_citycompare.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "game/shell/tarnwick_soakrun.h"
#include "game/land/tarnwick_gobuildinglayer.h"
#include "game/net/tarnwick_gotrafficlayer.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/sim/tarnwick_goordinancelayer.h"
#include "game/sim/tarnwick_goresidentiallayer.h"
#include "game/sim/tarnwick_golandvaluelayer.h"
#include "game/sim/tarnwick_gopollutionlayer.h"
#include "math/Math.h"
#include "platform/file/File.h"
#include "platform/strings/StrTable.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"

namespace shelltest {
namespace {

using namespace Tarnwick;

class SaveReloadTest : public BundleDataTest {
protected:
  void SetUp() override {
    BundleDataTest::SetUp();
    ASSERT_TRUE(sim.Create(64, kAfricanSwallow, 1)) << sim.error();
    std::string why;
    ASSERT_TRUE(SoakRun(sim).Lay(why)) << why;
    ASSERT_TRUE(SoakRun(sim).RunMonths(2)) << sim.error();
  }
  void TearDown() override {
    sim.Destroy();
    g_strTable = nullptr;
    BundleDataTest::TearDown();
  }
  std::string path(const char* name) const { return std::string(m_dir) + "/" + name; }
  // The advice's news lines, so that advice posts them (g_strTable until
  // TearDown).
  void adviceLines() {
    ASSERT_TRUE(m_lines.loadVariableFile(File::registerFilename("data/tw3strings/tw3stringsadvisorticker.gvf", false)));
    g_strTable = &m_lines;
  }
  HeadlessCity sim;
  StrTable m_lines;
};

// A changed value is named by its path with both sides; equal trees give nothing.
TEST_F(SaveReloadTest, ComparisonNamesEachDifferenceByItsPath) {
  std::string live, changed, error;
  ASSERT_TRUE(sim.Snapshot(live));
  std::vector<CityDifference> diffs;
  ASSERT_TRUE(CompareCityData(live, live, diffs, error)) << error;
  EXPECT_TRUE(diffs.empty());

  goBudgetLayer* budget = sim.GetCity()->GetBudgetLayer();
  budget->SetFunds(budget->GetTotalFunds() + 1234);
  ASSERT_TRUE(sim.Snapshot(changed));
  ASSERT_TRUE(CompareCityData(live, changed, diffs, error)) << error;
  ASSERT_FALSE(diffs.empty());
  for (const CityDifference& d : diffs) {
    EXPECT_EQ(d.path.rfind("Game/goCity/goBudgetLayer", 0), 0u) << d.path;
    EXPECT_EQ(d.allowedBecause, nullptr) << d.path;
  }
  EXPECT_NE(DescribeDifferences(diffs, true).find(std::to_string(budget->GetTotalFunds())), std::string::npos)
      << DescribeDifferences(diffs, true);
  EXPECT_FALSE(CompareCityData(live, "not a game tree", diffs, error));

  // An ordinance the reload offers is the start rule's listed change; one it
  // withdraws is not.
  Ordinance* ordinance = const_cast<Ordinance*>(sim.GetCity()->m_ordinanceLayer->GetOrdinance(0));
  ASSERT_NE(ordinance, nullptr);
  std::string offered;
  ordinance->mAvailable = false;
  ASSERT_TRUE(sim.Snapshot(changed));
  ordinance->mAvailable = true;
  ASSERT_TRUE(sim.Snapshot(offered));
  ASSERT_TRUE(CompareCityData(changed, offered, diffs, error)) << error;
  ASSERT_EQ(diffs.size(), 1u);
  EXPECT_NE(diffs[0].allowedBecause, nullptr) << diffs[0].path;
  EXPECT_EQ(DescribeDifferences(diffs, true), "");
  ASSERT_TRUE(CompareCityData(offered, changed, diffs, error)) << error;
  ASSERT_EQ(diffs.size(), 1u);
  EXPECT_EQ(diffs[0].allowedBecause, nullptr) << diffs[0].path;

  // Demographics started anew at load are listed only when the live arrays
  // hold a value the load refuses.
  goResidentialLayer* residents = sim.GetCity()->GetResidentialLayer();
  const float kept = residents->mAgeStructure[56];
  for (const float live : {kept, -0.0003f}) {
    residents->mAgeStructure[56] = live;
    ASSERT_TRUE(sim.Snapshot(changed));
    residents->mAgeStructure[56] = kept + 0.25f;
    ASSERT_TRUE(sim.Snapshot(offered));
    ASSERT_TRUE(CompareCityData(changed, offered, diffs, error)) << error;
    ASSERT_EQ(diffs.size(), 1u);
    EXPECT_EQ(diffs[0].allowedBecause != nullptr, live < 0.0f) << diffs[0].path;
  }
  residents->mAgeStructure[56] = kept;
}

// Saved at the start of a month and again in the middle of one, the reload is
// the live city (a plant, zones under placed buildings, piers' blocked cells
// and the valves' tax modifiers included); the run goes on from each reload.
TEST_F(SaveReloadTest, EachSaveReloadsToTheLiveCity) {
  const std::string file = path("month.sav");
  std::string report;
  for (int step = 0; step < 3; ++step) {
    ASSERT_TRUE(step == 1 ? sim.RunDays(12) : SoakRun(sim).RunMonths(1)) << sim.error();
    EXPECT_TRUE(CheckSaveAndReload(sim, file.c_str(), kAfricanSwallow, report)) << "step " << step << ":\n" << report;
  }
}

// The planned 128 city saved in the middle of a development pass and
// reloaded goes on as the live city does: both run on for six days give
// the same city data (the pass resumes its cell order, the cell it stood on
// and its results grid; land value takes up its modifier grids with what
// each occupant stamped, its maxima and its water closeness).
TEST_F(SaveReloadTest, APlannedCityReloadedRunsOnAsTheLiveCity) {
  ASSERT_TRUE(sim.Create(128, kAfricanSwallow, 2)) << sim.error();
  std::string why;
  ASSERT_TRUE(SoakRun(sim).Lay(why)) << why;
  ASSERT_TRUE(SoakRun(sim).RunMonths(2)) << sim.error();
  ASSERT_TRUE(sim.RunDays(11)) << sim.error();
  const std::string file = path("runon.sav");
  std::string report;
  EXPECT_TRUE(CheckRunOnAfterReload(sim, file.c_str(), kAfricanSwallow, 6, report)) << report;
}

// The garbage indicator is taken at a pass's end: garbage that lies on the
// land since then leaves it as it was in the reload too.
TEST_F(SaveReloadTest, TheGarbageIndicatorKeepsItsPassEnd) {
  goPollutionLayer* pollution = sim.GetCity()->m_pollutionLayer;
  ASSERT_TRUE(sim.RunDays(1)) << sim.error();
  ASSERT_FALSE(pollution->mbGarbageIsAccumulating);
  uint16_t& cell = pollution->GetGarbageGrid().At(3, 3);
  cell = uint16_t(cell + 100);
  pollution->mTotalGarbageUncollected += 100;
  std::string report;
  EXPECT_TRUE(CheckSaveAndReload(sim, path("indicator.sav").c_str(), kAfricanSwallow, report)) << report;
  EXPECT_FALSE(sim.GetCity()->m_pollutionLayer->mbGarbageIsAccumulating);
}

// A reload takes up the live city's future where the save left it: the
// random state goes with the save (the load's own work draws nothing from
// it) and the pollution and crime passes resume their square orders, so the
// reload draws what the live city drew after the save. A save without them
// still loads and runs, its passes started anew.
TEST_F(SaveReloadTest, TheRandomStateAndTheSquareOrdersGoWithTheSave) {
  ASSERT_TRUE(sim.RunDays(9)) << sim.error();
  const std::string file = path("future.sav");
  ASSERT_TRUE(sim.Save(file.c_str())) << sim.error();
  const RandomState saved = Math::mtState;
  ASSERT_TRUE(sim.RunDays(1)) << sim.error();
  ASSERT_TRUE(sim.Load(file.c_str(), kAfricanSwallow)) << sim.error();
  EXPECT_EQ(Math::mtState.index, saved.index);
  EXPECT_TRUE(std::equal(std::begin(saved.mt), std::end(saved.mt), std::begin(Math::mtState.mt)));
  std::string report;
  EXPECT_TRUE(CheckSaveAndReload(sim, file.c_str(), kAfricanSwallow, report)) << report;

  // The buffers move to the tree's root, where no object reads them (and the
  // file still owns their payloads).
  ASSERT_TRUE(EditSavedGame(file, [](gvFile&, gvGroup* root) {
    const std::pair<const char*, const char*> moved[] = {{"Tarnwick::goCity", "RandomState"},
                                                         {"Tarnwick::goPollutionLayer", "SquareOrder"},
                                                         {"Tarnwick::goCrimeLayer", "SquareOrder"}};
    for (const auto& [group, name] : moved) {
      gvGroup* g = findSavedGroup(root, group);
      gvValue* v = findSavedValue(g, name);
      if (!v || !removeSavedValue(g, name)) return false;
      v->next = nullptr;
      (root->lastValue ? root->lastValue->next : root->firstValue) = v;
      root->lastValue = v;
    }
    return true;
  }));
  ASSERT_TRUE(sim.Load(file.c_str(), kAfricanSwallow)) << sim.error();
  EXPECT_TRUE(sim.RunDays(2)) << sim.error();
}

// The smoothed garbage production the capacity factor divides by goes with
// the save, so a reload does not start it anew at 500; a save without it still
// loads and starts it from 500.
TEST_F(SaveReloadTest, TheSmoothedGarbageProductionCarriesOn) {
  const std::string file = path("garbage.sav");
  std::string report;
  ASSERT_TRUE(CheckSaveAndReload(sim, file.c_str(), kAfricanSwallow, report)) << report;
  std::string live, reloaded, error;
  ASSERT_TRUE(sim.Snapshot(live));
  float saved = 0.0f;
  ASSERT_TRUE(EditSavedGame(file, [&saved](gvFile&, gvGroup* root) {
    gvGroup* layer = findSavedGroup(root, "Tarnwick::goPollutionLayer");
    const gvValue* v = findSavedValue(layer, "mSmoothedGarbageProduction");
    return v && (saved = v->value.data.data.f32, removeSavedValue(layer, "mSmoothedGarbageProduction"));
  }));
  EXPECT_NE(saved, 500.0f);
  ASSERT_TRUE(sim.Load(file.c_str(), kAfricanSwallow)) << sim.error();
  ASSERT_TRUE(sim.Snapshot(reloaded));
  std::vector<CityDifference> diffs;
  ASSERT_TRUE(CompareCityData(live, reloaded, diffs, error)) << error;
  ASSERT_EQ(diffs.size(), 1u) << DescribeDifferences(diffs, false);
  EXPECT_NE(diffs[0].path.find("goPollutionLayer"), std::string::npos) << diffs[0].path;
  EXPECT_EQ(std::stof(diffs[0].live), saved) << diffs[0].path;
  EXPECT_EQ(diffs[0].reload, "missing") << diffs[0].path;  // the start value 500, which a save leaves out
  EXPECT_TRUE(sim.RunDays(1)) << sim.error();
}

// A reload resumes each sweep where it stood: the land-value and aura sweeps
// take longer than a month (a city reloaded every month otherwise never
// reaches the far half of the map), and the police and fire sweeps keep
// their pass's sums in the save. A save without their places starts them anew.
TEST_F(SaveReloadTest, TheSweepsResumeWhereTheyStood) {
  ASSERT_TRUE(sim.RunDays(10)) << sim.error();
  const std::string file = path("sweep.sav");
  const cPatternedSweep live = sim.GetCity()->m_landValueLayer->GetSweep();
  ASSERT_NE(live.Phase(), 0);
  std::string report;
  ASSERT_TRUE(CheckSaveAndReload(sim, file.c_str(), kAfricanSwallow, report)) << report;
  const cPatternedSweep& reloaded = sim.GetCity()->m_landValueLayer->GetSweep();
  EXPECT_EQ(reloaded.X(), live.X());
  EXPECT_EQ(reloaded.Z(), live.Z());
  EXPECT_EQ(reloaded.Phase(), live.Phase());

  std::string before, after, error;
  ASSERT_TRUE(sim.Snapshot(before));
  ASSERT_TRUE(EditSavedGame(file, [](gvFile&, gvGroup* root) {
    bool all = true;
    for (const char* layer : {"Tarnwick::goLandValueLayer", "Tarnwick::goAuraLayer", "Tarnwick::goPoliceLayer",
                              "Tarnwick::goFireLayer"})
      all = removeSavedValue(findSavedGroup(root, layer), "SweepPhase") && all;
    return all;
  }));
  ASSERT_TRUE(sim.Load(file.c_str(), kAfricanSwallow)) << sim.error();
  EXPECT_EQ(sim.GetCity()->m_landValueLayer->GetSweep().Phase(), 0);
  ASSERT_TRUE(sim.Snapshot(after));
  std::vector<CityDifference> diffs;
  ASSERT_TRUE(CompareCityData(before, after, diffs, error)) << error;
  for (const CityDifference& d : diffs)
    EXPECT_NE(d.path.find("Layer.Sweep"), std::string::npos) << d.path;
  EXPECT_FALSE(diffs.empty());
  EXPECT_TRUE(sim.RunDays(1)) << sim.error();
}

// Each damage is refused as a corrupt save, and the running city stays and runs on.
TEST_F(SaveReloadTest, DamagedSavesAreRefusedAndTheCityRunsOn) {
  struct Case {
    const char* what;
    bool (*damage)(gvFile&, gvGroup*);
    const char* reason;
  };
  const Case cases[] = {
      {"a power history ring of a million values",
       [](gvFile&, gvGroup* root) {
         gvGroup* history = findSavedGroup(root, nullptr, "PowerUsageHistory");
         gvValue* size = findSavedValue(history ? history->firstChild : nullptr, "Size");
         return size && (size->value.data.data.u32 = 1000000u, true);
       },
       "lacks"},
      {"a missing layer",
       [](gvFile& doc, gvGroup* root) {
         gvGroup* power = findSavedGroup(root, "Tarnwick::goPowerLayer");
         return power && (doc._removeGroup(power), true);
       },
       "lacks"},
      {"zone 23 in the grid",
       [](gvFile&, gvGroup* root) {
         gvValue* grid = findSavedValue(findSavedGroup(root, "Tarnwick::goZoneLayer"), "CellMap");
         return grid && grid->value.getType() == VAL_BUFFER && (grid->value.data.data.bytes[100] = 23, true);
       },
       "corrupt"},
      {"a development order naming a cell twice",
       [](gvFile&, gvGroup* root) {
         gvValue* order = findSavedValue(findSavedGroup(root, "Tarnwick::goZoneLayer"), "DevOrder");
         if (!order || order->value.getType() != VAL_BUFFER || order->value.getCount() < 4) return false;
         unsigned char* cells = order->value.data.data.bytes;
         cells[2] = cells[0];
         cells[3] = cells[1];
         return true;
       },
       "corrupt"},
      {"a date past year 9999",
       [](gvFile&, gvGroup* root) {
         gvValue* date = findSavedValue(findSavedGroup(root, "Tarnwick::goCity"), "SimDate");
         return date && (date->value.data.data.u32 = cRZDate(1u, 1u, 9999u).DayNumber() + 400u, true);
       },
       "date"},
  };
  goCity* const live = sim.GetCity();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = path("damaged.sav");
    ASSERT_TRUE(sim.Save(file.c_str())) << sim.error();
    ASSERT_TRUE(EditSavedGame(file, c.damage));
    EXPECT_FALSE(sim.Load(file.c_str(), kAfricanSwallow));
    EXPECT_NE(std::string(sim.error()).find("corrupt"), std::string::npos) << sim.error();
    EXPECT_NE(std::string(sim.error()).find(c.reason), std::string::npos) << sim.error();
    EXPECT_EQ(sim.GetCity(), live);
    EXPECT_TRUE(sim.RunDays(1)) << sim.error();
  }
}

// A save (from the fuzz harness) whose ages live to 1e21 years: the load
// brings the values down to the most a city gives, naming the key, and the
// city starts and runs (no conversion out of range).
TEST_F(SaveReloadTest, OutOfRangeAgeValuesAreBroughtDownAtLoad) {
  const std::string file = twtest::fixturesDir() + "/fuzz/city-life-expectancy-1e21-float-to-int-overflow.sav";
  twtest::LogCapture log;
  ASSERT_TRUE(sim.Load(file.c_str(), kAfricanSwallow)) << sim.error();
  EXPECT_TRUE(log.contains("'mLifeExpectancy'")) << log.text();
  const goResidentialLayer* residents = sim.GetCity()->GetResidentialLayer();
  for (int a = 0; a < goResidentialLayer::kAges; ++a) {
    EXPECT_LE(residents->mLifeExpectancy[a], goResidentialLayer::kMostLifeExpectancy) << a;
    EXPECT_LE(residents->mEQ[a], goResidentialLayer::kMostEQ) << a;
  }
  EXPECT_LE(residents->GetAgeCohortLE(0, 89), 89);
  EXPECT_TRUE(sim.RunDays(7)) << sim.error();
}

// A building record moved off the map is left out; every building after it
// in the layer comes back onto the grid.
TEST_F(SaveReloadTest, AnOffMapRecordIsLeftOutAndTheRestComeBack) {
  const std::string file = path("offmap.sav");
  ASSERT_TRUE(sim.Save(file.c_str())) << sim.error();
  unsigned saved = 0;
  ASSERT_TRUE(EditSavedGame(file, [&saved](gvFile&, gvGroup* root) {
    gvGroup* layer = findSavedGroup(root, "Tarnwick::goBuildingLayer");
    for (gvGroup* b = layer ? layer->firstChild : nullptr; b; b = b->next)
      if (findSavedValue(b, "CellX")) ++saved;
    gvValue* x = findSavedValue(layer ? layer->firstChild : nullptr, "CellX");
    return saved > 2 && x && (x->value.data.data.u32 = 250u, true);
  }));
  ASSERT_TRUE(sim.Load(file.c_str(), kPaused)) << sim.error();
  goOccupantManager* surface = sim.GetCity()->GetOccupantManager(0);
  unsigned restored = 0;
  for (goBuilding* b = sim.GetCity()->GetBuildingLayer()->findChild<goBuilding>(); b;
       b = sim.GetCity()->GetBuildingLayer()->findChild<goBuilding>(b)) {
    uint32_t x = 0, z = 0;
    b->GetLocationInCellCoords(x, z);
    goOccupant* at = nullptr;
    EXPECT_TRUE(surface->GetOccupantAtCell(x, z, &at) && at == b) << x << "," << z;
    ++restored;
  }
  EXPECT_EQ(restored, saved - 1);
}

// Each building travels in the weekly slot it had, and the layer's counter
// goes on where it stood: a reload run on for a week makes the live city's
// trips. (The counter is moved on as buildings made and pulled down since
// the start would have moved it.)
TEST_F(SaveReloadTest, TheTrafficSlotsGoWithTheSave) {
  goTrafficLayer* traffic = sim.GetCity()->m_trafficLayer;
  ASSERT_NE(traffic, nullptr);
  traffic->mNextTripSlot = (traffic->mNextTripSlot + 5) % 12;
  auto slots = [this] {
    std::vector<std::pair<std::pair<uint32_t, uint32_t>, int>> out;
    goBuildingLayer* layer = sim.GetCity()->GetBuildingLayer();
    for (goBuilding* b = layer->findChild<goBuilding>(); b; b = layer->findChild<goBuilding>(b)) {
      uint32_t x = 0, z = 0;
      b->GetLocationInCellCoords(x, z);
      out.push_back({{x, z}, b->GetTrafficSlot()});
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  const auto live = slots();
  ASSERT_GT(live.size(), 12u);
  const uint32_t counter = traffic->mNextTripSlot;
  const std::string file = path("slots.sav");
  ASSERT_TRUE(sim.Save(file.c_str())) << sim.error();
  ASSERT_TRUE(sim.Load(file.c_str(), kAfricanSwallow)) << sim.error();
  EXPECT_EQ(slots(), live);
  EXPECT_EQ(sim.GetCity()->m_trafficLayer->mNextTripSlot, counter);
  std::string report;
  EXPECT_TRUE(CheckRunOnAfterReload(sim, file.c_str(), kAfricanSwallow, 7, report)) << report;
}

// The same city made twice in one process saves the same bytes (but for the
// header's unique id, new with every save): nothing the first left behind in
// the process goes into the second, such as the uids of the news lines its
// advice posted, which the advice records keep.
TEST_F(SaveReloadTest, TheSameCityMadeTwiceSavesTheSameBytes) {
  adviceLines();
  auto bytes = [](const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  std::string saved[2];
  for (int n = 0; n < 2; ++n) {
    ASSERT_TRUE(sim.Create(64, kAfricanSwallow, 1)) << sim.error();
    ASSERT_TRUE(sim.RunDays(40)) << sim.error();
    const std::string file = path(n ? "second.sav" : "first.sav");
    ASSERT_TRUE(sim.Save(file.c_str())) << sim.error();
    saved[n] = bytes(file);
  }
  // The unique id is the header's one text of 36 characters.
  const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
  for (std::string& s : saved) {
    std::smatch m;
    ASSERT_TRUE(std::regex_search(s.cbegin(), s.cbegin() + std::min<size_t>(s.size(), 1024), m, uuid));
    s.replace(size_t(m.position(0)), 36, 36, '-');
  }
  ASSERT_GT(saved[0].size(), 1024u);
  EXPECT_TRUE(saved[0] == saved[1]) << "the second city's save differs";
}

// A city whose power plants are all gone is told it lost its plant, not
// that it has no power yet: in the utilities advisor's monthly advice and in
// its warning line, and again after a save and a reload.
TEST_F(SaveReloadTest, ACityThatLostItsPlantsIsToldSo) {
  adviceLines();
  goCity* city = sim.GetCity();
  auto* utilities = hxCast<goAdvisorForUtilities>(city->getAdvisor(kAdvisor_Utilities));
  ASSERT_NE(utilities, nullptr);
  EXPECT_TRUE(utilities->mHadPowerPlant);
  goBuildingLayer* buildings = city->GetBuildingLayer();
  std::vector<goBuilding*> plants;
  for (goBuilding* b = buildings->findChild<goBuilding>(); b; b = buildings->findChild<goBuilding>(b))
    if (hxIsA<goPowerPlant>(b)) plants.push_back(b);
  ASSERT_FALSE(plants.empty());
  for (goBuilding* plant : plants) {
    ASSERT_TRUE(city->GetDemolitionLayer()->CanRemove(goDemolitionLayer::kPrivilegeSimulation, plant));
    uint32_t cost = 0, mask = 0;
    cTW3CityBounds changed;
    city->GetDemolitionLayer()->DemolitionRemoveOccupant(plant, goDemolitionLayer::kPrivilegeSimulation, cost,
                                                         changed, mask);
  }
  const std::string file = path("lost.sav");
  for (int reloaded = 0; reloaded < 2; ++reloaded) {
    SCOPED_TRACE(reloaded ? "reloaded" : "live");
    ASSERT_TRUE(sim.RunDays(40)) << sim.error();  // a monthly pass (the soak run would lay a plant again)
    utilities = hxCast<goAdvisorForUtilities>(sim.GetCity()->getAdvisor(kAdvisor_Utilities));
    EXPECT_TRUE(utilities->CheckQueForAdvice(273));
    EXPECT_FALSE(utilities->CheckQueForAdvice(270));
    EXPECT_NE(Ticker::_GetMessage(273), nullptr) << "the warning line of the lost plant";
    EXPECT_EQ(Ticker::_GetMessage(270), nullptr);
    ASSERT_TRUE(sim.Save(file.c_str())) << sim.error();
    ASSERT_TRUE(sim.Load(file.c_str(), kAfricanSwallow)) << sim.error();
  }
}

}  // namespace
}  // namespace shelltest
