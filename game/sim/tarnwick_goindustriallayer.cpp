// The industrial layer: valves, the connection cap and the conservation cuts.
#include "game/sim/tarnwick_goindustriallayer.h"

#include "game/city/tarnwick_gocity.h"
#include "game/sim/tarnwick_gocommerciallayer.h"
#include "game/sim/tarnwick_goordinancelayer.h"
#include "game/sim/tarnwick_govalvelayer.h"
#include "platform/log/logServer.h"

namespace Tarnwick {

// Sets up the industrial demand and connection valves and adjusts demand once a month. Each month
// the cap is set from the use of the connections, and then the conservation ordinances take their
// share off the demand. The valves come from _Init, and EndOfMonth does nothing while either is
// missing.
HX_CLASS_IMPL_EX(goIndustrialLayer, "goIndustrialLayer", &Tarnwick::s_typeInfo, &goCityLayer::s_typeInfo, HX_ALLOC, 0) {
  REG_INTERFACE(ICityAgent);
}

bool goIndustrialLayer::_Init(bool newCity) {
  m_valveLayer = m_city ? m_city->m_valveLayer : nullptr;
  if (!m_valveLayer) {
    TW_LOG_ERROR("Unable to get ITW3ValveLayer interface.\f");
    Shutdown();
    return false;
  }
  m_ordinances = m_city->m_ordinanceLayer;
  if (!m_ordinances) return false;
  if (!CreateZoneValves(m_valveLayer, kValveIndustrial, "IndustrialValve", kValveIndConnection, "IndustrialConValve",
                        kInitialConnectSupply, newCity, m_valve, m_connection)) {
    Shutdown();
    return false;
  }
  return true;
}

bool goIndustrialLayer::_Shutdown() {
  cLayerAgent::_Shutdown();
  m_valveLayer = nullptr;
  m_ordinances = nullptr;
  m_valve = m_connection = nullptr;
  return true;
}

bool goIndustrialLayer::Simulate(tExecutionInterval k) {
  if (k != kExecutionInterval_Month) return false;
  EndOfMonth();
  return true;
}

void goIndustrialLayer::EndOfMonth() {
  if (!m_valve || !m_connection) return;
  m_valve->SetDemandCap(DemandCapFromUse(m_connection->GetTotalDemand(), m_connection->GetTotalSupply()));
  const int64_t d = m_valve->GetTotalDemand();
  // With a negative demand the cuts would turn into gains: -1000 would be raised by 30.
  if (d <= 0 || !m_ordinances) return;
  // Both cuts are worked out from the same d, so they do not compound: a demand of 1000 loses 30
  // twice, 60 in all. Whole number division means that a demand of 33 or less loses nothing.
  if (m_ordinances->QueryOrdinanceOn(goOrdinanceLayer::kOrdinance_PowerConservation))
    m_valve->AddToDemandValue(int32_t(-(d * kPowerConservationOrdEffect) / 100));
  if (m_ordinances->QueryOrdinanceOn(goOrdinanceLayer::kOrdinance_WaterConservation))
    m_valve->AddToDemandValue(int32_t(-(d * kWaterConservationOrdEffect) / 100));
}

}  // namespace Tarnwick
