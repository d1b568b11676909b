// The service buildings' and power plants' calls into the layers: one
// template per operation, whose calling branch is compiled only when the
// layer declares the operation (see the header for the missing-target answers).
#include "game/building/tarnwick_buildingservices.h"

#include "game/city/tarnwick_gocity.h"
#include "game/net/tarnwick_gopowerlayer.h"
#include "game/net/tarnwick_gotrafficlayer.h"
#include "game/shell/tarnwick_game.h"
#include "game/sim/tarnwick_goauralayer.h"
#include "game/sim/tarnwick_goflammabilitylayer.h"
#include "game/sim/tarnwick_gopolicelayer.h"
#include "game/sim/tarnwick_gopollutionlayer.h"
#include "game/sim/tarnwick_goresidentiallayer.h"
#include "game/tools/tarnwick_tutorialscript.h"
#include "platform/object/objVariable.h"

namespace Tarnwick {
namespace bldg {

namespace {

objVariable* newScalar(const char* name, e_ValueType type, int64_t value) {
  objVariable* v = new objVariable;
  if (!v) return nullptr;
  v->_setName(name);
  const ValueType t(type, 1);
  v->value().setup(&t, MEM_OBJECT);
  if (type != VAL_INT64) v->value().data.data.i32 = int32_t(value);
  else if (v->value().data.data.i64p) *v->value().data.data.i64p = value;
  return v;
}

// One residential figure: the layer's getter when it has one, else 0.
#define TW_FIGURE(NAME)                                                    \
  template <class T>                                                       \
  uint32_t NAME##Of(const T* t) {                                          \
    if constexpr (requires(const T* p) { uint32_t(p->NAME()); }) {         \
      return t ? uint32_t(t->NAME()) : 0u;                                 \
    } else {                                                               \
      (void)t;                                                             \
      return 0u;                                                           \
    }                                                                      \
  }
TW_FIGURE(GetPopulation)
TW_FIGURE(GetHealthSystemCapacity)
TW_FIGURE(GetPatientCount)
TW_FIGURE(GetDoctorCount)
TW_FIGURE(GetHealthSystemRating)
TW_FIGURE(GetSchoolSystemCapacity)
TW_FIGURE(GetSchoolStudentCount)
TW_FIGURE(GetTeacherCount)
TW_FIGURE(GetSchoolSystemRating)
TW_FIGURE(GetCollegeSystemCapacity)
TW_FIGURE(GetCollegeStudentCount)
TW_FIGURE(GetProfessorCount)
TW_FIGURE(GetCollegeSystemRating)
TW_FIGURE(GetMuseumSystemCapacity)
TW_FIGURE(GetLibrarySystemCapacity)
TW_FIGURE(GetWorkforceEQ)
#undef TW_FIGURE

template <class T>
int32_t pollutionOf(const T* t, const goOccupant* occ) {
  if constexpr (requires(const T* p, const goOccupant* o) { int32_t(p->GetOccupantPollutionGenerated(o)); }) {
    return t ? int32_t(t->GetOccupantPollutionGenerated(occ)) : 0;
  } else {
    (void)t, (void)occ;
    return 0;
  }
}

template <class T>
void radioactive(T* t, uint32_t x, uint32_t z) {
  if constexpr (requires(T* p, uint32_t a) { p->SetIsRadioactive(a, a, true); }) {
    if (t) t->SetIsRadioactive(x, z, true);
  } else {
    (void)t, (void)x, (void)z;
  }
}

template <class T>
float garbageScaleOf(const T* t) {
  if constexpr (requires(const T* p) { float(p->mGarbageScalingFactor); }) {
    return t ? float(t->mGarbageScalingFactor) : 0.1f;
  } else {
    (void)t;
    return 0.1f;
  }
}

template <class T>
bool capacityOf(const T* t, const Class* cls, uint32_t& out) {
  if constexpr (requires(const T* p, const Class* c, unsigned& o) { bool(p->GetPlantCapacity(c, o)); }) {
    unsigned v = out;
    if (!t || !t->GetPlantCapacity(cls, v)) return false;
    out = v;
    return true;
  } else {
    (void)t, (void)cls, (void)out;
    return false;
  }
}

template <class T>
bool tripOf(T* t, uint32_t x, uint32_t z, uint32_t kind, bool m0, bool m1, bool m2, bool m3) {
  if constexpr (requires(T* p, uint32_t a, bool b) {
                  p->TrafficTrip(a, a, a, p->GetDefaultTripLength(), b, b, b, b);
                }) {
    return !t || t->TrafficTrip(x, z, kind, t->GetDefaultTripLength(), m0, m1, m2, m3) != 0;
  } else {
    (void)t, (void)x, (void)z, (void)kind, (void)m0, (void)m1, (void)m2, (void)m3;
    return true;
  }
}

template <class T>
float wasteToEnergyOf(const T* t) {
  if constexpr (requires(const T* p) { float(p->m_wasteToEnergyEfficiencyPercent); }) {
    return t ? float(t->m_wasteToEnergyEfficiencyPercent) : 100.0f;
  } else {
    (void)t;
    return 100.0f;
  }
}

}  // namespace

objVariable* NewInt32(const char* name, int32_t value) { return newScalar(name, VAL_INT32, value); }
objVariable* NewInt64(const char* name, int64_t value) { return newScalar(name, VAL_INT64, value); }

void AppendLine(List<QueryInfo, 9>& lines, const char* label, const char* text, objVariable* variable) {
  QueryInfo line;
  line.label = label;
  line.text = text;
  if (variable) line.AddVariable(variable);
  if (!lines.append(line)) line.Release();
}

const char* RatingGrade(uint32_t rating) {
  switch (rating) {
    case 4: return "T( QI_GRADE_A )";
    case 2: return "T( QI_GRADE_C )";
    case 1: return "T( QI_GRADE_D )";
    case 0: return "T( QI_GRADE_F )";
    default: return "T( QI_GRADE_B )";
  }
}

uint8_t PoliceCoverage(const goCity* city, uint32_t x, uint32_t z) {
  uint8_t value = 0;
  if (city && city->m_policeLayer) city->m_policeLayer->GetValue(x, z, value);
  return value;
}

int8_t Aura(const goCity* city, uint32_t x, uint32_t z) {
  int8_t value = 0;
  if (city && city->m_auraLayer) city->m_auraLayer->GetValue(x, z, value);
  return value;
}

uint8_t FireRisk(const goCity* city, uint32_t x, uint32_t z) {
  uint8_t value = 0;
  if (city && city->m_flammabilityLayer) city->m_flammabilityLayer->GetValue(x, z, value);
  return value;
}

CitySystems GetCitySystems(const goCity* city) {
  CitySystems s;
  const goResidentialLayer* r = city ? city->GetResidentialLayer() : nullptr;
  if (!r) return s;
  s.population = GetPopulationOf(r);
  s.healthCapacity = GetHealthSystemCapacityOf(r);
  s.patients = GetPatientCountOf(r);
  s.doctors = GetDoctorCountOf(r);
  s.healthRating = GetHealthSystemRatingOf(r);
  s.schoolCapacity = GetSchoolSystemCapacityOf(r);
  s.schoolStudents = GetSchoolStudentCountOf(r);
  s.teachers = GetTeacherCountOf(r);
  s.schoolRating = GetSchoolSystemRatingOf(r);
  s.collegeCapacity = GetCollegeSystemCapacityOf(r);
  s.collegeStudents = GetCollegeStudentCountOf(r);
  s.professors = GetProfessorCountOf(r);
  s.collegeRating = GetCollegeSystemRatingOf(r);
  s.museumCapacity = GetMuseumSystemCapacityOf(r);
  s.libraryCapacity = GetLibrarySystemCapacityOf(r);
  s.workforceEQ = uint8_t(GetWorkforceEQOf(r));
  return s;
}

int32_t PollutionGenerated(const goCity* city, const goOccupant* occ) {
  return city ? pollutionOf(city->m_pollutionLayer, occ) : 0;
}

void SetRadioactive(goCity* city, uint32_t x, uint32_t z) {
  if (city) radioactive(city->m_pollutionLayer, x, z);
}

float GarbageScalingFactor(const goCity* city) { return garbageScaleOf(city ? city->m_pollutionLayer : nullptr); }

bool PlantCapacity(const goCity* city, const Class* cls, uint32_t& out) {
  return city && capacityOf(city->m_powerLayer, cls, out);
}

bool TrafficTrip(goCity* city, uint32_t x, uint32_t z, uint32_t kind, bool m0, bool m1, bool m2, bool m3) {
  return !city || tripOf(city->m_trafficLayer, x, z, kind, m0, m1, m2, m3);
}

float WasteToEnergyEfficiencyPercent() {
  const TutorialScript* script = g_game ? g_game->GetTutorialScript() : nullptr;
  return wasteToEnergyOf(script);
}

}  // namespace bldg
}  // namespace Tarnwick
