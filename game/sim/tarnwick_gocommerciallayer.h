// The commercial layer: creates the commercial demand and connection valves
// and each month caps commercial demand by the share of the outside
// connections in use.
#pragma once

#include <cstdint>

#include "game/city/tarnwick_gocitylayer.h"
#include "game/sim/tarnwick_govalve.h"

namespace Tarnwick {

class goValveLayer;

// The demand cap that a connection (or recreation) valve's last month calls
// for: 0 without demand, 100 when supply is short (or none), else the share
// in use, computed in 64 bits.
uint8_t DemandCapFromUse(int32_t demand, int32_t supply);

// The demand valve (bounds -2000..2000) and the connection valve (the whole
// 32-bit range, a new city's initial supply) of a zone layer; false when one
// cannot be created.
bool CreateZoneValves(goValveLayer* valves, e_ValveId demandId, const char* demandName, e_ValveId connectionId,
                      const char* connectionName, int32_t initialSupply, bool newCity, goValve*& demand,
                      goValve*& connection);

class goCommercialLayer : public cLayerAgent {
  HX_CLASS(goCommercialLayer)
public:
  static constexpr int32_t kInitialConnectSupply = 25000;

  goCommercialLayer() : cLayerAgent(kExecutionInterval_Month) {}

  bool _Init(bool newCity) override;
  bool _Shutdown() override;
  bool Simulate(tExecutionInterval k) override;

  goValve* GetDemandValve() const { return m_valve; }
  goValve* GetConnectionValve() const { return m_connection; }

private:
  goValveLayer* m_valveLayer = nullptr;
  goValve* m_valve = nullptr;       // owned by the valve layer
  goValve* m_connection = nullptr;  // owned by the valve layer
};

}  // namespace Tarnwick
