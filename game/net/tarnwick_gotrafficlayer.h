// The traffic layer: trips and traffic density (trips come with the networks issue).
#pragma once

#include <cstdint>
#include "game/city/tarnwick_gocitylayer.h"

namespace Tarnwick {

class goTrafficLayer : public cLayerAgent {
  HX_CLASS(goTrafficLayer)
public:

  // Traffic classification of a building class.
  enum e_GenericBldgType { kResidential = 0, kCommercial = 1, kIndustrial = 2, kOther = 3 };

  goTrafficLayer() : cLayerAgent(kExecutionInterval_Day), m_buildingSlot(0) {}

  // The class's classification; false for a class outside the lists (every
  // class until the traffic tables exist).
  bool GetGenericBuildingType(const Class* cls, e_GenericBldgType& type) const {
    (void)cls;
    (void)type;
    return false;
  }
  // The next building's traffic slot: the counter, advanced modulo 12.
  uint32_t AdvanceBuildingSlot() {
    const uint32_t slot = m_buildingSlot;
    m_buildingSlot = (m_buildingSlot + 1) % 12;
    return slot;
  }

  // Density 0-255 of a cell for the networks in the mask (1 road, 2 highway,
  // 4 rail, 8 subway, 16 transit buildings); 0 for every cell until trips
  // and density maps exist.
  virtual void GetTrafficDensity(uint32_t x, uint32_t z, uint8_t& density, uint8_t mask) const {
    (void)x; (void)z; (void)mask;
    density = 0;
  }

  // The last trip result of a cell: 0 succeeded, 1 failed, 2 none recorded
  // (every cell until trips exist).
  virtual uint32_t GetTripSuccess(uint32_t x, uint32_t z) const {
    (void)x; (void)z;
    return 2;
  }
  // Runs one trip from the cell toward a destination kind and answers its
  // success; no trip succeeds until the trip search exists.
  virtual bool TrafficTrip(uint32_t x, uint32_t z, int destinationKind, uint32_t maxLength, bool a, bool b, bool c,
                           bool d) {
    (void)x; (void)z; (void)destinationKind; (void)maxLength; (void)a; (void)b; (void)c; (void)d;
    return false;
  }
  // The default trip length; 0 until trips exist.
  virtual uint32_t GetDefaultTripLength() const { return 0; }

  // Last month's transit fare income (none until transit carries riders).
  float mpLastMonthlyIncomeTransit = 0.0f;

  // Transit strike: 0 beginning, 1 on strike, 2 none.
  uint16_t mTransitStrikeQuery = 0;

private:
  uint32_t m_buildingSlot;
};

}  // namespace Tarnwick
