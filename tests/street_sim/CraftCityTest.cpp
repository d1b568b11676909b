// Aeroplanes, helicopters, boats and ships in a headless city on the
// bundle's data: runways worked out from their tiles (axis, begin, end,
// taxiway side, the 12-cell walk, which tiles join a manager), planes that
// land, taxi and take off holding the runway one at a time, helicopters by
// year and zoom and on dispatch, boats near marinas, ships on a water path
// to their berth; and removals of every kind under way leaving nothing
// behind.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/core/cRZDate.h"
#include "game/net/NetFixture.h"
#include "game/sim/tarnwick_gopolicelayer.h"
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

TEST_F(CraftCityTest, ATakeOffReachingColumnZeroFailsAndFreesTheRunway) {
  runwayRow(0, 6, 30);  // end at column 0
  SSAirTrafficManager* m = manager();
  zoom(8.0f);
  m->PlaceInitialPlanes();
  ASSERT_EQ(m->Planes().size(), 1u);
  SSAeroplane* p = m->Planes()[0];
  zoom(7.9f);  // no arrivals meanwhile
  ClassPtr<SSStrtSimOccupant> weak(p);
  bool held = false;
  int stage = 0;
  for (int i = 0; i < 4000 && weak; ++i) {
    held = held || m->RunwayHolder() == p;
    stage = p->Stage();
    frames(1, 100000);
  }
  EXPECT_FALSE(weak);
  EXPECT_EQ(stage, 13);  // it failed in the take-off climb
  EXPECT_TRUE(held);
  EXPECT_TRUE(m->Planes().empty());
  EXPECT_EQ(m->RunwayHolder(), nullptr);
  EXPECT_TRUE(m->TaxiwayPlanes().empty());
}

TEST_F(CraftCityTest, RunwayTilesChangedUnderPlanesRemoveThemAll) {
  runwayRow(20, 31, 30);
  SSAirTrafficManager* m = manager();
  zoom(8.0f);
  m->PlaceInitialPlanes();
  ASSERT_GE(m->Planes().size(), 1u);
  frames(50);
  // A tile joining the runway removes every plane; they are destroyed by
  // the occupant manager (checked by the leak checker).
  portTile(1, 32, 30);
  EXPECT_TRUE(m->Planes().empty());
  frames(2);
  EXPECT_EQ(craft().planes, 0);
  m->PlaceInitialPlanes();
  frames(5);
  // The city ends with planes under way.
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
