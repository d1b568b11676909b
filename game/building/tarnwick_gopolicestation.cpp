// Police station and jail: registration, funding to coverage, query lines;
// the service funding curve.
#include "game/building/tarnwick_gopolicestation.h"

#include "game/building/tarnwick_buildingservices.h"
#include "game/city/tarnwick_gocity.h"
#include "game/land/tarnwick_gobuildinglayer.h"
#include "game/land/tarnwick_landservices.h"

namespace Tarnwick {

// name               member            default
HX_CLASS_IMPL_IN(goPoliceStation, &Tarnwick::s_typeInfo, goBuildingBudget) {
  // The defaults match the constructor's initializers, cast the same way to fit the signed
  // members.
  REG_VALUE("CoverageRadius", m_coverageRadius, (signed char)kOptimalCoverageRadius);
  REG_VALUE("MaxCoverage",    m_maxCoverage,    (signed char)kOptimalMaxCoverage);
  REG_VALUE("MinCoverage",    m_minCoverage,    (signed char)kOptimalMinCoverage);
}
HX_CLASS_IMPL_EX(goPoliceStation::Data, "Data", &goPoliceStation::s_typeInfo, &goBuilding::Data::s_typeInfo, HX_ALLOC,
                 0) {}

// name            member          default
HX_CLASS_IMPL_IN(goJail, &Tarnwick::s_typeInfo, goBuildingBudget) {
  REG_VALUE("InmateCount", m_inmateCount, 0u);
}
HX_CLASS_IMPL_EX(goJail::Data, "Data", &goJail::s_typeInfo, &goBuilding::Data::s_typeInfo, HX_ALLOC, 0) {}

// Maps a funding fraction to an efficiency: linear up to 1, then a hyperbola that climbs towards m
// with shrinking gains. With m = 1.2 and e = 30, x = 1.2 gives about 1.167 and x = 2 about 1.192.
// m must not be 1, since 1 - m is a divisor.
float ServiceFundingEfficiency(float x, float m, float e) {
  if (x <= 1.0f) return x;
  const float d = 1.2f - 1.0f;
  // a and b are chosen so that the curve meets the linear part at x = 1 and the denominator b * x
  // - a equals e at x = 1.2. For m = 1.2 and e = 30 they are 120 and 125.
  const float a = (1.2f / (1.0f - m) + e) / d;
  const float b = a - 1.0f / (1.0f - m);
  return m - 1.0f / (b * x - a);
}

// Truncates, but keeps one person while there is any funding: 100 staff at 0.005 gives 1, at 0
// gives 0.
uint32_t StaffAtEfficiency(uint32_t full, float e) {
  const uint32_t n = uint32_t(float(full) * e);
  return (n == 0 && e > 0.0f) ? 1u : n;
}

// ---------------------------------------------------------------------------
// Police station

goPoliceStation::goPoliceStation()
    : m_coverageRadius((signed char)kOptimalCoverageRadius),
      m_maxCoverage((signed char)kOptimalMaxCoverage),
      m_minCoverage((signed char)kOptimalMinCoverage) {
  m_monthlyUpkeep = m_monthlyBudget = kOptimalMonthlyUpkeep;
}

const Class* goPoliceStation::_getDataClass() const { return &goPoliceStation::Data::s_typeInfo; }
const Class* goPoliceStation::Data::getInstanceClass() const { return &goPoliceStation::s_typeInfo; }

void goPoliceStation::_onFundingChanged(float fraction) {
  // All three members scale by the same efficiency, so radius and coverage shrink together.
  const float e = ServiceFundingEfficiency(fraction, kMaxEfficiency, kMysticalE);
  m_coverageRadius = (signed char)(uint8_t)(int32_t)(float(kOptimalCoverageRadius) * e);
  m_maxCoverage = (signed char)(uint8_t)(int32_t)(float(kOptimalMaxCoverage) * e);
  m_minCoverage = (signed char)(uint8_t)(int32_t)(float(kOptimalMinCoverage) * e);
}

int32_t goPoliceStation::Crimes(uint64_t sum, uint32_t count) {
  // Ten times the mean plus 0 to 12 taken from the sum itself, so an unchanged city repeats its
  // figure: a sum of 500 over 100 cells gives 50 + 6 = 56.
  return count ? int32_t(10 * sum / count + sum % 13) : 0;
}

int32_t goPoliceStation::Performance(uint64_t sum, uint32_t count) {
  // The mean is cut to a whole number before it is scaled to percent.
  const int64_t coverage = count ? int64_t(sum / count) * 100 : 0;
  // The reference lies a third of the way from minimum to maximum coverage; a mean equal to it
  // scores 100.
  int32_t divisor = (int32_t(kOptimalMaxCoverage) - int32_t(kOptimalMinCoverage)) / 3 + int32_t(kOptimalMinCoverage);
  if (divisor == 0) divisor = 1;
  return int32_t(coverage / divisor);
}

int32_t goPoliceStation::Arrests(int32_t crimes, int32_t performance) {
  // At a performance equal to the threshold, arrests equal crimes. The product is formed in 64
  // bits so it cannot overflow.
  return int32_t(int64_t(crimes) * performance / int64_t(kOppressionThreshold));
}

const char* goPoliceStation::PerformanceText(int32_t performance, int32_t crimes) {
  if (performance <= 49) return "T( QI_POLICE_POOR )";
  if (performance <= 79) return "T( QI_POLICE_FAIR )";
  // High performance counts as oppressive only while there is crime; with none it falls through to
  // good.
  if (crimes != 0 && performance > int32_t(kOppressionThreshold)) return "T( QI_POLICE_OPPRESSIVE )";
  return "T( QI_POLICE_GOOD )";
}

uint32_t goPoliceStation::DonutDistance(uint32_t dx, uint32_t dz) {
  // Approximates the straight-line distance without a square root: 10 and 4 cells give 12.
  return dx > dz ? dx + dz / 2 : dz + dx / 2;
}

// From 1 to 99 crimes the distance plays no part and the count falls from 10 to 1; 50 crimes give
// 6. Above that, distance 30 and 200 crimes give 15.
uint32_t goPoliceStation::Donuts(int32_t crimes, uint32_t distance) {
  if (crimes <= 0) return distance * 10;
  if (crimes > 99) return uint32_t(float(distance) * 100.0f / float(crimes));
  return uint32_t(float(crimes) / -10.0f + 11.0f);
}

void goPoliceStation::GetQueryInfo(List<QueryInfo, 9>& lines) const {
  goBuildingBudget::GetQueryInfo(lines);
  const goCity* city = g_city;
  sIGZRectUint32 rect;
  GetBoundingRectInCellCoords(rect);
  const uint32_t cellsX = city ? city->CellCountX() : 0, cellsZ = city ? city->CellCountZ() : 0;
  // Crime is sampled at the optimal radius, but coverage below at the funded one, so funding
  // changes only the area of the second sample.
  const DiamondSample crime = SampleDiamond(rect, kOptimalCoverageRadius, kOptimalCoverageRadius, cellsX, cellsZ,
                                            [city](uint32_t x, uint32_t z) { return land::Crime(city, x, z); });
  const uint32_t radius = GetCoverageRadius();
  const DiamondSample cover = SampleDiamond(rect, radius, radius + 1, cellsX, cellsZ, [city](uint32_t x, uint32_t z) {
    return bldg::PoliceCoverage(city, x, z);
  });
  const int32_t crimes = Crimes(crime.sum, crime.count);
  const int32_t performance = Performance(cover.sum, cover.count);
  bldg::AppendLine(lines, "T( QI_LABEL_CRIMES )", "T( QI_VALUE_PER_MONTH )", bldg::NewInt32("Value", crimes));
  bldg::AppendLine(lines, "T( QI_LABEL_ARRESTS )", "T( QI_VALUE_PER_MONTH )",
                   bldg::NewInt32("Value", Arrests(crimes, performance)));
  bldg::AppendLine(lines, "T( QI_LABEL_PERFORMANCE )", PerformanceText(performance, crimes));

  uint32_t ax = 0, az = 0;
  GetLocationInCellCoords(ax, az);
  const goBuildingLayer* buildings = city ? city->GetBuildingLayer() : nullptr;
  // Without a building layer the station's own cell serves as the centre, which makes the distance
  // 0.
  const uint32_t mx = buildings ? buildings->GetCentreX() : ax, mz = buildings ? buildings->GetCentreZ() : az;
  // Subtracts the smaller coordinate from the larger, as unsigned differences would otherwise
  // wrap.
  const uint32_t distance = DonutDistance(mx > ax ? mx - ax : ax - mx, mz > az ? mz - az : az - mz);
  bldg::AppendLine(lines, "T( QI_LABEL_DONUTS )", "T( QI_VALUE_PER_MONTH )",
                   QueryInfo::NewUint32("Value", Donuts(crimes, distance)));
}

// ---------------------------------------------------------------------------
// Jail

goJail::goJail() : m_inmateCount(0) { m_monthlyUpkeep = m_monthlyBudget = kMonthlyUpkeep; }

const Class* goJail::_getDataClass() const { return &goJail::Data::s_typeInfo; }
const Class* goJail::Data::getInstanceClass() const { return &goJail::s_typeInfo; }

// For 100 cells, up to 74 inmates is good, 75 to 89 fair, 90 to 100 poor and 101 overcrowded; an
// exactly full jail is still only poor.
const char* goJail::ConditionsText(uint32_t n, uint32_t c) {
  const double inmates = n, cells = c;
  if (inmates > cells) return "T( QI_JAIL_OVERCROWDED )";
  if (inmates < 0.75 * cells) return "T( QI_JAIL_GOOD )";
  if (inmates < 0.9 * cells) return "T( QI_JAIL_FAIR )";
  return "T( QI_JAIL_POOR )";
}

void goJail::GetQueryInfo(List<QueryInfo, 9>& lines) const {
  goBuildingBudget::GetQueryInfo(lines);
  bldg::AppendLine(lines, "T( QI_LABEL_INMATES )", "<Inmates>", QueryInfo::NewUint32("Inmates", m_inmateCount));
  bldg::AppendLine(lines, "T( QI_LABEL_CELLS )", "<Cells>", QueryInfo::NewUint32("Cells", kInmateCapacity));
  // Grades against the same capacity as the cells line, so the text always fits the two numbers
  // above it.
  bldg::AppendLine(lines, "T( QI_LABEL_CONDITIONS )", ConditionsText(m_inmateCount, kInmateCapacity));
}

}  // namespace Tarnwick
