// The city's life cycle and queries: members and the manipulator map after
// Init, a damaged saved city refused before anything runs, previews that hold
// the destroy list, the palette and advisor look-ups, the view events,
// the build cheat and the population a started city puts in the session.
#include "tests/game/city/CityTestSupport.h"

#include "game/advisor/tarnwick_goadvisorforbudget.h"
#include "game/advisor/tarnwick_goadvisorforutilities.h"
#include "game/core/tarnwick_palettetable.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/shell/tarnwick_session.h"
#include "game/sim/tarnwick_goresidentiallayer.h"
#include "game/sim/tarnwick_gobudgetlayer.h"

namespace citytest {

namespace {
// A layer that hands out one monthly manipulator for buildings.
class BuildingLayerStub : public goCityLayer {
public:
  class Touch : public Manipulator {
  public:
    void Apply(Object*) override { ++applied; }
    bool IsLockingCity() const override { return false; }
    int applied = 0;
  };
  bool GetManipulator(const Class* cls, Manipulator** m, tExecutionInterval& interval) override {
    if (cls != &goBuilding::s_typeInfo) return false;
    *m = &touch;
    interval = kExecutionInterval_Month;
    return true;
  }
  Touch touch;
};
}  // namespace

TEST_F(CityTest, InitBringsUpManagersLayersAndTheManipulatorMap) {
  BuildingLayerStub* stub = new BuildingLayerStub;
  ASSERT_TRUE(city->addChild(stub, nullptr));
  start();
  EXPECT_EQ(g_city, city);
  EXPECT_TRUE(city->GetZoneLayer()->IsInitialized());
  EXPECT_TRUE(city->GetOccupantManager(0)->IsInBoundsCell(63, 63));
  EXPECT_FALSE(city->GetOccupantManager(0)->IsInBoundsCell(64, 0));
  EXPECT_GT(city->GetLayerSim()->GetAgentCount(kExecutionInterval_Day), 0) << "agent layers joined in SimulationBegin";
  // The seasonal palettes and the default season order exist after Init.
  EXPECT_NE(city->GetPalette(5), nullptr);
  EXPECT_NE(city->GetPalette(12), nullptr);
  EXPECT_EQ(city->GetSeason(), kSeason_Winter);

  const goCity::AgentManipulators* rec = city->GetAgentManipulators(&goBuilding::s_typeInfo);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->lists[kExecutionInterval_Month].getCount(), 1);
  EXPECT_EQ(city->GetAgentManipulators(&goOccupant::s_typeInfo), nullptr) << "no layer answered for it";
  // A building takes its class's record and runs in the month list.
  goBuilding* b = building(1, 1, 3, 3);
  ASSERT_TRUE(b->Init(city));
  EXPECT_EQ(b->MinimumExecutionInterval(), kExecutionInterval_Month);
  ASSERT_TRUE(city->GetOccupantSim()->AddAgent(b));
  city->SetSimDate(cRZDate(1u, 31u, 1901u).DayNumber());
  day();
  EXPECT_EQ(stub->touch.applied, 1);
  city->GetOccupantSim()->RemoveAgent(b);

  city->Shutdown();
  EXPECT_EQ(g_city, nullptr);
  EXPECT_FALSE(city->GetZoneLayer()->IsInitialized());
  EXPECT_EQ(city->GetLayerSim()->GetAgentCount(kExecutionInterval_Day), 0) << "shut-down layers left the simulator";
}

TEST_F(CityTest, DamagedSavedCityIsRefusedBeforeAnythingRuns) {
  struct Case {
    const char* what;
    void (*damage)(goCity*);
  };
  const Case cases[] = {
      {"side too small", [](goCity* c) { c->m_cellCountX = c->m_cellCountZ = 16; }},
      {"side too large", [](goCity* c) { c->m_cellCountX = c->m_cellCountZ = 512; }},
      {"not square", [](goCity* c) { c->m_cellCountZ = 128; }},
      {"not a multiple of 32", [](goCity* c) { c->m_cellCountX = c->m_cellCountZ = 100; }},
      {"zero", [](goCity* c) { c->m_cellCountX = c->m_cellCountZ = 0; }},
      {"speed", [](goCity* c) { c->m_simSpeed = (tGameSpeed)9; }},
      {"season out of range", [](goCity* c) { c->m_seasonOrder[2] = 7; }},
      {"season twice", [](goCity* c) { c->m_seasonOrder[0] = c->m_seasonOrder[1] = 2; }},
      {"no date", [](goCity* c) { c->m_simDate = 0; }},
      {"date past year 9999", [](goCity* c) { c->m_simDate = cRZDate(12u, 31u, 9999u).DayNumber() + 1; }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    goCity fresh;
    fresh.m_cellCountX = fresh.m_cellCountZ = 64;
    const signed char order[4] = {3, 0, 1, 2};
    memcpy(fresh.m_seasonOrder, order, 4);
    char why[160];
    ASSERT_TRUE(fresh.CheckLoadedValues(why, sizeof why)) << why;
    k.damage(&fresh);
    EXPECT_FALSE(fresh.CheckLoadedValues(why, sizeof why));
    EXPECT_STRNE(why, "");
  }
  // The restore of a damaged city fails without touching the managers or g_city.
  city->m_cellCountZ = 96;
  city->m_simulatorStarted = true;
  EXPECT_FALSE(city->_restore());
  EXPECT_EQ(g_city, nullptr);
  EXPECT_FALSE(city->GetZoneLayer()->IsInitialized());
  EXPECT_EQ(city->GetLayerSim()->GetAgentCount(kExecutionInterval_Day), 0);
}

// A saved city (its terrain maps included: without them the terrain layer
// cannot start and the city is refused) rejoins the simulators paused.
TEST_F(CityTest, RestoredStartedCityRejoinsTheSimulatorsPaused) {
  ASSERT_TRUE(city->GetTerrainLayer()->Init(true));  // the maps a saved city holds
  city->m_simulatorStarted = true;
  city->m_simSpeed = kCheetah;
  city->m_simDate = cRZDate(7u, 4u, 1950u).DayNumber();
  ASSERT_TRUE(city->_restore()) << city->StartError();
  EXPECT_EQ(city->GetSimSpeed(), kPaused);
  EXPECT_TRUE(city->IsSimulatorStarted());
  EXPECT_GT(city->GetLayerSim()->GetAgentCount(kExecutionInterval_Day), 0);
  EXPECT_EQ(city->GetSeason(), kSeason_Summer);
}

TEST_F(CityTest, PreviewKeepsRemovedOccupantsUntilItEnds) {
  start();
  goOccupantManager* surface = city->GetOccupantManager(0);
  goBuilding* b = building(2, 2, 10, 10);
  ASSERT_TRUE(surface->InsertOccupant(b));
  disown(b);
  city->BeginTemporaryMode();
  EXPECT_TRUE(city->IsTemporaryMode());
  EXPECT_TRUE(city->GetBudgetLayer()->IsTemporaryMode());
  ASSERT_TRUE(surface->RemoveOccupant(b));
  frame(0.01f);
  frame(0.01f);  // frames pass while the preview stays open
  EXPECT_TRUE(goOccupant::IsOnDestroyList(b)) << "the undo record still points at it";
  city->EndTemporaryMode();
  EXPECT_FALSE(city->GetBudgetLayer()->IsTemporaryMode());
  goOccupant* at = nullptr;
  ASSERT_TRUE(surface->GetOccupantAtCell(11, 11, &at));
  EXPECT_EQ(at, b) << "the undo put it back";
  frame(0.01f);
  EXPECT_FALSE(goOccupant::IsOnDestroyList(b));
  // A preview still open at shut-down is undone first.
  city->BeginTemporaryMode();
  ASSERT_TRUE(surface->RemoveOccupant(b));
  city->Shutdown();
  EXPECT_FALSE(city->IsTemporaryMode());
}

TEST_F(CityTest, PaletteAndAdvisorLookUps) {
  start();
  PaletteTable* basic = city->GetPalette(0);
  ASSERT_NE(basic, nullptr);
  basic->destroy();  // a data tree without the "Basic" palette
  ASSERT_EQ(city->GetPalette(0), nullptr);
  for (uint8_t palette : {uint8_t(0), uint8_t(15), uint8_t(255)}) {
    RGBAf c{1.0f, 1.0f, 1.0f, 1.0f};
    city->getColorFromPalette(palette, 3, 4, c);
    EXPECT_EQ(c.r + c.g + c.b + c.a, 0.0f) << int(palette);
  }
  EXPECT_EQ(city->getAdvisor(kAdvisor_Unknown), nullptr);
  EXPECT_EQ(city->getAdvisor((e_AdvisorId)8), nullptr);
  EXPECT_EQ(city->getAdvisor(kAdvisor_Budget), city->m_advisorBudget);
  EXPECT_EQ(city->getAdvisor(kAdvisor_Utilities), city->m_advisorUtilities);
  EXPECT_TRUE(city->IsOccupantAvailable(&goBuilding::s_typeInfo, -1));
}

TEST_F(CityTest, ExplosionSoundBySizeAndViewOnly) {
  start();
  // The size class goes by the height: 2 levels (512 units) small, 12 levels (3072) large.
  goBuilding* small = building(1, 1, 5, 5);
  writeFile("tall.gvf", "Tarnwick::goBuilding::Data Kind { CellBoundsX = 2; CellBoundsZ = 2; CellHeight = 12; }\n");
  goBuilding* large = new goBuilding;
  ASSERT_TRUE(large->Init(File::registerFilename("tall.gvf", true), nullptr));
  large->SetLocationInCellCoords(20, 20);
  m_owned.push_back(large);
  ASSERT_TRUE(city->GetOccupantManager(0)->InsertOccupant(small));
  ASSERT_TRUE(city->GetOccupantManager(0)->InsertOccupant(large));
  city->updateView(Recti{0, 0, 64, 64}, 1.0f, 2, Recti{0, 0, 0, 0});  // underground
  city->playExplosionSound(5, 5);
  EXPECT_TRUE(grep(" sound ").empty());
  city->updateView(Recti{0, 0, 64, 64}, 1.0f, 1, Recti{0, 0, 0, 0});
  city->playExplosionSound(40, 40);  // an empty cell
  EXPECT_TRUE(grep(" sound ").empty());
  city->playExplosionSound(5, 5);
  city->playExplosionSound(21, 21);
  const std::vector<std::string> sounds = grep(" sound ");
  ASSERT_EQ(sounds.size(), 2u);
  EXPECT_NE(sounds[0].find("kBxObGdeSmall"), std::string::npos) << sounds[0];
  EXPECT_NE(sounds[1].find("kBxObGdeLarge"), std::string::npos) << sounds[1];
  city->GetOccupantManager(0)->RemoveOccupant(small);
  city->GetOccupantManager(0)->RemoveOccupant(large);
  disown(small);
  disown(large);
}

TEST_F(CityTest, ViewEventsAndVisibleRect) {
  start();
  struct Listener : Object {
    goCity::geViewUpdated view;
    Vec2i shake{0, 0};
    e_evResult onView(const goCity::geViewUpdated* e) {
      view.bounds = e->bounds;
      view.bounds2 = e->bounds2;
      view.zoom = e->zoom;
      view.view = e->view;
      return EV_RESULT_HANDLED;
    }
    e_evResult onShake(const goCity::geShakeCity* e) {
      shake = e->offset;
      return EV_RESULT_HANDLED;
    }
  } l;
  EXPECT_EQ(l.view.bounds.min.x, INT32_MAX);
  city->addListener<&Listener::onView>(&l);
  city->addListener<&Listener::onShake>(&l);
  city->updateView(Recti{2, 3, 10, 12}, 2.0f, 1, Recti{0, 0, 1, 1});
  EXPECT_EQ(l.view.bounds, cTW3CityBounds(cTW3CityCoord(2 << 8, 3 << 8, 0), cTW3CityCoord(9 << 8, 11 << 8, 0)));
  EXPECT_EQ(l.view.bounds2.max, cTW3CityCoord(0, 0, 0));
  EXPECT_EQ(l.view.zoom, 2.0f);
  EXPECT_EQ(l.view.view, 1);
  sIGZRectUint32 r;
  city->GetVisibleRect(r);
  EXPECT_EQ(r, sIGZRectUint32(2, 3, 9, 11));
  city->ShakeCity(Vec2i{4, -2});
  EXPECT_EQ(l.shake.x, 4);
  EXPECT_EQ(l.shake.y, -2);
  city->removeListeners(&l);
}

TEST_F(CityTest, BuildCheatTogglesAndInitClearsIt) {
  start();
  evCheatCode ev;
  const char* codes[] = {"We Erect Things", "we erect things ", "owls glide"};
  ev.m_code = codes[0];
  EXPECT_EQ(city->_processCheatCode(&ev), EV_RESULT_HANDLED);
  EXPECT_TRUE(city->GetBuildCheat());
  ev.m_code = codes[1];
  EXPECT_EQ(city->_processCheatCode(&ev), EV_RESULT_NONE) << "a trailing space makes another text";
  ev.m_code = codes[2];
  EXPECT_EQ(city->_processCheatCode(&ev), EV_RESULT_NONE);
  EXPECT_TRUE(city->GetBuildCheat());
  city->Shutdown();
  ASSERT_TRUE(city->Init(false));
  EXPECT_FALSE(city->GetBuildCheat());
}

// The session's header shows the running city: a city just started puts its
// own population there at once, not the last city's until its first day.
TEST_F(CityTest, StartedCityShowsItsOwnPopulationBeforeItsFirstDay) {
  Tarnwick::Session* session = new Tarnwick::Session;
  Tarnwick::Session::GameData* header = new Tarnwick::Session::GameData;
  ASSERT_TRUE(session->setGameData(header, false));
  header->m_population = 4321;  // the city played before
  city->_setSession(session);
  start();
  EXPECT_EQ(header->m_population, int32_t(city->GetResidentialLayer()->GetPopulation()));
  EXPECT_EQ(header->m_population, 0);
  city->_setSession(nullptr);
  session->destroy();
}

}  // namespace citytest
