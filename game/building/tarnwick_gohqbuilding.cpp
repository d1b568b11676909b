// Health headquarters and hospital: registration, funding to doctors and
// effect, the health-system query lines.
#include "game/building/tarnwick_gohqbuilding.h"

#include "game/building/tarnwick_buildingservices.h"
#include "game/building/tarnwick_gopolicestation.h"
#include "game/city/tarnwick_gocity.h"

namespace Tarnwick {

// (no values: an abstract family base)
HX_CLASS_IMPL_EX(goHQBuilding, "goHQBuilding", &Tarnwick::s_typeInfo, &goBuildingBudget::s_typeInfo, HX_NO_ALLOC,
                 CLASS_FLAG_NOT_SAVED) {}
// Not allocatable, like its abstract owner; the concrete goHospital::Data below derives from it
// and is.
HX_CLASS_IMPL_EX(goHQBuilding::Data, "Data", &goHQBuilding::s_typeInfo, &goBuilding::Data::s_typeInfo, HX_NO_ALLOC,
                 CLASS_FLAG_NOT_SAVED) {}

// name           member          default
HX_CLASS_IMPL_IN(goHospital, &Tarnwick::s_typeInfo, goHQBuilding) {
  // The defaults match the constructor's initializers; keep both in step.
  REG_VALUE("BedCount",    m_bedCount,    kOptimalBedCount);
  REG_VALUE("DoctorCount", m_doctorCount, kOptimalDoctorCount);
  REG_VALUE("HQEffect",    m_hqEffect,    kOptimalHQEffect);
}
HX_CLASS_IMPL_EX(goHospital::Data, "Data", &goHospital::s_typeInfo, &goHQBuilding::Data::s_typeInfo, HX_ALLOC, 0) {}

// ---------------------------------------------------------------------------
// Health headquarters

const Class* goHQBuilding::_getDataClass() const { return &goHQBuilding::Data::s_typeInfo; }
// Data points back to its building class, the reverse of _getDataClass, so each class leads to the
// other.
const Class* goHQBuilding::Data::getInstanceClass() const { return &goHQBuilding::s_typeInfo; }

// The health lines describe the whole city, not this building: goHospital inherits them unchanged,
// and its own m_bedCount and m_doctorCount do not appear here. One snapshot feeds all four lines,
// so they agree with each other.
void goHQBuilding::GetQueryInfo(List<QueryInfo, 9>& lines) const {
  goBuildingBudget::GetQueryInfo(lines);
  const bldg::CitySystems s = bldg::GetCitySystems(g_city);
  bldg::AppendLine(lines, "T( QI_LABEL_SYSTEM_BEDS )", "<Beds>", QueryInfo::NewUint32("Beds", s.healthCapacity));
  bldg::AppendLine(lines, "T( QI_LABEL_SYSTEM_PATIENTS )", "<Patients>", QueryInfo::NewUint32("Patients", s.patients));
  bldg::AppendLine(lines, "T( QI_LABEL_SYSTEM_DOCTORS )", "<Doctors>", QueryInfo::NewUint32("Doctors", s.doctors));
  bldg::AppendLine(lines, "T( QI_LABEL_SYSTEM_GRADE )", bldg::RatingGrade(s.healthRating));
}

// ---------------------------------------------------------------------------
// Hospital

goHospital::goHospital()
    : m_bedCount(kOptimalBedCount), m_doctorCount(kOptimalDoctorCount), m_hqEffect(kOptimalHQEffect) {
  // These members belong to the base class, so they are set in the body and not in the initializer
  // list.
  m_monthlyUpkeep = m_monthlyBudget = kOptimalMonthlyUpkeep;
}

const Class* goHospital::_getDataClass() const { return &goHospital::Data::s_typeInfo; }
const Class* goHospital::Data::getInstanceClass() const { return &goHospital::s_typeInfo; }

// Half funding gives 50 doctors and an effect of 0.06; a fraction of 1.2 gives an efficiency of
// about 1.167, so 116 doctors and 0.14. Beds are left alone, so NumberOfSimsServed stays the same
// at any funding.
void goHospital::_onFundingChanged(float fraction) {
  const float e = ServiceFundingEfficiency(fraction, kMaxEfficiency, kMysticalE);
  m_doctorCount = StaffAtEfficiency(kOptimalDoctorCount, e);
  m_hqEffect = kOptimalHQEffect * e;
}

}  // namespace Tarnwick
