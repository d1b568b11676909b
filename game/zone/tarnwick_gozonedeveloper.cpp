// Registration of the zone developers' base.
#include "game/zone/tarnwick_gozonedeveloper.h"

namespace Tarnwick {

// (abstract base of the developer family: no allocator, class flag 2)
HX_CLASS_IMPL_EX(goZoneDeveloper, "goZoneDeveloper", &Tarnwick::s_typeInfo, &GameObject::s_typeInfo, HX_NO_ALLOC, 2) {}

bool goZoneDeveloper::Init(goCity* city, bool) {
  m_city = city;
  return true;
}

tDevResult goZoneDeveloper::UpdateCell(const sIGZPointXZUint32&) { return 0; }

}  // namespace Tarnwick
