// The service buildings' and power plants' calls into the layers, each
// forwarded to the layer (see the header for the missing-layer answers).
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

// Makes the variable that NewInt32 and NewInt64 return. The type has to be set up before the
// number is stored, because a 64-bit number is reached through a pointer in the value while a
// 32-bit one sits in the value itself.
objVariable* newScalar(const char* name, e_ValueType type, int64_t value) {
  objVariable* v = new objVariable;
  if (!v) return nullptr;
  v->_setName(name);
  const ValueType t(type, 1);
  v->value().setup(&t, MEM_OBJECT);
  // Narrowing to int32_t loses nothing here, as NewInt32 widened the number from one. A 64-bit
  // number is written only when its storage exists; without it the variable is still returned, but
  // the number is not stored.
  if (type != VAL_INT64) v->value().data.data.i32 = int32_t(value);
  else if (v->value().data.data.i64p) *v->value().data.data.i64p = value;
  return v;
}

}  // namespace

objVariable* NewInt32(const char* name, int32_t value) { return newScalar(name, VAL_INT32, value); }
objVariable* NewInt64(const char* name, int64_t value) { return newScalar(name, VAL_INT64, value); }

void AppendLine(List<QueryInfo, 9>& lines, const char* label, const char* text, objVariable* variable) {
  QueryInfo line;
  line.label = label;
  line.text = text;
  if (variable) line.AddVariable(variable);
  // When the append fails no line in the list owns the variable, so it would leak without this
  // Release. After a successful append the list's line owns it, and releasing it here would take
  // it away from that line.
  if (!lines.append(line)) line.Release();
}

// A rating of 3 has no case of its own and reaches B through the default, as 7 would. A city
// without a residential layer gets rating 0 from GetCitySystems and so shows F.
const char* RatingGrade(uint32_t rating) {
  switch (rating) {
    case 4: return "T( QI_GRADE_A )";
    case 2: return "T( QI_GRADE_C )";
    case 1: return "T( QI_GRADE_D )";
    case 0: return "T( QI_GRADE_F )";
    default: return "T( QI_GRADE_B )";
  }
}

// The value starts at 0 so that the answer is defined without a layer and also when GetValue
// leaves it unwritten. Aura and FireRisk work the same way.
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
  // A null city and a city without the layer both leave r null, so one test covers them and the
  // struct goes back with its zero defaults.
  const goResidentialLayer* r = city ? city->GetResidentialLayer() : nullptr;
  if (!r) return s;
  s.population = r->GetPopulation();
  s.healthCapacity = r->GetHealthSystemCapacity();
  s.patients = r->GetPatientCount();
  s.doctors = r->GetDoctorCount();
  s.healthRating = uint32_t(r->GetHealthSystemRating());
  s.schoolCapacity = r->GetSchoolSystemCapacity();
  s.schoolStudents = r->GetSchoolStudentCount();
  s.teachers = r->GetTeacherCount();
  s.schoolRating = uint32_t(r->GetSchoolSystemRating());
  s.collegeCapacity = r->GetCollegeSystemCapacity();
  s.collegeStudents = r->GetCollegeStudentCount();
  s.professors = r->GetProfessorCount();
  s.collegeRating = uint32_t(r->GetCollegeSystemRating());
  s.museumCapacity = r->GetMuseumSystemCapacity();
  s.libraryCapacity = r->GetLibrarySystemCapacity();
  s.workforceEQ = r->GetWorkforceEQ();
  return s;
}

int32_t PollutionGenerated(const goCity* city, const goOccupant* occ) {
  return city && city->m_pollutionLayer ? city->m_pollutionLayer->GetOccupantPollutionGenerated(occ) : 0;
}

void SetRadioactive(goCity* city, uint32_t x, uint32_t z) {
  if (city && city->m_pollutionLayer) city->m_pollutionLayer->SetIsRadioactive(x, z, true);
}

float GarbageScalingFactor() { return goPollutionLayer::mGarbageScalingFactor; }

bool PlantCapacity(const goCity* city, const Class* cls, uint32_t& out) {
  // The layer writes to a local copy, so a failed lookup cannot disturb the caller's number.
  unsigned v = out;
  if (!city || !city->m_powerLayer || !city->m_powerLayer->GetPlantCapacity(cls, v)) return false;
  out = v;
  return true;
}

bool TrafficTrip(goCity* city, uint32_t x, uint32_t z, uint32_t kind, bool m0, bool m1, bool m2, bool m3) {
  goTrafficLayer* t = city ? city->m_trafficLayer : nullptr;
  // The test for a null layer comes first, so t is used only when it exists. Callers cannot choose
  // the trip length: the layer's default is passed.
  return !t || t->TrafficTrip(x, z, int(kind), t->GetDefaultTripLength(), m0, m1, m2, m3);
}

float WasteToEnergyEfficiencyPercent() {
  const TutorialScript* script = g_game ? g_game->GetTutorialScript() : nullptr;
  return script ? script->m_wasteToEnergyEfficiencyPercent : 100.0f;
}

}  // namespace bldg
}  // namespace Tarnwick
