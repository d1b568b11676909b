// The building that grows in a zone (residential, commercial, industrial,
// landfill and port buildings derive from it): its data says how it fits
// into a block (corners, edges, filler, flipping, tiling), and its query
// panel adds the land value, zone, crime and pollution at the building.
#pragma once

#include <cstdint>

#include "game/building/tarnwick_gobuilding.h"

namespace Tarnwick {

class goZoneBuilding : public goBuilding {
  HX_CLASS(goZoneBuilding)
public:
  class Data;

  // Bits of the data's placement-info word.
  enum : uint32_t {
    kNorthCorner = 0x1,
    kSouthCorner = 0x2,
    kEastCorner = 0x4,
    kWestCorner = 0x8,
    kNorthWestEdge = 0x10,
    kNorthEastEdge = 0x20,
    kSouthWestEdge = 0x40,
    kSouthEastEdge = 0x80,
    kFiller = 0x100,
    kFlippable = 0x200,
    kTilesNorthWest = 0x400,
    kTilesNorthEast = 0x800,
  };

  goZoneBuilding() {}

  const Class* _getDataClass() const override;
  // The building's lines, then land value, zone (when zoned), crime (not for
  // landfill), air and water pollution at the anchor cell.
  void GetQueryInfo(List<QueryInfo, 9>& lines) const override;

  // The pollution maxima the panel grades against, taken at the first query.
  static uint32_t s_maxAir;
  static uint32_t s_maxWater;
  static bool s_maximaTaken;
};

class goZoneBuilding::Data : public goBuilding::Data {
  HX_CLASS(Data)
public:
  Data() {}
  const Class* getInstanceClass() const override;

  unsigned int m_placementInfo = 0;  // "PlacementInfo"
};

}  // namespace Tarnwick
