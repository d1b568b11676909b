// The boats of the city's marinas: it keeps the number of boats wanted,
// which the layer sets weekly from the population, and makes none yet.
#pragma once

#include <cstdint>

#include "platform/object/Object.h"
#include "street_sim/SSVehicleProducerBase.h"

namespace Tarnwick {
class goCity;
class goOccupant;
}  // namespace Tarnwick
class SSStrtSimOccupant;

class SSBoatProducer : public Object, public SSVehicleProducerBase {
  HX_CLASS(SSBoatProducer)
public:
  SSBoatProducer() {}
  ~SSBoatProducer() override { Shutdown(); }

  static bool CitySpecificStaticInit(Tarnwick::goCity*) { return true; }
  static bool CitySpecificStaticShutdown() { return true; }

  Object* getObject() override { return this; }
  void Shutdown() override { m_initialised = false; }
  void VehicleDisappears(SSVehicle*) override {}
  bool NeedVehicleDisappear(SSVehicle*, unsigned short&) override { return false; }
  bool IsInitialised() const { return m_initialised; }
  // Makes no vehicles.
  void Tick(unsigned int) {}

  bool Init() {
    m_initialised = true;
    return true;
  }
  void SetNumberOfBoatsToProduce(uint32_t boats) { m_wanted = boats; }
  uint32_t NumberOfBoatsToProduce() const { return m_wanted; }
  void MarinaInsertedIntoCity(Tarnwick::goOccupant*) {}
  void MarinaRemovedFromCity(Tarnwick::goOccupant*) {}

private:
  bool m_initialised = false;
  uint32_t m_wanted = 0;
};
