// Registration of the port buildings and their "PortType".
#include "game/zone/tarnwick_port.h"

namespace Tarnwick {

// Ties the port building class and its data class into the class system: each names the other
// through a virtual call, a piece's role is a registered data value defaulting to 0, and airport
// and seaport buildings build on both.
HX_CLASS_IMPL_EX(Port, "Port", &Tarnwick::s_typeInfo, &goZoneBuilding::s_typeInfo, HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {}
// name        member      default
HX_CLASS_IMPL_EX(Port::Data, "Data", &Port::s_typeInfo, &goZoneBuilding::Data::s_typeInfo, HX_NO_ALLOC,
                 CLASS_FLAG_NOT_SAVED) {
  REG_VALUE("PortType", mPortType, (signed char)0);
}
const Class* Port::_getDataClass() const { return &Port::Data::s_typeInfo; }
const Class* Port::Data::getInstanceClass() const { return &Port::s_typeInfo; }

TW_ZONE_BUILDING_IMPL(Airport, Port, TW_CONCRETE)
TW_ZONE_BUILDING_IMPL(Seaport, Port, TW_CONCRETE)

}  // namespace Tarnwick
