// The air traffic of one airport runway: it works out the runway from the
// runway tiles around the tile it was made with (its axis, the begin where
// planes touch down, the end and the side of the taxiway), creates the
// arriving and departing aeroplanes, and keeps the runway (one holder at a
// time) and the taxiway list that taxiing planes block each other with.
// Its ".atm" attribute names the most planes and the plane descriptions.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/asset/Asset.h"
#include "platform/file/File.h"
#include "platform/object/Object.h"
#include "street_sim/SSAttribText.h"
#include "street_sim/SSVehicleProducerBase.h"

namespace Tarnwick {
class goCity;
class goOccupant;
class goOccupantManager;
class goTerrainLayer;
}  // namespace Tarnwick
class SSAeroplane;
class SSOccupantManager;
class SSStrtSimLayer;
class SSStrtSimOccupant;

class SSAirTrafficManagerAttrib : public Object, public Asset {
  HX_CLASS(SSAirTrafficManagerAttrib)
  HX_MEMORY_CATEGORY(MEM_MAIN)
public:
  SS_ATTRIB_INFO(SSAirTrafficManagerAttrib)

  SSAirTrafficManagerAttrib() {}

  // The most vehicles, their count, then one vehicle identifier a line.
  // False (one log line naming file and line) on a missing or short line,
  // a maximum below 0, or a count that is not 1..kMaxCount.
  bool SerialRead(HX_FILE* file, HX_FILE_REF source = -1);
  bool PostLoad() { return true; }

  bool IsLoaded() const { return m_loaded; }
  int32_t MaxPlanes() const { return m_maxPlanes; }
  int VehicleCount() const { return int(m_vehicles.size()); }
  HX_FILE_REF Vehicle(int i) const { return m_vehicles[size_t(i)]; }
  // A vehicle description drawn with equal chance.
  HX_FILE_REF GetAPlaneResInstId() const;

private:
  bool m_loaded = false;
  int32_t m_maxPlanes = 0;
  std::vector<HX_FILE_REF> m_vehicles;
};

class SSAirTrafficManager : public Object, public SSVehicleProducerBase {
  HX_CLASS(SSAirTrafficManager)
public:
  // Runways need this many cells from begin to end (five cells).
  static constexpr uint32_t kMinRunwaySpan = 4;
  // Walks along the runway stop here, keeping the old configuration.
  static constexpr int kMaxWalk = 12;
  // A runway tile joins a manager within this many cells of its tile.
  static constexpr uint32_t kJoinDistance = 12;
  static constexpr uint32_t kFirstInterval = 10000000;

  SSAirTrafficManager() {}
  ~SSAirTrafficManager() override;

  static bool CitySpecificStaticInit(Tarnwick::goCity* city);
  static bool CitySpecificStaticShutdown();

  Object* getObject() override { return this; }
  // Removes every plane and drops tile and attribute.
  void Shutdown() override;
  void VehicleDisappears(SSVehicle* vehicle) override;
  bool NeedVehicleDisappear(SSVehicle*, unsigned short&) override { return false; }
  bool IsInitialised() const { return m_initialised; }

  bool Init(Tarnwick::goOccupant* runwayTile, const AssetPtr<SSAirTrafficManagerAttrib>& attrib);
  Tarnwick::goOccupant* RunwayTile() const { return m_tile; }
  // True (planes removed, evaluation due) for a tile in the row or column
  // of this manager's tile within kJoinDistance cells.
  bool AddRunwayTileIfConnected(Tarnwick::goOccupant* tile);
  void DetermineTaxiwaySide();
  void EvaluateRunwayConfig();
  void Tick(unsigned int dt);
  void PlaceInitialPlanes();

  // --- what the planes ask -----------------------------------------------------
  // Cell n beyond the runway begin along the landing approach; false (the
  // cell clamped to the map) when it lies beyond the map.
  bool GetLandingBeginCell(unsigned int& x, unsigned int& z, unsigned int n) const;
  void GetTaxiwayEnd(unsigned int& x, unsigned int& z) const;
  int MicroYAtRunwayBegin() const;
  bool ReserveRunway(SSAeroplane* plane);
  void RelinquishRunway(SSAeroplane* plane);
  void PlaneEnteredTaxiway(SSAeroplane* plane);
  void PlaneLeftTaxiway(SSAeroplane* plane);
  bool TaxiwayCellEmpty(unsigned int x, unsigned int z) const;

  // --- read-outs -----------------------------------------------------------
  uint8_t RunwayAxis() const { return m_axis; }
  uint8_t TaxiwaySide() const { return m_side; }
  uint32_t BeginX() const { return m_beginX; }
  uint32_t BeginZ() const { return m_beginZ; }
  uint32_t EndX() const { return m_endX; }
  uint32_t EndZ() const { return m_endZ; }
  uint32_t MaxPlanes() const { return m_maxPlanes; }
  bool NeedsEvaluation() const { return m_needsEvaluation; }
  SSAeroplane* RunwayHolder() const { return m_holder; }
  const std::vector<SSAeroplane*>& Planes() const { return m_planes; }
  const std::vector<SSAeroplane*>& TaxiwayPlanes() const { return m_taxiway; }
  uint32_t Interval() const { return m_interval; }
  static int32_t CityXMicroUnits() { return sCityXMicroUnits; }
  static int32_t CityZMicroUnits() { return sCityZMicroUnits; }

  // Whether a plane may be created now (count and runway geometry).
  bool ApproachFits() const;
  SSAeroplane* CreateAPlane();
  void CreateAnArrivingPlane();

private:
  bool IsRunwayCell(int x, int z) const;
  bool IsTaxiwayCell(int x, int z) const;
  // Removes every plane from the street-simulation occupant manager; they
  // are destroyed there.
  void RemoveAllPlanes();
  static bool Zoomed();

  static int32_t sCityXMicroUnits, sCityZMicroUnits;
  static uint32_t sCellCountXMinus1, sCellCountZMinus1;
  static Tarnwick::goOccupantManager* spOccMgr;
  static SSOccupantManager* spOccManAnim;
  static SSStrtSimLayer* spStrtSimLayer;
  static Tarnwick::goTerrainLayer* spDirtBag;

  AssetPtr<SSAirTrafficManagerAttrib> m_attrib;
  bool m_initialised = false;
  bool m_needsEvaluation = true;
  Tarnwick::goOccupant* m_tile = nullptr;
  uint32_t m_tileX = 0, m_tileZ = 0;
  std::vector<SSAeroplane*> m_taxiway;
  SSAeroplane* m_holder = nullptr;
  uint32_t m_elapsed = 0;
  uint32_t m_interval = kFirstInterval;
  uint8_t m_axis = 0;
  uint8_t m_side = 0;
  uint32_t m_beginX = 0, m_beginZ = 0;
  uint32_t m_endX = 0, m_endZ = 0;
  uint32_t m_maxPlanes = 5;
  std::vector<SSAeroplane*> m_planes;
};
