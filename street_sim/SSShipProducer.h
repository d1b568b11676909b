// The ships of one pier group, founded by its first pier tile. It makes no
// ships yet and joins no further pier tile.
#pragma once

#include <cstdint>

#include "platform/object/Object.h"
#include "street_sim/SSVehicleProducerBase.h"

namespace Tarnwick {
class goCity;
class goOccupant;
}  // namespace Tarnwick
class SSStrtSimOccupant;

class SSShipProducer : public Object, public SSVehicleProducerBase {
  HX_CLASS(SSShipProducer)
public:
  SSShipProducer() {}
  ~SSShipProducer() override { Shutdown(); }

  static bool CitySpecificStaticInit(Tarnwick::goCity*) { return true; }
  static bool CitySpecificStaticShutdown() { return true; }

  Object* getObject() override { return this; }
  void Shutdown() override { m_initialised = false; }
  void VehicleDisappears(SSVehicle*) override {}
  bool NeedVehicleDisappear(SSVehicle*, unsigned short&) override { return false; }
  bool IsInitialised() const { return m_initialised; }
  // Makes no vehicles.
  void Tick(unsigned int) {}

  bool Init(Tarnwick::goOccupant* pierTile) {
    m_pier = pierTile;
    m_initialised = true;
    return true;
  }
  Tarnwick::goOccupant* PierTile() const { return m_pier; }
  bool AddPierTileIfConnected(Tarnwick::goOccupant*) { return false; }
  void PlaceInitialShip() {}

private:
  bool m_initialised = false;
  Tarnwick::goOccupant* m_pier = nullptr;
};
