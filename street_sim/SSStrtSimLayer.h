// The street-simulation layer: the animated vehicles on the networks. Its
// class-wide side owns the five asset factories through which every street
// description is loaded and shared, the file-path builders and getters of
// those descriptions, the attributes held for a whole city, the line reader
// of the attribute text files and the background thread that preloads the
// key vehicle descriptions once per program run. A layer object runs the
// street simulation of one city: it owns the producers, keeps them in step
// with the surface occupants, follows the view, ticks the producers every
// frame and sets the wanted boats and helicopters every week.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "game/city/tarnwick_gocity.h"
#include "game/city/tarnwick_gocitylayer.h"
#include "game/occupant/sIGZRectUint32.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "platform/asset/Asset.h"
#include "platform/file/File.h"
#include "math/RandomState.h"

class AssetFactory;
class SSAirTrafficManager;
class SSAirTrafficManagerAttrib;
class SSBoatProducer;
class SSHelicopterProducer;
class SSOccupantManager;
class SSOccupantTestAutomata;
class SSOccupantTestNonEmergencyRoadVehicle;
class SSOccupantTestPeopleAndRoadVehicles;
class SSOccupantTestRailVehicle;
class SSOccupantTestRoadVehicle;
class SSOccupantTestRoadVehicleRectSet;
class SSShipProducer;
class SSStrtSimOccupant;
class SSStrtSimScript;
class SSTrainProducer;
class SSTrainProducerAttrib;
class SSVehicleProducer;
class SSVehicleProducerAttrib;
class SSVehicleProducerBase;
namespace Tarnwick {
class goResidentialLayer;
}
class SSVehicleAttrib;
class SSVehiclePathAttrib;
class SSStrtSimTrBlockAttrib;

// Orders the occupants that found producers by their cells (z, then x; the
// address only between two in one cell), so that a seeded city ticks its
// producers, and offers them new tiles, in the same order on every run,
// whatever addresses the allocator gave the occupants.
struct SSOccupantByCell {
  bool operator()(const Tarnwick::goOccupant* a, const Tarnwick::goOccupant* b) const;
};

class SSStrtSimLayer : public Tarnwick::goCityLayer, public Tarnwick::ICityAgent {
  HX_CLASS(SSStrtSimLayer)
public:
  enum { kKeyVehicleCount = 15, kEmergencyVehicleCount = 3 };
  // The block kind whose rotation 0 is held for the whole city.
  static constexpr uint32_t kDefaultBlockId = 0x1d00;
  // Road vehicles show in this view mode only (the surface view).
  static constexpr int32_t kSurfaceView = 1;

  SSStrtSimLayer();
  // Shuts an initialised layer down and stops listening to the city's view.
  ~SSStrtSimLayer() override;

  // --- the city's calls ------------------------------------------------------
  // The class-wide resources (factories and held attributes).
  void StaticInit() override { InitResources(); }
  void StaticShutdown() override { ShutdownResources(); }
  bool _Init(bool newCity) override;
  bool _Shutdown() override;
  // Starts the background loader and joins the layer simulator weekly.
  bool SimulationBegin() override;
  bool SimulationEnd() override;
  // The animation tick.
  bool _updateHost(const DeltaTime& dt) override;

  // --- agent -----------------------------------------------------------------
  bool Simulate(Tarnwick::tExecutionInterval interval) override;
  Tarnwick::tExecutionInterval MinimumExecutionInterval() const override { return Tarnwick::kExecutionInterval_Week; }
  bool IsAgentLocking() const override { return true; }

  // --- the layer's work --------------------------------------------------------
  // Ticks every producer once (nothing while the traffic holds).
  void DoAnimationTick(unsigned int microseconds);
  // The street traffic holds while the player has paused the city and in a
  // frame that began with the view locked for a refresh: no producer makes
  // or sends a vehicle and no vehicle moves (vehicles added or removed
  // meanwhile still join or leave).
  static bool TrafficHolds(Tarnwick::goCity* city);
  bool _updateWeekly();
  // The wanted boats and helicopters of a residential population.
  void ApplyPopulation(uint32_t population);
  // The live road vehicles, trains (rail heads) and rail cars.
  void CountVehicles(int& road, int& trains, int& cars) const;
  struct tCraftCount {
    int planes = 0, helicopters = 0, boats = 0, ships = 0;
  };
  // The live aeroplanes, helicopters, boats and ships.
  tCraftCount CountCraft() const;
  // A live vehicle as watchers name it: its kind ("road", "train" for rail
  // heads and cars, "plane", "helicopter", "boat" or "ship"), what it does
  // ("stage N" for planes and ships, a helicopter's activity, else empty),
  // its cell and its location (1/256 cell, with its altitude: craft fly
  // high above the cell).
  struct tSighting {
    const char* kind = "";
    std::string state;
    unsigned x = 0, z = 0;
    cTW3CityCoord at;
  };
  std::vector<tSighting> Sightings() const;
  // The kind Sightings() gives an occupant; null for none of them.
  static const char* KindOf(SSStrtSimOccupant* occupant);
  // The street simulation's random sequence: every vehicle, train, craft
  // and producer draws from it and never from the city's, so what the view
  // shows and how long it looks leave the city's course as it was.
  static RandomState& Random();
  // Seeds Random() from the city's random state, which it leaves as it is:
  // a city started from a seed, or restored from a save, replays the same
  // traffic.
  static void SeedRandom(const RandomState& city);
  // The wanted boats and helicopters of a population.
  static uint32_t BoatsForPopulation(uint32_t population);
  static uint32_t HelicoptersForPopulation(uint32_t population);

  e_evResult ProcessViewChange(const Tarnwick::goCity::geViewUpdated* ev);
  e_evResult OccupantInserted(const Tarnwick::goOccupantManager::geInserted* ev);
  e_evResult OccupantRemoved(const Tarnwick::goOccupantManager::geRemoved* ev);
  void UpdateVehicleView();
  void UpdateTrainsView();
  void UpdateHelicopterView();
  // a minus b as at most four disjoint rectangles (inclusive bounds).
  static void SubtractRect(const sIGZRectUint32& a, const sIGZRectUint32& b, sIGZRectUint32* pieces, int& count);
  // The view's cell rectangle under the rotation, turned back into city
  // cells (micro units in, cells out), clamped to the map.
  sIGZRectUint32 ViewRectInCityCells(const cTW3CityBounds& bounds, int rotation) const;
  bool CellIsInVehicleSimRect(uint32_t x, uint32_t z) const {
    return x >= m_vehicleRect.x0 && x <= m_vehicleRect.x1 && z >= m_vehicleRect.z0 && z <= m_vehicleRect.z1;
  }

  bool GetAnEmergencyVehicleResInstId(uint32_t& id);
  // Sends a helicopter from one cell to another. Null when the cells are
  // equal or there is no helicopter producer.
  SSStrtSimOccupant* DispatchHelicopter(uint32_t fromX, uint32_t fromZ, uint32_t toX, uint32_t toZ);
  // Ends a helicopter's dispatch mission; anything that is not a helicopter
  // (null included) is left alone.
  void RevokeDispatchedHelicopter(SSStrtSimOccupant* helicopter);
  // Takes a dispatched helicopter off the city at once (it is destroyed by
  // the street-simulation occupant manager); false (the helicopter sent
  // home instead) when the manager does not hold it.
  bool RemoveDispatchedHelicopter(SSStrtSimOccupant* helicopter);
  // Sets the emergency state (0 normal, 1 pending, 2 emergency).
  void SetEmergencyState(int32_t state) { m_emergencyState = state; }

  // --- read-outs -------------------------------------------------------------
  SSVehicleProducer* RoadVehicleProducer() const { return m_roadProducer; }
  using tTrainProducers = std::map<Tarnwick::goOccupant*, SSTrainProducer*, SSOccupantByCell>;
  using tShipProducers = std::map<Tarnwick::goOccupant*, SSShipProducer*, SSOccupantByCell>;
  const tTrainProducers& TrainProducers() const { return m_trainProducers; }
  const tShipProducers& ShipProducers() const { return m_shipProducers; }
  const std::vector<SSAirTrafficManager*>& AirTrafficManagers() const { return m_airManagers; }
  SSBoatProducer* BoatProducer() const { return m_boatProducer; }
  SSHelicopterProducer* HelicopterProducer() const { return m_helicopterProducer; }
  bool RoadVehiclesOn() const { return m_roadVehiclesOn; }
  bool TrainsOn() const { return m_trainsOn; }
  float Zoom() const { return m_zoom; }
  int32_t ViewMode() const { return m_viewMode; }
  const sIGZRectUint32& VehicleRect() const { return m_vehicleRect; }
  const sIGZRectUint32& WantedVehicleRect() const { return m_wantedRect; }
  const sIGZRectUint32& ViewRect() const { return m_viewRect; }
  int32_t EmergencyState() const { return m_emergencyState; }
  bool EmergencyModeOn() const { return m_emergencyModeOn; }
  // The rectangles last handed to the rectangle-set test for removal.
  const std::vector<sIGZRectUint32>& LastRemovedPieces() const { return m_lastRemoved; }
  // The rectangles last filled with road vehicles.
  const std::vector<sIGZRectUint32>& LastFilledPieces() const { return m_lastFilled; }

  // --- class-wide ------------------------------------------------------------
  // Makes the factories and loads the held attributes (again after a
  // shutdown; a second call without shutdown does nothing).
  static void InitResources();
  // Joins the loader, releases the key vehicles and held attributes, then
  // destroys the factories. Nothing when not initialised.
  static void ShutdownResources();
  static bool ResourcesReady() { return spBlocks != nullptr; }
  // The traffic-block and path factories (null before InitResources).
  static AssetFactory* BlockFactory() { return spBlocks; }
  static AssetFactory* PathFactory() { return spPaths; }
  static AssetFactory* VehicleFactory() { return spVehicles; }

  // Path builders: register "...%08x..." of the id and answer the reference.
  static HX_FILE_REF MakeVehicleAttribPath(uint32_t id);
  static HX_FILE_REF MakeVehiclePathAttribPath(uint32_t id);
  static HX_FILE_REF MakeVehicleProducerAttribPath(uint32_t id);
  static HX_FILE_REF MakeSSTrBlockAttribPath(uint32_t id);
  static HX_FILE_REF MakeScriptPath(uint32_t id);
  static HX_FILE_REF MakeSpritePath(uint32_t id);
  static HX_FILE_REF MakeTrainProducerAttribPath(uint32_t id);

  // Getters: the shared attribute of a file through its factory. False with
  // an empty pointer when the factory does not exist (before InitResources)
  // or the file gives no attribute.
  static bool GetVehicleAttrib(const HX_FILE_REF& file, AssetPtr<SSVehicleAttrib>& out);
  static bool GetVclPathAttrib(const HX_FILE_REF& file, AssetPtr<SSVehiclePathAttrib>& out);
  static bool GetSSTrBlockAttrib(const HX_FILE_REF& file, AssetPtr<SSStrtSimTrBlockAttrib>& out);
  static bool GetVclProducerAttrib(const HX_FILE_REF& file, AssetRef& out);
  static bool GetTrainProducerAttrib(uint32_t id, AssetPtr<SSTrainProducerAttrib>& out);
  static bool GetScript(const HX_FILE_REF& file, AssetPtr<SSStrtSimScript>& out);
  static bool GetAirProducerAttrib(uint32_t id, AssetPtr<SSAirTrafficManagerAttrib>& out);
  // The producer attribute of an id when its file is there (a missing
  // file leaves it empty without a log line).
  static bool GetPresentProducerAttrib(uint32_t id, AssetRef& out);
  static HX_FILE_REF MakeAirProducerAttribPath(uint32_t id);
  static const AssetPtr<SSAirTrafficManagerAttrib>& AeroplaneManagerAttrib() { return spAeroplaneManagerAttrib; }
  static const AssetPtr<SSAirTrafficManagerAttrib>& HelicopterProducerAttrib() { return spHelicopterProducerAttrib; }
  // The port type of an occupant's data, or -1 when it has none (1 runway,
  // 2 taxiway, 8 berth, 9 pier).
  static int PortTypeOf(Tarnwick::goOccupant* occupant);

  // The line reader of the attribute text files: a carriage return ends a
  // line (true); a line feed is dropped wherever it stands; a carriage
  // return that is the first byte of the call is skipped. At the end of the
  // file false, the string holding what was read.
  static bool GetTextLine(HX_FILE* file, std::string& line);

  // The block attribute held for the city (kind 0x1d, rotation 0); empty
  // when it failed or before InitResources.
  static const AssetPtr<SSStrtSimTrBlockAttrib>& DefaultTrBlockAttrib() { return spDefaultSSTrBlockAttrib; }
  static const AssetRef& GlobalVclProducerAttrib() { return spGlobalVclProducerAttrib; }
  static const AssetRef& TrainProducerAttrib() { return spTrainProducerAttrib; }
  // The key vehicles the loader preloaded (empty entries for files that do
  // not load); null when no loader ran for this city.
  static const AssetPtr<SSVehicleAttrib>* KeyVehicles() { return sKeyVehicles; }
  static const HX_FILE_REF* EmergencyVehicles() { return sEmergencyVehicles; }

  // The background loader. Starts it when loading is enabled, it never
  // completed in this run and none is loading; a finished thread still
  // recorded is joined first.
  static void StartBackgroundResLoader();
  // Waits for a running loader (true) or joins a finished one (false);
  // false when none is recorded.
  static bool EndBackgroundResLoader();
  static bool BackgroundResLoadingCompleted();
  // 0 idle, 1 the main thread waits for the loader, 2 loading.
  static int BackgroundResLoaderStatus();

private:
  // Refreshes m_trainTicks after m_trainProducers changed.
  void TrainProducersChanged();
  static int BackgroundResLoaderThreadFunction(void*);
  void RunwayTileAdded(Tarnwick::goOccupant* tile);
  void RunwayTileRemoved(Tarnwick::goOccupant* tile);
  void PierAdded(Tarnwick::goOccupant* tile);
  void PierRemoved(Tarnwick::goOccupant* tile);
  static void ReleaseProducer(SSVehicleProducerBase* producer);
  void StopListeningToTheView();

  static AssetFactory* spVehicles;
  static AssetFactory* spScripts;
  static AssetFactory* spProducers;
  static AssetFactory* spBlocks;
  static AssetFactory* spPaths;
  static HX_FILE_REF* sEmergencyVehicles;
  static AssetPtr<SSStrtSimTrBlockAttrib> spDefaultSSTrBlockAttrib;
  static AssetPtr<SSVehicleProducerAttrib> spGlobalVclProducerAttrib;
  static AssetPtr<SSTrainProducerAttrib> spTrainProducerAttrib;
  static AssetPtr<SSAirTrafficManagerAttrib> spAeroplaneManagerAttrib;
  static AssetPtr<SSAirTrafficManagerAttrib> spHelicopterProducerAttrib;
  static AssetPtr<SSVehicleAttrib>* sKeyVehicles;
  static bool sbBackgroundResLoadingEnabled;

  float m_zoom = 1.0f;
  Tarnwick::goResidentialLayer* m_residentialLayer = nullptr;
  int32_t m_emergencyState = 0;
  bool m_emergencyModeOn = false;
  uint32_t m_emergencyClock = 0;
  bool m_roadVehiclesOn = false;
  bool m_trainsOn = false;
  uint32_t m_lastCellX = 0, m_lastCellZ = 0;
  Tarnwick::goOccupantManager* m_surface = nullptr;
  SSOccupantManager* m_ssOccupants = nullptr;
  SSOccupantTestAutomata* m_testAutomata = nullptr;
  SSOccupantTestRoadVehicle* m_testRoad = nullptr;
  SSOccupantTestPeopleAndRoadVehicles* m_testPeopleAndRoad = nullptr;
  SSOccupantTestRailVehicle* m_testRail = nullptr;
  SSOccupantTestNonEmergencyRoadVehicle* m_testNonEmergency = nullptr;
  SSOccupantTestRoadVehicleRectSet* m_testRectSet = nullptr;
  sIGZRectUint32 m_wantedRect;
  sIGZRectUint32 m_vehicleRect;
  tTrainProducers m_trainProducers;
  // The train producers in m_trainProducers' order, which the animation
  // tick walks each frame without the map's nodes.
  std::vector<SSTrainProducer*> m_trainTicks;
  tShipProducers m_shipProducers;
  SSVehicleProducer* m_roadProducer = nullptr;
  SSHelicopterProducer* m_helicopterProducer = nullptr;
  SSBoatProducer* m_boatProducer = nullptr;
  sIGZRectUint32 m_viewRect;
  uint32_t m_viewCentreX = 0, m_viewCentreZ = 0;
  int32_t m_viewMode = 1;
  std::vector<SSAirTrafficManager*> m_airManagers;
  bool m_agentRegistered = false;
  uint32_t m_traceClock = 0;  // animation time since the last trace line
  Tarnwick::goCity* m_viewListening = nullptr;
  std::vector<sIGZRectUint32> m_lastRemoved;
  std::vector<sIGZRectUint32> m_lastFilled;
};
