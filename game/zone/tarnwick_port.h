// Port buildings: the pieces that the airport and seaport rules lay. Their
// data's "PortType" says which role a piece plays (runway, taxiway, control
// tower, terminal, pier and so on), so the port layer can keep track of
// runways, towers and piers.
#pragma once

#include <cstdint>

#include "game/zone/tarnwick_zonebuildingclass.h"

namespace Tarnwick {

class Port : public goZoneBuilding {
  HX_CLASS(Port)
public:
  class Data;
  // Roles of "PortType".
  enum e_PortType : int8_t {
    kNone = 0, kRunway = 1, kTaxiway = 2, kRunwayConnector = 3, kControlTower = 4, kTerminal = 5, kHangar = 6,
    kSeaportTile = 7, kPierBase = 8, kPierExtension = 9,
  };
  Port() {}
  const Class* _getDataClass() const override;
};

class Port::Data : public goZoneBuilding::Data {
  HX_CLASS(Data)
public:
  Data() {}
  const Class* getInstanceClass() const override;
  signed char mPortType = 0;  // "PortType"
};

TW_ZONE_BUILDING(Airport, Port, )
TW_ZONE_BUILDING(Seaport, Port, )

}  // namespace Tarnwick
