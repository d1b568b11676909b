// What the water, waste, recreation and deal buildings ask of the city's
// simulation and network layers beyond the service buildings' calls
// (tarnwick_buildingservices.h), in one place. Each call forwards to the
// layer and, without the layer, answers as for a missing target: a failed
// trip (a stored result of "not checked"), no recycling, empty age cohorts
// and workforce, no valves and a neutral average aura. Also the query lines
// the aging utility buildings share and the replacement of a worn-out
// building by rubble of its own kind.
#pragma once

#include <cstdint>

#include "common/List.h"
#include "game/building/tarnwick_buildingservices.h"
#include "game/occupant/tarnwick_gooccupant.h"

namespace Tarnwick {

class goBuilding;
class goCity;
class IBuildingMortal;

namespace bldg {

// Stored trip results of a cell (goTrafficLayer::GetTripSuccess).
enum : uint32_t { kTripSucceeded = 0, kTripFailed = 1, kTripNotChecked = 2 };
// Ordinances and valves the queries read.
enum : int32_t {
  kOrdinance_Gambling = 4,
  kOrdinance_Shelters = 10,
  kOrdinance_IndWasteDisposal = 36,
  kValveResidential = 3000,
  kValveWorkforce = 7000,
};

// --- networks ----------------------------------------------------------------
bool IsPowered(const goCity* city, uint32_t x, uint32_t z);
bool IsWatered(const goCity* city, uint32_t x, uint32_t z);
uint32_t TripSuccess(const goCity* city, uint32_t x, uint32_t z);
// One trip from the occupant's footprint; false when it failed or no trip
// can be run.
bool TripFrom(goCity* city, goOccupant* from, uint32_t destination, uint32_t maxLength, bool m0, bool m1, bool m2,
              bool m3);
// The road-access rule of the waste buildings: a cell whose stored trip
// failed gets one new trip (kind 3, limit 255, modes false true false false);
// a stored success or an unchecked cell needs none.
bool HasRoadAccess(goCity* city, goOccupant* from);

// --- simulation layers -------------------------------------------------------
uint32_t Population(const goCity* city);
float AgeCohortPopPct(const goCity* city, uint8_t first, uint8_t last);
float WorkforcePopPct(const goCity* city);
// A valve's "TotalCitySupply" and current value; false (both 0) without it.
bool ValveFigures(const goCity* city, int32_t valveId, uint32_t& totalSupply, uint32_t& current);
// The city-wide average aura (the cell's is bldg::Aura).
int8_t AverageAura(const goCity* city);
bool OrdinanceOn(const goCity* city, int32_t ordinance);
// The building layer's count of occupied buildings of the class (and kinds of it).
uint32_t CountOf(const goCity* city, const Class* cls);
uint32_t WaterPollution(const goCity* city, uint32_t x, uint32_t z);
uint32_t MaxAirPollutionForUI();
uint32_t MaxWaterPollutionForUI();
// The city-wide recycling share, a fraction.
float RecyclingShare(const goCity* city);
// The loaded scenario script's "IncineratorEfficiency_Percent"; 100 without a script.
float IncineratorEfficiencyPercent();

// --- query lines (with NewInt32 and AppendLine of the service buildings) ---
// "T( QI_POLL_NONE )" .. "T( QI_POLL_UNUSABLE )" of a cell's water pollution w
// against the display maximum W: none for w <= 1, else by (4w - 1) / W.
const char* WaterPollutionText(uint32_t w, uint32_t maxForUI);
// The age and powered lines of the aging utility buildings.
void AppendAgeAndPower(List<QueryInfo, 9>& lines, const goBuilding* b, const IBuildingMortal* mortal);

// --- birthdates -----------------------------------------------------------------
// A birthdate still 0 (a building restored from a save that had none) takes
// the city's date; nothing without a city.
void DateIfUnset(unsigned int& birthDate, const goCity* city);

// --- end of life ---------------------------------------------------------------
// Replaces a worn-out building by defunct rubble of its own kind: a new
// building from the same data, "Destroyed", on the same cell, with the old
// birth date, life span and decline age, killed; the old one leaves the
// surface manager (and the pipe-layer manager with pipeLayer) and the rubble
// is inserted through the building layer. With pipeLayer the pipe tiles
// inside the old bounds are re-solved. False, and nothing changed, without
// the building layer or a needed manager or when the rubble cannot be made.
bool ReplaceWithRubble(goBuilding* old, bool pipeLayer);

}  // namespace bldg
}  // namespace Tarnwick
