// Water buildings: registration, the pipe-layer look, utility needs, the
// query lines, the treatment plant's weekly capacity and monthly use, and the
// end of life on both levels.
#include "game/building/tarnwick_gowaterbuilding.h"

#include "game/building/tarnwick_utilityservices.h"
#include "game/city/tarnwick_gocity.h"

namespace Tarnwick {

// name              member            default
HX_CLASS_IMPL_IN(goPlumbingBuilding, &Tarnwick::s_typeInfo, goBuilding) {
  REG_INTERFACE(IBuildingMortal);
  REG_VALUE("FullCapacity",  m_fullCapacity,  (unsigned short)0);
  REG_VALUE("Capacity",      m_capacity,      (unsigned short)0);
  REG_VALUE("Production",    m_production,    (unsigned short)0);
  REG_VALUE("PumpType",      m_pumpType,      (unsigned short)0);
  REG_VALUE("WaterDistance", m_waterDistance, (unsigned short)0);
  REG_VALUE("DeclineAge",    m_declineAge,    0u);
  REG_VALUE("LifeSpan",      m_lifeSpan,      0u);
  REG_VALUE("Defunct",       m_defunct,       false);
  REG_VALUE("BirthDate",     m_birthDate,     0u);
}
HX_CLASS_IMPL_EX(goPlumbingBuilding::Data, "Data", &goPlumbingBuilding::s_typeInfo, &goBuilding::Data::s_typeInfo,
                 HX_ALLOC, 0) {
  // Only data of this class or one derived from it passes the type check in underOneVisual, which
  // reads this field.
  REG_FILE("UnderOneVisual", m_underOneVisual);
}
HX_CLASS_IMPL_IN(goWaterPump, &Tarnwick::s_typeInfo, goPlumbingBuilding) {}
HX_CLASS_IMPL_EX(goWaterPump::Data, "Data", &goWaterPump::s_typeInfo, &goPlumbingBuilding::Data::s_typeInfo,
                 HX_ALLOC, 0) {}
HX_CLASS_IMPL_IN(goWaterTower, &Tarnwick::s_typeInfo, goPlumbingBuilding) {}
HX_CLASS_IMPL_EX(goWaterTower::Data, "Data", &goWaterTower::s_typeInfo, &goPlumbingBuilding::Data::s_typeInfo,
                 HX_ALLOC, 0) {}
HX_CLASS_IMPL_IN(goDesalinationPlant, &Tarnwick::s_typeInfo, goPlumbingBuilding) {}
HX_CLASS_IMPL_EX(goDesalinationPlant::Data, "Data", &goDesalinationPlant::s_typeInfo,
                 &goPlumbingBuilding::Data::s_typeInfo, HX_ALLOC, 0) {}

// name                   member               default
HX_CLASS_IMPL_IN(goWaterTreatmentBuilding, &Tarnwick::s_typeInfo, goWasteBuilding) {
  REG_VALUE("mDailyPollutionCap", mDailyPollutionCap, 0u);  REG_FLAGS(VALUE_FLAG_RECORDED);
  REG_VALUE("mCapUsedThisMonth",  mCapUsedThisMonth,  0u);  REG_FLAGS(VALUE_FLAG_RECORDED);
  REG_VALUE("mCapUsedLastMonth",  mCapUsedLastMonth,  0u);  REG_FLAGS(VALUE_FLAG_RECORDED);
}
HX_CLASS_IMPL_EX(goWaterTreatmentBuilding::Data, "Data", &goWaterTreatmentBuilding::s_typeInfo,
                 &goWasteBuilding::Data::s_typeInfo, HX_ALLOC, 0) {
  // Registered again because the plant's data derives from the waste data, not the plumbing data.
  // The member must keep the same name, as underOneVisual reads it by name for both families.
  REG_FILE("UnderOneVisual", m_underOneVisual);
}

const Class* goPlumbingBuilding::_getDataClass() const { return &goPlumbingBuilding::Data::s_typeInfo; }
const Class* goPlumbingBuilding::Data::getInstanceClass() const { return &goPlumbingBuilding::s_typeInfo; }
const Class* goWaterPump::_getDataClass() const { return &goWaterPump::Data::s_typeInfo; }
const Class* goWaterPump::Data::getInstanceClass() const { return &goWaterPump::s_typeInfo; }
const Class* goWaterTower::_getDataClass() const { return &goWaterTower::Data::s_typeInfo; }
const Class* goWaterTower::Data::getInstanceClass() const { return &goWaterTower::s_typeInfo; }
const Class* goDesalinationPlant::_getDataClass() const { return &goDesalinationPlant::Data::s_typeInfo; }
const Class* goDesalinationPlant::Data::getInstanceClass() const { return &goDesalinationPlant::s_typeInfo; }
const Class* goWaterTreatmentBuilding::_getDataClass() const { return &goWaterTreatmentBuilding::Data::s_typeInfo; }
const Class* goWaterTreatmentBuilding::Data::getInstanceClass() const {
  return &goWaterTreatmentBuilding::s_typeInfo;
}

namespace {

// The pipe-layer look of both water families: the data's own underground
// visual while the building is occupied, else the building's ordinary look.
template <class D, class B>
HX_FILE_REF underOneVisual(const B* b, goOccupant::e_OccLayer layer) {
  // Only the low byte of the occupancy state is compared, so higher bits do not affect the look.
  if (layer == goOccupant::kOccLayerPipe && (b->GetOccupancyState() & 0xFF) == 1) {
    IInstanceObject::Data* d = b->getData();
    // The type check guards the static_cast; data of another class falls through to the ordinary
    // look. The reference is returned as it stands, including the default -1.
    if (hxIsA<D>(d)) return static_cast<const D*>(d)->m_underOneVisual;
  }
  // Qualified on purpose: both GetVisualFile overrides lead here, so a virtual call would never
  // end.
  return b->goBuilding::GetVisualFile(layer);
}

}  // namespace

// ---------------------------------------------------------------------------
// Water sources

bool goPlumbingBuilding::GetBirthdate(cRZDate& date) const {
  date.Set(m_birthDate);
  return true;
}

HX_FILE_REF goPlumbingBuilding::GetVisualFile(e_OccLayer layer) const {
  return underOneVisual<goPlumbingBuilding::Data>(this, layer);
}

// Rubble asks for no power; until then the ordinary building rule decides.
bool goPlumbingBuilding::NeedsPower() const { return goBuilding::NeedsPower() && !m_defunct; }

// The age test alone is not enough: an unoccupied source never counts as aging, however old it is.
bool goPlumbingBuilding::IsAging() const { return IsOccupied() && IBuildingMortal::IsAging(); }

// The true asks for rubble in the pipe layer as well as on the surface, because a source stands in
// both.
void goPlumbingBuilding::BecomeDefunctDueToAge() { bldg::ReplaceWithRubble(this, true); }

void goPlumbingBuilding::GetQueryInfo(List<QueryInfo, 9>& lines) const {
  bldg::AppendAgeAndPower(lines, this, this);
  // The three figures are shown as stored, without scaling or a factor of 30. Being 16-bit
  // unsigned values, they always fit the 32-bit variable.
  bldg::AppendLine(lines, "T( QI_LABEL_MAX_CAPACITY )", "T( QI_TONS_PER_MONTH )",
                   bldg::NewInt32("Tons", m_fullCapacity));
  bldg::AppendLine(lines, "T( QI_LABEL_CUR_CAPACITY )", "T( QI_TONS_PER_MONTH )", bldg::NewInt32("Tons", m_capacity));
  bldg::AppendLine(lines, "T( QI_LABEL_USAGE )", "T( QI_TONS_PER_MONTH )", bldg::NewInt32("Tons", m_production));
  uint32_t x = 0, z = 0;
  GetLocationInCellCoords(x, z);
  // The display maximum is read once and kept.
  static const uint32_t s_maxWater = bldg::MaxWaterPollutionForUI();
  // The maximum is fixed by the first query of any source and shared by all of them, while the
  // pollution at the building's own cell is read afresh each time.
  bldg::AppendLine(lines, "T( QI_LABEL_WATER_POLLUTION )",
                   bldg::WaterPollutionText(bldg::WaterPollution(g_city, x, z), s_maxWater));
}

// ---------------------------------------------------------------------------
// Water treatment plant

goWaterTreatmentBuilding::goWaterTreatmentBuilding() {
  m_lifeSpan = kMaxLifespan;
  m_declineAge = kDeclineAge;
}

HX_FILE_REF goWaterTreatmentBuilding::GetVisualFile(e_OccLayer layer) const {
  return underOneVisual<goWaterTreatmentBuilding::Data>(this, layer);
}

// Both needs end with the building's life. Unlike a water source, which never needs water, a
// working plant follows the ordinary building rule for it.
bool goWaterTreatmentBuilding::NeedsPower() const { return goBuilding::NeedsPower() && !m_defunct; }
bool goWaterTreatmentBuilding::NeedsWater() const { return goBuilding::NeedsWater() && !m_defunct; }

// Replaces the waste base's surface-only version; the weekly step reaches it through the virtual
// call.
void goWaterTreatmentBuilding::BecomeDefunctDueToAge() { bldg::ReplaceWithRubble(this, true); }

// Full up to and including age 768, then linear. At 804, 36 of the 72 months of decline have
// passed, so 60000 falls to 30000. The life span test comes before the subtraction, which would
// wrap for older ages, and the largest product, below 60000 * 72, fits easily in 32 bits.
uint32_t goWaterTreatmentBuilding::CapacityAt(uint32_t age) {
  if (age <= kDeclineAge) return kOptimalPollutionCap;
  if (age >= kMaxLifespan) return 0;
  return kOptimalPollutionCap - (kOptimalPollutionCap * (age - kDeclineAge)) / (kMaxLifespan - kDeclineAge);
}

bool goWaterTreatmentBuilding::Simulate(tExecutionInterval k) {
  // The agent's own step runs for every interval and its result is what the caller gets; the week
  // and month work below does not change it.
  const bool result = ICityAgent::Simulate(k);
  if (k == kExecutionInterval_Week) {
    const uint32_t age = uint32_t(GetAge());
    // Unlike the other waste kinds, the plant needs water but no road access, and it does not go
    // idle without a city. Reaching the life span therefore ends it even when no city is set.
    const e_WeekState state = _weekState(age, kMaxLifespan, false, true, false);
    if (state == kWeekWork) {
      mDailyPollutionCap = CapacityAt(age);
    } else if (state != kWeekIdle) {
      // Cleared both for a plant that cannot work this week and for one that dies, so a plant
      // whose replacement fails cleans nothing while it waits for the next try.
      mDailyPollutionCap = 0;
      if (state == kWeekDie) BecomeDefunctDueToAge();
    }
  } else if (k == kExecutionInterval_Month && !m_defunct) {
    // The running total moves on before it is reset; the query shows only the completed month.
    mCapUsedLastMonth = mCapUsedThisMonth;
    mCapUsedThisMonth = 0;
  }
  return result;
}

void goWaterTreatmentBuilding::GetQueryInfo(List<QueryInfo, 9>& lines) const {
  goWasteBuilding::GetQueryInfo(lines);
  uint32_t x = 0, z = 0;
  GetLocationInCellCoords(x, z);
  // The same test the weekly step uses, but read at query time, so it can already say no while the
  // capacity still stands from the last step.
  bldg::AppendLine(lines, "T( QI_LABEL_WATERED )", bldg::IsWatered(g_city, x, z) ? "T( QI_YES )" : "T( QI_NO_BAD )");
  bldg::AppendLine(lines, "T( QI_LABEL_MAX_CAPACITY )", "T( QI_TONS_PER_MONTH )",
                   QueryInfo::NewUint32("Tons", kOptimalPollutionCap));
  bldg::AppendLine(lines, "T( QI_LABEL_CUR_CAPACITY )", "T( QI_TONS_PER_MONTH )",
                   QueryInfo::NewUint32("Tons", mDailyPollutionCap));
  // Dividing by 30 turns the month's total into a daily average that can be compared with the
  // daily capacity above it. Whole-number division drops the rest: 45000 shows as 1500, and a
  // total below 30 shows as 0.
  bldg::AppendLine(lines, "T( QI_LABEL_USAGE )", "T( QI_TONS_PER_MONTH )",
                   QueryInfo::NewUint32("Tons", mCapUsedLastMonth / 30));
}

}  // namespace Tarnwick
