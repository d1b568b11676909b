// Registration of goBuildingLayer.
#include "game/land/tarnwick_gobuildinglayer.h"

namespace Tarnwick {

HX_CLASS_IMPL_EX(goBuildingLayer, "goBuildingLayer", &Tarnwick::s_typeInfo, &goCityLayer::s_typeInfo, HX_ALLOC, 0) {
  REG_FILE("DefaultBuildingMap", m_defaultBuildingMap);
  REG_CHILD_FILTER("Tarnwick::goBuilding", CHILD_FILTER_ALLOW);
}

}  // namespace Tarnwick
