// The producer of a seaport's cargo ships (the ships are SSShip). Each group
// of pier tiles has one producer: it finds the berth at the end of the pier
// and asks the terrain for a water path from the water in front of it to the
// map edge; every two to six minutes a ship sails in along that path. A ship
// may lie at its berth when the simulation begins. Companion vehicles are not built.
#pragma once

#include <cstdint>
#include <vector>

#include "game/zone/tarnwick_gozonedeveloper.h"
#include "platform/asset/Asset.h"
#include "platform/object/Object.h"
#include "street_sim/SSShip.h"
#include "street_sim/SSVehicleProducerBase.h"

namespace Tarnwick {
class goCity;
class goOccupant;
class goOccupantManager;
class goTerrainLayer;
}  // namespace Tarnwick
class SSStrtSimOccupant;

class SSShipProducer : public Object, public SSVehicleProducerBase {
  HX_CLASS(SSShipProducer)
public:
  static constexpr uint32_t kMaxPath = 256;
  static constexpr uint32_t kMinPath = 10;
  static constexpr int kBerthWalk = 9;
  static constexpr uint32_t kJoinDistance = 10;
  static constexpr uint32_t kRetryInterval = 360000000;

  SSShipProducer() {}
  ~SSShipProducer() override;

  static bool StaticInit();
  static bool StaticShutdown();
  static bool CitySpecificStaticInit(Tarnwick::goCity* city);
  static bool CitySpecificStaticShutdown();

  Object* getObject() override { return this; }
  void Shutdown() override;
  void VehicleDisappears(SSVehicle* vehicle) override;
  bool NeedVehicleDisappear(SSVehicle*, unsigned short&) override { return false; }
  bool IsInitialised() const { return m_initialised; }

  bool Init(Tarnwick::goOccupant* pierTile);
  Tarnwick::goOccupant* PierTile() const { return m_pier; }
  bool AddPierTileIfConnected(Tarnwick::goOccupant* tile);
  void PlaceInitialShip();
  void Tick(unsigned int dt);
  void ReEvaluateSeaportMapAndPath();
  void InitPathRelatedInfo();
  SSShip* CreateAShip();

  bool PathValid() const { return m_pathValid; }
  uint32_t PathLength() const { return m_pathLength; }
  const Tarnwick::sIGZPointXZUint32* Path() const { return m_path.data(); }
  uint32_t ShipsAlive() const { return m_alive; }
  int8_t BerthDirection() const { return m_berthDirection; }
  uint32_t Interval() const { return m_interval; }

private:
  static uint32_t sCellCountX, sCellCountZ;
  static Tarnwick::goOccupantManager* spOccMan;
  static Tarnwick::goTerrainLayer* spDirtBag;
  static bool sbSeaportMapCreated;

  bool m_initialised = false;
  uint32_t m_elapsed = 0;
  uint32_t m_interval = 0;
  std::vector<Tarnwick::sIGZPointXZUint32> m_path;  // from the berth toward the map edge
  uint32_t m_pathLength = 0;
  bool m_pathValid = false;
  uint32_t m_pierX = 0, m_pierZ = 0;
  Tarnwick::goOccupant* m_pier = nullptr;
  int8_t m_berthDirection = -1;
  uint32_t m_alive = 0;
};
