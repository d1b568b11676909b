// Reward buildings and landmarks: registration and the birthdate.
#include "game/building/tarnwick_gorewardbuilding.h"

#include "game/building/tarnwick_utilityservices.h"

namespace Tarnwick {

// The birthdate is saved: a restored reward keeps the date it came into the
// city instead of the date of the run that loads it.
// name         member       default
HX_CLASS_IMPL_EX(goRewardBuilding, "goRewardBuilding", &Tarnwick::s_typeInfo, &goBuilding::s_typeInfo, HX_NO_ALLOC,
                 CLASS_FLAG_NOT_SAVED) {
  // The default of 0 stands for a date not yet set, which _Init fills in.
  REG_VALUE("BirthDate", m_birthDate, 0u);
}
HX_CLASS_IMPL_EX(goRewardBuilding::Data, "Data", &goRewardBuilding::s_typeInfo, &goBuilding::Data::s_typeInfo,
                 HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {}
// These two functions tie the abstract reward class to its Data class, one in each direction.
const Class* goRewardBuilding::_getDataClass() const { return &goRewardBuilding::Data::s_typeInfo; }
const Class* goRewardBuilding::Data::getInstanceClass() const { return &goRewardBuilding::s_typeInfo; }

// The second argument is the direct base and has to agree with the TW_BUILDING_KIND line in the
// header. goLandmark, the last entry, sits directly on goBuilding and so has no m_birthDate.
TW_BUILDING_KIND_IMPL(goLighthouse, goRewardBuilding)
TW_BUILDING_KIND_IMPL(goNationalPark, goRewardBuilding)
TW_BUILDING_KIND_IMPL(goThemePark, goRewardBuilding)
TW_BUILDING_KIND_IMPL(goUniversityGeneral, goRewardBuilding)
TW_BUILDING_KIND_IMPL(goScienceCenter, goRewardBuilding)
TW_BUILDING_KIND_IMPL(goMedicalInstitute, goRewardBuilding)
TW_BUILDING_KIND_IMPL(goStockExchange, goRewardBuilding)
TW_BUILDING_KIND_IMPL(goDefenseContractor, goRewardBuilding)
TW_BUILDING_KIND_IMPL(goSpaceport, goRewardBuilding)
TW_BUILDING_KIND_IMPL(goGolfCourse, goRewardBuilding)
TW_BUILDING_KIND_IMPL(goStadium, goRewardBuilding)
TW_BUILDING_KIND_IMPL(goMilitaryBase, goRewardBuilding)
TW_BUILDING_KIND_IMPL(goMayorHouse, goRewardBuilding)
TW_BUILDING_KIND_IMPL(goCityHall, goRewardBuilding)
TW_BUILDING_KIND_IMPL(goCourthouse, goRewardBuilding)
TW_BUILDING_KIND_IMPL(goStatue, goRewardBuilding)
TW_BUILDING_KIND_IMPL(goPerformingArtsCenter, goRewardBuilding)
TW_BUILDING_KIND_IMPL(goLandmark, goBuilding)

bool goRewardBuilding::_Init(goCity* city) {
  // The date is settled before the base set-up runs, so it is already there during
  // goBuilding::_Init and stays even if that returns false.
  bldg::DateIfUnset(m_birthDate, city);
  return goBuilding::_Init(city);
}

// Returns true without testing for 0, so a caller asking before _Init or SetBirthdate gets day
// number 0 as the date.
bool goRewardBuilding::GetBirthdate(cRZDate& date) const {
  date.Set(m_birthDate);
  return true;
}

}  // namespace Tarnwick
