// A headless city on the bundle's data saved while disasters run: the
// layer's five values and the earthquake's date come back, the fire and
// tornado managers keep their data (the fire's pace within its ranges), and the loaded city runs no disaster
// and can start new ones; a building and a tree burning when the city was
// saved can be bulldozed after the load.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <filesystem>
#include <string>

#include "game/disaster/tarnwick_godisasterlayer.h"
#include "game/disaster/tarnwick_goearthquakedisaster.h"
#include "game/disaster/tarnwick_gofiredisaster.h"
#include "game/disaster/tarnwick_gometeordisaster.h"
#include "game/disaster/tarnwick_gotornadodisaster.h"
#include "game/disaster/tarnwick_goweatherdisaster.h"
#include "game/building/tarnwick_gobuilding.h"
#include "game/land/tarnwick_godemolitionlayer.h"
#include "game/land/tarnwick_gofloralayer.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/land/tarnwick_landservices.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/sim/tarnwick_goresidentiallayer.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "game/shell/BundleDataSupport.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "game/shell/tarnwick_soakrun.h"
#include "math/Math.h"
#include "support/TestEnv.h"

namespace {

using namespace Tarnwick;

class DisasterSaveTest : public shelltest::BundleDataTest {
protected:
  void TearDown() override {
    sim.Destroy();
    BundleDataTest::TearDown();
  }
  // A new 64 city at the speed with random disasters off and a warned quake
  // pending: its disaster layer (null after a failed assertion).
  goDisasterLayer* cityWithWarnedQuake(tGameSpeed speed) {
    EXPECT_TRUE(sim.Create(64, speed, 1)) << sim.error();
    goCity* city = sim.GetCity();
    if (!city) return nullptr;
    goDisasterLayer* layer = city->GetDisasterLayer();
    layer->EnableDisasters(false);
    auto* quake = hxCast<goEarthquakeDisasterManager>(layer->GetDisasterManager(kGZDISASTERID_Earthquake));
    EXPECT_NE(quake, nullptr);
    if (!quake || !quake->StartEarthquake(0.5f, true)) return nullptr;
    return layer;
  }
  HeadlessCity sim;
};

TEST_F(DisasterSaveTest, TheLayerValuesComeBackAndNoDisasterRunsAfterALoad) {
  ASSERT_TRUE(sim.Create(64, kAfricanSwallow, 1)) << sim.error();
  goCity* city = sim.GetCity();
  city->GetTerrainLayer()->SetGlobalSeaLevel(10);
  city->GetTerrainLayer()->SetVertexAltitude(0, 0, 64, 64, 20);
  goDisasterLayer* layer = city->GetDisasterLayer();
  auto* fire = hxCast<goFireDisasterManager>(layer->GetDisasterManager(kGZDISASTERID_Fire));
  auto* quake = hxCast<goEarthquakeDisasterManager>(layer->GetDisasterManager(kGZDISASTERID_Earthquake));
  auto* tornado = hxCast<goTornadoDisasterManager>(layer->GetDisasterManager(kGZDISASTERID_Tornado));
  ASSERT_TRUE(fire && quake && tornado);
  EXPECT_TRUE(File::valid(fire->m_fireSprite)) << "from the city's data";
  EXPECT_TRUE(File::valid(tornado->TornadoSprite));
  // The city's data sets the fire's pace, within its ranges and quicker than
  // the program's figures; the pace goes with the saved city.
  EXPECT_EQ(fire->PaceFaults(), "");
  EXPECT_LT(fire->m_maxTimePerLevelChange, goFireDisasterManager::sMaxTimePerLevelChange);
  for (int i = 0; i < 3; ++i)
    EXPECT_LT(fire->m_maxSpreadPercentage[i], goFireDisasterManager::sMaxSpreadPercentage[i]) << i;
  fire->m_minTimePerLevelChange = 7;
  fire->m_minSpreadPercentage[1] = 1;
  // Mid-disaster: a tornado on its path and a warned quake, with values set.
  ASSERT_TRUE(layer->AttemptDisasterStart(kGZDISASTERID_Tornado));
  ASSERT_TRUE(quake->StartEarthquake(0.9f, true));
  for (int f = 0; f < 45; ++f) layer->_updateHost(DeltaTime(1.0f / 30.0f));
  layer->mTotalDisasterCost = 123456789;
  layer->mNumFalseWarnings = 2;
  layer->mbSavedCityHadEWS = true;
  layer->mNumDaysSpentInEmergencyInSavedCity = 7;
  layer->mbEmergencyWarningEffectivelyUsed = true;
  quake->mLastDisasterDate = 4000000000u;
  const std::string saved = (std::filesystem::path(m_dir) / "disasters.sav").string();
  ASSERT_TRUE(sim.Save(saved.c_str())) << sim.error();

  HeadlessCity other;
  ASSERT_TRUE(other.Load(saved.c_str(), kAfricanSwallow)) << other.error();
  goDisasterLayer* again = other.GetCity()->GetDisasterLayer();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->mTotalDisasterCost, 0u) << "cleared by the set-up";
  EXPECT_EQ(again->mNumFalseWarnings, 2u);
  EXPECT_TRUE(again->mbSavedCityHadEWS);
  EXPECT_EQ(again->mNumDaysSpentInEmergencyInSavedCity, 7u);
  EXPECT_TRUE(again->mbEmergencyWarningEffectivelyUsed);
  EXPECT_EQ(again->GetActiveCount() + again->GetPendingCount(), 0);
  auto* quake2 = hxCast<goEarthquakeDisasterManager>(again->GetDisasterManager(kGZDISASTERID_Earthquake));
  ASSERT_NE(quake2, nullptr);
  EXPECT_EQ(quake2->mLastDisasterDate, 4000000000u);
  EXPECT_EQ(quake2->mNumInstances, 0u);
  auto* fire2 = hxCast<goFireDisasterManager>(again->GetDisasterManager(kGZDISASTERID_Fire));
  ASSERT_NE(fire2, nullptr);
  EXPECT_EQ(fire2->m_fireSprite, fire->m_fireSprite);
  EXPECT_EQ(fire2->m_minTimePerLevelChange, 7);
  EXPECT_EQ(fire2->m_maxTimePerLevelChange, fire->m_maxTimePerLevelChange);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(fire2->m_maxSpreadPercentage[i], fire->m_maxSpreadPercentage[i]) << i;
    EXPECT_EQ(fire2->m_minSpreadPercentage[i], fire->m_minSpreadPercentage[i]) << i;
  }
  int managers = 0;
  for (objNode* c = again->getChildren(); c; c = c->getNext()) managers += hxCast<goDisasterManager>(c) != nullptr;
  EXPECT_EQ(managers, 10) << "none made twice";
  // A future saved date keeps natural quakes away; the menu still starts one.
  EXPECT_TRUE(again->AttemptDisasterStart(kGZDISASTERID_Earthquake));
  EXPECT_TRUE(again->AttemptDisasterStart(kGZDISASTERID_Tornado));
  other.Destroy();
}

// The months each monthly disaster has waited and is to wait go with a saved
// city: a save and load in the middle of the waits give every manager its
// own back, and the insect plague comes on the month it was due (a load used
// to draw every wait anew and count from 0, so a city saved and loaded more
// often than the wait never met them). A manager whose disaster runs when
// the city is saved draws anew, as when that disaster ends; a city saved
// without the waits (a starter saved before they were kept) loads with waits
// drawn anew.
TEST_F(DisasterSaveTest, ASavedCityKeepsTheMonthsToItsNextDisasters) {
  ASSERT_TRUE(sim.Create(64, kAfricanSwallow, 1)) << sim.error();
  goDisasterLayer* layer = sim.GetCity()->GetDisasterLayer();
  const struct {
    e_DisasterType id;
    uint32_t waited, toWait;
  } kWaits[] = {{kGZDISASTERID_Tornado, 40, 300},      {kGZDISASTERID_ToxicCloud, 2, 90},
                {kGZDISASTERID_Meteor, 12, 60},        {kGZDISASTERID_Blizzard, 1, 95},
                {kGZDISASTERID_ElectricalStorm, 7, 80}, {kGZDISASTERID_HeatWave, 0, 94},
                {kGZDISASTERID_InsectPlague, 6, 9}};
  for (const auto& w : kWaits) {
    auto* m = hxCast<goCountedDisasterManager>(layer->GetDisasterManager(w.id));
    ASSERT_NE(m, nullptr) << std::hex << w.id;
    m->ResumeWait(w.waited, w.toWait);
  }
  const std::string saved = (std::filesystem::path(m_dir) / "waits.sav").string();
  ASSERT_TRUE(sim.Save(saved.c_str())) << sim.error();
  // The same city saved again while a meteor shower is on its way.
  ASSERT_TRUE(layer->AttemptDisasterStart(kGZDISASTERID_Meteor));
  const std::string showering = (std::filesystem::path(m_dir) / "shower.sav").string();
  ASSERT_TRUE(sim.Save(showering.c_str())) << sim.error();
  sim.Destroy();

  HeadlessCity other;
  ASSERT_TRUE(other.Load(showering.c_str(), kAfricanSwallow)) << other.error();
  auto* meteor = hxCast<goCountedDisasterManager>(other.GetCity()->GetDisasterLayer()->GetDisasterManager(kGZDISASTERID_Meteor));
  ASSERT_NE(meteor, nullptr);
  EXPECT_EQ(meteor->mMonthsWaited, 0u) << "drawn anew: the shower was lost with the load";
  EXPECT_LE(meteor->mMonthsToWait, 96u);
  other.Destroy();

  ASSERT_TRUE(other.Load(saved.c_str(), kAfricanSwallow)) << other.error();
  goCity* city = other.GetCity();
  goDisasterLayer* again = city->GetDisasterLayer();
  for (const auto& w : kWaits) {
    auto* m = hxCast<goCountedDisasterManager>(again->GetDisasterManager(w.id));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->mMonthsWaited, w.waited) << std::hex << w.id;
    EXPECT_EQ(m->mMonthsToWait, w.toWait) << std::hex << w.id;
  }
  // Three monthly ticks to the plague: it starts on the first of the third
  // month after the save and no sooner.
  auto* plague = hxCast<goCountedDisasterManager>(again->GetDisasterManager(kGZDISASTERID_InsectPlague));
  unsigned month = 0, day = 0, year = 0;
  city->GetDate(month, day, year);
  const unsigned due = (month + 2) % 12 + 1;
  for (int months = 1; months <= 3; ++months) {
    unsigned now = month;
    while (now == month) {
      ASSERT_EQ(plague->mNumInstances, 0u) << "month " << month << " day " << day;
      ASSERT_TRUE(other.RunDays(1)) << other.error();
      city->GetDate(now, day, year);
    }
    month = now;
  }
  EXPECT_EQ(month, due);
  EXPECT_EQ(plague->mNumInstances, 1u) << "the plague is due on the first of month " << due;
  other.Destroy();

  const std::string older = twtest::fixturesDir() + "/game/disaster/saved_without_waits.sav";
  ASSERT_TRUE(other.Load(older.c_str(), kAfricanSwallow)) << other.error();
  for (const auto& w : kWaits) {
    auto* m = hxCast<goCountedDisasterManager>(other.GetCity()->GetDisasterLayer()->GetDisasterManager(w.id));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->mMonthsWaited, 0u) << std::hex << w.id;
  }
  other.Destroy();
}

// A disaster slows the calendar to the slowest speed's delay: a day run goes on
// frame by frame, the disaster running, until the day has passed; a paused
// city still fails, saying so.
TEST_F(DisasterSaveTest, DaysPassWhileADisasterSlowsTheCalendar) {
  ASSERT_TRUE(sim.Create(64, kAfricanSwallow, 1)) << sim.error();
  goCity* city = sim.GetCity();
  ASSERT_TRUE(city->GetDisasterLayer()->AttemptDisasterStart(kGZDISASTERID_Tornado));
  city->GetDisasterLayer()->_updateHost(DeltaTime(1.0f / 30.0f));
  ASSERT_TRUE(city->AreDisastersRunning());
  const unsigned day = city->GetSimDate().DayNumber();
  ASSERT_TRUE(sim.RunDays(3)) << sim.error();
  EXPECT_EQ(city->GetSimDate().DayNumber(), day + 3);
  city->setSimSpeed(kPaused);
  EXPECT_FALSE(sim.RunDays(1));
  EXPECT_NE(std::string(sim.error()).find("paused"), std::string::npos) << sim.error();
}

// A warned quake waits out its warnings on the calendar: it strikes the same
// number of days after its start at every running speed (its 180 ticks at the
// slow speed's pace of about 8.6 a day, 21 days), not years later at top
// speed. The days run give the layer its frames as the game does. Random
// disasters are off so that nothing else starts.
TEST_F(DisasterSaveTest, AWarnedQuakeStrikesAsManyDaysLaterAtEverySpeed) {
  for (tGameSpeed speed : {kTurtle, kLlama, kAfricanSwallow}) {
    SCOPED_TRACE(int(speed));
    goDisasterLayer* layer = cityWithWarnedQuake(speed);
    ASSERT_NE(layer, nullptr);
    goCity* city = sim.GetCity();
    ASSERT_EQ(layer->GetPendingCount(), 1);
    ASSERT_FALSE(city->AreDisastersRunning());
    const unsigned start = city->GetSimDate().DayNumber();
    unsigned struck = 0;
    for (unsigned day = 1; day <= 60 && !struck; ++day) {
      ASSERT_TRUE(sim.RunDays(1)) << sim.error();
      if (layer->GetPendingCount() == 0) struck = city->GetSimDate().DayNumber() - start;
    }
    EXPECT_GE(struck, 20u) << "it struck before its warnings ran out, or never";
    EXPECT_LE(struck, 22u);
    sim.Destroy();
  }
}

// Warnings stand while the calendar stands: a paused city keeps its warned
// quake pending through minutes of frames, and so does a city where another
// disaster runs (the calendar all but stops for it), so warned disasters do
// not pile up to strike together once it ends.
TEST_F(DisasterSaveTest, WarningsStandWhileTheCalendarStands) {
  goDisasterLayer* layer = cityWithWarnedQuake(kAfricanSwallow);
  ASSERT_NE(layer, nullptr);
  goCity* city = sim.GetCity();
  auto frames = [&](int n, float dt) {
    for (int f = 0; f < n; ++f) {
      city->_updateHost(DeltaTime(dt));
      layer->_updateHost(DeltaTime(dt));
    }
  };
  city->setSimSpeed(kPaused);
  frames(400, 1.0f);
  EXPECT_EQ(layer->GetPendingCount(), 1) << "paused, yet the warning ran out";
  EXPECT_EQ(layer->GetActiveCount(), 0);

  city->setSimSpeed(kAfricanSwallow);
  ASSERT_TRUE(layer->AttemptDisasterStart(kGZDISASTERID_Tornado));
  frames(1, 1.0f / 30.0f);
  ASSERT_TRUE(city->AreDisastersRunning());
  int seconds = 0;
  for (; city->AreDisastersRunning() && seconds < 1000; ++seconds) {
    frames(1, 1.0f);
    ASSERT_EQ(layer->GetPendingCount(), 1) << "the warned quake struck while the tornado ran, " << seconds << " s in";
  }
  EXPECT_LT(seconds, 1000) << "the tornado never ended";
  // The calendar moves again: the warning runs out within its days.
  ASSERT_TRUE(sim.RunDays(25)) << sim.error();
  EXPECT_EQ(layer->GetPendingCount(), 0);
}

// The first occupant of the surface that test picks and the fire accepts, set
// burning; its anchor cell in x and z.
bool setFireToFirst(goCity* city, goFireDisasterManager* fire, bool (*pick)(goOccupant*), uint32_t& x, uint32_t& z) {
  goOccupantIterator it;
  city->GetOccupantManager(0)->GetIterator(it);
  it.Init(nullptr, nullptr);
  bool set = false;
  for (goOccupant* occ = it.Current(); occ && !set; occ = it.Next()) {
    if (!pick(occ) || !fire->SetFire(occ, 0)) continue;
    occ->GetLocationInCellCoords(x, z);
    set = true;
  }
  it.Shutdown();
  return set;
}

// A tree planted on the first free cell that takes one and set burning.
bool plantBurningTree(goCity* city, goFireDisasterManager* fire, uint32_t& x, uint32_t& z) {
  goOccupantManager* surface = city->GetOccupantManager(0);
  for (z = 0; z < city->CellCountZ(); ++z)
    for (x = 0; x < city->CellCountX(); ++x) {
      goOccupant* occ = nullptr;
      if (surface->GetOccupantAtCell(x, z, &occ) && occ) continue;
      for (int more = 0; more < 3; ++more) city->GetFloraLayer()->IncreaseFlora(cTW3CityCoord::FromCell(x, z));
      if (surface->GetOccupantAtCell(x, z, &occ) && land::IsFlora(occ) && fire->SetFire(occ, 0)) return true;
    }
  return false;
}

TEST_F(DisasterSaveTest, ABuildingAndATreeBurningWhenSavedAreBulldozedAfterALoad) {
  ASSERT_TRUE(sim.Create(64, kAfricanSwallow, 1)) << sim.error();
  std::string why;
  ASSERT_TRUE(SoakRun(sim).Lay(why)) << why;
  goCity* city = sim.GetCity();
  auto* fire = hxCast<goFireDisasterManager>(city->GetDisasterLayer()->GetDisasterManager(kGZDISASTERID_Fire));
  ASSERT_NE(fire, nullptr);
  uint32_t bx = 0, bz = 0, tx = 0, tz = 0;
  ASSERT_TRUE(setFireToFirst(city, fire, [](goOccupant* o) { return hxCast<goBuilding>(o) != nullptr; }, bx, bz));
  ASSERT_TRUE(plantBurningTree(city, fire, tx, tz));
  goOccupant* burning = nullptr;
  ASSERT_TRUE(city->GetOccupantManager(0)->GetOccupantAtCell(bx, bz, &burning) && burning);
  EXPECT_FALSE(burning->CanUserRemove()) << "not while it burns";
  const std::string saved = (std::filesystem::path(m_dir) / "burning.sav").string();
  ASSERT_TRUE(sim.Save(saved.c_str())) << sim.error();

  HeadlessCity other;
  ASSERT_TRUE(other.Load(saved.c_str(), kAfricanSwallow)) << other.error();
  goCity* loaded = other.GetCity();
  goOccupantManager* surface = loaded->GetOccupantManager(0);
  goDemolitionLayer* demolition = loaded->GetDemolitionLayer();
  for (const auto& [x, z] : {std::pair{bx, bz}, std::pair{tx, tz}}) {
    goOccupant* occ = nullptr;
    ASSERT_TRUE(surface->GetOccupantAtCell(x, z, &occ) && occ) << x << "," << z;
    EXPECT_TRUE(occ->CanSimRemove()) << x << "," << z;
    uint32_t cost = 0;
    cTW3CityBounds changed;
    const cTW3CityBounds cell(cTW3CityCoord::FromCell(x, z), cTW3CityCoord::FromCell(x, z));
    EXPECT_TRUE(demolition->DemolishOccupants(surface, cell, nullptr, goDemolitionLayer::kPrivilegeUser, true, cost,
                                              changed))
        << x << "," << z;
    occ = nullptr;
    EXPECT_FALSE(surface->GetOccupantAtCell(x, z, &occ) && occ) << "bulldozed at " << x << "," << z;
  }
  other.Destroy();
}

// An insect plague on a laid-out city with a band of trees: its damage pass spread over frames
// (a few destructions each) holds the calendar and the city's steps while
// pending; a save made while it is pending ends it first, and the city, its
// random state and the frames after are those of the whole pass.
TEST_F(DisasterSaveTest, APlagueSpreadOverFramesEndsAsTheWholePass) {
  // What the city is: each surface cell's occupant (class, occupancy), the
  // date, the funds, the population and the random state.
  const auto describe = [](goCity* city) {
    std::string out = std::to_string(city->GetSimDate().DayNumber()) + " " +
                      std::to_string(city->GetBudgetLayer()->GetTotalFunds()) + " " +
                      std::to_string(city->GetResidentialLayer()->GetPopulation()) + "\n";
    goOccupantManager* surface = city->GetOccupantManager(0);
    for (uint32_t x = 0; x < city->CellCountX(); ++x)
      for (uint32_t z = 0; z < city->CellCountZ(); ++z) {
        goOccupant* occ = nullptr;
        if (!surface->GetOccupantAtCell(x, z, &occ) || !occ) continue;
        const goBuilding* b = hxCast<goBuilding>(occ);
        out += std::to_string(x) + "," + std::to_string(z) + " " + occ->getClass()->getScopedName() + " " +
               std::to_string(b ? b->GetOccupancyState() : 0) + "\n";
      }
    RandomState copy = Math::mtState;
    for (int i = 0; i < 4; ++i) out += std::to_string(mt_rand(copy)) + " ";
    return out;
  };
  std::string seen[2][2];
  for (int spread = 0; spread < 2; ++spread) {
    HeadlessCity grown;
    ASSERT_TRUE(grown.Create(64, kAfricanSwallow, 1)) << grown.error();
    std::string why;
    ASSERT_TRUE(SoakRun(grown).Lay(why)) << why;
    goCity* city = grown.GetCity();
    // Trees on the empty cells of a band across the map.
    goOccupantManager* surface = city->GetOccupantManager(0);
    for (uint32_t x = 0; x < 16; ++x)
      for (uint32_t z = 0; z < city->CellCountZ(); ++z) {
        goOccupant* occ = nullptr;
        if (!surface->GetOccupantAtCell(x, z, &occ) || !occ)
          for (int more = 0; more < 3; ++more) city->GetFloraLayer()->IncreaseFlora(cTW3CityCoord::FromCell(x, z));
      }
    goDisasterLayer* layer = city->GetDisasterLayer();
    layer->EnableDisasters(false);
    layer->SetDamagePerFrame(spread ? 3 : 0);
    const DeltaTime step(1.0f / 30.0f);
    const auto frame = [&] {
      city->_updateHost(step);
      layer->_updateHost(step);
    };
    for (int f = 0; f < 600; ++f) frame();  // homes grow on the laid-out zones
    ASSERT_TRUE(layer->AttemptDisasterStart(kGZDISASTERID_InsectPlague));
    auto* plague = hxCast<goWeatherDisasterInstance>(layer->GetActiveInstances().getFirst()->value);
    ASSERT_NE(plague, nullptr);
    plague->AddRef();  // looked at past its end
    int frames = 0;
    while (plague->mNumDamaged == 0 && frames < 2000) frame(), ++frames;
    ASSERT_GT(plague->mNumDamaged, 0u) << "the plague struck";
    if (spread) {
      ASSERT_TRUE(layer->IsPassPending());
      const uint32_t day = city->GetSimDate().DayNumber(), damaged = plague->mNumDamaged;
      // Frames while pending, however long, are the strike's frame: more
      // than a day of frame time each changes nothing else.
      for (int f = 0; f < 2; ++f) {
        city->_updateHost(DeltaTime(2000.0f));
        layer->_updateHost(DeltaTime(2000.0f));
      }
      EXPECT_TRUE(layer->IsPassPending());
      EXPECT_EQ(plague->mNumDamaged, damaged + 6) << "three destructions a frame";
      EXPECT_EQ(city->GetSimDate().DayNumber(), day);
    } else {
      EXPECT_FALSE(layer->IsPassPending());
      EXPECT_GT(plague->mNumDamaged, 100u) << "the whole pass";
    }
    const std::string saved = (std::filesystem::path(m_dir) / "plague.sav").string();
    ASSERT_TRUE(grown.Save(saved.c_str())) << grown.error();
    EXPECT_FALSE(layer->IsPassPending()) << "the save ended the pass";
    seen[spread][0] = describe(city);
    for (int f = 0; f < 900; ++f) frame();
    seen[spread][1] = describe(city);
    plague->Release();
    grown.Destroy();
  }
  EXPECT_EQ(seen[0][0], seen[1][0]) << "the city saved while the pass was pending";
  EXPECT_EQ(seen[0][1], seen[1][1]) << "the frames after the pass";
}

}  // namespace
