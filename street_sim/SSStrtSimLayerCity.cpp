// The street-simulation layer of one city: its life with the city, the
// producers it owns and keeps in step with the surface occupants, the
// animation tick, the weekly update and the following of the view.
#include <algorithm>
#include <cstring>
#include <functional>

#include "game/building/tarnwick_gopark.h"
#include "game/city/tarnwick_gocitysimulator.h"
#include "game/core/tarnwick_random.h"
#include "game/occupant/tarnwick_gonetworkoccupant.h"
#include "game/sim/tarnwick_goresidentiallayer.h"
#include "game/zone/tarnwick_port.h"
#include "gfx/sg/sgGridSorter.h"
#include "math/Math.h"
#include "platform/asset/AssetFactory.h"
#include "platform/log/logServer.h"
#include "street_sim/SSAeroplane.h"
#include "street_sim/SSAirTrafficManager.h"
#include "street_sim/SSBoatProducer.h"
#include "street_sim/SSHelicopterProducer.h"
#include "street_sim/SSOccupantManager.h"
#include "street_sim/SSRailVehicle.h"
#include "street_sim/SSShipProducer.h"
#include "street_sim/SSStrtSimLayer.h"
#include "street_sim/SSTrainProducer.h"
#include "street_sim/SSVehicle.h"
#include "street_sim/SSVehicleProducer.h"

using namespace Tarnwick;

// Keeps moving traffic on the map by steering reference-counted producers and clearing vehicles
// through the street occupant manager. _Init binds the layer to the city and creates the road and
// boat producers; insert and remove events on the surface then create and drop train, plane and
// ship producers. A view change decides where road vehicles may exist and whether trains run, and
// the first one also creates the helicopter producer. Frames reach the producers through
// _updateHost and DoAnimationTick, while the weekly pass only adjusts counts and the road
// producer's area. The event handlers do nothing until m_initialized is set.
SSStrtSimLayer::SSStrtSimLayer() {}

// One state is shared by all callers and lives as long as the program, so each draw here shifts
// the numbers later callers get. Reproducible traffic needs SeedRandom first and then the same
// order of draws.
RandomState& SSStrtSimLayer::Random() {
  static RandomState state;
  return state;
}

// Draws from a copy, so seeding the streets does not advance the city's own generator. The XOR
// makes the seed differ from the number the city itself will draw next.
void SSStrtSimLayer::SeedRandom(const RandomState& city) {
  RandomState copy = city;
  mt_srand(mt_rand(copy) ^ 0x63a1u, Random());
}

SSStrtSimLayer::~SSStrtSimLayer() {
  if (m_initialized) Shutdown();
  // The view listener outlives a shutdown (a new _Init does not add it
  // twice); a destroyed layer must not be called any more.
  StopListeningToTheView();
}

// Can be called repeatedly: the pointer doubles as the "is listening" flag and is cleared here, so
// a second call does nothing.
void SSStrtSimLayer::StopListeningToTheView() {
  if (m_viewListening) m_viewListening->removeListener<&SSStrtSimLayer::ProcessViewChange>(this);
  m_viewListening = nullptr;
}

// Gives back one reference rather than deleting, because vehicles may still hold the producer. The
// caller has to drop its own pointer as well.
void SSStrtSimLayer::ReleaseProducer(SSVehicleProducerBase* producer) {
  if (producer) producer->ReleaseProducerRef();
}

// ---------------------------------------------------------------------------
// Life with the city

bool SSStrtSimLayer::_Init(bool) {
  if (!m_city) return false;
  // m_viewListening remembers which city the listener sits on. A new _Init for the same city skips
  // this block; one for another city first detaches from the old one.
  if (m_viewListening != m_city) {
    StopListeningToTheView();
    m_city->addUniqueListener<&SSStrtSimLayer::ProcessViewChange>(this);
    m_viewListening = m_city;
  }
  m_emergencyState = 0;
  m_emergencyModeOn = false;
  // These are the last valid indices, not counts: with 256 cells the value is 255. Clamping and
  // the off-map test in DispatchHelicopter both treat them as inclusive.
  m_lastCellX = m_city->CellCountX() - 1;
  m_lastCellZ = m_city->CellCountZ() - 1;
  m_residentialLayer = m_city->GetResidentialLayer();
  m_surface = m_city->GetOccupantManager(0);
  if (m_surface) {
    m_surface->addUniqueListener<&SSStrtSimLayer::OccupantInserted>(this);
    m_surface->addUniqueListener<&SSStrtSimLayer::OccupantRemoved>(this);
  }
  m_ssOccupants = m_city->GetSSOccupantManager();
  // The layer owns these filters and reuses them for each removal pass. They must exist before the
  // first view change and stay alive until the last RemoveOccupants call in _Shutdown.
  m_testAutomata = new SSOccupantTestAutomata;
  m_testRoad = new SSOccupantTestRoadVehicle;
  m_testPeopleAndRoad = new SSOccupantTestPeopleAndRoadVehicles;
  m_testRail = new SSOccupantTestRailVehicle;
  m_testNonEmergency = new SSOccupantTestNonEmergencyRoadVehicle;
  m_testRectSet = new SSOccupantTestRoadVehicleRectSet;
  // The per-city static data is set up before the first producer is created; _Shutdown clears it
  // only after the producers are released and the vehicles removed.
  SSVehicle::CitySpecificStaticInit(m_city);
  SSVehicleProducer::CitySpecificStaticInit(m_city);
  SSTrainProducer::CitySpecificStaticInit(m_city);
  SSAirTrafficManager::CitySpecificStaticInit(m_city);
  SSHelicopterProducer::CitySpecificStaticInit(m_city);
  SSShipProducer::CitySpecificStaticInit(m_city);
  SSBoatProducer::CitySpecificStaticInit(m_city);
  m_roadProducer = new SSVehicleProducer;
  m_roadProducer->Init(spGlobalVclProducerAttrib);
  // This is the layer's own reference, which ReleaseProducer gives back in _Shutdown. Each
  // producer the layer stores gets one in the same way.
  m_roadProducer->AddProducerRef();
  m_boatProducer = new SSBoatProducer;
  m_boatProducer->Init();
  m_boatProducer->AddProducerRef();
  return true;
}

bool SSStrtSimLayer::_Shutdown() {
  // Leaves the simulator first, so that no weekly call can reach a layer whose producers are
  // already gone.
  SimulationEnd();
  // Surface events stop before the teardown, otherwise a removed occupant could change the
  // producer maps while they are being emptied.
  if (m_surface) m_surface->removeListeners(this);
  if (m_roadVehiclesOn) {
    // Production is switched off before the vehicles are removed, so the producer does not refill
    // the streets behind the removal.
    if (m_roadProducer) m_roadProducer->SetVehicleProduceState(false);
    if (m_ssOccupants) m_ssOccupants->RemoveOccupants(nullptr, m_testRoad);
    m_roadVehiclesOn = false;
  }
  m_trainsOn = false;
  if (m_roadProducer) {
    m_roadProducer->Shutdown();
    ReleaseProducer(m_roadProducer);
    m_roadProducer = nullptr;
  }
  for (auto& [tile, producer] : m_shipProducers) {
    producer->Shutdown();
    ReleaseProducer(producer);
  }
  m_shipProducers.clear();
  for (SSAirTrafficManager* m : m_airManagers) {
    m->Shutdown();
    ReleaseProducer(m);
  }
  m_airManagers.clear();
  // Unlike the other producers, these get no Shutdown call here: the layer only gives up its
  // reference, and trains still running keep their producer until they are removed below.
  for (auto& [cap, producer] : m_trainProducers) ReleaseProducer(producer);
  m_trainProducers.clear();
  // Holds the same pointers as the map but owns no references, so it has to be emptied along with
  // it.
  m_trainTicks.clear();
  if (m_boatProducer) {
    m_boatProducer->Shutdown();
    ReleaseProducer(m_boatProducer);
    m_boatProducer = nullptr;
  }
  if (m_helicopterProducer) {
    m_helicopterProducer->Shutdown();
    ReleaseProducer(m_helicopterProducer);
    m_helicopterProducer = nullptr;
  }
  // Every street vehicle goes; the trains among them give back the last
  // references of the producers released above.
  if (m_ssOccupants && m_testAutomata) m_ssOccupants->RemoveOccupants(nullptr, m_testAutomata);
  SSBoatProducer::CitySpecificStaticShutdown();
  SSShipProducer::CitySpecificStaticShutdown();
  SSHelicopterProducer::CitySpecificStaticShutdown();
  SSVehicle::CitySpecificStaticShutdown();
  SSVehicleProducer::CitySpecificStaticShutdown();
  SSTrainProducer::CitySpecificStaticShutdown();
  SSAirTrafficManager::CitySpecificStaticShutdown();
  m_surface = nullptr;
  m_ssOccupants = nullptr;
  // The filters go last, since the removal passes above still use them.
  delete m_testRail;
  delete m_testPeopleAndRoad;
  delete m_testNonEmergency;
  delete m_testRoad;
  delete m_testRectSet;
  delete m_testAutomata;
  m_testRail = nullptr, m_testPeopleAndRoad = nullptr, m_testNonEmergency = nullptr;
  m_testRoad = nullptr, m_testRectSet = nullptr, m_testAutomata = nullptr;
  m_residentialLayer = nullptr;
  return true;
}

// Orders by row, then by column, then by address. Without the address step two occupants in one
// cell would compare as equivalent, and an ordered set or map would keep only one of them.
// std::less gives a total order even for unrelated pointers, which a plain < does not promise.
bool SSOccupantByCell::operator()(const Tarnwick::goOccupant* a, const Tarnwick::goOccupant* b) const {
  uint32_t ax = 0, az = 0, bx = 0, bz = 0;
  a->GetLocationInCellCoords(ax, az);
  b->GetLocationInCellCoords(bx, bz);
  if (az != bz) return az < bz;
  if (ax != bx) return ax < bx;
  return std::less<const Tarnwick::goOccupant*>()(a, b);
}

// Places the first planes and ships even when there is no simulator to join, which also counts as
// success. The loader is started before the producers place anything.
bool SSStrtSimLayer::SimulationBegin() {
  StartBackgroundResLoader();
  for (SSAirTrafficManager* m : m_airManagers) m->PlaceInitialPlanes();
  for (auto& [tile, producer] : m_shipProducers) producer->PlaceInitialShip();
  goCitySimulator* sim = GetSimulator("LayerSim");
  if (!sim) return true;
  // A repeated begin takes the old registration out first, so the layer is not entered twice and
  // called twice a week.
  if (m_agentRegistered) sim->RemoveAgent(this);
  // The agent is tied to the city before it is added, so it is ready by the time the simulator can
  // call it.
  _InitAgent(this, m_city);
  m_agentRegistered = sim->AddAgent(this);
  return true;
}

bool SSStrtSimLayer::SimulationEnd() {
  // The flag is cleared even if the simulator is already gone, so a later SimulationBegin starts
  // afresh.
  if (m_agentRegistered)
    if (goCitySimulator* sim = GetSimulator("LayerSim")) sim->RemoveAgent(this);
  m_agentRegistered = false;
  return true;
}

// ---------------------------------------------------------------------------
// Ticks

bool SSStrtSimLayer::_updateHost(const DeltaTime& dt) {
  // The step is turned from seconds into whole microseconds, dropping any fraction: 0.25 becomes
  // 250000. The clocks in DoAnimationTick count in this unit.
  if (m_initialized) DoAnimationTick(unsigned(double(dt.step) * 1000000.0));
  return true;
}

// Without a city nothing holds, so the answer is false.
bool SSStrtSimLayer::TrafficHolds(goCity* city) {
  // The view's lock is read once a frame: a refresh can end between two
  // steps of one frame, at a point that depends on when the picture's loads
  // finish, and the traffic must not follow the machine's pace.
  return city && (city->GetSimSpeed() == kPaused || city->IsViewLockedThisFrame());
}

void SSStrtSimLayer::DoAnimationTick(unsigned int dt) {
  // Nothing is produced while the traffic holds (the vehicles' pass holds
  // in the same frames).
  if (TrafficHolds(m_city)) return;
  if (m_emergencyState == 1) {
    m_emergencyClock += dt;
    // State 1 is a waiting period measured in animation time, so a paused city does not use it up.
    // At 15000000 microseconds, which is 15 seconds, the state becomes 2, and UpdateVehicleView
    // applies it at once instead of waiting for the next camera move.
    if (m_emergencyClock > 14999999u) {
      m_emergencyState = 2;
      UpdateVehicleView();
    }
  }
  if (m_roadProducer) m_roadProducer->Tick(dt);
  for (SSAirTrafficManager* m : m_airManagers) m->Tick(dt);
  // By index: a tick that changed the producers leaves the walk defined.
  for (size_t i = 0; i < m_trainTicks.size(); ++i) m_trainTicks[i]->Tick(dt);
  for (auto& [tile, producer] : m_shipProducers) producer->Tick(dt);
  if (m_helicopterProducer) m_helicopterProducer->Tick(dt);
  if (m_boatProducer) m_boatProducer->Tick(dt);
  // A trace line each second of animation.
  if (m_city && m_city->IsTracing()) {
    m_traceClock += dt;
    if (m_traceClock >= 1000000u) {
      // Keeps the remainder rather than resetting to zero, so the trace does not drift: a clock at
      // 1030000 restarts from 30000.
      m_traceClock %= 1000000u;
      int road = 0, trains = 0, cars = 0;
      CountVehicles(road, trains, cars);
      const tCraftCount craft = CountCraft();
      m_city->_trace("day %u streets road %d trains %d cars %d planes %d helicopters %d boats %d ships %d",
                     m_city->GetSimDate().DayNumber(), road, trains, cars, craft.planes, craft.helicopters, craft.boats,
                     craft.ships);
      // Each runway: the stage of the plane holding it and the planes on
      // its taxiway.
      for (size_t i = 0; i < m_airManagers.size(); ++i) {
        const SSAirTrafficManager* m = m_airManagers[i];
        m_city->_trace("day %u streets runway %zu holder stage %d taxiing %zu", m_city->GetSimDate().DayNumber(), i,
                       m->RunwayHolder() ? m->RunwayHolder()->Stage() : -1, m->TaxiwayPlanes().size());
      }
      // Each dispatched helicopter: what it does and where.
      SSOccupantIterator it;
      if (m_ssOccupants) {
        m_ssOccupants->GetIterator(it);
        it.Init(nullptr, nullptr);
      }
      for (SSStrtSimOccupant* o = m_ssOccupants ? it.Current() : nullptr; o; o = it.Next())
        if (const SSHelicopter* h = hxCast<SSHelicopter>(o); h && !h->IsOrdinary()) {
          unsigned x = 0, z = 0;
          h->GetLocationInCellCoords(x, z);
          m_city->_trace("day %u streets helicopter %s at %u,%u", m_city->GetSimDate().DayNumber(), h->Activity(), x, z);
        }
    }
  }
}

// Returns fixed literals that the counting methods compare by text, so renaming one here means
// changing it there too. Null marks an occupant that is none of these kinds, and callers skip it.
// A vehicle whose network kind is not 0 counts as a train.
const char* SSStrtSimLayer::KindOf(SSStrtSimOccupant* o) {
  if (hxCast<SSAeroplane>(o)) return "plane";
  if (hxCast<SSHelicopter>(o)) return "helicopter";
  if (hxCast<SSBoat>(o)) return "boat";
  if (hxCast<SSShip>(o)) return "ship";
  const SSVehicle* v = hxCast<SSVehicle>(o);
  if (!v) return nullptr;
  return v->NetworkKind() == 0 ? "road" : "train";
}

void SSStrtSimLayer::CountVehicles(int& road, int& trains, int& cars) const {
  road = trains = cars = 0;
  if (!m_ssOccupants) return;
  SSOccupantIterator it;
  m_ssOccupants->GetIterator(it);
  it.Init(nullptr, nullptr);
  for (SSStrtSimOccupant* o = it.Current(); o; o = it.Next()) {
    const char* kind = KindOf(o);
    if (!kind) continue;
    // A rail vehicle with a leader is a car being pulled, one without heads a train. An engine
    // with three cars therefore adds 1 to trains and 3 to cars.
    if (std::strcmp(kind, "road") == 0) ++road;
    else if (std::strcmp(kind, "train") == 0) ++(hxCast<SSVehicle>(o)->Leader() ? cars : trains);
  }
}

SSStrtSimLayer::tCraftCount SSStrtSimLayer::CountCraft() const {
  tCraftCount c;
  if (!m_ssOccupants) return c;
  SSOccupantIterator it;
  m_ssOccupants->GetIterator(it);
  it.Init(nullptr, nullptr);
  for (SSStrtSimOccupant* o = it.Current(); o; o = it.Next()) {
    const char* kind = KindOf(o);
    if (!kind) continue;
    if (std::strcmp(kind, "plane") == 0) ++c.planes;
    else if (std::strcmp(kind, "helicopter") == 0) ++c.helicopters;
    else if (std::strcmp(kind, "boat") == 0) ++c.boats;
    else if (std::strcmp(kind, "ship") == 0) ++c.ships;
  }
  return c;
}

// Takes a snapshot by value, so the result stays usable after the occupants have gone. Road
// vehicles, trains and boats get no state text; planes and ships report a stage number and
// helicopters their activity.
std::vector<SSStrtSimLayer::tSighting> SSStrtSimLayer::Sightings() const {
  std::vector<tSighting> seen;
  if (!m_ssOccupants) return seen;
  SSOccupantIterator it;
  m_ssOccupants->GetIterator(it);
  it.Init(nullptr, nullptr);
  for (SSStrtSimOccupant* o = it.Current(); o; o = it.Next()) {
    tSighting s;
    s.kind = KindOf(o);
    if (!s.kind) continue;
    if (const SSAeroplane* p = hxCast<SSAeroplane>(o)) s.state = "stage " + std::to_string(p->Stage());
    else if (const SSShip* ship = hxCast<SSShip>(o)) s.state = "stage " + std::to_string(ship->Stage());
    else if (const SSHelicopter* h = hxCast<SSHelicopter>(o)) s.state = h->Activity();
    o->GetLocationInCellCoords(s.x, s.z);
    o->GetLocation(s.at);
    seen.push_back(std::move(s));
  }
  return seen;
}

// Intervals other than the weekly one are accepted and ignored.
bool SSStrtSimLayer::Simulate(tExecutionInterval interval) {
  if (interval != kExecutionInterval_Week) return true;
  return _updateWeekly();
}

// Below 1000 people there are no boats and below 4000 there is one; from 4000 there are two, plus
// one for each full 10000 above that. So 13999 gives 2, 14000 gives 3, and the cap of 15 is
// reached at 134000. The subtraction cannot wrap, because smaller values were handled before it.
uint32_t SSStrtSimLayer::BoatsForPopulation(uint32_t p) {
  const uint32_t boats = p < 1000 ? 0 : p < 4000 ? 1 : 2 + (p - 4000) / 10000;
  return std::min<uint32_t>(boats, 15);
}

// Same shape as the boat rule: 2999 gives 0, 3000 gives 1, 20000 gives 2, and the cap of 5 is
// reached at 110000.
uint32_t SSStrtSimLayer::HelicoptersForPopulation(uint32_t p) {
  const uint32_t helicopters = p < 3000 ? 0 : p < 20000 ? 1 : 2 + (p - 20000) / 30000;
  return std::min<uint32_t>(helicopters, 5);
}

// Sets wanted totals rather than adding to them, so applying the same population twice is
// harmless. The helicopter producer may not exist yet; UpdateHelicopterView sets its count when it
// creates it.
void SSStrtSimLayer::ApplyPopulation(uint32_t p) {
  if (m_boatProducer) m_boatProducer->SetNumberOfBoatsToProduce(BoatsForPopulation(p));
  if (m_helicopterProducer) m_helicopterProducer->SetWantedHelicopterCount(HelicoptersForPopulation(p));
}

bool SSStrtSimLayer::_updateWeekly() {
  if (m_roadVehiclesOn && m_roadProducer) m_roadProducer->UpdateSimRect();
  // A city without a residential layer counts as having no people, which brings the boat and
  // helicopter targets to zero.
  ApplyPopulation(m_residentialLayer ? m_residentialLayer->GetPopulation() : 0);
  for (AssetFactory* f : {spVehicles, spScripts, spProducers, spBlocks, spPaths})
    if (f) f->update(true);
  return true;
}

// ---------------------------------------------------------------------------
// Services

bool SSStrtSimLayer::GetAnEmergencyVehicleResInstId(uint32_t& id) {
  static const uint32_t kIds[kEmergencyVehicleCount] = {0x2b, 0x29, 0x1c};
  // Picks one of the table's entries through the streets' shared generator, so each call also
  // moves that sequence on. The table must keep kEmergencyVehicleCount entries.
  id = kIds[RandomUint32Uniform(kEmergencyVehicleCount, SSStrtSimLayer::Random())];
  return true;
}

// Returns null without a producer, for a trip that ends where it starts, or when either cell is
// off the map. No producer exists before the first view change, so a dispatch before that also
// gets null.
SSStrtSimOccupant* SSStrtSimLayer::DispatchHelicopter(uint32_t fromX, uint32_t fromZ, uint32_t toX, uint32_t toZ) {
  if (!m_helicopterProducer || (fromX == toX && fromZ == toZ)) return nullptr;
  if (fromX > m_lastCellX || toX > m_lastCellX || fromZ > m_lastCellZ || toZ > m_lastCellZ) {
    TW_LOG_ERROR("^Rcell (%u, %u) or (%u, %u) is off the map.^^\f", fromX,
                          fromZ, toX, toZ);
    return nullptr;
  }
  return m_helicopterProducer->DispatchHelicopter(fromX, fromZ, toX, toZ);
}

void SSStrtSimLayer::RevokeDispatchedHelicopter(SSStrtSimOccupant* occupant) {
  // Null and occupants that are not helicopters are ignored. The mission is ended but the
  // helicopter is not removed here.
  if (SSHelicopter* h = occupant ? hxCast<SSHelicopter>(occupant) : nullptr) h->EndDispatchMission();
}

// After true the helicopter has been destroyed and the caller must drop its pointer. After false
// it was either not a helicopter or was only told to end its mission.
bool SSStrtSimLayer::RemoveDispatchedHelicopter(SSStrtSimOccupant* occupant) {
  SSHelicopter* h = occupant ? hxCast<SSHelicopter>(occupant) : nullptr;
  if (!h) return false;
  // One the manager does not hold (any more) is at least sent home.
  if (m_ssOccupants && m_ssOccupants->RemoveOccupantAndDestroy(h)) return true;
  h->EndDispatchMission();
  return false;
}

// ---------------------------------------------------------------------------
// Surface occupants

int SSStrtSimLayer::PortTypeOf(goOccupant* occupant) {
  const goOccupant::Data* data = occupant->GetAttribData();
  const Port::Data* port = data ? hxCast<const Port::Data>(data) : nullptr;
  return port ? port->mPortType : -1;
}

// Rebuilds the flat tick list from the map. It must run after each insertion or erasure, because
// DoAnimationTick walks this list and not the map.
void SSStrtSimLayer::TrainProducersChanged() {
  m_trainTicks.clear();
  for (const auto& [cap, producer] : m_trainProducers) m_trainTicks.push_back(producer);
}

e_evResult SSStrtSimLayer::OccupantInserted(const goOccupantManager::geInserted* ev) {
  goOccupant* occupant = ev ? ev->occupant : nullptr;
  if (!occupant || !m_initialized) return EV_RESULT_NONE;
  // Runs before the branches below, since they return early and the road producer must hear of
  // each inserted occupant whatever its kind.
  if (m_roadProducer) m_roadProducer->AddVehicleTypeInfoForOccupant(occupant);
  // A transit tile's traffic block is made as the tile arrives, so that
  // vehicles reaching it for the first time find it ready rather than
  // loading it in the middle of a frame.
  if (goTransitOccupant* transit = hxCast<goTransitOccupant>(occupant)) transit->GetStreetSimPart();
  if (hxCast<goRailEndcap>(occupant)) {
    // One producer belongs to one end cap. The count test keeps a repeated insert event from
    // overwriting the stored pointer, which would lose a reference.
    if (spTrainProducerAttrib.get() && !m_trainProducers.count(occupant)) {
      SSTrainProducer* producer = new SSTrainProducer;
      producer->AddProducerRef();
      // The producer takes over the current train state, so one built while the view is zoomed out
      // stays quiet until UpdateTrainsView turns trains on.
      producer->SetVehicleProduceState(m_trainsOn);
      producer->Init(occupant, spTrainProducerAttrib);
      m_trainProducers[occupant] = producer;
      TrainProducersChanged();
    }
    return EV_RESULT_NONE;
  }
  const int port = PortTypeOf(occupant);
  if (port >= 0) {
    // Type 1 goes to the runway handling and type 9 to the pier handling, while type 2 makes each
    // manager work out its taxiway side. Any port returns here and never reaches the marina test.
    if (port == 1) RunwayTileAdded(occupant);
    else if (port == 2) for (SSAirTrafficManager* m : m_airManagers) m->DetermineTaxiwaySide();
    else if (port == 9) PierAdded(occupant);
    return EV_RESULT_NONE;
  }
  if (hxCast<goMarina>(occupant) && m_boatProducer) m_boatProducer->MarinaInsertedIntoCity(occupant);
  return EV_RESULT_NONE;
}

e_evResult SSStrtSimLayer::OccupantRemoved(const goOccupantManager::geRemoved* ev) {
  goOccupant* occupant = ev ? ev->occupant : nullptr;
  if (!occupant || !m_initialized) return EV_RESULT_NONE;
  if (hxCast<goRailEndcap>(occupant)) {
    auto it = m_trainProducers.find(occupant);
    if (it != m_trainProducers.end()) {
      SSTrainProducer* producer = it->second;
      // The map entry and the tick list are brought up to date before the reference is released;
      // the release may destroy the producer, and a stale pointer would then be ticked.
      m_trainProducers.erase(it);
      TrainProducersChanged();
      // The trains still running keep the producer alive; it is no longer ticked.
      ReleaseProducer(producer);
    }
  } else if (const int port = PortTypeOf(occupant); port >= 0) {
    if (port == 1) RunwayTileRemoved(occupant);
    else if (port == 9) PierRemoved(occupant);
  } else if (hxCast<goMarina>(occupant) && m_boatProducer) {
    m_boatProducer->MarinaRemovedFromCity(occupant);
  }
  // None of the branches above return, so the road producer hears of each removal, mirroring the
  // insert side.
  if (m_roadProducer) m_roadProducer->RemoveVehicleTypeInfoForOccupant(occupant);
  return EV_RESULT_NONE;
}

// An existing manager that accepts the tile as connected takes it, so a runway built tile by tile
// does not get a manager per tile. Only a tile nobody accepts starts a new one, and only if the
// attributes name an asset that can be had.
void SSStrtSimLayer::RunwayTileAdded(goOccupant* tile) {
  for (SSAirTrafficManager* m : m_airManagers)
    if (m->AddRunwayTileIfConnected(tile)) return;
  if (spAeroplaneManagerAttrib.isEmpty()) return;
  if (!spAeroplaneManagerAttrib.get()) return;
  SSAirTrafficManager* m = new SSAirTrafficManager;
  m->Init(tile, spAeroplaneManagerAttrib);
  m->AddProducerRef();
  m_airManagers.push_back(m);
}

void SSStrtSimLayer::RunwayTileRemoved(goOccupant* tile) {
  for (auto it = m_airManagers.begin(); it != m_airManagers.end(); ++it)
    if ((*it)->RunwayTile() == tile) {
      SSAirTrafficManager* m = *it;
      // The erase makes the iterator invalid, which is why the pointer is copied out first and the
      // loop is left by return.
      m_airManagers.erase(it);
      m->Shutdown();
      ReleaseProducer(m);
      return;
    }
}

// The producer is filed under the tile that started it. Tiles that join later are passed to the
// producer and get no map entry of their own.
void SSStrtSimLayer::PierAdded(goOccupant* tile) {
  for (auto& [first, producer] : m_shipProducers)
    if (producer->AddPierTileIfConnected(tile)) return;
  SSShipProducer* producer = new SSShipProducer;
  producer->Init(tile);
  producer->AddProducerRef();
  m_shipProducers[tile] = producer;
}

// Only the tile a producer is filed under ends it; for any other pier tile the lookup fails and
// nothing happens.
void SSStrtSimLayer::PierRemoved(goOccupant* tile) {
  auto it = m_shipProducers.find(tile);
  if (it == m_shipProducers.end()) return;
  SSShipProducer* producer = it->second;
  m_shipProducers.erase(it);
  producer->Shutdown();
  ReleaseProducer(producer);
}

// ---------------------------------------------------------------------------
// View following

void SSStrtSimLayer::SubtractRect(const sIGZRectUint32& a, const sIGZRectUint32& b, sIGZRectUint32* pieces,
                                  int& count) {
  count = 0;
  if (a.x1 < b.x0 || b.x1 < a.x0 || a.z1 < b.z0 || b.z1 < a.z0) {
    pieces[count++] = a;
    return;
  }
  // The side strips take the full height of a, and the strips above and below are limited to the
  // shared columns, so no corner is counted twice. b.x0 - 1 cannot wrap, since b.x0 is greater
  // than a.x0 here.
  if (a.x0 < b.x0) pieces[count++] = sIGZRectUint32(a.x0, a.z0, b.x0 - 1, a.z1);
  if (a.x1 > b.x1) pieces[count++] = sIGZRectUint32(b.x1 + 1, a.z0, a.x1, a.z1);
  const uint32_t mx0 = std::max(a.x0, b.x0), mx1 = std::min(a.x1, b.x1);
  if (mx0 <= mx1) {
    if (a.z0 < b.z0) pieces[count++] = sIGZRectUint32(mx0, a.z0, mx1, b.z0 - 1);
    if (a.z1 > b.z1) pieces[count++] = sIGZRectUint32(mx0, b.z1 + 1, mx1, a.z1);
  }
}

sIGZRectUint32 SSStrtSimLayer::ViewRectInCityCells(const cTW3CityBounds& bounds, int rotation) const {
  // The two corners, in render cells, turned back with the view's own
  // mapping; the rectangle is their extent. (The view sends its last cell,
  // so the corners are cells of the rectangle under every rotation.)
  const int rx0 = bounds.min.x >> 8, rz0 = bounds.min.z >> 8, rx1 = bounds.max.x >> 8, rz1 = bounds.max.z >> 8;
  int ax = rx0, az = rz0, bx = rx1, bz = rz1;
  const sg::e_rotation saved = sg::mCurrentRotation;
  // The mapping works with the global rotation, so it is set for the two calls and put back
  // afterwards; leaving it changed would turn the rest of the drawing.
  sg::mCurrentRotation = sg::e_rotation(rotation & 3);
  sg::RenderTileToSimTile(rx0, rz0, ax, az);
  sg::RenderTileToSimTile(rx1, rz1, bx, bz);
  sg::mCurrentRotation = saved;
  // Negative values are caught before the unsigned comparison, where they would look huge. The
  // corners are sorted by min and max because a rotation can swap them.
  auto clampTo = [](int v, uint32_t last) { return uint32_t(v < 0 ? 0 : uint32_t(v) > last ? int(last) : v); };
  return sIGZRectUint32(clampTo(std::min(ax, bx), m_lastCellX), clampTo(std::min(az, bz), m_lastCellZ),
                        clampTo(std::max(ax, bx), m_lastCellX), clampTo(std::max(az, bz), m_lastCellZ));
}

e_evResult SSStrtSimLayer::ProcessViewChange(const goCity::geViewUpdated* ev) {
  if (!ev || !m_initialized) return EV_RESULT_NONE;
  const sIGZRectUint32 view = ViewRectInCityCells(ev->bounds2, int(sg::mCurrentRotation));
  const uint32_t cx = (view.x0 + view.x1) / 2, cz = (view.z0 + view.z1) / 2;
  // The coordinates are unsigned, so the smaller is taken from the larger on each axis to avoid
  // wrapping.
  const uint32_t moved = (cx > m_viewCentreX ? cx - m_viewCentreX : m_viewCentreX - cx) +
                         (cz > m_viewCentreZ ? cz - m_viewCentreZ : m_viewCentreZ - cz);
  // Movement is measured from the last accepted centre, not the last event, so a slow pan still
  // adds up: from 10, a centre at 11 is ignored and one at 12 is taken.
  if (ev->zoom == m_zoom && ev->view == m_viewMode && moved <= 1) return EV_RESULT_NONE;
  m_zoom = ev->zoom;
  m_viewMode = ev->view;
  m_viewRect = view;
  m_viewCentreX = cx;
  m_viewCentreZ = cz;
  // Road vehicles get a margin of two cells around the view, cut off at the map edge. With x0 at 5
  // the margin starts at 3; with x0 at 1 it starts at 0, where a plain subtraction would wrap.
  m_wantedRect.x1 = std::min(view.x1 + 2, m_lastCellX);
  m_wantedRect.z1 = std::min(view.z1 + 2, m_lastCellZ);
  m_wantedRect.x0 = view.x0 <= 2 ? 0 : view.x0 - 2;
  m_wantedRect.z0 = view.z0 <= 2 ? 0 : view.z0 - 2;
  UpdateVehicleView();
  UpdateTrainsView();
  UpdateHelicopterView();
  if (m_city && m_city->IsTracing())
    m_city->_trace("day %u streets view zoom %.2f mode %d cells %u,%u..%u,%u", m_city->GetSimDate().DayNumber(),
                   double(m_zoom), int(m_viewMode), view.x0, view.z0, view.x1, view.z1);
  return EV_RESULT_NONE;
}

void SSStrtSimLayer::UpdateVehicleView() {
  // The two lists describe the latest call only, so they are emptied even when nothing changes.
  m_lastRemoved.clear();
  m_lastFilled.clear();
  const bool shown = m_zoom >= SSVehicle::sBirthZoomLevel && m_viewMode == kSurfaceView;
  if (!m_roadProducer) return;
  if (!shown) {
    if (m_roadVehiclesOn) {
      m_roadProducer->SetVehicleProduceState(false);
      if (m_ssOccupants) m_ssOccupants->RemoveOccupants(nullptr, m_testRoad);
      m_roadVehiclesOn = false;
    }
    return;
  }
  if (!m_roadVehiclesOn) {
    // Coming from hidden, there is no old area to compare with, so the whole wanted rectangle is
    // filled. Emergency mode is set before the fill so that it already applies to these vehicles.
    m_roadVehiclesOn = true;
    m_roadProducer->SetVehicleProduceState(true);
    m_vehicleRect = m_wantedRect;
    m_roadProducer->SetSimRect(m_vehicleRect);
    if (m_emergencyState == 2) {
      m_roadProducer->SetEmergencyMode(true);
      m_emergencyModeOn = true;
    }
    m_lastFilled.push_back(m_vehicleRect);
    m_roadProducer->PutVehiclesInRect(m_vehicleRect);
    return;
  }
  if (m_emergencyState == 2 && !m_emergencyModeOn) {
    m_roadProducer->SetEmergencyMode(true);
    m_emergencyModeOn = true;
    // Ordinary vehicles already on the streets would otherwise drive on after the switch to
    // emergency mode.
    if (m_ssOccupants) m_ssOccupants->RemoveOccupants(nullptr, m_testNonEmergency);
  } else if (m_emergencyState != 2 && m_emergencyModeOn) {
    m_roadProducer->SetEmergencyMode(false);
    m_emergencyModeOn = false;
  }
  if (m_wantedRect == m_vehicleRect) return;
  sIGZRectUint32 pieces[4];
  int count = 0;
  // Only the difference is touched, so vehicles in the shared area drive on. If x moves from
  // 10..20 to 12..22, columns 10..11 are cleared and 21..22 filled. Both subtractions need the old
  // rectangle, so m_vehicleRect changes only after the second.
  SubtractRect(m_vehicleRect, m_wantedRect, pieces, count);
  if (count > 0) {
    m_lastRemoved.assign(pieces, pieces + count);
    m_testRectSet->SetRectangles(pieces, count);
    if (m_ssOccupants) m_ssOccupants->RemoveOccupants(nullptr, m_testRectSet);
  }
  SubtractRect(m_wantedRect, m_vehicleRect, pieces, count);
  m_vehicleRect = m_wantedRect;
  m_roadProducer->SetSimRect(m_vehicleRect);
  for (int i = 0; i < count; ++i) {
    m_lastFilled.push_back(pieces[i]);
    m_roadProducer->PutVehiclesInRect(pieces[i]);
  }
}

// Acts only when the zoom crosses the threshold, and unlike road vehicles trains do not depend on
// the view mode for being on. Producers are stopped before the trains are removed, so none are
// added behind the removal.
void SSStrtSimLayer::UpdateTrainsView() {
  SSRailVehicle::sCurrentViewType = m_viewMode;
  if (m_zoom < SSVehicle::sBirthZoomLevel && m_trainsOn) {
    m_trainsOn = false;
    for (auto& [cap, producer] : m_trainProducers) producer->SetVehicleProduceState(false);
    if (m_ssOccupants) m_ssOccupants->RemoveOccupants(nullptr, m_testRail);
  } else if (m_zoom >= SSVehicle::sBirthZoomLevel && !m_trainsOn) {
    m_trainsOn = true;
    for (auto& [cap, producer] : m_trainProducers) producer->SetVehicleProduceState(true);
  }
}

void SSStrtSimLayer::UpdateHelicopterView() {
  // Created once, on the first accepted view change, and kept until _Shutdown. The wanted count is
  // set straight away, so helicopters need not wait for the next weekly update.
  if (m_helicopterProducer) return;
  m_helicopterProducer = new SSHelicopterProducer;
  m_helicopterProducer->Init(spHelicopterProducerAttrib);
  m_helicopterProducer->AddProducerRef();
  const uint32_t p = m_residentialLayer ? m_residentialLayer->GetPopulation() : 0;
  m_helicopterProducer->SetWantedHelicopterCount(HelicoptersForPopulation(p));
}
