// The producer of the boats near the marinas (the boats are SSBoat). It
// surveys the map once for water points big enough for boats (one every 16
// cells), and keeps the wanted number of boats (set weekly by the layer) at
// points within 30 cells of a marina, one boat per 16 x 16 block. Companion vehicles are not built.
#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "platform/asset/Asset.h"
#include "platform/object/Object.h"
#include "street_sim/SSBoat.h"
#include "street_sim/SSVehicleProducerBase.h"

namespace Tarnwick {
class goCity;
class goOccupant;
class goPollutionLayer;
class goTerrainLayer;
}  // namespace Tarnwick
class SSOccupantManager;
class SSOccupantTest;
class SSStrtSimOccupant;
class SSVehicleProducerAttrib;

class SSBoatProducer : public Object, public SSVehicleProducerBase {
  HX_CLASS(SSBoatProducer)
public:
  static constexpr uint32_t kInitialWanted = 20;
  static constexpr uint32_t kSurveyStep = 16;
  static constexpr int32_t sMaxMarinaToBoatDistanceSquare = 900;
  static constexpr uint32_t kSaltWaterBoats = 1024, kFreshWaterBoats = 1025;

  SSBoatProducer() {}
  ~SSBoatProducer() override;

  // The salt- and fresh-water producer attributes (through the layer's factory).
  static bool StaticInit();
  static bool StaticShutdown();
  static bool CitySpecificStaticInit(Tarnwick::goCity* city);
  static bool CitySpecificStaticShutdown();

  Object* getObject() override { return this; }
  void Shutdown() override;
  void VehicleDisappears(SSVehicle* vehicle) override;
  bool NeedVehicleDisappear(SSVehicle*, unsigned short&) override { return false; }
  bool IsInitialised() const { return m_initialised; }

  bool Init();
  void Tick(unsigned int dt);
  // Removes boats at once when fewer are wanted than live.
  void SetNumberOfBoatsToProduce(uint32_t boats);
  uint32_t NumberOfBoatsToProduce() const { return m_wanted; }
  void MarinaInsertedIntoCity(Tarnwick::goOccupant* marina);
  void MarinaRemovedFromCity(Tarnwick::goOccupant* marina);
  void BoatHitLand(unsigned int cellX, unsigned int cellZ);

  static bool CanPlaceBoat(uint32_t x, uint32_t z);
  void DeterminePointsWhereBoatsCanBePlaced();
  bool FindAWaterPointToPlaceBoat(uint32_t& x, uint32_t& z);
  bool CreateAndPlaceABoat();
  // Removes the first k boats of the street-simulation occupant manager.
  void RemoveBoats(uint32_t k);

  uint32_t BoatsAlive() const { return m_alive; }
  bool Started() const { return m_started; }
  const std::list<uint32_t>& PlacementPoints() const { return m_placement; }
  const std::list<uint32_t>& UnsuitablePoints() const { return m_unsuitable; }
  const std::vector<Tarnwick::goOccupant*>& Marinas() const { return m_marinas; }
  const std::list<SSBoat*>& Boats() const { return m_boats; }

private:
  SSBoat* CreateABoat(SSVehicleProducerAttrib* attrib);

  static uint32_t sCellCountX, sCellCountZ;
  static Tarnwick::goPollutionLayer* spPollutionLayer;
  static SSOccupantManager* spOccManAnim;
  static SSOccupantTest* spOccFilterBoat;

  bool m_initialised = false;
  bool m_started = false;
  uint32_t m_elapsed = 0;
  uint32_t m_interval = 0;
  uint32_t m_alive = 0;
  uint32_t m_wanted = kInitialWanted;
  std::list<uint32_t> m_unsuitable;
  std::list<uint32_t> m_placement;
  std::vector<Tarnwick::goOccupant*> m_marinas;
  std::list<SSBoat*> m_boats;
};
