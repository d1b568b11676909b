// Aeroplanes, helicopters, boats and ships in a headless city on the
// bundle's data: runways worked out from their tiles (axis, begin, end,
// taxiway side, the 12-cell walk, which tiles join a manager), planes that
// land, taxi and take off holding the runway one at a time, helicopters by
// year and zoom and on dispatch, boats near marinas, ships on a water path
// to their berth; and removals of every kind under way leaving nothing
// behind.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "game/core/cRZDate.h"
#include "game/net/NetFixture.h"
#include "game/sim/tarnwick_gopolicelayer.h"
#include "game/land/tarnwick_gobuildinglayer.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "math/Math.h"
#include "platform/serial/IInstanceObject.h"
#include "street_sim/SSAeroplane.h"
#include "street_sim/SSAirTrafficManager.h"
#include "street_sim/SSBoatProducer.h"
#include "street_sim/SSHelicopterProducer.h"
#include "street_sim/SSOccupantManager.h"
#include "street_sim/SSShipProducer.h"
#include "street_sim/SSStrtSimLayer.h"
#include "support/LogCapture.h"

namespace {

using namespace Tarnwick;

class CraftCityTest : public nettest::NetFixture {
protected:
  void SetUp() override {
    NetFixture::SetUp();
    layer = city->GetStreetSimLayer();
    occupants = city->GetSSOccupantManager();
    ASSERT_NE(layer, nullptr);
    ASSERT_NE(occupants, nullptr);
    ASSERT_NE(SSStrtSimLayer::AeroplaneManagerAttrib().get(), nullptr);
    mt_srand(1, Math::mtState);
  }
  void TearDown() override {
    for (goOccupant* o : placed)
      if (surface->RemoveOccupant(o)) o->destroy();
    placed.clear();
    NetFixture::TearDown();
  }
  // An occupant of a one-cell data file of class dataClass at (x, z).
  goOccupant* put(const std::string& dataClass, const std::string& extra, uint32_t x, uint32_t z) {
    const std::string name = "craft_" + std::to_string(std::hash<std::string>()(dataClass + extra)) + ".gvf";
    writeFile(name, dataClass + " Piece { CellBoundsX = 1; CellBoundsZ = 1; CellHeight = 1; " + extra + " }\n");
    IInstanceObject::Data::Info* info = new IInstanceObject::Data::Info;
    info->m_file = File::registerFilename(name.c_str(), true);
    info->m_dataClass = &goOccupant::Data::s_typeInfo;
    AssetRef ref;
    goOccupant* o = nullptr;
    if (m_factory.create(info, &ref))
      o = hxCast<goOccupant>(static_cast<IInstanceObject::Data*>(ref.getAsset())->_createInstance());
    ref.release();
    EXPECT_NE(o, nullptr) << dataClass;
    if (!o) return nullptr;
    o->Init(city);
    o->SetLocationInCellCoords(x, z);
    EXPECT_TRUE(surface->InsertOccupant(o)) << dataClass << " at " << x << "," << z;
    placed.push_back(o);
    return o;
  }
  goOccupant* portTile(int type, uint32_t x, uint32_t z) {
    return put(type <= 2 ? "Tarnwick::Airport::Data" : "Tarnwick::Seaport::Data",
               "PortType = " + std::to_string(type) + ";", x, z);
  }
  void removeTile(goOccupant* o) {
    placed.erase(std::remove(placed.begin(), placed.end(), o), placed.end());
    ASSERT_TRUE(surface->RemoveOccupant(o));
    o->destroy();
  }
  // Runway cells x0..x1 on row z.
  void runwayRow(uint32_t x0, uint32_t x1, uint32_t z) {
    for (uint32_t x = x0; x <= x1; ++x) portTile(1, x, z);
  }
  void water(uint32_t x0, uint32_t z0, uint32_t x1, uint32_t z1) {
    terrain->SetVertexAltitude(x0, z0, x1 + 1, z1 + 1, 10);
  }
  void zoom(float z) {
    const Recti cells{0, 0, 64, 64};
    city->updateView(cells, z, 1, cells);
  }
  void frames(int n, unsigned dt = 33333) {
    for (int i = 0; i < n; ++i) {
      layer->DoAnimationTick(dt);
      occupants->FramePass(dt);
    }
  }
  void year(unsigned y) { city->SetSimDate(cRZDate::DayNumberOf(1, 1, y)); }
  SSStrtSimLayer::tCraftCount craft() const { return layer->CountCraft(); }
  SSAirTrafficManager* manager(size_t i = 0) {
    return i < layer->AirTrafficManagers().size() ? layer->AirTrafficManagers()[i] : nullptr;
  }

  SSStrtSimLayer* layer = nullptr;
  SSOccupantManager* occupants = nullptr;
  std::vector<goOccupant*> placed;
};

// ---------------------------------------------------------------------------
// Runways

TEST_F(CraftCityTest, RunwaysOfFiveCellsTakePlanesAndOfFourDoNot) {
  struct Case {
    uint32_t cells;
    bool fits;
  };
  const Case kCases[] = {{5, true}, {4, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.cells);
    const uint32_t z = c.cells == 5 ? 10 : 40;
    runwayRow(20, 20 + c.cells - 1, z);
    SSAirTrafficManager* m = manager(c.cells == 5 ? 0 : 1);
    ASSERT_NE(m, nullptr);
    m->EvaluateRunwayConfig();
    EXPECT_EQ(m->RunwayAxis(), 0);
    EXPECT_EQ(m->EndX(), 20u);
    EXPECT_EQ(m->BeginX(), 20 + c.cells - 1);
    EXPECT_EQ(m->ApproachFits(), c.fits);
  }
  EXPECT_EQ(layer->AirTrafficManagers().size(), 2u);
}

TEST_F(CraftCityTest, TilesJoinAManagerWithinTwelveCellsAndLongWalksKeepTheOldRunway) {
  goOccupant* first = portTile(1, 30, 20);
  ASSERT_EQ(layer->AirTrafficManagers().size(), 1u);
  portTile(1, 42, 20);  // 12 cells away: joins
  EXPECT_EQ(layer->AirTrafficManagers().size(), 1u);
  portTile(1, 30, 33);  // 13 cells away in the column: a second manager
  EXPECT_EQ(layer->AirTrafficManagers().size(), 2u);
  portTile(1, 29, 21);  // not in the row or column
  EXPECT_EQ(layer->AirTrafficManagers().size(), 3u);
  // Runway cells 30..43 on row 20: the walk toward +x meets 12 runway cells
  // and stops, keeping the begin it had; the end is found.
  runwayRow(31, 41, 20);
  runwayRow(43, 43, 20);
  SSAirTrafficManager* m = manager(0);
  ASSERT_EQ(m->RunwayTile(), first);
  m->EvaluateRunwayConfig();
  EXPECT_EQ(m->EndX(), 30u);
  EXPECT_EQ(m->BeginX(), 30u);
  EXPECT_TRUE(m->NeedsEvaluation());
  // Removing the manager's own tile ends it.
  removeTile(first);
  EXPECT_EQ(layer->AirTrafficManagers().size(), 2u);
}

TEST_F(CraftCityTest, TheTaxiwaySideFollowsTheTaxiwayTileAndTheLandingCellsStopAtTheEdge) {
  runwayRow(20, 29, 30);
  SSAirTrafficManager* m = manager();
  ASSERT_NE(m, nullptr);
  m->EvaluateRunwayConfig();
  EXPECT_EQ(m->TaxiwaySide(), 0);
  unsigned x = 0, z = 0;
  m->GetTaxiwayEnd(x, z);
  EXPECT_EQ(x, 29u);
  EXPECT_EQ(z, 32u);
  portTile(2, 20, 28);  // two cells across the runway end on the low side
  EXPECT_EQ(m->TaxiwaySide(), 1);
  m->GetTaxiwayEnd(x, z);
  EXPECT_EQ(z, 28u);
  EXPECT_TRUE(m->GetLandingBeginCell(x, z, 9));
  EXPECT_EQ(x, 38u);
  EXPECT_FALSE(m->GetLandingBeginCell(x, z, 40));
  EXPECT_EQ(x, 63u);
}

// ---------------------------------------------------------------------------
// Planes

TEST_F(CraftCityTest, NoPlaneBelowZoomEightAndTheInitialPlanesFollowTheRunwayLength) {
  runwayRow(20, 26, 30);  // begin - end = 6: one initial plane
  SSAirTrafficManager* m = manager();
  zoom(7.9f);
  m->PlaceInitialPlanes();
  frames(400);  // past the first arrival attempt
  EXPECT_EQ(craft().planes, 0);
  zoom(8.0f);
  m->PlaceInitialPlanes();
  EXPECT_EQ(craft().planes, 1);
  ASSERT_EQ(m->Planes().size(), 1u);
  EXPECT_EQ(m->Planes()[0]->Stage(), 6);
}

TEST_F(CraftCityTest, ARunwayHasOneHolderAndTheMaximumStopsArrivals) {
  runwayRow(20, 29, 30);
  SSAirTrafficManager* m = manager();
  zoom(8.0f);
  m->EvaluateRunwayConfig();
  SSAeroplane* a = m->CreateAPlane();
  SSAeroplane* b = m->CreateAPlane();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(m->ReserveRunway(a));
  EXPECT_FALSE(m->ReserveRunway(b));
  EXPECT_FALSE(m->ReserveRunway(a));
  m->RelinquishRunway(b);
  EXPECT_EQ(m->RunwayHolder(), a);
  m->RelinquishRunway(a);
  EXPECT_TRUE(m->ReserveRunway(b));
  while (m->Planes().size() < m->MaxPlanes()) ASSERT_NE(m->CreateAPlane(), nullptr);
  EXPECT_EQ(m->CreateAPlane(), nullptr);
  for (SSAeroplane* p : std::vector<SSAeroplane*>(m->Planes())) {
    p->Shutdown();
    p->destroy();
  }
  EXPECT_TRUE(m->Planes().empty());
  EXPECT_EQ(m->RunwayHolder(), nullptr);
}

TEST_F(CraftCityTest, AnArrivingPlaneCirclesDownLandsAndTaxis) {
  runwayRow(20, 29, 30);
  SSAirTrafficManager* m = manager();
  zoom(8.0f);
  m->EvaluateRunwayConfig();
  SSAeroplane* p = m->CreateAPlane();
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(p->MakeArrivingPlane(5, 30 * 256));
  const int approach = m->MicroYAtRunwayBegin() + SSAeroplane::kApproachHeight;
  int maxStage = 0;
  bool heldAtTouchDown = false, checkedHeight = false;
  for (int i = 0; i < 20000 && occupants->Contains(p) && p->Stage() < 8; ++i) {
    if (p->Stage() == 3 && !checkedHeight) {
      // Permission granted after the descent: within the tolerance.
      checkedHeight = true;
      cTW3CityCoord c;
      p->GetLocation(c);
      EXPECT_LE(std::abs(c.altitude - approach), SSAeroplane::kApproachTolerance);
    }
    if (p->Stage() == 4) heldAtTouchDown = m->RunwayHolder() == p;
    maxStage = std::max(maxStage, p->Stage());
    frames(1, 100000);
  }
  EXPECT_TRUE(checkedHeight);
  EXPECT_TRUE(heldAtTouchDown);
  EXPECT_GE(maxStage, 7);
  // Off the runway: the runway is free again; on the taxiway list.
  EXPECT_EQ(m->RunwayHolder(), nullptr);
  EXPECT_EQ(m->TaxiwayPlanes().size(), 1u);
}

// A runway whose low end lies one cell off the west edge: the take-off
// toward -x reaches column 0 before its last climb, so it fails, the plane
// goes and the runway is free again; it never reaches its circle.
TEST_F(CraftCityTest, ATakeOffReachingColumnZeroFailsAndFreesTheRunway) {
  runwayRow(1, 6, 30);
  SSAirTrafficManager* m = manager();
  ASSERT_NE(m, nullptr);
  zoom(8.0f);
  m->EvaluateRunwayConfig();
  ASSERT_EQ(m->RunwayAxis(), 0);
  SSAeroplane* p = m->CreateAPlane();
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(p->MakeArrivingPlane(5, 30 * 256));
  // Followed while the manager lists it (its pointer is only compared once it is gone).
  const auto listed = [&](const std::vector<SSAeroplane*>& planes) {
    return std::find(planes.begin(), planes.end(), p) != planes.end();
  };
  int maxStage = 0;
  bool heldForTakeOff = false;
  for (int i = 0; i < 20000 && listed(m->Planes()); ++i) {
    if (p->Stage() == 13) heldForTakeOff = heldForTakeOff || m->RunwayHolder() == p;
    maxStage = std::max(maxStage, p->Stage());
    frames(1, 100000);
  }
  EXPECT_FALSE(listed(m->Planes()));
  EXPECT_TRUE(heldForTakeOff);
  EXPECT_EQ(maxStage, 13);  // the climb was its last stage
  EXPECT_NE(m->RunwayHolder(), p);
  EXPECT_FALSE(listed(m->TaxiwayPlanes()));
}

// An arrival comes in 2,500 above the approach height: one whole circle
// around the runway's begin brings it down within the tolerance, and it
// asks for the runway at once.
TEST_F(CraftCityTest, APlaneArrivingAt16000CirclesExactlyOnce) {
  runwayRow(20, 29, 30);
  SSAirTrafficManager* m = manager();
  zoom(8.0f);
  m->EvaluateRunwayConfig();
  SSAeroplane* p = m->CreateAPlane();
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(p->MakeArrivingPlane(5, 30 * 256));
  const float cx = float(m->BeginX() * 256), cz = float(m->BeginZ() * 256);
  const auto bearing = [&] {
    cTW3CityCoord c;
    p->GetLocation(c);
    return std::atan2(float(c.z) - cz, float(c.x) - cx);
  };
  float swept = 0.0f, last = 0.0f;
  bool circling = false;
  for (int i = 0; i < 20000 && occupants->Contains(p) && p->Stage() <= 2; ++i) {
    if (p->Stage() == 2) {
      const float b = bearing();
      if (circling) {
        float step = b - last;
        if (step > float(M_PI)) step -= float(2 * M_PI);
        if (step < -float(M_PI)) step += float(2 * M_PI);
        swept += step;
      }
      circling = true;
      last = b;
    }
    frames(1, 100000);
  }
  ASSERT_EQ(p->Stage(), 3);  // the descent over, the runway asked for
  EXPECT_NEAR(std::fabs(swept), float(2 * M_PI), 0.25f);
  cTW3CityCoord c;
  p->GetLocation(c);
  EXPECT_LE(std::abs(c.altitude - (m->MicroYAtRunwayBegin() + SSAeroplane::kApproachHeight)),
            SSAeroplane::kApproachTolerance);
}

// The player's pause holds the air traffic: no plane arrives and none
// moves, a minute long; a plane sent in meanwhile still joins the street's
// occupants and waits where it came in. Running again, both fly on and
// arrivals come again.
TEST_F(CraftCityTest, ThePlayersPauseHoldsPlanesAndArrivals) {
  runwayRow(20, 29, 30);
  SSAirTrafficManager* m = manager();
  zoom(8.0f);
  m->EvaluateRunwayConfig();
  SSAeroplane* p = m->CreateAPlane();
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(p->MakeArrivingPlane(5, 30 * 256));
  frames(1);
  const auto at = [](const SSAeroplane* plane) {
    cTW3CityCoord c;
    plane->GetLocation(c);
    return c;
  };
  city->setSimSpeed(kPaused);
  const cTW3CityCoord held = at(p);
  for (int i = 0; i < 600; ++i) {
    frames(1, 100000);
    ASSERT_EQ(m->Planes().size(), 1u) << "a plane arrived while paused";
  }
  EXPECT_EQ(at(p), held);
  SSAeroplane* q = m->CreateAPlane();
  ASSERT_NE(q, nullptr);
  ASSERT_TRUE(q->MakeArrivingPlane(5, 40 * 256));
  const cTW3CityCoord came = at(q);
  frames(30);
  EXPECT_TRUE(occupants->Contains(q));
  EXPECT_EQ(at(q), came);
  EXPECT_EQ(at(p), held);

  city->setSimSpeed(kAfricanSwallow);
  frames(5);
  EXPECT_NE(at(p), held);
  EXPECT_NE(at(q), came);
  bool arrived = false;
  for (int i = 0; i < 600 && !arrived; ++i) {
    frames(1, 100000);
    for (const SSAeroplane* plane : m->Planes()) arrived = arrived || (plane != p && plane != q);
  }
  EXPECT_TRUE(arrived);
}

// A runway tile bulldozed under a plane landing on it: the surface takes
// the whole runway away with it, so its manager ends and its plane goes;
// a plane landing on another runway lands and taxis as before.
TEST_F(CraftCityTest, ARunwayBulldozedMidLandingTakesItsPlaneAndLeavesTheOtherRunway) {
  runwayRow(20, 29, 30);
  runwayRow(20, 29, 50);
  ASSERT_EQ(layer->AirTrafficManagers().size(), 2u);
  SSAirTrafficManager* kept = manager(0);
  SSAirTrafficManager* gone = manager(1);
  goOccupant* middle = nullptr;  // not the tile that founded the manager
  for (goOccupant* o : placed) {
    uint32_t x = 0, z = 0;
    o->GetLocationInCellCoords(x, z);
    if (x == 25 && z == 50) middle = o;
  }
  ASSERT_NE(middle, nullptr);
  ASSERT_NE(gone->RunwayTile(), middle);
  zoom(8.0f);
  std::vector<ClassPtr<SSStrtSimOccupant>> planes;
  for (SSAirTrafficManager* m : {kept, gone}) {
    m->EvaluateRunwayConfig();
    SSAeroplane* p = m->CreateAPlane();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->MakeArrivingPlane(5, m->BeginZ() * 256));
    planes.emplace_back(p);
  }
  SSAeroplane* landing = static_cast<SSAeroplane*>(planes[1].get());
  for (int i = 0; i < 20000 && planes[1] && landing->Stage() < 4; ++i) frames(1, 100000);
  ASSERT_TRUE(planes[1]);
  ASSERT_EQ(gone->RunwayHolder(), landing);  // on its landing legs
  std::vector<goOccupant*> row;
  for (goOccupant* o : placed) {
    uint32_t x = 0, z = 0;
    o->GetLocationInCellCoords(x, z);
    if (z == 50) row.push_back(o);
  }
  removeTile(middle);
  for (goOccupant* o : row)
    if (o != middle) {
      EXPECT_FALSE(surface->RemoveOccupant(o));  // already gone with the runway
      placed.erase(std::remove(placed.begin(), placed.end(), o), placed.end());
    }
  frames(2);
  ASSERT_EQ(layer->AirTrafficManagers().size(), 1u);
  EXPECT_EQ(layer->AirTrafficManagers()[0], kept);
  EXPECT_FALSE(planes[1]);
  SSAeroplane* other = static_cast<SSAeroplane*>(planes[0].get());
  for (int i = 0; i < 20000 && planes[0] && other->Stage() < 8; ++i) frames(1, 100000);
  ASSERT_TRUE(planes[0]);
  EXPECT_EQ(kept->RunwayHolder(), nullptr);
  EXPECT_EQ(kept->TaxiwayPlanes().size(), 1u);
  EXPECT_EQ(size_t(craft().planes), kept->Planes().size());
}

// A saved city keeps its airport, seaport and marina but none of its craft
// (they are never saved): the loaded city finds its runway, pier and marina
// again and its planes, ship and boats start afresh; the first city ends
// with its craft under way.
TEST_F(CraftCityTest, ASavedCityWithAnAirportASeaportAndAMarinaStartsItsCraftAgain) {
  // The game's pieces, grown as the port rules grow them (so that the city
  // saves them).
  goZoneLayer* zones = city->GetZoneLayer();
  const auto build = [&](const char* piece, uint32_t x, uint32_t z) {
    const HX_FILE_REF file = File::registerFilename((std::string("data/game/") + piece).c_str(), true);
    EXPECT_TRUE(zones->PlaceBuilding(file, sIGZPointXZUint32{x, z}, goBuildingLayer::kOccupied, 0, false))
        << piece << " at " << x << "," << z;
  };
  for (uint32_t x = 20; x <= 29; ++x) {
    build("airport/buildings/airport_runway_ne.gvf", x, 10);
    build("airport/buildings/airport_taxiway_ne.gvf", x, 8);
  }
  water(0, 41, 63, 63);
  build("seaport/buildings/seaport_pier_base_ne.gvf", 27, 40);
  for (uint32_t x = 28; x <= 30; ++x) build("seaport/buildings/seaport_pier_ne.gvf", x, 40);
  build("buildings/parks/marina.gvf", 44, 37);
  year(1990);
  zoom(8.5f);
  layer->ApplyPopulation(5000);
  ASSERT_EQ(layer->AirTrafficManagers().size(), 1u);
  ASSERT_EQ(layer->ShipProducers().size(), 1u);
  ASSERT_NE(layer->BoatProducer(), nullptr);
  ASSERT_EQ(layer->BoatProducer()->Marinas().size(), 1u);
  manager()->PlaceInitialPlanes();
  frames(900);
  const SSStrtSimLayer::tCraftCount before = craft();
  EXPECT_GT(before.planes, 0);
  EXPECT_GT(before.boats, 0);
  const uint32_t beginX = manager()->BeginX(), endX = manager()->EndX();

  const std::string saved = (std::filesystem::path(m_dir) / "craft.sav").string();
  ASSERT_TRUE(sim.Save(saved.c_str())) << sim.error();
  const int side = manager()->TaxiwaySide();
  // The city ends with its craft under way (one city at a time, as in the
  // game); the pieces go with it.
  placed.clear();
  sim.Destroy();
  HeadlessCity other;
  ASSERT_TRUE(other.Load(saved.c_str(), kAfricanSwallow)) << other.error();
  goCity* again = other.GetCity();
  SSStrtSimLayer* l = again->GetStreetSimLayer();
  SSOccupantManager* o = again->GetSSOccupantManager();
  ASSERT_NE(l, nullptr);
  ASSERT_EQ(l->AirTrafficManagers().size(), 1u);
  ASSERT_EQ(l->ShipProducers().size(), 1u);
  ASSERT_NE(l->BoatProducer(), nullptr);
  EXPECT_EQ(l->BoatProducer()->Marinas().size(), 1u);
  const Recti cells{0, 0, 64, 64};
  again->updateView(cells, 8.5f, 1, cells);
  l->ApplyPopulation(5000);
  SSAirTrafficManager* m = l->AirTrafficManagers()[0];
  m->PlaceInitialPlanes();
  EXPECT_EQ(m->BeginX(), beginX);
  EXPECT_EQ(m->EndX(), endX);
  EXPECT_EQ(m->TaxiwaySide(), side);
  SSShipProducer* ships = l->ShipProducers().begin()->second;
  ships->InitPathRelatedInfo();
  EXPECT_TRUE(ships->PathValid());
  for (int i = 0; i < 900; ++i) {
    l->DoAnimationTick(33333);
    o->FramePass(33333);
  }
  const SSStrtSimLayer::tCraftCount after = l->CountCraft();
  EXPECT_GT(after.planes, 0);
  EXPECT_GT(after.boats, 0);
}

// ---------------------------------------------------------------------------
// Helicopters

TEST_F(CraftCityTest, HelicoptersComeFrom1936AboveZoomEight) {
  SSHelicopterProducer* h = layer->HelicopterProducer();
  zoom(8.5f);
  h = layer->HelicopterProducer();
  ASSERT_NE(h, nullptr);
  h->SetWantedHelicopterCount(2);
  struct Case {
    unsigned year;
    float zoom;
    bool made;
  };
  const Case kCases[] = {{1935, 8.5f, false}, {1936, 8.0f, false}, {1936, 8.5f, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.year);
    year(c.year);
    zoom(c.zoom);
    frames(120);
    EXPECT_EQ(craft().helicopters > 0, c.made);
  }
  EXPECT_LE(h->OrdinaryAlive(), 2);
  // A dispatched one is not counted against the wanted number.
  const int alive = h->OrdinaryAlive();
  SSStrtSimOccupant* d = layer->DispatchHelicopter(5, 5, 40, 40);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(h->OrdinaryAlive(), alive);
  EXPECT_FALSE(hxCast<SSHelicopter>(d)->IsOrdinary());
}

TEST_F(CraftCityTest, DispatchesRefuseCellsOffTheMapAndApproachFromTheFarSideNearTheEdge) {
  zoom(8.5f);
  year(1950);
  twtest::LogCapture log;
  EXPECT_EQ(layer->DispatchHelicopter(5, 5, 64, 10), nullptr);
  EXPECT_EQ(layer->DispatchHelicopter(70, 5, 10, 10), nullptr);
  EXPECT_EQ(layer->DispatchHelicopter(5, 5, 5, 5), nullptr);
  EXPECT_TRUE(log.contains("off the map"));
  int x = 0, z = 0;
  SSHelicopter::ApproachPoint(10 * 256, 0, 10 * 256, 20 * 256, 1000, x, z);
  EXPECT_EQ(x, 2560);
  EXPECT_EQ(z, 20 * 256 - 1000);
  // Short of a target near the edge lies off the map: beyond it instead.
  SSHelicopter::ApproachPoint(10 * 256, 0, 10 * 256, 200, 1000, x, z);
  EXPECT_EQ(z, 1200);
}

TEST_F(CraftCityTest, ARecallDuringTheApproachSendsTheHelicopterHomeWithoutCircling) {
  zoom(8.5f);
  year(1950);
  SSStrtSimOccupant* o = layer->DispatchHelicopter(5, 5, 40, 40);
  SSHelicopter* h = hxCast<SSHelicopter>(o);
  ASSERT_NE(h, nullptr);
  frames(10);
  layer->RevokeDispatchedHelicopter(o);
  bool circled = false;
  ClassPtr<SSStrtSimOccupant> weak(o);
  for (int i = 0; i < 3000 && weak; ++i) {
    circled = circled || h->DispatchState() == 1;
    frames(1, 100000);
  }
  EXPECT_FALSE(circled);
  EXPECT_FALSE(weak);  // home and gone
  // Not revoked: it circles until recalled.
  SSHelicopter* g = hxCast<SSHelicopter>(layer->DispatchHelicopter(5, 5, 40, 40));
  ClassPtr<SSStrtSimOccupant> second(g);
  for (int i = 0; i < 600 && g->DispatchState() != 1; ++i) frames(1, 100000);
  EXPECT_EQ(g->DispatchState(), 1);
  frames(200, 100000);
  EXPECT_EQ(g->DispatchState(), 1);
  EXPECT_TRUE(layer->RemoveDispatchedHelicopter(g));
  frames(1);
  EXPECT_FALSE(second);
}

TEST_F(CraftCityTest, TheCoverageLayerRevokesItsHelicopterThroughTheStreetLayer) {
  zoom(8.5f);
  year(1950);
  cCoverageLayer* police = city->m_policeLayer;
  ASSERT_NE(police, nullptr);
  ASSERT_TRUE(police->DispatchCrew(30, 30));
  ASSERT_EQ(police->GetDispatchCount(), 1);
  ClassPtr<SSStrtSimOccupant> h = police->GetDispatches().getFirst()->value->helicopter;
  ASSERT_TRUE(h);
  // Revoked at once: removed through the occupant manager, the weak
  // pointer empties.
  ASSERT_TRUE(police->RevokeDispatch(31, 30, true));
  frames(1);
  EXPECT_FALSE(h);
  // Revoked normally: it flies home and is gone on its own.
  ASSERT_TRUE(police->DispatchCrew(30, 30));
  ClassPtr<SSStrtSimOccupant> g = police->GetDispatches().getFirst()->value->helicopter;
  ASSERT_TRUE(g);
  ASSERT_TRUE(police->RevokeDispatch(31, 30, false));
  ASSERT_TRUE(g);
  EXPECT_TRUE(hxCast<SSHelicopter>(g.get())->MissionEnded());
  for (int i = 0; i < 4000 && g; ++i) frames(1, 100000);
  EXPECT_FALSE(g);
  // A dispatch left standing when the city ends.
  ASSERT_TRUE(police->DispatchCrew(20, 20));
}

// ---------------------------------------------------------------------------
// Boats

TEST_F(CraftCityTest, BoatsNeedAMarinaAndAWideEnoughWater) {
  water(0, 0, 63, 31);  // a sea over the north half
  water(40, 40, 43, 63);  // a channel four cells wide
  // Count x of a point in the channel is 3: never suitable.
  EXPECT_FALSE(SSBoatProducer::CanPlaceBoat(41, 56));
  EXPECT_TRUE(SSBoatProducer::CanPlaceBoat(8, 8));
  EXPECT_FALSE(SSBoatProducer::CanPlaceBoat(8, 40));
  zoom(8.0f);
  frames(200);
  EXPECT_EQ(craft().boats, 0);  // no marina
}

TEST_F(CraftCityTest, LoweringTheWantedBoatsRemovesThemAtOnce) {
  water(0, 0, 63, 31);
  put("Tarnwick::goMarina::Data", "", 24, 33);
  SSBoatProducer* b = layer->BoatProducer();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->NumberOfBoatsToProduce(), SSBoatProducer::kInitialWanted);
  b->SetNumberOfBoatsToProduce(5);
  frames(2);
  ASSERT_GE(craft().boats, 2);
  const int before = craft().boats;
  EXPECT_EQ(uint32_t(before), b->BoatsAlive());
  // One boat per 16 x 16 block at the survey points.
  for (const SSBoat* boat : b->Boats())
    for (const SSBoat* other : b->Boats())
      if (boat != other) {
        EXPECT_NE((boat->HomeCell() >> 20) * 100 + ((boat->HomeCell() & 0xFFFF) >> 4),
                  (other->HomeCell() >> 20) * 100 + ((other->HomeCell() & 0xFFFF) >> 4));
      }
  b->SetNumberOfBoatsToProduce(uint32_t(before) - 3 > 0 ? uint32_t(before - 3) : 0);
  EXPECT_EQ(b->BoatsAlive(), uint32_t(before - 3));
  frames(1);
  EXPECT_EQ(craft().boats, before - 3);
  frames(300);  // cruising
}

TEST_F(CraftCityTest, ABoatNeedsWaterTwiceAsFarAheadAndGivesUpInABay) {
  water(11, 11, 11, 11);  // one cell: nothing ahead in any direction
  water(30, 30, 36, 36);  // seven across
  SSBoatProducer* producer = layer->BoatProducer();
  goOccupant* marina = put("Tarnwick::goMarina::Data", "", 40, 40);
  ASSERT_EQ(producer->Marinas().size(), 1u);
  const HX_FILE_REF motorBoat = SSStrtSimLayer::MakeVehicleAttribPath(0x74);
  SSBoat* cornered = new SSBoat;
  ASSERT_TRUE(cornered->Init(motorBoat));
  EXPECT_FALSE(cornered->PutInCell(11, 11));
  cornered->Shutdown();
  cornered->destroy();
  SSBoat* b = new SSBoat;
  ASSERT_TRUE(b->Init(motorBoat));
  b->SetProducer(producer);
  ASSERT_TRUE(b->PutInCell(33, 33));
  EXPECT_TRUE(occupants->Contains(b));
  // It cruises the pond until a wall meets every heading within 45
  // degrees of its own; then it ends and its home point is surveyed again.
  ClassPtr<SSStrtSimOccupant> weak(b);
  frames(1);  // the producer's first tick surveys the map
  const size_t before = producer->PlacementPoints().size() + producer->UnsuitablePoints().size();
  ASSERT_GT(before, 0u);
  for (int i = 0; i < 20000 && weak; ++i) {
    unsigned x = 0, z = 0;
    b->GetLocationInCellCoords(x, z);
    ASSERT_TRUE(x >= 30 && x <= 36 && z >= 30 && z <= 36) << x << "," << z;
    frames(1, 100000);
  }
  EXPECT_FALSE(weak);
  EXPECT_EQ(producer->PlacementPoints().size() + producer->UnsuitablePoints().size(), before + 1);
  // A marina removed leaves the producer's list.
  removeTile(marina);
  EXPECT_TRUE(producer->Marinas().empty());
}

// ---------------------------------------------------------------------------
// Ships

TEST_F(CraftCityTest, TheSplineIsSampledSixTimesASegment) {
  // The basis at t = 0 and 1, and each sample's weights add up to 1.
  EXPECT_NEAR(SSShip::Basis(0, 0), 1.0f / 6, 1e-6);
  EXPECT_NEAR(SSShip::Basis(1, 0), 2.0f / 3, 1e-6);
  EXPECT_NEAR(SSShip::Basis(3, 5), 1.0f / 6, 1e-6);
  EXPECT_NEAR(SSShip::Basis(0, 5), 0.0f, 1e-6);
  for (int k = 0; k < SSShip::kSamples; ++k)
    EXPECT_NEAR(SSShip::Basis(0, k) + SSShip::Basis(1, k) + SSShip::Basis(2, k) + SSShip::Basis(3, k), 1.0f, 1e-6);
}

class ShipCityTest : public CraftCityTest {
protected:
  // A pier row z: pier tiles at x + 1 .. x + 3 reaching west to the berth
  // at x; the ships start 5 cells east and 1 south of the berth.
  void pier(uint32_t x, uint32_t z) {
    for (uint32_t k = 3; k >= 1; --k) portTile(9, x + k, z);
    portTile(8, x, z);
  }
  // Open sea south of a pier at (27..30, 20): the start (32, 21) is water.
  void harbour() {
    water(0, 21, 63, 30);
    pier(27, 20);
  }
};

TEST_F(ShipCityTest, PierTilesJoinWithinTenCells) {
  portTile(9, 30, 20);
  portTile(9, 40, 20);  // 10 cells: joins
  EXPECT_EQ(layer->ShipProducers().size(), 1u);
  portTile(9, 30, 31);  // 11 cells: a second producer
  EXPECT_EQ(layer->ShipProducers().size(), 2u);
}

TEST_F(ShipCityTest, AShipSailsToItsBerthAndStopsAtItsIndex) {
  harbour();
  ASSERT_EQ(layer->ShipProducers().size(), 1u);
  SSShipProducer* p = layer->ShipProducers().begin()->second;
  p->InitPathRelatedInfo();
  ASSERT_TRUE(p->PathValid());
  EXPECT_EQ(p->BerthDirection(), 0);
  EXPECT_GE(p->PathLength(), SSShipProducer::kMinPath);
  SSShip* s = p->CreateAShip();
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(s->MakeArrivingShip(p->Path(), p->PathLength()));
  EXPECT_EQ(s->StopIndex(), uint32_t(s->Length() >> 8) + 6);
  EXPECT_EQ(s->CurrentIndex(), p->PathLength() - 1);
  ClassPtr<SSStrtSimOccupant> weak(s);
  for (int i = 0; i < 20000 && weak && s->Stage() == 0; ++i) frames(1, 100000);
  ASSERT_TRUE(weak);
  EXPECT_EQ(s->Stage(), 1);
  EXPECT_EQ(s->CurrentIndex(), s->StopIndex());
  EXPECT_FALSE(s->IsMoving());
  for (int i = 0; i < 20000 && weak && s->Stage() < 3; ++i) frames(1, 100000);
  ASSERT_TRUE(weak);
  EXPECT_TRUE(s->IsMoving());
  EXPECT_LE(s->CurrentIndex(), 7u);
  for (int i = 0; i < 40000 && weak; ++i) frames(1, 100000);
  EXPECT_FALSE(weak);  // out over the edge and gone
  EXPECT_EQ(p->ShipsAlive(), 0u);
}

TEST_F(ShipCityTest, APathOfNinePointsIsRefusedAndTenIsTaken) {
  // A channel two rows wide from the west edge to just past the start: the
  // path runs from the start to the edge.
  struct Case {
    uint32_t startX, z;
    uint32_t length;
    bool valid;
  };
  const Case kCases[] = {{9, 11, 10, true}, {8, 41, 9, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.startX);
    water(0, c.z, c.startX + 2, c.z + 1);
    pier(c.startX - 5, c.z - 1);
  }
  ASSERT_EQ(layer->ShipProducers().size(), 2u);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.startX);
    SSShipProducer* p = nullptr;
    for (auto& [tile, producer] : layer->ShipProducers()) {
      uint32_t tx = 0, tz = 0;
      tile->GetLocationInCellCoords(tx, tz);
      if (tz == c.z - 1) p = producer;
    }
    ASSERT_NE(p, nullptr);
    p->InitPathRelatedInfo();
    EXPECT_EQ(p->PathLength(), c.length);
    EXPECT_EQ(p->PathValid(), c.valid);
    SSShip* s = p->CreateAShip();
    EXPECT_EQ(s != nullptr, c.valid);
    if (s) {
      s->Shutdown();
      s->destroy();
    }
  }
}

// A path along the first row of water beside the shore: every sample of
// the spline lies on that row (the weights' sum a hair under 1 must not
// put it a micro unit onto the land), and the ship sails on.
TEST_F(ShipCityTest, ASplineAlongTheShoreStaysOnTheWater) {
  // Row 23: there the weights truncated would give 23 * 256 - 1.
  water(0, 23, 63, 40);
  pier(27, 22);
  SSShipProducer* p = layer->ShipProducers().begin()->second;
  p->InitPathRelatedInfo();
  std::vector<sIGZPointXZUint32> path;
  for (uint32_t x = 60; x-- > 20;) path.push_back(sIGZPointXZUint32{x, 23});
  SSShip* s = p->CreateAShip();
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(s->MakeArrivingShip(path.data(), uint32_t(path.size())));
  for (int k = 0; k < SSShip::kSamples; ++k) {
    int x = 0, z = 0;
    s->SplinePoint(k, x, z);
    EXPECT_EQ(z, 23 * 256) << k;
  }
  ClassPtr<SSStrtSimOccupant> weak(s);
  frames(120, 100000);
  ASSERT_TRUE(weak);
  EXPECT_EQ(s->Stage(), 0);
  EXPECT_LT(s->CurrentIndex(), path.size() - 3);
}

// The ships in the city, in the occupant manager's order.
std::vector<SSShip*> shipsOf(SSOccupantManager* occupants) {
  std::vector<SSShip*> out;
  SSOccupantIterator it;
  occupants->GetIterator(it);
  it.Init(nullptr, nullptr);
  for (SSStrtSimOccupant* o = it.Current(); o; o = it.Next())
    if (SSShip* s = hxCast<SSShip>(o)) out.push_back(s);
  return out;
}

// A started city (a restored one began at its restore) does not begin
// again when the game starts its simulation: its berth gets at most the one
// ship parked at the start, never two.
TEST_F(ShipCityTest, AStartedCityParksItsInitialShipsOnce) {
  harbour();
  int parked = 0;
  for (int i = 0; i < 24; ++i) {
    city->m_simulatorStarted = false;
    ASSERT_TRUE(city->StartCitySimulation());
    ASSERT_TRUE(city->StartCitySimulation());
    const std::vector<SSShip*> ships = shipsOf(occupants);
    ASSERT_LE(ships.size(), 1u) << "start " << i;
    parked += int(ships.size());
    for (SSShip* s : ships) occupants->RemoveOccupantAndDestroy(s);
    occupants->DoDeferredAdditionsAndRemovals();
  }
  EXPECT_GT(parked, 0);
}

// The ship parked when the simulation starts: about every other call on a
// good path parks one at its berth, none once the limit is reached, and
// none without a path.
TEST_F(ShipCityTest, PlaceInitialShipParksAShipOnlyWhenOneWasMade) {
  harbour();
  SSShipProducer* p = layer->ShipProducers().begin()->second;
  int parked = 0;
  for (int i = 0; i < 40; ++i) {
    p->PlaceInitialShip();
    const std::vector<SSShip*> ships = shipsOf(occupants);
    ASSERT_LE(ships.size(), 1u);
    if (ships.empty()) continue;
    ++parked;
    EXPECT_EQ(ships[0]->CurrentIndex(), 6u);
    EXPECT_FALSE(ships[0]->IsMoving());
    occupants->RemoveOccupantAndDestroy(ships[0]);
    occupants->DoDeferredAdditionsAndRemovals();
  }
  EXPECT_GT(parked, 8);
  EXPECT_LT(parked, 32);
  // At the limit no ship is made, so none is parked.
  while (p->ShipsAlive() < 2) {
    SSShip* s = p->CreateAShip();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->MakeParkedShip(p->Path(), p->PathLength()));
  }
  for (int i = 0; i < 20; ++i) p->PlaceInitialShip();
  EXPECT_EQ(p->ShipsAlive(), 2u);
  // A channel too short for a path: no ship ever.
  water(0, 41, 10, 42);
  pier(3, 40);
  SSShipProducer* none = nullptr;
  for (auto& [tile, producer] : layer->ShipProducers())
    if (producer != p) none = producer;
  ASSERT_NE(none, nullptr);
  for (int i = 0; i < 20; ++i) none->PlaceInitialShip();
  EXPECT_FALSE(none->PathValid());
  EXPECT_EQ(none->ShipsAlive(), 0u);
}

TEST_F(ShipCityTest, APierRemovedUnderASailingShipAndAParkedShipLoseNothing) {
  harbour();
  SSShipProducer* p = layer->ShipProducers().begin()->second;
  p->InitPathRelatedInfo();
  SSShip* s = p->CreateAShip();
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(s->MakeArrivingShip(p->Path(), p->PathLength()));
  SSShip* parked = p->CreateAShip();
  ASSERT_NE(parked, nullptr);
  ASSERT_TRUE(parked->MakeParkedShip(p->Path(), p->PathLength()));
  EXPECT_EQ(parked->CurrentIndex(), 6u);
  EXPECT_FALSE(parked->IsMoving());
  EXPECT_EQ(p->CreateAShip(), nullptr);  // the limit of 1020 reached
  frames(30);
  removeTile(placed.front());  // the producer's own pier tile
  EXPECT_TRUE(layer->ShipProducers().empty());
  frames(30);
  EXPECT_EQ(craft().ships, 2);
}

}  // namespace
