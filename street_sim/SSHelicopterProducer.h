// The city's helicopters: it keeps the number wanted, which the layer
// sets from the population, and flies none yet: a dispatch sends nothing.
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

class SSHelicopterProducer : public Object, public SSVehicleProducerBase {
  HX_CLASS(SSHelicopterProducer)
public:
  SSHelicopterProducer() {}
  ~SSHelicopterProducer() override { Shutdown(); }

  static bool CitySpecificStaticInit(Tarnwick::goCity*) { return true; }
  static bool CitySpecificStaticShutdown() { return true; }

  Object* getObject() override { return this; }
  void Shutdown() override { m_initialised = false; }
  void VehicleDisappears(SSVehicle*) override {}
  bool NeedVehicleDisappear(SSVehicle*, unsigned short&) override { return false; }
  bool IsInitialised() const { return m_initialised; }
  // Makes no vehicles.
  void Tick(unsigned int) {}

  bool Init(const AssetRef&) {
    m_initialised = true;
    return true;
  }
  void SetWantedHelicopterCount(uint32_t count) { m_wanted = count; }
  uint32_t WantedHelicopterCount() const { return m_wanted; }
  SSStrtSimOccupant* DispatchHelicopter(uint32_t, uint32_t, uint32_t, uint32_t) { return nullptr; }

private:
  bool m_initialised = false;
  uint32_t m_wanted = 0;
};
