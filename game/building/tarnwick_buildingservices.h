// The calls the service buildings and power plants make into the simulation
// and network layers, in one place, with the query-line helpers they share.
// Each call forwards to the layer and, without the layer, answers for a
// missing target: no coverage, no crime, an average aura, no land value,
// empty city systems, no pollution, and a trip that is not tested.
#pragma once

#include <cstdint>

#include "common/List.h"
#include "game/occupant/tarnwick_gooccupant.h"

namespace Tarnwick {

class goCity;

namespace bldg {

// --- query lines -------------------------------------------------------------
// New query variables holding one value (null without memory).
objVariable* NewInt32(const char* name, int32_t value);
objVariable* NewInt64(const char* name, int64_t value);
// Appends a line of label and text with at most one variable (which the
// line then owns); the variable is released when the list is full.
void AppendLine(List<QueryInfo, 9>& lines, const char* label, const char* text, objVariable* variable = nullptr);
// The grade text of a system rating: 4 A, 3 B, 2 C, 1 D, 0 F, any other B.
const char* RatingGrade(uint32_t rating);

// --- simulation layers ---------------------------------------------------------
// The police coverage of a cell (0 to 255).
uint8_t PoliceCoverage(const goCity* city, uint32_t x, uint32_t z);
// The aura (-128 to 127) of a cell.
int8_t Aura(const goCity* city, uint32_t x, uint32_t z);
// The fire risk of a cell (0 to 255).
uint8_t FireRisk(const goCity* city, uint32_t x, uint32_t z);

// The residential layer's city systems as last computed by its monthly pass.
struct CitySystems {
  uint32_t population = 0;
  uint32_t healthCapacity = 0, patients = 0, doctors = 0, healthRating = 0;
  uint32_t schoolCapacity = 0, schoolStudents = 0, teachers = 0, schoolRating = 0;
  uint32_t collegeCapacity = 0, collegeStudents = 0, professors = 0, collegeRating = 0;
  uint32_t museumCapacity = 0, libraryCapacity = 0;
  uint8_t workforceEQ = 0;
};
CitySystems GetCitySystems(const goCity* city);

// Pollution an occupant generates (0 for a class without an entry).
int32_t PollutionGenerated(const goCity* city, const goOccupant* occ);
// Marks a cell radioactive in the pollution map.
void SetRadioactive(goCity* city, uint32_t x, uint32_t z);
// Garbage units to tons for display (0.1).
float GarbageScalingFactor();

// --- networks --------------------------------------------------------------------
// The power layer's output of a plant class; false (out untouched) when the
// layer does not list the class.
bool PlantCapacity(const goCity* city, const Class* cls, uint32_t& out);
// One trip from a cell to a destination kind; true when it succeeded or when
// the city cannot run trips (no traffic layer or no trips yet).
bool TrafficTrip(goCity* city, uint32_t x, uint32_t z, uint32_t kind, bool m0, bool m1, bool m2, bool m3);

// --- scenario script ---------------------------------------------------------------
// The loaded script's "WasteToEnergyEfficiency_Percent"; 100 without one.
float WasteToEnergyEfficiencyPercent();

}  // namespace bldg
}  // namespace Tarnwick
