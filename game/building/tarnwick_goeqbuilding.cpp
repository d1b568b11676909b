// Education buildings: registration, funding to educators and EQ effect of
// schools and colleges, and the system figures of the query panel.
#include "game/building/tarnwick_goeqbuilding.h"

#include <algorithm>

#include "game/building/tarnwick_buildingservices.h"
#include "game/building/tarnwick_gopolicestation.h"
#include "game/city/tarnwick_gocity.h"
#include "game/sim/tarnwick_goworldlayer.h"

namespace Tarnwick {

// (no values: an abstract family base)
HX_CLASS_IMPL_EX(goEQBuilding, "goEQBuilding", &Tarnwick::s_typeInfo, &goBuildingBudget::s_typeInfo, HX_NO_ALLOC,
                 CLASS_FLAG_NOT_SAVED) {}
// The family base and its data are registered with HX_NO_ALLOC and CLASS_FLAG_NOT_SAVED, while the
// data of the four concrete kinds below take HX_ALLOC and no flags.
HX_CLASS_IMPL_EX(goEQBuilding::Data, "Data", &goEQBuilding::s_typeInfo, &goBuilding::Data::s_typeInfo, HX_NO_ALLOC,
                 CLASS_FLAG_NOT_SAVED) {}

// name            member          default
HX_CLASS_IMPL_IN(goSchool, &Tarnwick::s_typeInfo, goEQBuilding) {
  // The defaults here and on the next line repeat the constructor's starting values, so change
  // both places together.
  REG_VALUE("TeacherCount", m_teacherCount, kOptimalTeacherCount);
  REG_VALUE("EQEffect",     m_eqEffect,     kOptimalEQEffect);
}
// The parent is the family's data class, so the data classes form the same chain as the building
// classes.
HX_CLASS_IMPL_EX(goSchool::Data, "Data", &goSchool::s_typeInfo, &goEQBuilding::Data::s_typeInfo, HX_ALLOC, 0) {}

// name          member       default
HX_CLASS_IMPL_IN(goCollege, &Tarnwick::s_typeInfo, goEQBuilding) {
  REG_VALUE("ProfCount", m_profCount, kOptimalProfCount);
  REG_VALUE("EQEffect",  m_eqEffect,  kOptimalEQEffect);
}
HX_CLASS_IMPL_EX(goCollege::Data, "Data", &goCollege::s_typeInfo, &goEQBuilding::Data::s_typeInfo, HX_ALLOC, 0) {}

// (no values of their own)
HX_CLASS_IMPL_IN(goMuseum, &Tarnwick::s_typeInfo, goEQBuilding) {}
HX_CLASS_IMPL_EX(goMuseum::Data, "Data", &goMuseum::s_typeInfo, &goEQBuilding::Data::s_typeInfo, HX_ALLOC, 0) {}
HX_CLASS_IMPL_IN(goLibrary, &Tarnwick::s_typeInfo, goEQBuilding) {}
HX_CLASS_IMPL_EX(goLibrary::Data, "Data", &goLibrary::s_typeInfo, &goEQBuilding::Data::s_typeInfo, HX_ALLOC, 0) {}

// Each building class names its data class and each data class names its building class back. A
// new kind needs both directions, or it inherits the family's answer.
const Class* goEQBuilding::_getDataClass() const { return &goEQBuilding::Data::s_typeInfo; }
const Class* goEQBuilding::Data::getInstanceClass() const { return &goEQBuilding::s_typeInfo; }
const Class* goSchool::_getDataClass() const { return &goSchool::Data::s_typeInfo; }
const Class* goSchool::Data::getInstanceClass() const { return &goSchool::s_typeInfo; }
const Class* goCollege::_getDataClass() const { return &goCollege::Data::s_typeInfo; }
const Class* goCollege::Data::getInstanceClass() const { return &goCollege::s_typeInfo; }
const Class* goMuseum::_getDataClass() const { return &goMuseum::Data::s_typeInfo; }
const Class* goMuseum::Data::getInstanceClass() const { return &goMuseum::s_typeInfo; }
const Class* goLibrary::_getDataClass() const { return &goLibrary::Data::s_typeInfo; }
const Class* goLibrary::Data::getInstanceClass() const { return &goLibrary::s_typeInfo; }

// A whole percentage from 0 to 100. An empty city counts as fully covered, which also avoids
// dividing by zero. The product is formed in 64 bits so that a large capacity cannot overflow, and
// the fraction is dropped: 25000 places for 40000 people give 62.
uint32_t goEQBuilding::Coverage(uint32_t capacity, uint32_t population) {
  if (population == 0) return 100;
  return uint32_t(std::min<uint64_t>(uint64_t(capacity) * 100 / population, 100));
}

// The coverage scaled by how much of the upkeep the budget pays: a budget of 150 against an upkeep
// of 200 with coverage 80 gives 60. A budget above the upkeep can push the score past 100. Zero
// upkeep gives 0, which is an F in both Grade functions.
uint64_t goEQBuilding::Score(uint32_t monthlyBudget, uint32_t coverage, uint32_t upkeep) {
  return upkeep ? uint64_t(monthlyBudget) * coverage / upkeep : 0;
}

// ---------------------------------------------------------------------------
// School and college

goSchool::goSchool() : m_teacherCount(kOptimalTeacherCount), m_eqEffect(kOptimalEQEffect) {
  // The budget starts equal to the upkeep and the staff and EQ effect start at their optimum, so
  // these figures agree before the first funding change.
  m_monthlyUpkeep = m_monthlyBudget = kOptimalMonthlyUpkeep;
}

// Staff and EQ effect come from one efficiency value, so they move together. The two curve
// literals must match the class constants, which the callers check at compile time.
void goEQBuilding::_fund(float fraction, uint32_t fullStaff, float optimalEQ, unsigned int& staff, float& eq) {
  const float e = ServiceFundingEfficiency(fraction, 1.2f, 30.0f);
  staff = StaffAtEfficiency(fullStaff, e);
  eq = optimalEQ * e;
}

// Desks, students, staff and rating come from the caller, which passes city-wide totals, not the
// figures of the clicked building. Lines appear in the order they are appended, after the budget
// building's own.
void goEQBuilding::_appendSystemLines(List<QueryInfo, 9>& lines, uint32_t desks, uint32_t students,
                                      const char* staffLabel, const char* staffText, const char* staffName,
                                      uint32_t staff, uint32_t rating) const {
  goBuildingBudget::GetQueryInfo(lines);
  bldg::AppendLine(lines, "T( QI_LABEL_SYSTEM_CAPACTITY )", "<Desks>", QueryInfo::NewUint32("Desks", desks));
  bldg::AppendLine(lines, "T( QI_LABEL_SYSTEM_STUDENTS )", "<Students>", QueryInfo::NewUint32("Students", students));
  bldg::AppendLine(lines, staffLabel, staffText, QueryInfo::NewUint32(staffName, staff));
  bldg::AppendLine(lines, "T( QI_LABEL_SYSTEM_GRADE )", bldg::RatingGrade(rating));
}

void goSchool::_onFundingChanged(float fraction) {
  // _fund holds these numbers as literals, so changing a constant without changing _fund stops the
  // build here.
  static_assert(kMaxEfficiency == 1.2f && kMysticalE == 30.0f, "the shared curve of the education buildings");
  _fund(fraction, kOptimalTeacherCount, kOptimalEQEffect, m_teacherCount, m_eqEffect);
}

void goSchool::GetQueryInfo(List<QueryInfo, 9>& lines) const {
  const bldg::CitySystems s = bldg::GetCitySystems(g_city);
  _appendSystemLines(lines, s.schoolCapacity, s.schoolStudents, "T( QI_LABEL_SYSTEM_TEACHERS )", "<Teachers>",
                     "Teachers", s.teachers, s.schoolRating);
}

goCollege::goCollege() : m_profCount(kOptimalProfCount), m_eqEffect(kOptimalEQEffect) {
  m_monthlyUpkeep = m_monthlyBudget = kOptimalMonthlyUpkeep;
}

void goCollege::_onFundingChanged(float fraction) {
  static_assert(kMaxEfficiency == 1.2f && kMysticalE == 30.0f, "the shared curve of the education buildings");
  // The college shares the school's curve; only the full staff and the optimal EQ effect are its
  // own.
  _fund(fraction, kOptimalProfCount, kOptimalEQEffect, m_profCount, m_eqEffect);
}

void goCollege::GetQueryInfo(List<QueryInfo, 9>& lines) const {
  const bldg::CitySystems s = bldg::GetCitySystems(g_city);
  _appendSystemLines(lines, s.collegeCapacity, s.collegeStudents, "T( QI_LABEL_SYSTEM_PROFESSORS )", "<Professors>",
                     "Professors", s.professors, s.collegeRating);
}

// ---------------------------------------------------------------------------
// Museum

int64_t goMuseum::Attendance(uint32_t p, uint32_t c) {
  // Below capacity the figure grows with the population and stays under kPopServed, because the
  // divisor is one more than the capacity. With p = 500 and c = 999 it is half of kPopServed. From
  // capacity upward it is kPopServed itself.
  const uint64_t a = p < c ? uint64_t(kPopServed) * p / (uint64_t(c) + 1) : kPopServed;
  // No more visitors than inhabitants, so an empty city shows 0.
  return int64_t(std::min<uint64_t>(a, p));
}

// Tested from the top down, so the first limit reached decides: 84 is an A, 83 a B.
const char* goMuseum::Grade(uint64_t score) {
  if (score >= 84) return "T( QI_GRADE_A )";
  if (score >= 66) return "T( QI_GRADE_B )";
  if (score >= 52) return "T( QI_GRADE_C )";
  if (score >= 40) return "T( QI_GRADE_D )";
  return "T( QI_GRADE_F )";
}

uint32_t goMuseum::Bones(uint32_t worldPopulation, uint32_t year) {
  // w lies in 0 to 52 and y in 0 to 2. Subtracting only when y is smaller keeps the unsigned
  // result from wrapping: a population of 1000 in 2003 gives 46 - 2 = 44, while w = 1 with y = 2
  // stays 1.
  const uint32_t w = worldPopulation % 53, y = year % 3;
  return y < w ? w - y : w;
}

void goMuseum::GetQueryInfo(List<QueryInfo, 9>& lines) const {
  goBuildingBudget::GetQueryInfo(lines);
  const bldg::CitySystems s = bldg::GetCitySystems(g_city);
  bldg::AppendLine(lines, "T( QI_LABEL_ATTENDANCE )", "<Attendance>",
                   bldg::NewInt64("Attendance", Attendance(s.population, s.museumCapacity)));
  const uint32_t coverage = Coverage(s.museumCapacity, s.population);
  // The grade mixes scopes: coverage is that of the whole city, but the budget is this building's,
  // measured against the class constant and not m_monthlyUpkeep.
  bldg::AppendLine(lines, "T( QI_LABEL_SYSTEM_GRADE )", Grade(Score(m_monthlyBudget, coverage, kMonthlyUpkeep)));
  // The bones line depends on the world population, so it is left out without a city or world
  // layer.
  if (g_city && g_city->m_worldLayer) {
    unsigned dayOfYear = 0, year = 0;
    g_city->GetDate(dayOfYear, year);
    bldg::AppendLine(lines, "T( QI_LABEL_DINOBONES )", "<Bones>",
                     QueryInfo::NewUint32("Bones", Bones(g_city->m_worldLayer->GetWorldPopulation(), year)));
  }
}

// ---------------------------------------------------------------------------
// Library

uint32_t goLibrary::Books(uint32_t l, uint8_t q, uint32_t r, uint32_t year) {
  // The year only shifts the count by 0 to 16, and each step of r adds 13. For example l = 1000, q
  // = 100, r = 3 in 2000 gives 10000 + 11 + 1900 - 13 = 11898.
  return l * 10u + year % 17u + uint32_t(q) * 19u - 13u * (4u - r);
}

int64_t goLibrary::Circulating(uint32_t books, uint8_t q, uint32_t dayOfYear, uint32_t population) {
  // The share in circulation rises with q, and the day adds 0 to 16. 11898 books with q = 100 on
  // day 40 give 3926 + 6 = 3932, before the cap at one book per inhabitant.
  const uint64_t n = uint64_t(books) * q / 303 + dayOfYear % 17;
  return int64_t(std::min<uint64_t>(n, population));
}

// Every limit is higher than the museum's: a score of 60 is a D here but a C there.
const char* goLibrary::Grade(uint64_t score) {
  if (score >= 88) return "T( QI_GRADE_A )";
  if (score >= 72) return "T( QI_GRADE_B )";
  if (score >= 64) return "T( QI_GRADE_C )";
  if (score >= 47) return "T( QI_GRADE_D )";
  return "T( QI_GRADE_F )";
}

void goLibrary::GetQueryInfo(List<QueryInfo, 9>& lines) const {
  goBuildingBudget::GetQueryInfo(lines);
  const bldg::CitySystems s = bldg::GetCitySystems(g_city);
  unsigned dayOfYear = 0, year = 0;
  // Without a city both stay 0, and the date terms of Books and Circulating vanish.
  if (g_city) g_city->GetDate(dayOfYear, year);
  const uint32_t books = Books(s.libraryCapacity, s.workforceEQ, s.schoolRating, year);
  bldg::AppendLine(lines, "T( QI_LABEL_SYSTEM_BOOKS )", "<Books>", bldg::NewInt64("Books", books));
  // Both lines name their value Books; each carries its own number, first the stock and then the
  // part in circulation.
  bldg::AppendLine(lines, "T( QI_LABEL_BOOKS_CIRCULATING )", "<Books>",
                   bldg::NewInt64("Books", Circulating(books, s.workforceEQ, dayOfYear, s.population)));
  const uint32_t coverage = Coverage(s.libraryCapacity, s.population);
  bldg::AppendLine(lines, "T( QI_LABEL_SYSTEM_GRADE )", Grade(Score(m_monthlyBudget, coverage, kMonthlyUpkeep)));
}

}  // namespace Tarnwick
