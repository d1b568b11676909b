// The commercial layer, and the demand cap from a valve's use that the
// industrial and residential layers share.
#include "game/sim/tarnwick_gocommerciallayer.h"

#include "game/city/tarnwick_gocity.h"
#include "game/sim/tarnwick_govalvelayer.h"
#include "platform/log/logServer.h"

namespace Tarnwick {

HX_CLASS_IMPL_EX(goCommercialLayer, "goCommercialLayer", &Tarnwick::s_typeInfo, &goCityLayer::s_typeInfo, HX_ALLOC, 0) {
  REG_INTERFACE(ICityAgent);
}

uint8_t DemandCapFromUse(int32_t demand, int32_t supply) {
  if (demand <= 0) return 0;
  if (supply <= 0 || supply < demand) return 100;
  // Here 0 < demand <= supply, so the share lies between 0 and 100 and fits the byte. A demand of
  // 5000 on a supply of 25000 gives 20; the division truncates, so use below one percent gives 0.
  // The product would leave 32 bits once demand passes 21474836.
  return uint8_t((int64_t(demand) * 100) / supply);
}

bool CreateZoneValves(goValveLayer* valves, e_ValveId demandId, const char* demandName, e_ValveId connectionId,
                      const char* connectionName, int32_t initialSupply, bool newCity, goValve*& demand,
                      goValve*& connection) {
  if (!valves->CreateNewValve(demandId, &goValve::s_typeInfo, demandName, &demand, nullptr)) return false;
  demand->SetValveMax(2000);
  demand->SetValveMin(-2000);
  if (!valves->CreateNewValve(connectionId, &goValve::s_typeInfo, connectionName, &connection, nullptr)) return false;
  connection->SetValveMax(INT32_MAX);
  connection->SetValveMin(INT32_MIN);
  // Only a new city gets the initial supply; otherwise the connection valve keeps the supply it
  // has after its creation.
  if (newCity) connection->SetInitialSupplyValue(initialSupply);
  return true;
}

bool goCommercialLayer::_Init(bool newCity) {
  // A null city ends in the same failure branch as a city without a valve layer.
  m_valveLayer = m_city ? m_city->m_valveLayer : nullptr;
  if (!m_valveLayer) {
    TW_LOG_ERROR("Unable to get ITW3ValveLayer interface.\f");
    Shutdown();
    return false;
  }
  if (!CreateZoneValves(m_valveLayer, kValveCommercial, "CommercialValve", kValveComConnection, "CommercialConValve",
                        kInitialConnectSupply, newCity, m_valve, m_connection)) {
    Shutdown();
    return false;
  }
  return true;
}

bool goCommercialLayer::_Shutdown() {
  cLayerAgent::_Shutdown();
  m_valveLayer = nullptr;
  // The pointers are only forgotten here, not freed, because the valve layer owns both valves.
  // Simulate tests them and sets no cap while either is null.
  m_valve = m_connection = nullptr;
  return true;
}

bool goCommercialLayer::Simulate(tExecutionInterval k) {
  if (k != kExecutionInterval_Month) return false;
  if (m_valve && m_connection)
    m_valve->SetDemandCap(DemandCapFromUse(m_connection->GetTotalDemand(), m_connection->GetTotalSupply()));
  return true;
}

}  // namespace Tarnwick
