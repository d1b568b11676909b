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

private:
  uint32_t m_buildingSlot;
};

}  // namespace Tarnwick
