// The layer calls of the utility and special buildings: each forwards when
// the layer offers the operation and answers for a missing target otherwise
// (see the header); shared query lines and the rubble replacement.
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

// One template per operation: the branch that calls the layer is compiled
// only when the layer declares the operation.
template <class T>
uint32_t tripSuccessOf(T* t, uint32_t x, uint32_t z) {
  if constexpr (requires(T* p, uint32_t a) { uint32_t(p->GetTripSuccess(a, a)); }) {
    return t ? uint32_t(t->GetTripSuccess(x, z)) : kTripNotChecked;
  } else {
    (void)t, (void)x, (void)z;
    return kTripNotChecked;
  }
}

template <class T>
bool tripOf(T* t, const goOccupant* o, uint32_t k, uint32_t len, bool a, bool b, bool c, bool d) {
  if constexpr (requires(T* p, const goOccupant* q, uint32_t n, bool f) { bool(p->TrafficTrip(q, n, n, f, f, f, f)); }) {
    return t && t->TrafficTrip(o, k, len, a, b, c, d);
  } else if constexpr (requires(T* p, uint32_t n, bool f) { bool(p->TrafficTrip(n, n, int(n), n, f, f, f, f)); }) {
    uint32_t x = 0, z = 0;
    o->GetLocationInCellCoords(x, z);
    return t && t->TrafficTrip(x, z, int(k), len, a, b, c, d);
  } else {
    (void)t, (void)o, (void)k, (void)len, (void)a, (void)b, (void)c, (void)d;
    return false;
  }
}

template <class T>
float cohortOf(T* t, uint8_t first, uint8_t last) {
  if constexpr (requires(T* p, uint8_t i) { float(p->GetAgeCohortPopPct(i, i)); }) {
    return t ? float(t->GetAgeCohortPopPct(first, last)) : 0.0f;
  } else {
    (void)t, (void)first, (void)last;
    return 0.0f;
  }
}

template <class T>
float workforceOf(T* t) {
  if constexpr (requires(T* p) { float(p->GetWorkforcePopPct()); }) {
    return t ? float(t->GetWorkforcePopPct()) : 0.0f;
  } else {
    (void)t;
    return 0.0f;
  }
}

template <class T>
bool valveOf(const T* t, int32_t id, uint32_t& supply, uint32_t& current) {
  if constexpr (requires(const T* p, goValve** v) { bool(p->GetValvePointer(e_ValveId(0), v)); }) {
    goValve* v = nullptr;
    if (!t || !t->GetValvePointer(e_ValveId(id), &v) || !v) return false;
    supply = uint32_t(v->GetTotalSupply());
    current = uint32_t(v->QueryValveValue());
    return true;
  } else {
    (void)t, (void)id, (void)supply, (void)current;
    return false;
  }
}

template <class T>
int8_t averageAuraOf(T* t) {
  if constexpr (requires(T* p) { int8_t(p->mAverageAura); }) {
    return t ? int8_t(t->mAverageAura) : 0;
  } else {
    (void)t;
    return 0;
  }
}

template <class T>
float recyclingOf(T* t) {
  if constexpr (requires(T* p) { float(p->GetRecyclingShare()); }) {
    return t ? float(t->GetRecyclingShare()) : 0.0f;
  } else {
    (void)t;
    return 0.0f;
  }
}

IBuildingMortal* mortalOf(goBuilding* b) {
  return b ? static_cast<IBuildingMortal*>(b->getClass()->getInterface(&IBuildingMortal::s_typeInfo, b)) : nullptr;
}

}  // namespace

bool IsPowered(const goCity* city, uint32_t x, uint32_t z) { return land::IsPowered(city, x, z); }

bool IsWatered(const goCity* city, uint32_t x, uint32_t z) {
  return city && city->m_plumbingLayer && city->m_plumbingLayer->IsWatered(x, z);
}

uint32_t TripSuccess(const goCity* city, uint32_t x, uint32_t z) {
  return city ? tripSuccessOf(city->m_trafficLayer, x, z) : kTripNotChecked;
}

bool TripFrom(goCity* city, const goOccupant* from, uint32_t destination, uint32_t maxLength, bool m0, bool m1,
              bool m2, bool m3) {
  return city && from && tripOf(city->m_trafficLayer, from, destination, maxLength, m0, m1, m2, m3);
}

bool HasRoadAccess(goCity* city, const goOccupant* from) {
  if (!city || !city->m_trafficLayer || !from) return true;
  uint32_t x = 0, z = 0;
  from->GetLocationInCellCoords(x, z);
  if (TripSuccess(city, x, z) != kTripFailed) return true;
  return TripFrom(city, from, 3, 255, false, true, false, false);
}

uint32_t Population(const goCity* city) {
  return city && city->m_residentialLayer ? city->m_residentialLayer->GetPopulation() : 0u;
}

float AgeCohortPopPct(const goCity* city, uint8_t first, uint8_t last) {
  return city ? cohortOf(city->m_residentialLayer, first, last) : 0.0f;
}

float WorkforcePopPct(const goCity* city) { return city ? workforceOf(city->m_residentialLayer) : 0.0f; }

bool ValveFigures(const goCity* city, int32_t valveId, uint32_t& totalSupply, uint32_t& current) {
  totalSupply = current = 0;
  return city && valveOf(city->m_valveLayer, valveId, totalSupply, current);
}

int8_t AverageAura(const goCity* city) { return city ? averageAuraOf(city->m_auraLayer) : 0; }

bool OrdinanceOn(const goCity* city, int32_t ordinance) {
  return city && city->m_ordinanceLayer && city->m_ordinanceLayer->QueryOrdinanceOn(ordinance);
}

uint32_t CountOf(const goCity* city, const Class* cls) {
  const goBuildingLayer* layer = city ? city->GetBuildingLayer() : nullptr;
  const int32_t n = layer ? layer->CheckOccupantTracking(cls) : 0;
  return n > 0 ? uint32_t(n) : 0u;
}

uint32_t WaterPollution(const goCity* city, uint32_t x, uint32_t z) { return land::WaterPollution(city, x, z); }

uint32_t MaxAirPollutionForUI() { return land::MaxAirPollutionForUI(); }
uint32_t MaxWaterPollutionForUI() { return land::MaxWaterPollutionForUI(); }

float RecyclingShare(const goCity* city) { return city ? recyclingOf(city->m_pollutionLayer) : 0.0f; }

float IncineratorEfficiencyPercent() {
  const TutorialScript* script = g_game ? g_game->GetTutorialScript() : nullptr;
  return script ? script->m_incineratorEfficiencyPercent : 100.0f;
}

// ---------------------------------------------------------------------------
// Query lines

const char* WaterPollutionText(uint32_t w, uint32_t maxForUI) {
  if (w <= 1) return "T( QI_POLL_NONE )";
  const uint32_t q = maxForUI ? (4u * w - 1u) / maxForUI : 3u;
  switch (q) {
    case 0: return "T( QI_POLL_LOW )";
    case 1: return "T( QI_POLL_MEDIUM )";
    case 2: return "T( QI_POLL_HIGH )";
    default: return "T( QI_POLL_UNUSABLE )";
  }
}

void AppendAgeAndPower(List<QueryInfo, 9>& lines, const goBuilding* b, const IBuildingMortal* mortal) {
  const uint32_t age = mortal ? uint32_t(mortal->GetAge()) : 0u;
  const uint32_t life = mortal ? mortal->m_lifeSpan : 0u;
  QueryInfo line;
  line.label = "T( QI_LABEL_MORTAL_AGE )";
  line.text = "T( QI_MORTAL_AGE )";
  line.AddVariable(QueryInfo::NewUint32("Age", age / 12));
  line.AddVariable(QueryInfo::NewUint32("Max", life / 12));
  if (!lines.append(line)) line.Release();
  uint32_t x = 0, z = 0;
  b->GetLocationInCellCoords(x, z);
  AppendLine(lines, "T( QI_LABEL_POWERED )", IsPowered(g_city, x, z) ? "T( QI_YES )" : "T( QI_NO_BAD )");
}

// ---------------------------------------------------------------------------
// Birthdates

void DateIfUnset(unsigned int& birthDate, const goCity* city) {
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
  if (!layer || !surface || (pipeLayer && !pipes) || !oldMortal) return false;

  goOccupant* created = nullptr;
  if (!layer->CreateBuilding(old->goOccupant::GetAttribData(), &created) || !created) return false;
  goBuilding* rubble = static_cast<goBuilding*>(created);
  IBuildingMortal* mortal = mortalOf(rubble);
  if (!mortal) {
    layer->RemoveBuilding(rubble);
    return false;
  }
  rubble->SetOccupancyState(goBuildingLayer::kDestroyed);
  uint32_t x = 0, z = 0;
  old->GetLocationInCellCoords(x, z);
  rubble->SetLocationInCellCoords(x, z);
  cRZDate born;
  if (old->GetBirthdate(born)) rubble->SetBirthdate(born);
  mortal->m_lifeSpan = oldMortal->m_lifeSpan;
  mortal->m_declineAge = oldMortal->m_declineAge;
  mortal->Kill();

  cTW3CityBounds bounds;
  old->GetBounds(bounds);
  surface->RemoveOccupant(old);
  if (pipeLayer) pipes->RemoveOccupant(old);
  if (!layer->InsertBuilding(rubble)) {
    // The old building has gone: rubble that cannot stand is dropped rather
    // than left half inserted.
    layer->RemoveBuilding(rubble);
  }
  if (pipeLayer) land::RefreshNetwork(city, bounds, 8);
  return true;
}

}  // namespace bldg
}  // namespace Tarnwick
