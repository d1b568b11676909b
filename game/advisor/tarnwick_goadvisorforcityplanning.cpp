// The city-planning advisor: the monthly snapshot, its advice and petitions,
// the R, C and I words of the standing demand advice, and the special
// buildings of its records.
#include "game/advisor/tarnwick_goadvisorforcityplanning.h"

#include <cstring>

#include "config/hxLang.h"
#include "game/advisor/tarnwick_advicetokens.h"
#include "game/advisor/tarnwick_goadvisorforbudget.h"
#include "game/advisor/tarnwick_goadvisorfortransportation.h"
#include "game/advisor/tarnwick_ticker.h"
#include "game/building/tarnwick_gobuilding.h"
#include "game/building/tarnwick_gopark.h"
#include "game/building/tarnwick_gorewardbuilding.h"
#include "game/city/tarnwick_gocity.h"
#include "game/core/tarnwick_random.h"
#include "game/core/tarnwick_stringgroups.h"
#include "game/land/tarnwick_gobuildinglayer.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/net/tarnwick_gotransitlayer.h"
#include "game/sim/tarnwick_goauralayer.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/sim/tarnwick_golandvaluelayer.h"
#include "game/sim/tarnwick_gopollutionlayer.h"
#include "game/sim/tarnwick_goresidentiallayer.h"
#include "game/sim/tarnwick_govalve.h"
#include "game/sim/tarnwick_govalvelayer.h"
#include "math/Math.h"
#include "platform/reflect/Register.h"
#include "platform/strings/StrTable.h"

namespace Tarnwick {

// The text names on the left are what the "BuildingType" property is matched against, so renaming
// one changes how records are read. The fallback, kRewardBuilding, is the same default that the
// property registration below uses.
const cvtEnum<SpecialBuildingRecord::BUILDING_TYPE> SpecialBuildingRecord::s_cvt_BUILDING_TYPE_(
    "BUILDING_TYPE", SpecialBuildingRecord::kRewardBuilding,
    {{"kRewardBuilding", SpecialBuildingRecord::kRewardBuilding},
     {"kBusinessDealBuilding", SpecialBuildingRecord::kBusinessDealBuilding},
     {"kLandmarkBuilding", SpecialBuildingRecord::kLandmarkBuilding}});

// name              member          default
HX_CLASS_IMPL_EX(SpecialBuildingRecord, "SpecialBuildingRecord", &Tarnwick::s_typeInfo, &objNode::s_typeInfo, HX_ALLOC,
                 0) {
  // Only these six members are registered. mBuilt and mOffered are run-time state: mBuilt is
  // worked out again from the buildings on the surface in SimulationBegin, so a record describes a
  // building without saying whether the city has it.
  REG_CUSTOM("BuildingClass", mBuildingClass, cvt_Class, nullptr);
  REG_VALUE("MinPopulation",  mMinPopulation, 0u);
  REG_VALUE("YearAvailable",  mYearAvailable, 0u);
  // Id of the petition that announces the building. 0 means there is none, and OccupantInserted
  // tests for that before withdrawing anything.
  REG_VALUE("MessageID",      mMessageID,     0u);
  // When true, CheckForRewardBuildings picks a condition by class instead of comparing
  // MinPopulation with the population alone, and for two of those classes MinPopulation is
  // compared with the industrial supply.
  REG_VALUE("SpecialCase",    mSpecialCase,   false);
  REG_ENUM("BuildingType",    mBuildingType,  SpecialBuildingRecord::s_cvt_BUILDING_TYPE_,
           SpecialBuildingRecord::kRewardBuilding);
}

HX_CLASS_IMPL_EX(goAdvisorForCityPlanning, "goAdvisorForCityPlanning", &Tarnwick::s_typeInfo, &goAdvisor::s_typeInfo,
                 HX_ALLOC, 0) {
  // Lets the building records be children of the advisor. FindSpecial and CheckForRewardBuildings
  // walk these children, so a building without a record is unknown to both.
  REG_CHILD_FILTER("Tarnwick::SpecialBuildingRecord", CHILD_FILTER_ALLOW);
}

namespace {

typedef goOrdinanceLayer O;
typedef goZoneLayer Z;
constexpr uint32_t kComCapGroup = 0xE2A4935D, kIndCapGroup = 0xA2A4933D;
// 271 is loaded for a new city and then driven by DoTicker, which asks whether any zone exists.
// 315 carries the three demand words as child variables, so it has to be in the queue before they
// are written.
constexpr uint32_t kNothingZonedAdvice = 271, kDemandAdvice = 315;
// Demand with every zoned lot built on: homes; shops or factories.
constexpr uint32_t kNoRoomForHomesAdvice = 202, kNoRoomForJobsAdvice = 203;
// Group of the demand words 316 to 320.
constexpr uint32_t kRCIWordGroup = StringGroup::kAdviceMessage;

// The zone types of a family: low, medium and high density.
const uint8_t kFamilies[3][3] = {
    {Z::kLowDensityResidential, Z::kMedDensityResidential, Z::kHighDensityResidential},
    {Z::kLowDensityCommercial, Z::kMedDensityCommercial, Z::kHighDensityCommercial},
    {Z::kLowDensityIndustrial, Z::kMedDensityIndustrial, Z::kHighDensityIndustrial}};

// The family index is a row of kFamilies: 0 for homes, 1 for shops, 2 for industry. The counts of
// the three densities are added up, so advice built on the result cannot tell which density has
// the free lots.
uint32_t undeveloped(const goZoneLayer* z, int family) {
  uint32_t n = 0;
  for (uint8_t t : kFamilies[family]) n += z->GetUndevelopedTileCount(t);
  return n;
}

// Adds up the lots of a family that failed to develop with one given result code. The code comes
// in as a plain number and is cast here, which lets GetSimulationData write the bare codes in its
// calls.
uint32_t failures(const goZoneLayer* z, int family, uint8_t result) {
  uint32_t n = 0;
  for (uint8_t t : kFamilies[family]) n += z->GetDevelopmentFailureCount(t, (tDevResult)result);
  return n;
}

// The special buildings placeable as soon as their condition holds.
bool placeableAtOnce(const Class* cls) {
  // These classes skip the petitioner's answer: CheckForRewardBuildings marks them offered in the
  // same step that loads their petition. A reward class that is not listed here needs an entry in
  // PetitionerCallback, or accepting its petition unlocks nothing.
  static const char* const kNames[] = {"Tarnwick::goMayorHouse", "Tarnwick::goCityHall", "Tarnwick::goCourthouse",
                                       "Tarnwick::goStatue",     "Tarnwick::goPerformingArtsCenter",
                                       "Tarnwick::goUniversityGeneral", "Tarnwick::goStockExchange"};
  for (const char* n : kNames) {
    if (cls == Class::getClass(n)) return true;
  }
  return false;
}

}  // namespace

goAdvisorForCityPlanning::goAdvisorForCityPlanning() { _setIdentity(301, 87); }

// Looks up the collaborators and turns the demand thresholds into valve units. The budget advisor
// is not fetched here but in SimulationBegin. Without a city the pointers stay null, and the
// methods that use them test for that.
bool goAdvisorForCityPlanning::_Init(bool newCity) {
  if (!goAdvisor::_Init(newCity)) return false;
  mNewCity = newCity;
  mSurface = m_city ? m_city->GetOccupantManager(0) : nullptr;
  mTransportation =
      m_city ? hxCast<goAdvisorForTransportation>(m_city->getAdvisor(kAdvisor_Transportation)) : nullptr;
  // Cleared first so that a city without a valve layer leaves all three null instead of pointing
  // at the valves of an earlier setup.
  mResValve = mComValve = mIndValve = nullptr;
  if (m_city && m_city->m_valveLayer) {
    m_city->m_valveLayer->GetValvePointer(kValveResidential, &mResValve);
    m_city->m_valveLayer->GetValvePointer(kValveCommercial, &mComValve);
    m_city->m_valveLayer->GetValvePointer(kValveIndustrial, &mIndValve);
  }
  for (uint32_t id = 1001; id <= 1005; ++id) LoadHelp(id);
  // The threshold comes in as a percentage of the valve's maximum and is replaced by a valve
  // value: 60 with a maximum of 2000 becomes 1200. CheckForPetitioners compares it directly with
  // vR and aR, so it must not be read as a percentage after this point. The 64-bit product keeps
  // the multiplication from overflowing.
  if (mResValve) mResHighDemand = (int32_t)((int64_t)mResHighDemand * mResValve->GetValveMax() / 100);
  if (mComValve) mComHighDemand = (int32_t)((int64_t)mComHighDemand * mComValve->GetValveMax() / 100);
  _listenOrdinances(true);
  return true;
}

bool goAdvisorForCityPlanning::_Shutdown() {
  mLandmarks.clear();
  return goAdvisor::_Shutdown();
}

bool goAdvisorForCityPlanning::_givesOrdinanceHelp(uint32_t o) const {
  switch (o) {
    case O::kOrdinance_EarthquakePrep:
    case O::kOrdinance_Shelters:
    case O::kOrdinance_TouristPromotion:
    case O::kOrdinance_ConservationCorps:
    case O::kOrdinance_IndPolluteFee:
    case O::kOrdinance_CleanIndAssoc:
    case O::kOrdinance_ElectronicsIncentive:
    case O::kOrdinance_AerospaceIncentive:
    case O::kOrdinance_ElectronicsJobFair:
    case O::kOrdinance_BiotechIncentive:
    case O::kOrdinance_PublicAccessCable:
    case O::kOrdinance_FarmersMarket: return true;
  }
  return false;
}

// Brings the advisor in line with the city as it stands. Advice 315 is loaded before the words are
// set, because the words are stored as its children. The listeners are then attached and every
// occupant already present goes through OccupantInserted, the same path that later insertions
// take.
bool goAdvisorForCityPlanning::SimulationBegin() {
  // Has to come before the walk over the occupants: OccupantInserted hands standing deal buildings
  // to this advisor, and with a null pointer their deals would not be activated.
  mBudgetAdvisor = m_city ? hxCast<goAdvisorForBudget>(m_city->getAdvisor(kAdvisor_Budget)) : nullptr;
  if (mNewCity) LoadAdvice(kNothingZonedAdvice);
  LoadAdvice(kDemandAdvice);
  _setRCITokens();
  if (mSurface) {
    mSurface->addUniqueListener<&goAdvisorForCityPlanning::onOccupantInserted>(this);
    mSurface->addUniqueListener<&goAdvisorForCityPlanning::onOccupantRemoved>(this);
    // The walk below appends each standing landmark again, so entries left from an earlier start
    // would be counted twice against the limit in PreventBuildingPlacement.
    mLandmarks.clear();
    goOccupantIterator it;
    mSurface->GetIterator(it);
    it.Init(nullptr, nullptr);
    for (goOccupant* occ = it.Current(); occ; occ = it.Next()) OccupantInserted(occ);
    it.Shutdown();
  }
  // The base marks the flags afresh; the demand summary is standing advice,
  // current through every pass.
  const bool joined = goAdvisor::SimulationBegin();
  UpdateAdvice(kDemandAdvice);
  return joined;
}

bool goAdvisorForCityPlanning::SimulationEnd() {
  // Ends the insert and remove events that SimulationBegin subscribed to. From here on mBuilt and
  // mLandmarks no longer follow the surface until the next SimulationBegin walks it again.
  if (mSurface) mSurface->removeListeners(this);
  return goAdvisor::SimulationEnd();
}

e_evResult goAdvisorForCityPlanning::onOccupantInserted(const goOccupantManager::geInserted* ev) {
  if (ev) OccupantInserted(ev->occupant);
  return EV_RESULT_NONE;
}

e_evResult goAdvisorForCityPlanning::onOccupantRemoved(const goOccupantManager::geRemoved* ev) {
  if (ev) OccupantRemoved(ev->occupant);
  return EV_RESULT_NONE;
}

e_evResult goAdvisorForCityPlanning::_processCheatCode(const evCheatCode* ev) {
  if (!s_matches(ev, "bring gold and gem today")) return EV_RESULT_NONE;
  // The flag is read in PreventBuildingPlacement, where it opens reward buildings only. It loads
  // no petitions and changes no record.
  m_rewardCheat = true;
  return EV_RESULT_HANDLED;
}

// Returns the first record whose class is exactly cls, so a derived class does not find the record
// of its base. Null comes back for a null class or one without a record, which callers treat as an
// ordinary building.
SpecialBuildingRecord* goAdvisorForCityPlanning::FindSpecial(const Class* cls) const {
  if (!cls) return nullptr;
  for (SpecialBuildingRecord* r = findChild<SpecialBuildingRecord>(); r; r = findChild<SpecialBuildingRecord>(r)) {
    if (r->mBuildingClass == cls) return r;
  }
  return nullptr;
}

void goAdvisorForCityPlanning::AddBusinessDealBuildingToRewardList(const Class* cls) {
  if (SpecialBuildingRecord* r = FindSpecial(cls)) r->mOffered = true;
}

// The result tells whether a record exists, not whether the building was on offer before the call.
bool goAdvisorForCityPlanning::RemoveBusinessDealBuildingFromRewardList(const Class* cls) {
  SpecialBuildingRecord* r = FindSpecial(cls);
  if (!r) return false;
  r->mOffered = false;
  return true;
}

// A deal building leaves the list as soon as it stands, even while it is still marked as offered.
bool goAdvisorForCityPlanning::IsBusinessDealBuildingInRewardList(const Class* cls) const {
  const SpecialBuildingRecord* r = FindSpecial(cls);
  return r && r->mOffered && !r->mBuilt;
}

// True means the placement is refused. Landmarks are judged by their number and data file, the
// buildings of the records by their offered and built marks, and a class without a record is left
// alone.
bool goAdvisorForCityPlanning::PreventBuildingPlacement(const Class* cls, const HX_FILE_REF& file) const {
  if (cls && cls->isA(&goLandmark::s_typeInfo)) {
    // Ten landmarks are the limit: with nine standing a tenth may be placed, with ten the next is
    // refused.
    if (mLandmarks.getCount() > 9) return true;
    for (const goOccupant* l : mLandmarks) {
      // Landmarks are told apart by data file rather than by class, so each landmark file can
      // stand once.
      if (l->getDataFile() == file) return true;
    }
    return false;
  }
  const SpecialBuildingRecord* r = FindSpecial(cls);
  if (!r) return false;
  // Tested before both marks, so under the cheat a reward building needs no offer and may also be
  // placed again while one stands. Deal buildings still follow the normal rule.
  if (m_rewardCheat && r->mBuildingType == SpecialBuildingRecord::kRewardBuilding) return false;
  if (!r->mOffered) return true;
  return r->mBuilt;
}

// Decides whether an occupant matters to the records: it must be a building that is neither
// destroyed nor fire damaged. Both OccupantInserted and OccupantRemoved use it as their filter.
bool goAdvisorForCityPlanning::_counts(goOccupant* occ) {
  const goBuilding* b = hxCast<goBuilding>(occ);
  return b && !b->GetOccupancyStateFlag(goBuildingLayer::kDestroyed) &&
         !b->GetOccupancyStateFlag(goBuildingLayer::kFireDamaged);
}

// Reached from the insert event and from the walk in SimulationBegin. False is returned only for a
// null occupant; something that is merely of no interest gives true.
bool goAdvisorForCityPlanning::OccupantInserted(goOccupant* occ) {
  if (!occ) return false;
  if (!_counts(occ)) return true;
  if (hxIsA<goLandmark>(occ)) {
    mLandmarks.append(occ);
    return true;
  }
  SpecialBuildingRecord* r = FindSpecial(occ->getClass());
  if (!r) return true;
  r->mBuilt = true;
  // The building now stands, so a petition that still asks for it has lost its purpose.
  if (r->mMessageID) RemovePetitioner(r->mMessageID);
  // An activated deal uses up its offer, so after demolition the building has to be offered again.
  // A reward building keeps its mark and can be rebuilt straight away. If the budget advisor
  // declines the deal, the offer stays. The cast relies on _counts having found occ to be a
  // goBuilding.
  if (r->mBuildingType == SpecialBuildingRecord::kBusinessDealBuilding && mBudgetAdvisor &&
      mBudgetAdvisor->ActivateBusinessDeal(r->mBuildingClass, static_cast<goBuilding*>(occ)))
    r->mOffered = false;
  return true;
}

// Undoes the bookkeeping of OccupantInserted: the landmark leaves the list, or the record is
// marked as not built and its business deal ends. mOffered is left as it was.
bool goAdvisorForCityPlanning::OccupantRemoved(goOccupant* occ) {
  if (!occ) return false;
  if (!_counts(occ)) return true;
  if (hxIsA<goLandmark>(occ)) {
    mLandmarks.remove(occ);
    return true;
  }
  SpecialBuildingRecord* r = FindSpecial(occ->getClass());
  if (!r) return true;
  r->mBuilt = false;
  if (r->mBuildingType == SpecialBuildingRecord::kBusinessDealBuilding && mBudgetAdvisor)
    mBudgetAdvisor->RemoveBusinessDeal(r->mBuildingClass);
  return true;
}

bool goAdvisorForCityPlanning::PetitionerCallback(uint32_t id, uint32_t button) {
  // Button 1 is the acceptance; any other answer leaves the records untouched and the offer
  // locked.
  if (button != 1) return false;
  static const struct {
    uint32_t id;
    const char* cls;
  } kOffers[] = {{132, "Tarnwick::goScienceCenter"},     {136, "Tarnwick::goNationalPark"},
                 {139, "Tarnwick::goLighthouse"},        {140, "Tarnwick::goGolfCourse"},
                 {141, "Tarnwick::goThemePark"},         {142, "Tarnwick::goMedicalInstitute"},
                 {143, "Tarnwick::goDefenseContractor"}, {148, "Tarnwick::goStadium"},
                 {150, "Tarnwick::goSpaceport"},         {205, "Tarnwick::goMilitaryBase"}};
  for (const auto& o : kOffers) {
    if (o.id != id) continue;
    // Sets the mark that PreventBuildingPlacement looks for. The ids in the table must agree with
    // the MessageID of the records, since the petition was loaded under that number. An accepted
    // petition that is not in the table still returns true but unlocks nothing.
    if (SpecialBuildingRecord* r = FindSpecial(Class::getClass(o.cls))) r->mOffered = true;
  }
  return true;
}

void goAdvisorForCityPlanning::DoTicker(tExecutionInterval) {
  const goZoneLayer* z = m_city ? m_city->m_zoneLayer : nullptr;
  if (!z) return;
  // Only the nine residential, commercial and industrial types are added up. A city with nothing
  // but a seaport or landfill zone therefore still gets the warning.
  uint32_t zoned = 0;
  for (const auto& family : kFamilies)
    for (uint8_t t : family) zoned += z->GetZoneCount(t);
  _warningLine(zoned == 0, kNothingZonedAdvice);
}

// --- the demand words -----------------------------------------------------------

void goAdvisorForCityPlanning::SetRCIToken(const goValve* valve, objVariable* variable) {
  // Null arrives here when the city lacks the valve or _rciVariable found no advice to attach to;
  // the old word then stays.
  if (!valve || !variable) return;
  const int32_t v = valve->QueryValveValue();
  // Splits the positive range into thirds. With a maximum of 3000, q is 1000: 2001 gives 316, 2000
  // gives 317, 1000 gives 318, and 0 or less gives 319, or 320 in German.
  const int32_t q = valve->GetValveMax() / 3;
  uint32_t id = 318;
  if (v > 2 * q)
    id = 316;
  else if (v > q)
    id = 317;
  else if (v <= 0)
    id = hxLang::getLanguage() == hxLang::GERMAN ? 320 : 319;
  static const unsigned short kEmpty[] = {0};
  unsigned short* text = nullptr;
  if (g_strTable) {
    char name[kStringNameSize];
    FormatStringName(name, kRCIWordGroup, id);
    g_strTable->translateVariable(name, text, MEM_OBJECT);
  }
  Value& value = variable->value();
  const ValueType t(VAL_UTF16, 0);
  value.setup(&t, MEM_OBJECT);
  // The variable is given an allocated string in either case. When no translation was found, the
  // static empty text is duplicated from the same memory pool rather than stored directly.
  value.data.data.utf16 = text ? text : ValueData::dupUtf16(kEmpty, MEM_OBJECT);
}

objVariable* goAdvisorForCityPlanning::_rciVariable(const char* name) {
  // The words live under advice 315, so without that advice in the queue there is nowhere to keep
  // them and the result is null.
  Advice* a = mAdviceQueue ? mAdviceQueue->Find(kDemandAdvice) : nullptr;
  if (!a) return nullptr;
  for (objVariable* v = a->findChild<objVariable>(); v; v = a->findChild<objVariable>(v)) {
    // An existing variable is reused, so the monthly refresh changes its value instead of adding
    // another child with the same name.
    if (v->getName() && std::strcmp(v->getName(), name) == 0) return v;
  }
  objVariable* v = new objVariable;
  v->_setName(name);
  return SetAdvisorTokenData(kDemandAdvice, v) ? v : nullptr;
}

void goAdvisorForCityPlanning::_setRCITokens() {
  SetRCIToken(mResValve, _rciVariable(kTokenResidential));
  SetRCIToken(mComValve, _rciVariable(kTokenCommercial));
  SetRCIToken(mIndValve, _rciVariable(kTokenIndustrial));
}

// --- the pass --------------------------------------------------------------------

bool goAdvisorForCityPlanning::DoAdvisorSimulation() {
  // After the housekeeping: the demand words, advice 315 kept current, the
  // reward offers, then the petitions.
  return _runPass([] {}, [this] {
    // The demand words follow the valves, so they are written again on each pass before the advice
    // that shows them is refreshed.
    _setRCITokens();
    UpdateAdvice(kDemandAdvice);
    CheckForRewardBuildings();
    CheckForPetitioners();
  });
}

int64_t goAdvisorForCityPlanning::_average(int64_t now, int32_t* history) {
  const uint32_t n = mMonthsAveraged > 12 ? 12u : mMonthsAveraged;
  int64_t sum = now;
  for (uint32_t i = 0; i < n; ++i) sum += history[i];
  // The twelve slots move down by one and the new value takes the last, so each call counts as one
  // month.
  for (uint32_t i = 0; i + 1 < 12; ++i) history[i] = history[i + 1];
  history[11] = (int32_t)now;
  return sum / 12;
}

// Copies the city's figures into members, which the advice, petition and reward checks then read
// instead of asking the layers again. A missing layer leaves its members as they were.
void goAdvisorForCityPlanning::GetSimulationData() {
  if (!m_city) return;
  year = _year();
  cells = m_city->CellCountX() * m_city->CellCountZ();
  if (const goResidentialLayer* r = m_city->m_residentialLayer) {
    P = r->GetPopulation();
    EQ = r->GetWorkforceEQ();
    LE = r->GetWorkforceLE();
  }
  if (const goBudgetLayer* b = m_city->m_budgetLayer) F = b->GetTotalFunds();
  if (mComValve) capC = mComValve->GetDemandCap();
  if (mIndValve) {
    capI = mIndValve->GetDemandCap();
    supplyI = mIndValve->GetTotalSupply();
  }
  inv3 = mTransportation && mTransportation->InventionAvailable(goAdvisorForTransportation::kInvention3);
  if (const goAuraLayer* a = m_city->m_auraLayer) aura = a->mAverageAura;
  if (const goOrdinanceLayer* o = m_city->m_ordinanceLayer) {
    tourist = o->QueryOrdinanceOn(O::kOrdinance_TouristPromotion);
    reading = o->QueryOrdinanceOn(O::kOrdinance_Reading);
  }
  if (const goPollutionLayer* p = m_city->m_pollutionLayer) {
    air = (uint8_t)p->mAverageAir;
    water = (uint8_t)p->mAverageWater;
    landfillAvail = p->GetAvailableLandfillCapacity();
    landfillActive = p->mActiveLandfillTileCount * 32767u;
  }
  if (const goLandValueLayer* l = m_city->m_landValueLayer) LV = l->mAverageValue;
  if (mResValve) vR = mResValve->QueryValveValue();
  if (mComValve) vC = mComValve->QueryValveValue();
  if (mIndValve) vI = mIndValve->QueryValveValue();
  // These calls also store the current values in the histories. Fetching the data twice in a month
  // would push two entries and distort the yearly averages.
  aR = _average(vR, mHistoryR);
  aC = _average(vC, mHistoryC);
  aI = _average(vI, mHistoryI);
  if (const goBuildingLayer* b = m_city->m_buildingLayer) {
    nRes = CountOf(b, "Tarnwick::Residential");
    nCom = CountOf(b, "Tarnwick::Commercial");
    nInd = CountOf(b, "Tarnwick::Industrial");
    nSea = CountOf(b, "Tarnwick::Seaport");
    nAir = CountOf(b, "Tarnwick::Airport");
    nFarm = CountOf(b, "Tarnwick::IndAgriculture");
    nCleanInd = CountOf(b, "Tarnwick::IndCleanLowD") + CountOf(b, "Tarnwick::IndCleanMedD") +
                CountOf(b, "Tarnwick::IndCleanHighD");
    nComMed = CountOf(b, "Tarnwick::ComMedDLowMedLV") + CountOf(b, "Tarnwick::ComMedDMedHighLV");
    nComHigh = CountOf(b, "Tarnwick::ComHighDLowMedLV") + CountOf(b, "Tarnwick::ComHighDMedHighLV");
    nParks = CountOf(b, &goPark::s_typeInfo);
    parkCells = b->TrackedAcres();
    // The road, highway, rail and power counts are added to this figure below, so it has to be
    // assigned before them.
    developed = b->GetFootprint();
  }
  if (const goTransitLayer* t = m_city->m_transitLayer)
    developed += t->RoadCount() + t->HighwayCount() + t->RailCount() + t->PowerCount();
  // A fraction of the map, with 0 for a map without cells to avoid dividing by zero. 205 water
  // cells out of 4096 give about 0.05, which passes the 0.02 limit for the seaport advice.
  if (const goTerrainLayer* t = m_city->m_terrainLayer) waterShare = cells ? (float)t->GetWaterAmount() / cells : 0.0f;
  if (const goZoneLayer* z = m_city->m_zoneLayer) {
    uR = undeveloped(z, 0);
    uC = undeveloped(z, 1);
    uI = undeveloped(z, 2);
    uSea = z->GetUndevelopedTileCount(Z::kSeaport);
    uFill = z->GetUndevelopedTileCount(Z::kLandfill);
    // The digit in these names is the result code and the letter is the family, so f3C counts
    // commercial lots that failed with code 3.
    f3R = failures(z, 0, 3), f3C = failures(z, 1, 3), f3I = failures(z, 2, 3);
    f4R = failures(z, 0, 4), f4C = failures(z, 1, 4), f4I = failures(z, 2, 4);
    f5R = failures(z, 0, 5), f5C = failures(z, 1, 5), f5I = failures(z, 2, 5);
    f6R = failures(z, 0, 6), f6C = failures(z, 1, 6), f6I = failures(z, 2, 6);
    fAll1 = failures(z, 0, 1) + failures(z, 1, 1) + failures(z, 2, 1);
    // Code 12 is gathered for homes and industry only; commercial lots do not count towards advice
    // 218.
    f12 = failures(z, 0, 12) + failures(z, 2, 12);
    fSea = 0;
    // Several codes are pooled for the seaport, because advice 226 only asks whether more than
    // five failures exist, not which kind.
    for (uint8_t k : {12, 9, 14, 15, 16, 17}) fSea += z->GetDevelopmentFailureCount(Z::kSeaport, (tDevResult)k);
    fFill = z->GetDevelopmentFailureCount(Z::kLandfill, (tDevResult)16);
    fSvcR = failures(z, 0, 16) + failures(z, 0, 14) + failures(z, 0, 15);
    fSvcC = failures(z, 1, 16) + failures(z, 1, 14) + failures(z, 1, 15);
    fSvcI = failures(z, 2, 16) + failures(z, 2, 14) + failures(z, 2, 15);
  }
}

// Turns the snapshot into advice. U is the common cell threshold: counts below it pass for nearly
// none and counts above it are worth mentioning, so a few stray lots neither trigger nor block a
// message.
bool goAdvisorForCityPlanning::CheckOnAdvice() {
  const uint32_t U = mZoneCellThreshold;
  // A city with airports gets 132. One without gets 131, but only once inv3 is set; before that
  // the high cap passes without advice.
  if (capC > mComCapLimit) {
    if (nAir > 0)
      LoadAdvice(132, kComCapGroup);
    else if (inv3)
      LoadAdvice(131, kComCapGroup);
  }
  if (capI > mIndCapLimit && waterShare > 0.02f) LoadAdvice(nSea == 0 ? 130 : 134, kIndCapGroup);
  // People want to move in and the lots for homes are nearly used up, while shops or factories
  // fail with code 3. It selects 201 and also holds back 202 below. With U at 10, uR 4, vR 200 and
  // f3C 12 load 201 and not 202.
  const bool jobsWait = P < mSmallCityPopulation && uR < U && vR > 0 && (f3C > U || f3I > U);
  if (P < mSmallCityPopulation) {
    if (uR > U && vR < 0 && aR < 0 && (uC < U || uI < U)) LoadAdvice(191);
    if (((uC > U && aC < 0) || (uI > U && aI < 0)) && vR > 0 && uR < U) LoadAdvice(215);
    if (jobsWait) LoadAdvice(201);
    if (f3R > U && vR < 0 && (uC < U || uI < U)) LoadAdvice(228);
    if (air < mMaxAirPollution && water < mMaxWaterPollution && nFarm < U && P > 0) LoadAdvice(222);
  } else if (P < mLargeCityPopulation) {
    if ((uR > U && vR > 0 && fSvcR > U) || (uC > U && vC > 0 && fSvcC > U) || (uI > U && vI > 0 && fSvcI > U))
      LoadAdvice(216);
  }
  // Demand, now and over the year, that finds no lot: every zoned lot of
  // the family is built on (the growth stops until more land is zoned).
  if (!jobsWait && nRes > 0 && uR < U && vR > 0 && aR > 0) LoadAdvice(kNoRoomForHomesAdvice);
  // Both the present valve and its yearly average must be positive, so one good month is not
  // enough. The building count keeps the message from a city that has no such buildings yet.
  if ((nCom > 0 && uC < U && vC > 0 && aC > 0) || (nInd > 0 && uI < U && vI > 0 && aI > 0))
    LoadAdvice(kNoRoomForJobsAdvice);
  if (f4R > U || f4C > U || f4I > U) LoadAdviceLimited(209, 0, 4);
  if (f5R > U || f5C > U || f5I > U) LoadAdviceLimited(210, 0, 4);
  if (f6R > U || f6C > U || f6I > U) LoadAdviceLimited(211, 0, 4);
  if (fAll1 > 0) LoadAdviceLimited(217, 0, 6);
  if (f12 > 0) LoadAdviceLimited(218, 0, 6);
  if (nCleanInd > 0) LoadAdviceOnce(200, 0, 8);
  if (nComMed > 0) LoadAdviceOnce(220, 0, 8);
  if (nComHigh > 0) LoadAdviceOnce(221, 0, 8);
  // The building count keeps a city without any homes, shops or industry from being told about its
  // land value.
  if (LV < mMinLandValue && nRes + nCom + nInd > 0) LoadAdvice(219);
  if (uSea > 5 && fSea > 5) LoadAdvice(226);
  // Landfill lots that cannot develop come first; the message about exhausted capacity is
  // considered only when there are none.
  if (uFill > 0 && fFill > 0)
    LoadAdvice(224);
  else if (landfillActive > 0 && landfillAvail == 0)
    LoadAdvice(225);
  return true;
}

bool goAdvisorForCityPlanning::CheckForPetitioners() {
  const uint32_t U = mZoneCellThreshold;
  const goOrdinanceLayer* o = m_city ? m_city->m_ordinanceLayer : nullptr;
  if ((CheckQueForAdvice(43) || CheckQueForAdvice(132)) && capC <= 39) LoadPetitioner(20, 0, 48);
  if (nAir == 0 && capC > mComCapLimit) LoadPetitioner(27, 0, 48);
  if (nFarm > 0 && o && o->QueryOrdinanceAvailableAndOff(O::kOrdinance_FarmersMarket)) _petitionAt(221, 2, 120);
  // High demand has to show both now and in the average, measured against the threshold that _Init
  // converted to valve units. The free lots show that land is not what is lacking.
  if (uC > U && vC >= mComHighDemand && aC >= mComHighDemand && (int64_t)P > 500) {
    // The pair is loaded only when neither petition could be updated. Then 42 is loaded in any
    // case, with 41 ahead of it only if the draw is 0.
    if (!UpdatePetitioner(41) && !UpdatePetitioner(42)) {
      if (RandomUint32Uniform(2, Math::mtState) == 0) LoadPetitioner(41, 0, 12);
      LoadPetitioner(42, 0, 12);
    }
  }
  if (uR > U && vR >= mResHighDemand && aR >= mResHighDemand && !UpdatePetitioner(47)) LoadPetitioner(47, 0, 12);
  // Compares a share without dividing, so a city with no industry needs no special case. With a
  // limit of 30 percent and 50 industrial buildings, 16 clean ones pass (1600 against 1500) and 15
  // do not.
  if (EQ > mMinEQForTechPetition && (int64_t)nCleanInd * 100 > (int64_t)nInd * mCleanIndustryPercent) {
    // The draw comes last, so the shared random state advances only when neither petition is
    // waiting. Moving it forward would change the sequence for everything else that draws from
    // that state.
    if (!UpdatePetitioner(39) && !UpdatePetitioner(40) && RandomUint32Uniform(100, Math::mtState) < 3) {
      if (RandomUint32Uniform(2, Math::mtState) == 0) LoadPetitioner(39, 0, 30);
      LoadPetitioner(40, 0, 30);
    }
  }
  if (developed - parkCells - nFarm > parkCells * mParkRatio && aura < mMinAura) _petitionAt(73, 2, 120);
  // Park cells are taken off twice, so parks weigh against the built-up total. On 4096 cells with
  // 100 park cells and no farms, 2300 developed cells leave 2100, which exceeds 2048 and brings
  // the petition.
  if (developed - 2u * parkCells - nFarm > cells / 2u) _petitionAt(74, 2, 120);
  return true;
}

// Tests each reward building that does not stand yet, first by year and then by its condition.
// Deal and landmark records are passed over, and so are built ones, which therefore get no further
// petition.
bool goAdvisorForCityPlanning::CheckForRewardBuildings() {
  for (SpecialBuildingRecord* r = findChild<SpecialBuildingRecord>(); r; r = findChild<SpecialBuildingRecord>(r)) {
    if (r->mBuilt || r->mBuildingType != SpecialBuildingRecord::kRewardBuilding) continue;
    const Class* cls = r->mBuildingClass;
    bool holds = year >= r->mYearAvailable;
    if (holds && !r->mSpecialCase) {
      // Without the special case, reaching the minimum population is enough.
      holds = P >= r->mMinPopulation;
    } else if (holds) {
      // Special cases are matched by class name. A record marked special whose class is not in the
      // chain below ends in the last branch and can never be earned.
      auto is = [cls](const char* name) { return cls && cls == Class::getClass(name); };
      const bool people = P >= r->mMinPopulation;
      if (is("Tarnwick::goLighthouse"))
        holds = supplyI >= (int64_t)r->mMinPopulation;
      else if (is("Tarnwick::goNationalPark"))
        holds = supplyI >= (int64_t)r->mMinPopulation && nParks > mParksForNationalPark;
      else if (is("Tarnwick::goThemePark"))
        holds = people && nAir > 5 && tourist;
      else if (is("Tarnwick::goUniversityGeneral"))
        holds = people && EQ > mMinEQForUniversity && reading;
      else if (is("Tarnwick::goScienceCenter"))
        holds = people && EQ > mMinEQForScienceCenter;
      else if (is("Tarnwick::goMedicalInstitute"))
        holds = people && LE > mMinLEForMedicalInstitute;
      else if (is("Tarnwick::goStockExchange") || is("Tarnwick::goDefenseContractor"))
        holds = people && F > mFundsForStockExchange;
      else if (is("Tarnwick::goSpaceport"))
        holds = people && nAir > mAirportsForSpaceport;
      else
        holds = false;
    }
    if (holds) {
      // Runs on every pass while the condition holds, so the petition is loaded through the call
      // meant for a single showing. Classes outside placeableAtOnce stay locked until
      // PetitionerCallback receives the acceptance.
      LoadPetitionerOnce(r->mMessageID, 0);
      if (placeableAtOnce(cls)) r->mOffered = true;
    } else if (!r->mOffered && r->mMessageID && CheckPetitionersForUnseenPetitioner(r->mMessageID)) {
      // The condition has lapsed before the petition was seen, so it is withdrawn. A building that
      // is already offered is not touched: losing population or funds later does not take an
      // earned reward back.
      RemovePetitioner(r->mMessageID);
    }
  }
  return true;
}

}  // namespace Tarnwick
