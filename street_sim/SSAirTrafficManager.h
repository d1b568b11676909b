// The air traffic of one airport runway. It knows the runway tile it was
// made with and has no aeroplanes yet: it takes no further runway tile.
#pragma once

#include <cstdint>

#include "platform/asset/Asset.h"
#include "platform/object/Object.h"
#include "street_sim/SSVehicleProducerBase.h"

namespace Tarnwick {
class goCity;
class goOccupant;
}  // namespace Tarnwick
class SSStrtSimOccupant;

class SSAirTrafficManager : public Object, public SSVehicleProducerBase {
  HX_CLASS(SSAirTrafficManager)
public:
  SSAirTrafficManager() {}
  ~SSAirTrafficManager() override { Shutdown(); }

  static bool CitySpecificStaticInit(Tarnwick::goCity*) { return true; }
  static bool CitySpecificStaticShutdown() { return true; }

  Object* getObject() override { return this; }
  void Shutdown() override { m_initialised = false; }
  void VehicleDisappears(SSVehicle*) override {}
  bool NeedVehicleDisappear(SSVehicle*, unsigned short&) override { return false; }
  bool IsInitialised() const { return m_initialised; }
  // Makes no vehicles.
  void Tick(unsigned int) {}

  bool Init(Tarnwick::goOccupant* runwayTile, const AssetRef&) {
    m_runway = runwayTile;
    m_initialised = true;
    return true;
  }
  Tarnwick::goOccupant* RunwayTile() const { return m_runway; }
  // Joins no further tile to this runway.
  bool AddRunwayTileIfConnected(Tarnwick::goOccupant*) { return false; }
  void DetermineTaxiwaySide() {}
  void PlaceInitialPlanes() {}

private:
  bool m_initialised = false;
  Tarnwick::goOccupant* m_runway = nullptr;
};
