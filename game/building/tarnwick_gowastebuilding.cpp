// Waste buildings: registration, the weekly capacity steps, the monthly
// roll-over of the incinerator, the query lines and the end of life.
#include "game/building/tarnwick_gowastebuilding.h"

#include <algorithm>

#include "game/building/tarnwick_gopowerplant.h"
#include "game/building/tarnwick_utilityservices.h"
#include "game/city/tarnwick_gocity.h"
#include "game/land/tarnwick_gobuildinglayer.h"
#include "game/shell/tarnwick_game.h"

namespace Tarnwick {

// name           member        default
HX_CLASS_IMPL_IN(goWasteBuilding, &Tarnwick::s_typeInfo, goBuilding) {
  REG_INTERFACE(IBuildingMortal);
  // The age limits start at 0 here, and the constructors of the concrete kinds fill them in.
  REG_VALUE("DeclineAge", m_declineAge, 0u);
  REG_VALUE("LifeSpan",   m_lifeSpan,   0u);
  REG_VALUE("Defunct",    m_defunct,    false);
  // Held as a day number: SetBirthdate stores DayNumber() and GetBirthdate turns it back into a
  // date.
  REG_VALUE("BirthDate",  m_birthDate,  0u);
}
HX_CLASS_IMPL_EX(goWasteBuilding::Data, "Data", &goWasteBuilding::s_typeInfo, &goBuilding::Data::s_typeInfo, HX_ALLOC,
                 0) {}

// name                  member              default
HX_CLASS_IMPL_IN(goIncineratorBuilding, &Tarnwick::s_typeInfo, goWasteBuilding) {
  REG_VALUE("mDailyGarbageCap",  mDailyGarbageCap,  0u);  REG_FLAGS(VALUE_FLAG_RECORDED);
  REG_VALUE("mCapUsedThisMonth", mCapUsedThisMonth, 0u);  REG_FLAGS(VALUE_FLAG_RECORDED);
  REG_VALUE("mCapUsedLastMonth", mCapUsedLastMonth, 0u);  REG_FLAGS(VALUE_FLAG_RECORDED);
}
HX_CLASS_IMPL_EX(goIncineratorBuilding::Data, "Data", &goIncineratorBuilding::s_typeInfo,
                 &goWasteBuilding::Data::s_typeInfo, HX_ALLOC, 0) {}

// name              member         default
HX_CLASS_IMPL_IN(goRecyclingCenterBuilding, &Tarnwick::s_typeInfo, goWasteBuilding) {
  REG_VALUE("mPctReduction", mPctReduction, 0u);  REG_FLAGS(VALUE_FLAG_RECORDED);
  REG_VALUE("mPopServed",    mPopServed,    0u);  REG_FLAGS(VALUE_FLAG_RECORDED);
}
HX_CLASS_IMPL_EX(goRecyclingCenterBuilding::Data, "Data", &goRecyclingCenterBuilding::s_typeInfo,
                 &goWasteBuilding::Data::s_typeInfo, HX_ALLOC, 0) {}

const Class* goWasteBuilding::_getDataClass() const { return &goWasteBuilding::Data::s_typeInfo; }
const Class* goWasteBuilding::Data::getInstanceClass() const { return &goWasteBuilding::s_typeInfo; }
const Class* goIncineratorBuilding::_getDataClass() const { return &goIncineratorBuilding::Data::s_typeInfo; }
const Class* goIncineratorBuilding::Data::getInstanceClass() const { return &goIncineratorBuilding::s_typeInfo; }
const Class* goRecyclingCenterBuilding::_getDataClass() const { return &goRecyclingCenterBuilding::Data::s_typeInfo; }
const Class* goRecyclingCenterBuilding::Data::getInstanceClass() const {
  return &goRecyclingCenterBuilding::s_typeInfo;
}

// ---------------------------------------------------------------------------
// Base

bool goWasteBuilding::GetBirthdate(cRZDate& date) const {
  // Succeeds even while the day number is still its default 0, in keeping with HasBirthdate, which
  // is true for every waste building.
  date.Set(m_birthDate);
  return true;
}

// The derived kinds call this first and then append their own lines, so age and power head the
// list.
void goWasteBuilding::GetQueryInfo(List<QueryInfo, 9>& lines) const { bldg::AppendAgeAndPower(lines, this, this); }

tExecutionInterval goWasteBuilding::_atLeastWeekly() const {
  // The weekly steps run only when Simulate receives the week interval, so a longer agent default
  // is cut to a week and a shorter one is kept. The qualified call is needed because the kinds'
  // MinimumExecutionInterval overrides call this method, and a virtual call would loop.
  return std::min<tExecutionInterval>(ICityAgent::MinimumExecutionInterval(), kExecutionInterval_Week);
}

// Passes false where the water buildings pass true: they also leave rubble in the pipe layer, and
// a waste building does not.
void goWasteBuilding::BecomeDefunctDueToAge() { bldg::ReplaceWithRubble(this, false); }

// The order of the tests decides the outcome. Rubble is idle before its age is looked at, so it
// cannot die twice, and age comes before the utilities, so a building without power still dies on
// time. Callers keep their figures on idle and clear them on both zero and die.
goWasteBuilding::e_WeekState goWasteBuilding::_weekState(uint32_t age, uint32_t maxLifespan, bool needsCity,
                                                         bool needsWater, bool needsRoad) {
  if (m_defunct || (needsCity && !g_city)) return kWeekIdle;
  // The life span itself is already too old: an incinerator can still work at 959 and dies at 960.
  if (age >= maxLifespan) return kWeekDie;
  uint32_t x = 0, z = 0;
  GetLocationInCellCoords(x, z);
  if (!bldg::IsPowered(g_city, x, z) || (needsWater && !bldg::IsWatered(g_city, x, z)) || !IsOccupied())
    return kWeekZero;
  if (needsRoad && !bldg::HasRoadAccess(g_city, this)) return kWeekZero;
  return kWeekWork;
}

// ---------------------------------------------------------------------------
// Incinerator

goIncineratorBuilding::goIncineratorBuilding() {
  // These fill the registered LifeSpan and DeclineAge. The weekly step compares the age with the
  // constants instead, so changing the members does not move the age at which Simulate retires the
  // building.
  m_lifeSpan = kMaxLifespan;
  m_declineAge = kDeclineAge;
}

// The scenario percentage is applied and truncated first, then the age factor. At 100 percent and
// age 864, 96 of the 192 months of decline have passed, so 1500 becomes 750. Age 768 itself still
// gives the full figure.
uint32_t goIncineratorBuilding::CapacityAt(uint32_t age, float scenarioPercent) {
  uint32_t c = uint32_t(float(kOptimalGarbageCap) * scenarioPercent / 100.0f);
  if (age > kDeclineAge) {
    const float left = 1.0f - float(age - kDeclineAge) / float(kMaxLifespan - kDeclineAge);
    // Past the life span the factor is negative, and converting a negative float to an unsigned
    // integer is undefined, so those ages give 0 directly.
    c = left > 0.0f ? uint32_t(float(c) * left) : 0u;
  }
  return c;
}

bool goIncineratorBuilding::Simulate(tExecutionInterval k) {
  const bool result = ICityAgent::Simulate(k);
  if (k == kExecutionInterval_Week) {
    const uint32_t age = uint32_t(GetAge());
    // An incinerator needs a city and road access but no water. Without a city the state is idle
    // and the last capacity stays.
    const e_WeekState state = _weekState(age, kMaxLifespan, true, false, true);
    if (state == kWeekWork) {
      // The percentage is read again at each weekly step, so a changed one takes effect within a
      // week.
      mDailyGarbageCap = CapacityAt(age, bldg::IncineratorEfficiencyPercent());
    } else if (state != kWeekIdle) {
      mDailyGarbageCap = 0;
      // The capacity is already 0 here, so a building that could not be replaced stays without
      // capacity until the next weekly attempt. After this call only the local result is used, no
      // member of the building.
      if (state == kWeekDie) BecomeDefunctDueToAge();
    }
  } else if (k == kExecutionInterval_Month && !m_defunct) {
    // Copy before clearing, or the finished month's total would be lost. Rubble skips the
    // roll-over and keeps its last totals.
    mCapUsedLastMonth = mCapUsedThisMonth;
    mCapUsedThisMonth = 0;
  }
  return result;
}

void goIncineratorBuilding::GetQueryInfo(List<QueryInfo, 9>& lines) const {
  goWasteBuilding::GetQueryInfo(lines);
  // The power plants' scale against both display maxima.
  const int32_t m = int32_t(bldg::MaxAirPollutionForUI() + bldg::MaxWaterPollutionForUI());
  bldg::AppendLine(lines, "T( QI_LABEL_POLLUTION_GEN )",
                   goPowerPlant::PollutionText(bldg::PollutionGenerated(g_city, this), m));
  // Scaling happens only for display; the stored capacities and usage remain in unscaled units.
  const float s = bldg::GarbageScalingFactor();
  auto tons = [s](uint32_t garbage) { return bldg::NewInt32("Tons", int32_t(float(garbage) * s)); };
  // Daily capacities are shown for a month of 30 days: 30 * 1500 is 45000 before scaling.
  bldg::AppendLine(lines, "T( QI_LABEL_MAX_DISPOSAL_CAP )", "T( QI_TONS_PER_MONTH )", tons(30 * kOptimalGarbageCap));
  bldg::AppendLine(lines, "T( QI_LABEL_CUR_DISPOSAL_CAP )", "T( QI_TONS_PER_MONTH )", tons(30 * mDailyGarbageCap));
  // Usage is already a monthly total, so it is not multiplied by 30. It shows the last completed
  // month, not the running one.
  bldg::AppendLine(lines, "T( QI_LABEL_USAGE )", "T( QI_TONS_PER_MONTH )", tons(mCapUsedLastMonth));
}

// ---------------------------------------------------------------------------
// Recycling center

goRecyclingCenterBuilding::goRecyclingCenterBuilding() {
  m_lifeSpan = kMaxLifespan;
  m_declineAge = kDeclineAge;
}

// Both figures fall together after age 810. At 855, d is 45 of a span of 90: the percentage loses
// 2025 / 90, truncated to 22, and is 23, while the people served drop to 25000. Truncating the
// loss rounds the result up.
void goRecyclingCenterBuilding::FiguresAt(uint32_t age, uint32_t& pct, uint32_t& popServed) {
  if (age <= kDeclineAge) {
    pct = kOptimalPctReduction;
    popServed = kOptimalPopServed;
    return;
  }
  const uint32_t span = kMaxLifespan - kDeclineAge;
  // Capping d at the span makes both figures end at exactly 0; a larger d would wrap the unsigned
  // subtractions.
  const uint32_t d = std::min(age - kDeclineAge, span);
  pct = kOptimalPctReduction - (kOptimalPctReduction * d) / span;
  popServed = kOptimalPopServed - (kOptimalPopServed * d) / span;
}

bool goRecyclingCenterBuilding::Simulate(tExecutionInterval k) {
  const bool result = ICityAgent::Simulate(k);
  if (k != kExecutionInterval_Week) return result;
  const uint32_t age = uint32_t(GetAge());
  const e_WeekState state = _weekState(age, kMaxLifespan, true, false, true);
  if (state == kWeekWork) {
    // Writes straight into the two members, so both always come from the same age.
    FiguresAt(age, mPctReduction, mPopServed);
  } else if (state != kWeekIdle) {
    mPctReduction = mPopServed = 0;
    if (state == kWeekDie) BecomeDefunctDueToAge();
  }
  return result;
}

void goRecyclingCenterBuilding::GetQueryInfo(List<QueryInfo, 9>& lines) const {
  goWasteBuilding::GetQueryInfo(lines);
  // Compares the whole city's recycling share, not this center's own percentage, with the optimal
  // 45. The share is a fraction and its percentage is truncated, so 44.9 counts as 44 and is
  // inadequate.
  const bool adequate = uint32_t(bldg::RecyclingShare(g_city) * 100.0f) >= kOptimalPctReduction;
  bldg::AppendLine(lines, "T( QI_LABEL_CITY_RECYCL_CAP )",
                   adequate ? "T( QI_ADEQUACY_ADEQUATE )" : "T( QI_ADEQUACY_INADEQUATE )");
  const uint32_t young = uint32_t(float(bldg::Population(g_city)) * bldg::AgeCohortPopPct(g_city, 0, 4));
  // Multiplying before dividing keeps the precision, and 64 bits keep the product from overflowing
  // in a very large city. With 45 percent and 2000 young children the line shows 900.
  bldg::AppendLine(lines, "T( QI_LABEL_MILK_CONTAINERS )", "<Value>",
                   bldg::NewInt32("Value", int32_t(uint64_t(mPctReduction) * young / 100)));
}

}  // namespace Tarnwick
