// Business-deal buildings: registration, the birthdate and the service test.
#include "game/building/tarnwick_gobusinessdeal.h"

#include "game/building/tarnwick_utilityservices.h"
#include "game/city/tarnwick_gocity.h"

namespace Tarnwick {

// The birthdate is saved: a restored deal building keeps the date it came
// into the city instead of the date of the run that loads it.
// name         member       default
HX_CLASS_IMPL_EX(goBusinessDealBuilding, "goBusinessDealBuilding", &Tarnwick::s_typeInfo, &goBuilding::s_typeInfo,
                 HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {
  REG_VALUE("BirthDate", m_birthDate, 0u);
}
HX_CLASS_IMPL_EX(goBusinessDealBuilding::Data, "Data", &goBusinessDealBuilding::s_typeInfo,
                 &goBuilding::Data::s_typeInfo, HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {}
const Class* goBusinessDealBuilding::_getDataClass() const { return &goBusinessDealBuilding::Data::s_typeInfo; }
const Class* goBusinessDealBuilding::Data::getInstanceClass() const { return &goBusinessDealBuilding::s_typeInfo; }

TW_BUILDING_KIND_IMPL(goToxicWastePlant, goBusinessDealBuilding)
TW_BUILDING_KIND_IMPL(goCasino, goBusinessDealBuilding)
TW_BUILDING_KIND_IMPL(goPrison, goBusinessDealBuilding)
TW_BUILDING_KIND_IMPL(goMegaMall, goBusinessDealBuilding)

bool goBusinessDealBuilding::_Init(goCity* city) {
  bldg::DateIfUnset(m_birthDate, city);
  return goBuilding::_Init(city);
}

bool goBusinessDealBuilding::GetBirthdate(cRZDate& date) const {
  date.Set(m_birthDate);
  return true;
}

bool goBusinessDealBuilding::IsServedByCity() {
  goCity* city = g_city;
  if (!city || !city->m_trafficLayer || !city->m_powerLayer) return false;
  uint32_t x = 0, z = 0;
  GetLocationInCellCoords(x, z);
  // Every question is asked, in this order, before the answer is formed.
  const bool powered = bldg::IsPowered(city, x, z);
  const bool watered = bldg::IsWatered(city, x, z);
  const bool reached = bldg::TripFrom(city, this, 3, 255, false, true, true, true);
  return watered && powered && IsOccupied() && reached;
}

}  // namespace Tarnwick
