// The industrial layer: creates the industrial demand and connection valves,
// caps industrial demand by the connections in use, and lets the power and
// water conservation ordinances shave 3 % each off next month's demand.
#pragma once

#include <cstdint>

#include "game/city/tarnwick_gocitylayer.h"

namespace Tarnwick {

class goValve;
class goValveLayer;
class goOrdinanceLayer;

class goIndustrialLayer : public cLayerAgent {
  HX_CLASS(goIndustrialLayer)
public:
  static constexpr int32_t kInitialConnectSupply = 70000;
  static constexpr int32_t kPowerConservationOrdEffect = 3;
  static constexpr int32_t kWaterConservationOrdEffect = 3;

  goIndustrialLayer() : cLayerAgent(kExecutionInterval_Month) {}

  bool _Init(bool newCity) override;
  bool _Shutdown() override;
  bool Simulate(tExecutionInterval k) override;
  void EndOfMonth();

  goValve* GetDemandValve() const { return m_valve; }
  goValve* GetConnectionValve() const { return m_connection; }

private:
  goValveLayer* m_valveLayer = nullptr;
  goOrdinanceLayer* m_ordinances = nullptr;
  goValve* m_valve = nullptr;
  goValve* m_connection = nullptr;
};

}  // namespace Tarnwick
