// Recreation buildings: registration and the query lines of parks, ball
// parks, marinas and zoos.
#include "game/building/tarnwick_gopark.h"

#include <algorithm>
#include <cmath>

#include "game/building/tarnwick_goeqbuilding.h"
#include "game/building/tarnwick_gowastebuilding.h"
#include "game/building/tarnwick_utilityservices.h"
#include "game/city/tarnwick_gocity.h"
#include "game/land/tarnwick_gobuildinglayer.h"

namespace Tarnwick {

// Registers the recreation classes and computes their query lines. Each GetQueryInfo gathers
// city-wide figures through the bldg helpers, passes them to a static function that does only
// arithmetic, and appends the result. Ball parks, marinas and zoos divide a city total by the
// number of their kind, so they return early when that count is 0. Nothing is stored between
// queries; the figures follow the city's current state.
TW_BUILDING_FAMILY_IMPL(goPark, goBuilding)
TW_BUILDING_KIND_IMPL(goSmallPark, goPark)
TW_BUILDING_KIND_IMPL(goBigPark, goPark)
TW_BUILDING_KIND_IMPL(goPlayground, goPark)
TW_BUILDING_KIND_IMPL(goPond, goPark)
TW_BUILDING_KIND_IMPL(goFountain, goPark)
TW_BUILDING_KIND_IMPL(goBallPark, goPark)
TW_BUILDING_KIND_IMPL(goMarina, goBuilding)
TW_BUILDING_KIND_IMPL(goZoo, goBuilding)

namespace {

// The aura at the building's anchor cell.
int8_t auraAt(const goBuilding* b) {
  // The anchor cell stands for the whole building, whatever its size.
  uint32_t x = 0, z = 0;
  b->GetLocationInCellCoords(x, z);
  return bldg::Aura(g_city, x, z);
}

}  // namespace

// ---------------------------------------------------------------------------
// Parks

uint32_t goPark::Acres(const goCity* city) {
  // A missing city or building layer counts as no park area, which makes GetQueryInfo add no
  // lines.
  const goBuildingLayer* layer = city ? city->GetBuildingLayer() : nullptr;
  return layer ? layer->TrackedAcres() : 0;
}

// With supply 1000, workforcePct 0.5 (a fraction, not a percentage), 300 jobs, 100 acres and 9
// cells, 200 jobless make 2 per acre and so 18 benches, or 9 with shelters.
int32_t goPark::Benches(uint32_t supply, float workforcePct, uint32_t jobs, uint32_t acres, uint32_t area,
                        bool shelters) {
  if (supply == 0 || acres == 0) return 0;
  const float workersF = workforcePct * float(supply);
  // A negative float must not be converted to unsigned, so it becomes 0 first.
  const uint32_t workers = workersF > 0.0f ? uint32_t(workersF) : 0u;
  float a = 1.0f;
  // The comparison also protects the unsigned subtraction, which would wrap if jobs exceeded
  // workers.
  if (workers > jobs) a = float(area) * std::min(float(workers - jobs) / float(acres), kBenchesPerAcreCap);
  if (shelters) a *= 0.5f;
  // The single bench of a city without jobless survives the shelters halving, since 0.5 rounds up
  // to 1.
  return int32_t(a > 0.0f ? a + 0.5f : a - 0.5f);
}

void goPark::GetQueryInfo(List<QueryInfo, 9>& lines) const {
  const uint32_t acres = Acres(g_city);
  if (acres == 0) return;
  bldg::AppendLine(lines, "T( QI_LABEL_SYSTEM_ACRES )", "<Acres>", QueryInfo::NewUint32("Acres", acres));
  uint32_t supply = 0, unused = 0, jobs = 0;
  // Without the valves (no demand simulation) there is no residential supply.
  bldg::ValveFigures(g_city, bldg::kValveResidential, supply, unused);
  // Each call fills a pair of figures; unused takes the half that is not needed, so only supply
  // and jobs go on to Benches.
  bldg::ValveFigures(g_city, bldg::kValveWorkforce, unused, jobs);
  const int32_t benches = Benches(supply, bldg::WorkforcePopPct(g_city), jobs, acres, SizeInCellsX() * SizeInCellsZ(),
                                  bldg::OrdinanceOn(g_city, bldg::kOrdinance_Shelters));
  bldg::AppendLine(lines, "T( QI_LABEL_BENCHES_IN_USE )", "<Benches>", bldg::NewInt32("Benches", benches));
}

// ---------------------------------------------------------------------------
// Ball parks, marinas, zoos

uint32_t goBallPark::Kids(uint32_t population, float cohortPct, int8_t aura, uint32_t ballParks) {
  if (ballParks == 0) return 0;
  // The aura term runs from 0 at -128 to 1 at 127. A population of 20000, a cohort of 0.08, aura 0
  // and 2 ball parks give 100 kids each.
  const double kids = double(population) * 0.25 * double(cohortPct) * (int32_t(aura) + 128) / 255.0 / ballParks;
  return std::min(kids > 0.0 ? uint32_t(kids) : 0u, 210u);
}

void goBallPark::GetQueryInfo(List<QueryInfo, 9>& lines) const {
  const uint32_t n = bldg::CountOf(g_city, &goBallPark::s_typeInfo);
  if (n == 0) return;
  const int8_t aura = auraAt(this);
  const uint32_t kids = Kids(bldg::Population(g_city), bldg::AgeCohortPopPct(g_city, 6, 10), aura, n);
  bldg::AppendLine(lines, "T( QI_LABEL_LITTLE_LEAGUERS )", "<Kids>", QueryInfo::NewUint32("Kids", kids));
}

// Each college adds a quarter of the base figure: population 50000, aura 127, 2 colleges and 3
// marinas give 500 x 1.5 / 3 = 250 boats.
uint32_t goMarina::Boats(uint32_t population, int8_t aura, uint32_t colleges, uint32_t marinas) {
  if (marinas == 0) return 0;
  const double boats =
      double(population) * 0.01 * (int32_t(aura) + 128) / 255.0 * (1.0 + 0.25 * colleges) / marinas;
  return std::min(boats > 0.0 ? uint32_t(boats) : 0u, 400u);
}

void goMarina::GetQueryInfo(List<QueryInfo, 9>& lines) const {
  const uint32_t n = bldg::CountOf(g_city, &goMarina::s_typeInfo);
  if (n == 0) return;
  const int8_t aura = auraAt(this);
  const uint32_t boats =
      Boats(bldg::Population(g_city), aura, bldg::CountOf(g_city, &goCollege::s_typeInfo), n);
  bldg::AppendLine(lines, "T( QI_LABEL_BOATS_BERTHED )", "<Boats>", QueryInfo::NewUint32("Boats", boats));
}

uint32_t goZoo::Attendance(uint32_t population, int8_t aura, int8_t averageAura, uint32_t zoos) {
  if (zoos == 0) return 0;
  // With both auras at -128 the sum is -1, and the negative result is reported as 0. Population
  // 100000, both auras 0 and 2 zoos give 2490.
  const double a = double(population) * 0.1 * (int32_t(aura) + int32_t(averageAura) + 255) / 512.0 / zoos;
  // The limit is applied while the value is still a double, because converting one beyond the
  // uint32_t range is undefined.
  return a > 0.0 ? uint32_t(std::min(a, 4294967295.0)) : 0u;
}

uint32_t goZoo::Manure(int8_t aura, bool wasteDisposal, uint32_t recyclingCenters) {
  // At aura 0, with the ordinance on and 2 recycling centers, this is 32 x 1.5 x 1.5 = 72.
  const double m = (int32_t(aura) + 128) * 0.25 * (1.0 + 0.5 * (wasteDisposal ? 1 : 0)) * (1.0 + 0.25 * recyclingCenters);
  return m > 0.0 ? uint32_t(std::min(m, 4294967295.0)) : 0u;
}

void goZoo::GetQueryInfo(List<QueryInfo, 9>& lines) const {
  const uint32_t n = bldg::CountOf(g_city, &goZoo::s_typeInfo);
  if (n == 0) return;
  const int8_t aura = auraAt(this);
  // Attendance weighs the zoo's own aura equally with the city average, while Manure below uses
  // only the local one.
  const uint32_t attendance = Attendance(bldg::Population(g_city), aura, bldg::AverageAura(g_city), n);
  bldg::AppendLine(lines, "T( QI_LABEL_ATTENDANCE )", "<Attendance>", QueryInfo::NewUint32("Attendance", attendance));
  const uint32_t manure = Manure(aura, bldg::OrdinanceOn(g_city, bldg::kOrdinance_IndWasteDisposal),
                                 bldg::CountOf(g_city, &goRecyclingCenterBuilding::s_typeInfo));
  bldg::AppendLine(lines, "T( QI_LABEL_MANURE )", "<Manure>", QueryInfo::NewUint32("Manure", manure));
}

}  // namespace Tarnwick
