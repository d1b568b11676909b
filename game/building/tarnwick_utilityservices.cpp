// The layer calls of the utility and special buildings: each forwards to the
// layer and answers for a missing layer (see the header); shared query lines
// and the rubble replacement.
#include "game/building/tarnwick_utilityservices.h"

#include "game/building/tarnwick_gobuilding.h"
#include "game/city/tarnwick_gocity.h"
#include "game/land/tarnwick_gobuildinglayer.h"
#include "game/land/tarnwick_landservices.h"
#include "game/net/tarnwick_goplumbinglayer.h"
#include "game/net/tarnwick_gotrafficlayer.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "game/shell/tarnwick_game.h"
#include "game/sim/tarnwick_goauralayer.h"
#include "game/sim/tarnwick_goordinancelayer.h"
#include "game/sim/tarnwick_gopollutionlayer.h"
#include "game/sim/tarnwick_goresidentiallayer.h"
#include "game/sim/tarnwick_govalve.h"
#include "game/sim/tarnwick_govalvelayer.h"
#include "game/tools/tarnwick_tutorialscript.h"

namespace Tarnwick {
namespace bldg {

namespace {

// The interface is found through the building's runtime class, not by a C++ cast, because
// goBuilding itself need not be mortal. Callers must test the result for null.
IBuildingMortal* mortalOf(goBuilding* b) {
  return b ? static_cast<IBuildingMortal*>(b->getClass()->getInterface(&IBuildingMortal::s_typeInfo, b)) : nullptr;
}

}  // namespace

bool IsPowered(const goCity* city, uint32_t x, uint32_t z) { return land::IsPowered(city, x, z); }

bool IsWatered(const goCity* city, uint32_t x, uint32_t z) {
  // The tests run from left to right, so the layer is reached only when both the city and its
  // plumbing layer exist; otherwise the cell counts as dry.
  return city && city->m_plumbingLayer && city->m_plumbingLayer->IsWatered(x, z);
}

uint32_t TripSuccess(const goCity* city, uint32_t x, uint32_t z) {
  // Without a layer the answer is "not checked" and not "failed", which HasRoadAccess takes as
  // having access.
  return city && city->m_trafficLayer ? city->m_trafficLayer->GetTripSuccess(x, z) : kTripNotChecked;
}

bool TripFrom(goCity* city, goOccupant* from, uint32_t destination, uint32_t maxLength, bool m0, bool m1, bool m2,
              bool m3) {
  return city && city->m_trafficLayer && from &&
         city->m_trafficLayer->TrafficTrip(from, int(destination), maxLength, m0, m1, m2, m3);
}

bool HasRoadAccess(goCity* city, goOccupant* from) {
  // With nothing to ask, the building counts as connected. This must be tested here, since
  // TripFrom would answer false for the same missing pieces and the building would look cut off.
  if (!city || !city->m_trafficLayer || !from) return true;
  uint32_t x = 0, z = 0;
  from->GetLocationInCellCoords(x, z);
  // Only a stored failure costs a new trip. The stored result belongs to the anchor cell, while
  // the new trip starts from the occupant itself.
  if (TripSuccess(city, x, z) != kTripFailed) return true;
  return TripFrom(city, from, 3, 255, false, true, false, false);
}

uint32_t Population(const goCity* city) {
  return city && city->m_residentialLayer ? city->m_residentialLayer->GetPopulation() : 0u;
}

float AgeCohortPopPct(const goCity* city, uint8_t first, uint8_t last) {
  return city && city->m_residentialLayer ? city->m_residentialLayer->GetAgeCohortPopPct(first, last) : 0.0f;
}

float WorkforcePopPct(const goCity* city) {
  return city && city->m_residentialLayer ? city->m_residentialLayer->GetWorkforcePopPct() : 0.0f;
}

bool ValveFigures(const goCity* city, int32_t valveId, uint32_t& totalSupply, uint32_t& current) {
  // Both figures are cleared before the first test, so a caller that ignores a false result still
  // reads 0 and not old values.
  totalSupply = current = 0;
  goValve* v = nullptr;
  // The lookup must succeed and also deliver a valve; either failure leaves both figures at 0.
  if (!city || !city->m_valveLayer || !city->m_valveLayer->GetValvePointer(e_ValveId(valveId), &v) || !v)
    return false;
  totalSupply = uint32_t(v->GetTotalSupply());
  current = uint32_t(v->QueryValveValue());
  return true;
}

int8_t AverageAura(const goCity* city) { return city && city->m_auraLayer ? city->m_auraLayer->mAverageAura : 0; }

bool OrdinanceOn(const goCity* city, int32_t ordinance) {
  return city && city->m_ordinanceLayer && city->m_ordinanceLayer->QueryOrdinanceOn(ordinance);
}

uint32_t CountOf(const goCity* city, const Class* cls) {
  const goBuildingLayer* layer = city ? city->GetBuildingLayer() : nullptr;
  const int32_t n = layer ? layer->CheckOccupantTracking(cls) : 0;
  // A count of 0 or below becomes 0. Without the test, -1 would turn into 4294967295 in the cast.
  return n > 0 ? uint32_t(n) : 0u;
}

uint32_t WaterPollution(const goCity* city, uint32_t x, uint32_t z) { return land::WaterPollution(city, x, z); }

uint32_t MaxAirPollutionForUI() { return land::MaxAirPollutionForUI(); }
uint32_t MaxWaterPollutionForUI() { return land::MaxWaterPollutionForUI(); }

float RecyclingShare(const goCity* city) {
  return city && city->m_pollutionLayer ? city->m_pollutionLayer->mRecyclingCenterEffect : 0.0f;
}

float IncineratorEfficiencyPercent() {
  const TutorialScript* script = g_game ? g_game->GetTutorialScript() : nullptr;
  return script ? script->m_incineratorEfficiencyPercent : 100.0f;
}

// ---------------------------------------------------------------------------
// Query lines

const char* WaterPollutionText(uint32_t w, uint32_t maxForUI) {
  if (w <= 1) return "T( QI_POLL_NONE )";
  // The quotient picks the quarter of the maximum that w lies in, and the -1 keeps an exact
  // quarter in the lower grade. For a maximum of 100, w = 25 gives 99 / 100 = 0, low; 26 gives 103
  // / 100 = 1, medium; 76 gives 303 / 100 = 3, unusable. A maximum of 0 goes straight to 3 and
  // avoids the division.
  const uint32_t q = maxForUI ? (4u * w - 1u) / maxForUI : 3u;
  switch (q) {
    case 0: return "T( QI_POLL_LOW )";
    case 1: return "T( QI_POLL_MEDIUM )";
    case 2: return "T( QI_POLL_HIGH )";
    default: return "T( QI_POLL_UNUSABLE )";
  }
}

// Without a mortal the line shows age 0 of 0. Otherwise both figures are divided by 12 and the
// remainder is dropped, so an age of 30 is shown as 2.
void AppendAgeAndPower(List<QueryInfo, 9>& lines, const goBuilding* b, const IBuildingMortal* mortal) {
  const uint32_t age = mortal ? uint32_t(mortal->GetAge()) : 0u;
  const uint32_t life = mortal ? mortal->m_lifeSpan : 0u;
  QueryInfo line;
  line.label = "T( QI_LABEL_MORTAL_AGE )";
  line.text = "T( QI_MORTAL_AGE )";
  line.AddVariable(QueryInfo::NewUint32("Age", age / 12));
  line.AddVariable(QueryInfo::NewUint32("Max", life / 12));
  // A line that the list refuses still holds the two variables made above, so they are released
  // here.
  if (!lines.append(line)) line.Release();
  uint32_t x = 0, z = 0;
  b->GetLocationInCellCoords(x, z);
  AppendLine(lines, "T( QI_LABEL_POWERED )", IsPowered(g_city, x, z) ? "T( QI_YES )" : "T( QI_NO_BAD )");
}

// ---------------------------------------------------------------------------
// Birthdates

void DateIfUnset(unsigned int& birthDate, const goCity* city) {
  // 0 means that no date was set, so a birthdate already known is left as it is.
  if (birthDate == 0 && city) birthDate = city->GetSimDate().DayNumber();
}

// ---------------------------------------------------------------------------
// End of life

bool ReplaceWithRubble(goBuilding* old, bool pipeLayer) {
  goCity* city = g_city;
  goBuildingLayer* layer = city ? city->GetBuildingLayer() : nullptr;
  goOccupantManager* surface = city ? city->GetOccupantManager(0) : nullptr;
  goOccupantManager* pipes = city ? city->GetOccupantManager(1) : nullptr;
  IBuildingMortal* oldMortal = mortalOf(old);
  // Everything needed is checked before the first change, so a false from here leaves the city as
  // it was. The pipe manager matters only when pipeLayer is set.
  if (!layer || !surface || (pipeLayer && !pipes) || !oldMortal) return false;

  goOccupant* created = nullptr;
  // The qualified call takes goOccupant's own version even if a derived class overrides it. The
  // same data makes the rubble a building of the old one's kind.
  if (!layer->CreateBuilding(old->goOccupant::GetAttribData(), &created) || !created) return false;
  goBuilding* rubble = static_cast<goBuilding*>(created);
  IBuildingMortal* mortal = mortalOf(rubble);
  if (!mortal) {
    // Without the mortal interface the new building could not be marked as dead. It is handed
    // back, and the old one has not been touched yet.
    layer->RemoveBuilding(rubble);
    return false;
  }
  rubble->SetOccupancyState(goBuildingLayer::kDestroyed);
  uint32_t x = 0, z = 0;
  old->GetLocationInCellCoords(x, z);
  rubble->SetLocationInCellCoords(x, z);
  cRZDate born;
  // A building without a birthdate passes none on, and the rubble keeps the one it was created
  // with.
  if (old->GetBirthdate(born)) rubble->SetBirthdate(born);
  mortal->m_lifeSpan = oldMortal->m_lifeSpan;
  mortal->m_declineAge = oldMortal->m_declineAge;
  mortal->Kill();

  cTW3CityBounds bounds;
  // The bounds are read while the old building still stands, because the pipe refresh at the end
  // needs them after it has left.
  old->GetBounds(bounds);
  // The old building leaves its managers before the rubble goes in, since both use the same cell.
  surface->RemoveOccupant(old);
  if (pipeLayer) pipes->RemoveOccupant(old);
  if (!layer->InsertBuilding(rubble)) {
    // The old building has gone: rubble that cannot stand is dropped rather
    // than left half inserted.
    layer->RemoveBuilding(rubble);
  }
  // The pipes are solved again only now, when the old building is out and the outcome of the
  // insertion is settled.
  if (pipeLayer) land::RefreshNetwork(city, bounds, 8);
  // The result is true even when the rubble was dropped, because the old building has gone by then
  // and false promises that nothing changed.
  return true;
}

}  // namespace bldg
}  // namespace Tarnwick
