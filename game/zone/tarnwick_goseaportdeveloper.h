// The seaport zone developer (the zone layer's "Seaport" slot). Like the
// airport developer it asks for no land value or building type: an empty
// seaport cell with power, water and transport offers its buildable
// rectangle to the pier and dockyard rules, which receive the industrial
// connection valve's maximum as demand and maximum. A standing seaport
// building needs pier service from the port layer: an occupied one without
// it is abandoned, and one that cannot be brought back into use is removed.
#pragma once

#include "game/zone/tarnwick_goportzonedeveloper.h"

namespace Tarnwick {

class goSeaportDeveloper : public goPortZoneDeveloper {
  HX_CLASS(goSeaportDeveloper)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  goSeaportDeveloper() {}

  // Binds the industrial connection valve; false without a valve layer or valve.
  bool SimulationBegin() override;
  // 0, 4, 5, 6, 10, 14, 15, 16 or 17.
  tDevResult UpdateCell(const sIGZPointXZUint32& cell) override;
  // Up to min(rules, 5) distinct rules in random order with the Seaport
  // class and the valve's maximum as demand and maximum (0 without a valve).
  int checkAreaDevRules(const sIGZRectUint32& rect);
};

}  // namespace Tarnwick
