// Fire station: registration, funding to coverage, query lines.
#include "game/building/tarnwick_gofirestation.h"

#include "game/building/tarnwick_buildingservices.h"
#include "game/building/tarnwick_gopolicestation.h"
#include "game/city/tarnwick_gocity.h"
#include "game/land/tarnwick_landservices.h"

namespace Tarnwick {

// name               member            default (200 reads -56 as INT8)
HX_CLASS_IMPL_IN(goFireStation, &Tarnwick::s_typeInfo, goBuildingBudget) {
  // These defaults repeat the constructor's values, so a change to one belongs in the other too.
  REG_VALUE("CoverageRadius", m_coverageRadius, (signed char)kOptimalCoverageRadius);
  REG_VALUE("MaxCoverage",    m_maxCoverage,    (signed char)kOptimalMaxCoverage);
  REG_VALUE("MinCoverage",    m_minCoverage,    (signed char)kOptimalMinCoverage);
}
HX_CLASS_IMPL_EX(goFireStation::Data, "Data", &goFireStation::s_typeInfo, &goBuilding::Data::s_typeInfo, HX_ALLOC,
                 0) {}

goFireStation::goFireStation()
    : m_coverageRadius((signed char)kOptimalCoverageRadius),
      m_maxCoverage((signed char)kOptimalMaxCoverage),
      m_minCoverage((signed char)kOptimalMinCoverage) {
  // Budget equals upkeep, so PerformanceText rates a new station at 6 / 6 = 1, excellent, before
  // any funding change.
  m_monthlyUpkeep = m_monthlyBudget = kOptimalMonthlyUpkeep;
}

const Class* goFireStation::_getDataClass() const { return &goFireStation::Data::s_typeInfo; }
const Class* goFireStation::Data::getInstanceClass() const { return &goFireStation::s_typeInfo; }

// A fraction of 0.5 gives radius 12 and coverage 100. Above 1 the shared curve stays within 1.2,
// so coverage ends at 240 and still fits in 8 bits.
void goFireStation::_onFundingChanged(float fraction) {
  const float e = ServiceFundingEfficiency(fraction, kMaxEfficiency, kMysticalE);
  // The steps through int32_t and uint8_t keep the bit pattern of values above 127, which the
  // getters read back as unsigned.
  m_coverageRadius = (signed char)(uint8_t)(int32_t)(float(kOptimalCoverageRadius) * e);
  m_maxCoverage = (signed char)(uint8_t)(int32_t)(float(kOptimalMaxCoverage) * e);
  m_minCoverage = (signed char)(uint8_t)(int32_t)(float(kOptimalMinCoverage) * e);
}

// Half the mean risk per cell, rounded down: a sum of 1000 over 100 cells gives 5.
int32_t goFireStation::Fires(uint64_t sum, uint32_t count) { return count ? int32_t(sum / (2ull * count)) : 0; }

// The factor falls from 1.5 at aura -127 to about 1.2 at 127; 10 fires at aura 0 give 13 calls.
int32_t goFireStation::Calls(int32_t fires, int8_t aura) {
  return int32_t(float(fires) * (1.5f - 0.3f * float(int32_t(aura) + 127) / 255.0f));
}

// Judges the budget alone, not the stored coverage: up to 2 is poor, 3 and 4 fair, 5 good, 6 or
// more excellent.
const char* goFireStation::PerformanceText(uint32_t monthlyBudget) {
  const float efficiency = float(monthlyBudget) / float(kOptimalMonthlyUpkeep);
  if (efficiency < 0.4f) return "T( QI_FIRE_POOR )";
  if (efficiency < 0.7f) return "T( QI_FIRE_FAIR )";
  if (efficiency < 1.0f) return "T( QI_FIRE_GOOD )";
  return "T( QI_FIRE_EXCELLENT )";
}

uint32_t goFireStation::Spots(uint8_t landValue) { return uint32_t(float(landValue) / 1.5f); }

void goFireStation::GetQueryInfo(List<QueryInfo, 9>& lines) const {
  goBuildingBudget::GetQueryInfo(lines);
  const goCity* city = g_city;
  sIGZRectUint32 rect;
  GetBoundingRectInCellCoords(rect);
  // Samples at the optimal radius, not the funded one, so a budget cut does not shrink the area
  // whose fires are reported.
  const DiamondSample risk =
      SampleDiamond(rect, kOptimalCoverageRadius, kOptimalCoverageRadius, city ? city->CellCountX() : 0,
                    city ? city->CellCountZ() : 0, [city](uint32_t x, uint32_t z) { return bldg::FireRisk(city, x, z); });
  uint32_t ax = 0, az = 0;
  GetLocationInCellCoords(ax, az);
  const int32_t fires = Fires(risk.sum, risk.count);
  bldg::AppendLine(lines, "T( QI_LABEL_FIRES )", "T( QI_VALUE_PER_MONTH )", bldg::NewInt32("Value", fires));
  bldg::AppendLine(lines, "T( QI_LABEL_CALLS )", "T( QI_VALUE_PER_MONTH )",
                   bldg::NewInt32("Value", Calls(fires, bldg::Aura(city, ax, az))));
  bldg::AppendLine(lines, "T( QI_LABEL_PERFORMANCE )", PerformanceText(m_monthlyBudget));
  bldg::AppendLine(lines, "T( QI_LABEL_SPOTS )", "<Spots>",
                   QueryInfo::NewUint32("Spots", Spots(land::LandValue(city, ax, az))));
}

}  // namespace Tarnwick
