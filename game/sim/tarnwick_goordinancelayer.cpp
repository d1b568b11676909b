// The ordinance layer: the ordinance table, the monthly gathering, costs,
// totals and the draw of new ordinances.
#include "game/sim/tarnwick_goordinancelayer.h"

#include <cstdio>
#include <cstring>

#include "game/city/tarnwick_gocity.h"
#include "game/core/tarnwick_gographinfo.h"
#include "game/core/tarnwick_random.h"
#include "game/core/tarnwick_stringgroups.h"
#include "game/land/tarnwick_gobuildinglayer.h"
#include "game/sim/tarnwick_goresidentiallayer.h"
#include "game/sim/tarnwick_goworldlayer.h"
#include "game/zone/tarnwick_gocomzonedeveloper.h"
#include "game/zone/tarnwick_goindzonedeveloper.h"
#include "game/zone/tarnwick_goreszonedeveloper.h"
#include "game/zone/tarnwick_port.h"
#include "math/Math.h"
#include "platform/log/logServer.h"

namespace Tarnwick {

const cvtEnum<goOrdinanceLayer::e_Ordinance> s_cvt_e_Ordinance_(
    "e_Ordinance", goOrdinanceLayer::kOrdinance_MAX,
    {{"kOrdinance_CPRTraining", goOrdinanceLayer::kOrdinance_CPRTraining},
     {"kOrdinance_SmokeDetectors", goOrdinanceLayer::kOrdinance_SmokeDetectors},
     {"kOrdinance_NeighborhoodWatch", goOrdinanceLayer::kOrdinance_NeighborhoodWatch},
     {"kOrdinance_YouthCurfew", goOrdinanceLayer::kOrdinance_YouthCurfew},
     {"kOrdinance_Gambling", goOrdinanceLayer::kOrdinance_Gambling},
     {"kOrdinance_Reading", goOrdinanceLayer::kOrdinance_Reading},
     {"kOrdinance_EarthquakePrep", goOrdinanceLayer::kOrdinance_EarthquakePrep},
     {"kOrdinance_SmokingBan", goOrdinanceLayer::kOrdinance_SmokingBan},
     {"kOrdinance_FreeClinics", goOrdinanceLayer::kOrdinance_FreeClinics},
     {"kOrdinance_JrSports", goOrdinanceLayer::kOrdinance_JrSports},
     {"kOrdinance_Shelters", goOrdinanceLayer::kOrdinance_Shelters},
     {"kOrdinance_CarPool", goOrdinanceLayer::kOrdinance_CarPool},
     {"kOrdinance_ShuttleService", goOrdinanceLayer::kOrdinance_ShuttleService},
     {"kOrdinance_CrossingGuards", goOrdinanceLayer::kOrdinance_CrossingGuards},
     {"kOrdinance_PowerConservation", goOrdinanceLayer::kOrdinance_PowerConservation},
     {"kOrdinance_WaterConservation", goOrdinanceLayer::kOrdinance_WaterConservation},
     {"kOrdinance_StairwellLighting", goOrdinanceLayer::kOrdinance_StairwellLighting},
     {"kOrdinance_CarSmogging", goOrdinanceLayer::kOrdinance_CarSmogging},
     {"kOrdinance_TrashSort", goOrdinanceLayer::kOrdinance_TrashSort},
     {"kOrdinance_AlternateDayDriving", goOrdinanceLayer::kOrdinance_AlternateDayDriving},
     {"kOrdinance_ParkingFines", goOrdinanceLayer::kOrdinance_ParkingFines},
     {"kOrdinance_LeafBurningBan", goOrdinanceLayer::kOrdinance_LeafBurningBan},
     {"kOrdinance_NukeFree", goOrdinanceLayer::kOrdinance_NukeFree},
     {"kOrdinance_CleanAir", goOrdinanceLayer::kOrdinance_CleanAir},
     {"kOrdinance_SubsidizedTransit", goOrdinanceLayer::kOrdinance_SubsidizedTransit},
     {"kOrdinance_TouristPromotion", goOrdinanceLayer::kOrdinance_TouristPromotion},
     {"kOrdinance_ConservationCorps", goOrdinanceLayer::kOrdinance_ConservationCorps},
     {"kOrdinance_IndPolluteFee", goOrdinanceLayer::kOrdinance_IndPolluteFee},
     {"kOrdinance_CleanIndAssoc", goOrdinanceLayer::kOrdinance_CleanIndAssoc},
     {"kOrdinance_ElectronicsIncentive", goOrdinanceLayer::kOrdinance_ElectronicsIncentive},
     {"kOrdinance_AerospaceIncentive", goOrdinanceLayer::kOrdinance_AerospaceIncentive},
     {"kOrdinance_ElectronicsJobFair", goOrdinanceLayer::kOrdinance_ElectronicsJobFair},
     {"kOrdinance_BiotechIncentive", goOrdinanceLayer::kOrdinance_BiotechIncentive},
     {"kOrdinance_PublicAccessCable", goOrdinanceLayer::kOrdinance_PublicAccessCable},
     {"kOrdinance_LawnChemBan", goOrdinanceLayer::kOrdinance_LawnChemBan},
     {"kOrdinance_LandfillGasRecovery", goOrdinanceLayer::kOrdinance_LandfillGasRecovery},
     {"kOrdinance_IndWasteDisposal", goOrdinanceLayer::kOrdinance_IndWasteDisposal},
     {"kOrdinance_BackyardComposting", goOrdinanceLayer::kOrdinance_BackyardComposting},
     {"kOrdinance_PaperReduction", goOrdinanceLayer::kOrdinance_PaperReduction},
     {"kOrdinance_TireRecycling", goOrdinanceLayer::kOrdinance_TireRecycling},
     {"kOrdinance_FarmersMarket", goOrdinanceLayer::kOrdinance_FarmersMarket},
     {"kOrdinance_WaterMeters", goOrdinanceLayer::kOrdinance_WaterMeters},
     {"kOrdinance_MAX", goOrdinanceLayer::kOrdinance_MAX}});

// (no values of its own: the ordinances are its children)
HX_CLASS_IMPL_EX(goOrdinanceLayer, "goOrdinanceLayer", &Tarnwick::s_typeInfo, &goCityLayer::s_typeInfo, HX_ALLOC, 0) {
  REG_INTERFACE(ICityAgent);
  REG_CHILD_FILTER("Tarnwick::Ordinance", CHILD_FILTER_ALLOW);
}

// name              member            default
HX_CLASS_IMPL_EX(Ordinance, "Ordinance", &Tarnwick::s_typeInfo, &objNode::s_typeInfo, HX_ALLOC, 4) {
  REG_ENUM ("Id",             mId,             s_cvt_e_Ordinance_, goOrdinanceLayer::kOrdinance_MAX); REG_FLAGS(1);
  REG_VALUE("advisorId",      mAdvisorId,      0u);    REG_FLAGS(1);
  REG_VALUE("on",             mOn,             false); REG_FLAGS(1);
  REG_VALUE("available",      mAvailable,      false); REG_FLAGS(1);
  REG_VALUE("dateAvailable",  mDateAvailable,  0u);    REG_FLAGS(1);
  REG_VALUE("cost",           mCost,           0);     REG_FLAGS(1);
  REG_VALUE("costMultiplier", mCostMultiplier, 0u);    REG_FLAGS(1);
}

HX_CLASS_IMPL_EX(geNewOrdinance, "geNewOrdinance", &Tarnwick::s_typeInfo, &GameEvent::s_typeInfo, HX_ALLOC, 4) {}

namespace {

// How an ordinance's monthly amount is reckoned.
enum CostRule : uint8_t { kPopulation, kFootprint, kIncome, kZero, kPlusPolice, kPlusLibraries, kPlusRecycling };

struct OrdinanceRow {
  uint32_t advisor;
  uint32_t dateAvailable;
  uint32_t costMultiplier;
  uint32_t nameInstance;
  CostRule rule;
};

// The built-in table, indexed by e_Ordinance.
const OrdinanceRow kOrdinanceTable[goOrdinanceLayer::kOrdinanceCount] = {
    {3, 1970, 33057, 0x89, kPopulation},  {5, 1970, 959, 0x8A, kFootprint},    {5, 1970, 18613, 0x8B, kPopulation},
    {5, 9999, 8000, 0x78, kPlusPolice},   {1, 0, 1050, 0x79, kIncome},         {3, 0, 8000, 0x7A, kPlusLibraries},
    {2, 9999, 900, 0x83, kFootprint},     {3, 1990, 1645, 0x90, kPopulation},  {3, 1960, 10006, 0x87, kPopulation},
    {3, 0, 14000, 0x7B, kPopulation},     {2, 9999, 7250, 0x7D, kPopulation},  {6, 1980, 1531, 0x8D, kPopulation},
    {6, 9999, 1259, 0x81, kPopulation},   {5, 0, 2007, 0x80, kPopulation},     {7, 1970, 2364, 0x93, kFootprint},
    {7, 1960, 4125, 0x82, kPopulation},   {7, 1930, 8593, 0x84, kPopulation},  {4, 1980, 12583, 0x8F, kPopulation},
    {4, 1980, 13768, 0x8E, kPlusRecycling}, {6, 1950, 10443, 0x86, kPopulation}, {6, 0, 1550, 0x7C, kIncome},
    {4, 1960, 9999, 0x88, kZero},         {3, 1990, 39187, 0x91, kPopulation}, {4, 1950, 4587, 0x85, kPopulation},
    {6, 9999, 1000, 0x92, kZero},         {2, 9999, 3521, 0x94, kPopulation},  {2, 1915, 3011, 0x95, kPopulation},
    {2, 1950, 42659, 0x96, kIncome},      {2, 1930, 2546, 0x99, kPopulation},  {2, 1950, 3345, 0x9A, kPopulation},
    {2, 9999, 3593, 0x9B, kPopulation},   {2, 1970, 4256, 0x9C, kPopulation},  {2, 1980, 3542, 0x9D, kPopulation},
    {2, 1980, 3452, 0x9E, kPopulation},   {4, 1970, 17612, 0x9F, kPopulation}, {4, 1990, 28703, 0x97, kPopulation},
    {4, 1950, 20828, 0x98, kIncome},      {4, 1970, 45349, 0xA0, kPopulation}, {4, 1960, 53517, 0xA1, kPopulation},
    {4, 1940, 39315, 0xA2, kPopulation},  {2, 0, 9999, 0xA3, kZero},           {7, 1930, 16521, 0xA4, kPopulation},
};

}  // namespace

goOrdinanceLayer::goOrdinanceLayer()
    : cLayerAgent(kExecutionInterval_Month),
      mYear(1990),
      mBusStops(0), mRailStations(0), mAirports(0), mCommercial(0), mPoliceStations(0), mLibraries(0),
      mRecyclingCentres(0), mBuildingSum(0), mUnemployment(0),
      m_records{},
      m_residential(nullptr), m_buildings(nullptr), m_world(nullptr),
      mMonthlyIncome(0), mMonthlyExpense(0), m_newThisMonth(kOrdinance_MAX) {}

// ---------------------------------------------------------------------------
// Life cycle

bool goOrdinanceLayer::_Init(bool) {
  m_residential = m_city ? m_city->m_residentialLayer : nullptr;
  m_buildings = m_city ? m_city->m_buildingLayer : nullptr;
  m_world = m_city ? m_city->m_worldLayer : nullptr;
  for (Ordinance*& r : m_records) r = nullptr;

  // Records of a loaded city, by their Id; a duplicate is dropped so that the
  // next save holds each ordinance once.
  Ordinance* next = nullptr;
  for (Ordinance* o = findChild<Ordinance>(); o; o = next) {
    next = findChild<Ordinance>(o);
    if (o->mId >= kOrdinanceCount) {
      if (o->mId != kOrdinance_MAX)
        TW_LOG_WARNING("^YIgnoring ordinance record with unknown id %u.^^\f",
                                unsigned(o->mId));
      continue;
    }
    if (m_records[o->mId]) {
      TW_LOG_WARNING("^YDropping a second record of ordinance %u.^^\f",
                              unsigned(o->mId));
      o->destroy();
      continue;
    }
    m_records[o->mId] = o;
  }
  for (uint32_t id = 0; id < kOrdinanceCount; ++id) {
    if (!m_records[id]) {
      Ordinance* o = new Ordinance;
      const OrdinanceRow& row = kOrdinanceTable[id];
      o->mId = e_Ordinance(id);
      o->mAdvisorId = row.advisor;
      o->mDateAvailable = row.dateAvailable;
      o->mCostMultiplier = row.costMultiplier;
      if (!_addChild(o, nullptr)) {
        o->destroy();
        TW_LOG_ERROR("^RCould not add ordinance %u.^^\f", unsigned(id));
        return false;
      }
      m_records[id] = o;
    }
    FormatStringName(m_records[id]->mName, StringGroup::kSimNames, kOrdinanceTable[id].nameInstance,
                     StringForm::kToken);
  }
  return true;
}

bool goOrdinanceLayer::_Shutdown() {
  m_residential = nullptr;
  m_buildings = nullptr;
  m_world = nullptr;
  return cLayerAgent::_Shutdown();
}

bool goOrdinanceLayer::SimulationBegin() {
  if (!cLayerAgent::SimulationBegin()) return false;
  GetOrdinanceData();
  unsigned month = 1, day = 1, year = 1900;
  if (m_city) m_city->GetDate(month, day, year);
  for (Ordinance* o : m_records)
    if (o && !o->mAvailable && o->mDateAvailable != kConditionOnly && o->mDateAvailable <= year) o->mAvailable = true;
  for (Ordinance* o : m_records) {
    if (!o || !o->mAvailable) continue;
    geNewOrdinance ev;
    ev.mOrdinance = o->mId;
    _dispatchGameEvent(&ev);
  }
  RecomputeTotals();
  return true;
}

bool goOrdinanceLayer::Simulate(tExecutionInterval k) {
  if (k != kExecutionInterval_Month) return false;
  GetOrdinanceData();
  RecomputeTotals();
  m_newThisMonth = kOrdinance_MAX;
  CheckForNewOrdinances();
  return true;
}

// ---------------------------------------------------------------------------
// Figures, costs and totals

bool goOrdinanceLayer::GetOrdinanceData() {
  unsigned month = 1, day = 1, year = 1990;
  if (m_city) m_city->GetDate(month, day, year);
  mYear = year;
  mBusStops = CountOf(m_buildings, "Tarnwick::goBusStop");
  mRailStations = CountOf(m_buildings, "Tarnwick::goRailStation");
  mAirports = CountOf(m_buildings, &Airport::s_typeInfo);
  mCommercial = CountOf(m_buildings, &Commercial::s_typeInfo);
  mPoliceStations = CountOf(m_buildings, "Tarnwick::goPoliceStation");
  mLibraries = CountOf(m_buildings, "Tarnwick::goLibrary");
  mRecyclingCentres = CountOf(m_buildings, "Tarnwick::goRecyclingCenterBuilding");
  mBuildingSum = CountOf(m_buildings, &Residential::s_typeInfo) + mCommercial +
                 CountOf(m_buildings, &Industrial::s_typeInfo) + mBusStops + mRailStations + mAirports +
                 mPoliceStations + mLibraries;
  if (m_world) {
    for (goGraphInfo* g = m_world->findChild<goGraphInfo>(); g; g = m_world->findChild<goGraphInfo>(g)) {
      const char* name = g->getName();
      if (name && strcmp(name, "UnemploymentHistory") == 0) {
        uint32_t v = 0;
        g->GetMonthData(v);
        mUnemployment = v;
        break;
      }
    }
  }
  return true;
}

int32_t goOrdinanceLayer::GetOrdinanceCost(uint32_t id) const {
  if (id >= kOrdinanceCount) {
    TW_LOG_ERROR("goOrdinanceLayer - Unknown ordinance type in cost function.\f");
    return 0;
  }
  const Ordinance* o = m_records[id];
  if (!o) return 0;
  uint32_t m = o->mCostMultiplier;
  if (m == 0) {
    TW_LOG_ERROR("Error: costMultiplier=0\f");
    m = 100;
  }
  const uint32_t p = m_residential ? m_residential->GetPopulation() : 0u;
  const uint32_t f = m_buildings ? m_buildings->GetFootprint() : 0u;
  // An expense is at least 1 a month: -(x / m) - 1.
  auto expense = [m](uint32_t x, uint32_t extra) { return int32_t(~(x / m)) - int32_t(extra); };
  switch (kOrdinanceTable[id].rule) {
    case kIncome: return int32_t(p / m);
    case kZero: return 0;
    case kFootprint: return expense(f, 0);
    case kPlusPolice: return expense(p, mPoliceStations);
    case kPlusLibraries: return expense(p, mLibraries);
    case kPlusRecycling: return expense(p, mRecyclingCentres);
    case kPopulation: break;
  }
  return expense(p, 0);
}

void goOrdinanceLayer::RecomputeTotals() {
  mMonthlyIncome = 0;
  mMonthlyExpense = 0;
  for (uint32_t id = 0; id < kOrdinanceCount; ++id) {
    Ordinance* o = m_records[id];
    if (!o || !o->mAvailable || !o->mOn) continue;
    const int32_t amount = GetOrdinanceCost(id);
    o->mCost = amount;
    if (amount >= 0) mMonthlyIncome += amount;
    else mMonthlyExpense -= amount;
  }
}

bool goOrdinanceLayer::_qualifies(const Ordinance& o) const {
  if (o.mDateAvailable != kConditionOnly) return o.mDateAvailable < mYear;
  switch (o.mId) {
    case kOrdinance_YouthCurfew: return mPoliceStations >= 1;
    case kOrdinance_EarthquakePrep: return mBuildingSum > kEarthquakeBuildingSum;
    case kOrdinance_Shelters: return mUnemployment > kShelterUnemployment;
    case kOrdinance_ShuttleService: return mBusStops + mRailStations >= 3;
    case kOrdinance_SubsidizedTransit: return mBusStops >= 3;
    case kOrdinance_TouristPromotion: return mCommercial > kTouristCommercial;
    case kOrdinance_AerospaceIncentive: return mAirports >= 1 && mYear > kAerospaceYear;
    default: return false;
  }
}

bool goOrdinanceLayer::CheckForNewOrdinances() {
  if (RandomUint32Uniform(100, Math::mtState) > 9) return false;
  for (Ordinance* o : m_records) {
    if (!o || o->mAvailable || !_qualifies(*o)) continue;
    o->mAvailable = true;
    m_newThisMonth = o->mId;
    geNewOrdinance ev;
    ev.mOrdinance = o->mId;
    _dispatchGameEvent(&ev);
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// The player

Ordinance* goOrdinanceLayer::_record(uint32_t id, const char* unknownText) const {
  Ordinance* o = id < kOrdinanceCount ? m_records[id] : nullptr;
  if (!o) TW_LOG_ERROR("%s\f", unknownText);
  return o;
}

bool goOrdinanceLayer::SetOrdinance(uint32_t id, bool on) {
  Ordinance* o = _record(id, "Unknown ordinance type in goOrdinanceLayer::SetOrdinance()");
  if (!o) return false;
  if (o->mOn == on) return true;
  o->mOn = on;
  const int32_t amount = GetOrdinanceCost(id);
  if (on) {
    if (amount < 0) mMonthlyExpense -= amount;
    else mMonthlyIncome += amount;
    o->mCost = amount;
  } else {
    // Take back exactly what was booked, from the total the current sign names.
    if (amount < 0) mMonthlyExpense += o->mCost;
    else mMonthlyIncome -= o->mCost;
    o->mCost = 0;
  }
  return true;
}

bool goOrdinanceLayer::QueryOrdinanceOn(uint32_t id) const {
  const Ordinance* o = _record(id, "Unknown ordinance type in goOrdinanceLayer::QueryOrdinanceOn()");
  return o && o->mOn;
}

bool goOrdinanceLayer::QueryOrdinanceAvailable(uint32_t id) const {
  const Ordinance* o = _record(id, "Unknown ordinance type in goOrdinanceLayer::QueryOrdinanceAvailable()");
  return o && o->mAvailable;
}

bool goOrdinanceLayer::QueryOrdinanceAvailableAndOff(uint32_t id) const {
  const Ordinance* o = _record(id, "Unknown ordinance type in goOrdinanceLayer::QueryOrdinanceAvailableAndOff()");
  return o && o->mAvailable && !o->mOn;
}

uint32_t goOrdinanceLayer::GetOrdinanceListSize(uint32_t advisorId) const {
  uint32_t n = 0;
  for (const Ordinance* o : m_records)
    if (o && o->mAvailable && o->mAdvisorId == advisorId) ++n;
  return n;
}

bool goOrdinanceLayer::GetOrdinanceList(const Ordinance** out, uint32_t advisorId) const {
  uint32_t n = 0;
  for (const Ordinance* o : m_records)
    if (o && o->mAvailable && o->mAdvisorId == advisorId) out[n++] = o;
  return n > 0;
}

}  // namespace Tarnwick
