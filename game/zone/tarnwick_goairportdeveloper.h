// The airport zone developer (the zone layer's "Airport" slot). It asks for
// no demand, land value or building type: an empty airport cell with power,
// water and transport offers its buildable rectangle to the runway and
// airpark rules, and a standing piece that was built as a construction site
// or became abandoned is switched to occupied once it has power, water and
// transport again. Occupied pieces are never abandoned here.
#pragma once

#include <cstdint>

#include "game/zone/tarnwick_goportzonedeveloper.h"

namespace Tarnwick {

class goAirportDeveloper : public goPortZoneDeveloper {
  HX_CLASS(goAirportDeveloper)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  // What the rules receive for demand and valve maximum (constants).
  static constexpr int kRuleDemand = 2000;
  static constexpr int kRuleValveMax = 2000;

  goAirportDeveloper() {}

  // Binds the commercial connection valve; false without a valve layer or valve.
  bool SimulationBegin() override;
  // 0, 9, 10, 14, 15 or 16.
  tDevResult UpdateCell(const sIGZPointXZUint32& cell) override;

  // Up to min(rules, 5) distinct rules in random order with the Airport class.
  int checkAreaDevRules(const sIGZRectUint32& rect, int demand, int valveMax);
};

}  // namespace Tarnwick
