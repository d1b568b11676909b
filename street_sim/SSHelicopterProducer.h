// The city's helicopter producer (the helicopters are SSHelicopter): it
// makes dispatched helicopters on request and keeps the wanted number of ordinary helicopters (set weekly by
// the layer from the population) from 1936 on, while the view is zoomed in.
#pragma once

#include <cstdint>

#include "platform/asset/Asset.h"
#include "platform/object/Object.h"
#include "street_sim/SSHelicopter.h"
#include "street_sim/SSVehicleProducerBase.h"

namespace Tarnwick {
class goCity;
class goOccupant;
}  // namespace Tarnwick
class SSAirTrafficManagerAttrib;
class SSStrtSimOccupant;

class SSHelicopterProducer : public Object, public SSVehicleProducerBase {
  HX_CLASS(SSHelicopterProducer)
public:
  static constexpr unsigned kFirstYear = 1936;

  SSHelicopterProducer() {}
  ~SSHelicopterProducer() override;

  static bool CitySpecificStaticInit(Tarnwick::goCity* city);
  static bool CitySpecificStaticShutdown();

  Object* getObject() override { return this; }
  void Shutdown() override;
  void VehicleDisappears(SSVehicle* vehicle) override;
  bool NeedVehicleDisappear(SSVehicle*, unsigned short&) override { return false; }
  bool IsInitialised() const { return m_initialised; }

  bool Init(const AssetPtr<SSAirTrafficManagerAttrib>& attrib);
  void Tick(unsigned int dt);
  void SetWantedHelicopterCount(uint32_t count) { m_wanted = int32_t(count); }
  uint32_t WantedHelicopterCount() const { return uint32_t(m_wanted); }
  int32_t OrdinaryAlive() const { return m_alive; }
  // A new helicopter sent from one cell to circle another; null when none
  // can be made (before 1936, no description) or a cell is off the map.
  SSStrtSimOccupant* DispatchHelicopter(uint32_t fromX, uint32_t fromZ, uint32_t toX, uint32_t toZ);
  SSHelicopter* CreateAHelicopter();

private:
  static Tarnwick::goCity* spCity;

  AssetPtr<SSAirTrafficManagerAttrib> m_attrib;
  bool m_initialised = false;
  uint32_t m_elapsed = 0;
  uint32_t m_interval = 0;
  int32_t m_alive = 0;
  int32_t m_wanted = 0;
};
