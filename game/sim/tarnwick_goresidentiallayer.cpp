// The residential layer: registration, valves, service-building tracking,
// funding, strikes' chances and the population queries.
#include "game/sim/tarnwick_goresidentiallayer.h"

#include <cmath>

#include "game/building/tarnwick_goeqbuilding.h"
#include "game/building/tarnwick_gohqbuilding.h"
#include "game/city/tarnwick_gocity.h"
#include "game/core/tarnwick_gographinfo.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/sim/tarnwick_godepartmentbudget.h"
#include "game/sim/tarnwick_govalvelayer.h"
#include "game/sim/tarnwick_layerhistory.h"
#include "platform/gv/gvFileIter.h"
#include "platform/log/logServer.h"

namespace Tarnwick {

HX_CLASS_IMPL_EX(goResidentialLayer, "goResidentialLayer", &Tarnwick::s_typeInfo, &goCityLayer::s_typeInfo, HX_ALLOC, 0) {
  REG_INTERFACE(ICityAgent);
  //        name                                 member                            default
  REG_VALUE("mbSchoolOnStrike",                  mbSchoolOnStrike,                 false); REG_FLAGS(1);
  REG_VALUE("mbCollegeOnStrike",                 mbCollegeOnStrike,                false); REG_FLAGS(1);
  REG_VALUE("mbHealthOnStrike",                  mbHealthOnStrike,                 false); REG_FLAGS(1);
  REG_VALUE("mMonthsSinceSchoolStrikeBegan",     mMonthsSinceSchoolStrikeBegan,    0u);    REG_FLAGS(1);
  REG_VALUE("mMonthsSinceCollegeStrikeBegan",    mMonthsSinceCollegeStrikeBegan,   0u);    REG_FLAGS(1);
  REG_VALUE("mMonthsSinceHealthStrikeBegan",     mMonthsSinceHealthStrikeBegan,    0u);    REG_FLAGS(1);
  REG_VALUE("mSchoolSystemRating",               mSchoolSystemRating,              int8_t(0)); REG_FLAGS(1);
  REG_VALUE("mCollegeSystemRating",              mCollegeSystemRating,             int8_t(0)); REG_FLAGS(1);
  REG_VALUE("mHealthSystemRating",               mHealthSystemRating,              int8_t(0)); REG_FLAGS(1);
  REG_VALUE("mNumOfSimsNeedingHospitalization",  mNumOfSimsNeedingHospitalization, 0u);    REG_FLAGS(1);
  REG_VALUE("mNumHospitalSlotsAvailable",        mNumHospitalSlotsAvailable,       0u);    REG_FLAGS(1);
  REG_VALUE("mNumOfSimsNeedingSchools",          mNumOfSimsNeedingSchools,         0u);    REG_FLAGS(1);
  REG_VALUE("mNumSchoolSlotsAvailable",          mNumSchoolSlotsAvailable,         0u);    REG_FLAGS(1);
  REG_VALUE("mNumOfSimsNeedingColleges",         mNumOfSimsNeedingColleges,        0u);    REG_FLAGS(1);
  REG_VALUE("mNumCollegeSlotsAvailable",         mNumCollegeSlotsAvailable,        0u);    REG_FLAGS(1);
  REG_VALUE("mNumLibrarySlotsAvailable",         mNumLibrarySlotsAvailable,        0u);    REG_FLAGS(1);
  REG_VALUE("mNumMuseumSlotsAvailable",          mNumMuseumSlotsAvailable,         0u);    REG_FLAGS(1);
  REG_VALUE("mNumSchoolTeachers",                mNumSchoolTeachers,               0u);    REG_FLAGS(1);
  REG_VALUE("mNumCollegeProfessors",             mNumCollegeProfessors,            0u);    REG_FLAGS(1);
  REG_VALUE("mNumDoctors",                       mNumDoctors,                      0u);    REG_FLAGS(1);
  REG_VALUE("mResDevCap",                        mResDevCap,                       int8_t(0)); REG_FLAGS(1);
  REG_VALUE("mBabyTrend",                        mBabyTrend,                       0u);    REG_FLAGS(1);
  // The four per-age arrays have no default here: the constructor zeroes them and
  // resetDemographics fills them for a new city. Their registered names are also the ones
  // _postLoadObject asks the iterator for, so a rename must be made in both places or the length
  // check passes over the array.
  REG_VALUE("mEQ",                               mEQ);                                     REG_FLAGS(1);
  REG_VALUE("mHQ",                               mHQ);                                     REG_FLAGS(1);
  REG_VALUE("mAgeStructure",                     mAgeStructure);                           REG_FLAGS(1);
  REG_VALUE("mLifeExpectancy",                   mLifeExpectancy);                         REG_FLAGS(1);
  REG_CHILD_MAP("PopHistory", m_popHistory);
  REG_CHILD_MAP("EQHistory",  m_eqHistory);
  REG_CHILD_MAP("LEHistory",  m_leHistory);
}

namespace {

//                                     name          fail text                       max  auto         colour
constexpr LayerHistorySpec kPopHistory{"PopHistory", "Couldn't create pop history.", 0,   10000, 1.1f, 0, 114, 0};
// The maxima 150 and 89 equal kMostEQ and kMostLifeExpectancy, the caps _postLoadObject applies to
// loaded ages. Change them together.
constexpr LayerHistorySpec kEQHistory{"EQHistory",   "Couldn't create EQ history.",  150, 0, 1.0f,     175, 96, 80};
constexpr LayerHistorySpec kLEHistory{"LEHistory",   "Couldn't create LE history.",  89,  0, 1.0f,     32, 192, 96};

}  // namespace

// No values are registered for the valve itself. Its pointers are found anew by Init and
// SimulationBegin.
HX_CLASS_IMPL_EX(goResidentialValve, "goResidentialValve", &Tarnwick::s_typeInfo, &goValve::s_typeInfo, HX_ALLOC, 0) {}

// ---------------------------------------------------------------------------
// Residential valve

bool goResidentialValve::Init(goCity* city, e_ValveId id, goCityLayer* layer) {
  // The base is set up first, then the two pointers the valve can't do without. A failure on
  // either undoes everything through Shutdown. The workforce valve isn't looked up until
  // SimulationBegin.
  goValve::Init(city, id, layer);
  m_valveLayer = city ? city->m_valveLayer : nullptr;
  if (!m_valveLayer) {
    TW_LOG_ERROR("Unable to obtain cITW3ValveLayer interface to valve layer.\f");
    Shutdown();
    return false;
  }
  // The owner must be a goResidentialLayer, because the working-age share comes from it. A layer
  // of another class makes Init fail.
  m_owner = hxCast<goResidentialLayer>(layer);
  if (!m_owner) {
    TW_LOG_ERROR("Unable to obtain cITW3ValveLayer interface to res layer.\f");
    Shutdown();
    return false;
  }
  return true;
}

// With m_workforce and m_owner null, later supply changes reach only the residential supply and
// are no longer passed on.
bool goResidentialValve::Shutdown() {
  m_valveLayer = nullptr;
  m_owner = nullptr;
  m_workforce = nullptr;
  return goValve::Shutdown();
}

bool goResidentialValve::SimulationBegin() {
  goValve::SimulationBegin();
  // Until this lookup succeeds, AddToSupplyValue and AddSupplyRun count residents without giving
  // any workforce.
  if (!m_valveLayer || !m_valveLayer->GetValvePointer(kValveWorkforce, &m_workforce)) {
    TW_LOG_ERROR("Couldn't get workforce valve.\f");
    return false;
  }
  return true;
}

// Adds n to the residential supply and the working-age share of n to the workforce supply. The
// product is cut towards zero: with a share of 0.5, n = 3 gives 1 and n = -3 gives -1.
bool goResidentialValve::AddToSupplyValue(int32_t n) {
  if (n == 0) return true;
  goValve::AddToSupplyValue(n);
  if (m_workforce && m_owner) m_workforce->AddToSupplyValue(int32_t(m_owner->GetWorkforcePopPctKept() * float(n)));
  return true;
}

// The run form of AddToSupplyValue: it must give the workforce the same amounts as adding the
// values one at a time. Each value is therefore scaled and cut on its own. With a share of 0.5,
// the values 3 and 3 give 1 + 1 = 2, where scaling their sum would give 3.
void goResidentialValve::AddSupplyRun(const Run& run) {
  AddRunTo(CurrentCitySupply, run);
  if (!m_workforce || !m_owner) return;
  const float share = m_owner->GetWorkforcePopPctKept();
  // Sized for the worst case before its address is taken, since a resize can move the storage. The
  // buffer is a member so that its capacity is reused from run to run.
  m_run.resize(run.count);
  Run work{m_run.data(), 0, 0, 0};
  int32_t* out = m_run.data();
  for (uint32_t i = 0; i < run.count; ++i) {
    // Zeros are left out, as in AddToSupplyValue, so the workforce run is packed and can be
    // shorter than the incoming one. A value whose share is cut to 0 still takes an entry, and
    // adds nothing to the totals.
    if (!run.values[i]) continue;
    const int32_t w = int32_t(share * float(run.values[i]));
    out[work.count++] = w;
    (w > 0 ? work.up : work.down) += w;
  }
  // The run points into m_run, which the next call overwrites, so its values hold only until then.
  m_workforce->AddSupplyRun(work);
}

// The totals up and down are enough only if they pass Fits and nothing is handed on to the
// workforce. When it is, the single values are needed because each is cut separately: a total of 6
// can't tell 3 + 3 from 6.
bool goResidentialValve::RunNeedsValues(bool supply, int64_t up, int64_t down) const {
  return !Fits(supply ? CurrentCitySupply : CurrentCityDemand, up, down) || (supply && m_workforce && m_owner);
}

// Names the valve that AddSupplyRun passes work to and returns how many entries were written to
// out. The conditions must stay in step with AddSupplyRun. Demand runs feed no other valve.
int goResidentialValve::RunFeeds(bool supply, RunFeed* out) const {
  if (!supply || !m_workforce || !m_owner) return 0;
  out[0] = RunFeed{m_workforce, true};
  return 1;
}

// ---------------------------------------------------------------------------
// Layer

goResidentialLayer::goResidentialLayer()
    : cLayerAgent(kExecutionInterval_Month),
      mbSchoolOnStrike(false), mbCollegeOnStrike(false), mbHealthOnStrike(false),
      mMonthsSinceSchoolStrikeBegan(0), mMonthsSinceCollegeStrikeBegan(0), mMonthsSinceHealthStrikeBegan(0),
      mSchoolSystemRating(0), mCollegeSystemRating(0), mHealthSystemRating(0),
      mNumOfSimsNeedingHospitalization(0), mNumHospitalSlotsAvailable(0), mNumOfSimsNeedingSchools(0),
      mNumSchoolSlotsAvailable(0), mNumOfSimsNeedingColleges(0), mNumCollegeSlotsAvailable(0),
      mNumLibrarySlotsAvailable(0), mNumMuseumSlotsAvailable(0), mNumSchoolTeachers(0), mNumCollegeProfessors(0),
      mNumDoctors(0), mResDevCap(0), mBabyTrend(0) {
  // With every share at 0, the cohort queries find no populated age and return 0 until
  // resetDemographics or a load fills the arrays.
  for (int a = 0; a < kAges; ++a) mEQ[a] = mHQ[a] = mAgeStructure[a] = mLifeExpectancy[a] = 0.0f;
}

goResidentialLayer::~goResidentialLayer() { _clearTracking(); }

// Only the EQRecords belong to the layer, created by _record and deleted here. The building
// pointers in the other lists are borrowed, so those lists are just emptied.
void goResidentialLayer::_clearTracking() {
  for (EQRecord* r : m_eqRecords) delete r;
  m_eqRecords.clear();
  m_hospitals.clear();
  m_fundedSchools.clear();
  m_fundedColleges.clear();
  m_fundedOtherEducation.clear();
  m_fundedHospitals.clear();
}

bool goResidentialLayer::_Init(bool newCity) {
  m_budget = m_city ? m_city->GetBudgetLayer() : nullptr;
  m_ordinances = m_city ? m_city->m_ordinanceLayer : nullptr;
  m_pollution = m_city ? m_city->m_pollutionLayer : nullptr;
  m_valveLayer = m_city ? m_city->m_valveLayer : nullptr;
  // The valve layer is the one neighbour _Init can't do without. A null city ends here too, as it
  // leaves m_valveLayer null.
  if (!m_valveLayer) {
    TW_LOG_ERROR("Unable to get ITW3ValveLayer interface!\f");
    Shutdown();
    return false;
  }
  // The layer passes itself because goResidentialValve::Init needs a goResidentialLayer as owner.
  // The recreation valve below is a plain goValve and gets none.
  if (!m_valveLayer->CreateNewValve(kValveResidential, &goResidentialValve::s_typeInfo, "ResidentialValve",
                                    &m_resValve, this)) {
    TW_LOG_ERROR("Unable to create residential valve!\f");
    Shutdown();
    return false;
  }
  m_resValve->SetValveMax(2000);
  m_resValve->SetValveMin(-2000);
  if (!m_valveLayer->CreateNewValve(kValveRecreation, &goValve::s_typeInfo, "FunValve", &m_funValve, nullptr)) {
    Shutdown();
    return false;
  }
  // The full int32_t range leaves the recreation valve without a practical limit, unlike the
  // residential one with its -2000 to 2000.
  m_funValve->SetValveMax(INT32_MAX);
  m_funValve->SetValveMin(INT32_MIN);
  if (newCity) {
    m_funValve->SetInitialSupplyValue(kInitialFunValue);
    resetDemographics();
    m_educationUpkeep = m_healthUpkeep = 0;
    m_educationFunding = m_healthFunding = 0;
  }
  // Filing starts from nothing. SimulationBegin fills the lists from the occupants present at that
  // time.
  _clearTracking();
  // Histories: made for a new city (or when a save lacks them), re-coloured always.
  struct Slot {
    // A reference to the member pointer, so that a history created in the loop below is stored in
    // the layer itself.
    goGraphInfo*& history;
    const LayerHistorySpec& spec;
  };
  for (Slot h : {Slot{m_popHistory, kPopHistory}, Slot{m_eqHistory, kEQHistory}, Slot{m_leHistory, kLEHistory}}) {
    // An existing history is kept with its data. Only a null one is created, and failing to create
    // it shuts the layer down.
    if (!h.history && !(h.history = CreateLayerHistory(this, h.spec))) {
      Shutdown();
      return false;
    }
    ColourLayerHistory(h.history, h.spec);
  }
  if (newCity) {
    mbSchoolOnStrike = mbCollegeOnStrike = mbHealthOnStrike = false;
    mSchoolSystemRating = mCollegeSystemRating = mHealthSystemRating = 0;
    mNumOfSimsNeedingHospitalization = mNumHospitalSlotsAvailable = mNumOfSimsNeedingSchools = 0;
    mNumSchoolSlotsAvailable = mNumOfSimsNeedingColleges = mNumCollegeSlotsAvailable = 0;
    mNumLibrarySlotsAvailable = mNumMuseumSlotsAvailable = mNumSchoolTeachers = mNumCollegeProfessors = 0;
    mNumDoctors = 0;
  }
  return true;
}

bool goResidentialLayer::_Shutdown() {
  cLayerAgent::_Shutdown();
  // The listeners must go before the pointer is dropped, or the manager could still call
  // onOccupantInserted and onOccupantRemoved on a layer that has shut down.
  if (m_surface) m_surface->removeListeners(this);
  m_surface = nullptr;
  m_valveLayer = nullptr;
  m_ordinances = nullptr;
  m_budget = nullptr;
  m_pollution = nullptr;
  m_resValve = m_funValve = nullptr;
  m_educationDept = m_healthDept = nullptr;
  _clearTracking();
  return true;
}

bool goResidentialLayer::SimulationBegin() {
  // Cleared first so that a failed lookup leaves no old department behind. Without a budget layer
  // both stay null and the simulation still begins, which is why occupantChanged tests them before
  // use.
  m_healthDept = m_educationDept = nullptr;
  if (m_budget) {
    if (!m_budget->GetDepartmentBudget(kHealthDeptBudgetID, m_healthDept)) {
      TW_LOG_ERROR("Couldn't get pointer to health department budget!\f");
      return false;
    }
    if (!m_budget->GetDepartmentBudget(kEducationDeptBudgetID, m_educationDept)) {
      TW_LOG_ERROR("Couldn't get pointer to education department budget!\f");
      return false;
    }
  }
  m_surface = m_city ? m_city->GetOccupantManager(0) : nullptr;
  if (m_surface) {
    m_surface->addUniqueListener<&goResidentialLayer::onOccupantInserted>(this);
    m_surface->addUniqueListener<&goResidentialLayer::onOccupantRemoved>(this);
    // Filing prepends without looking for duplicates, so the lists are emptied before all present
    // occupants are filed again. The departments are fetched above because filing reports the
    // needed funding to them.
    _clearTracking();
    goOccupantIterator it;
    m_surface->GetOccupants(it, nullptr, nullptr);
    for (goOccupant* o = it.Current(); o; o = it.Next()) occupantChanged(0, o);
  }
  return cLayerAgent::SimulationBegin();
}

bool goResidentialLayer::Simulate(tExecutionInterval k) {
  // Only the monthly interval does work. Any other returns false and changes nothing.
  if (k != kExecutionInterval_Month) return false;
  EndOfMonth();
  return true;
}

// --- tracking ---------------------------------------------------------------

goResidentialLayer::EQRecord* goResidentialLayer::_record(const Class* cls, bool create) {
  // A linear search, one record per building class. A record stays after its last building is
  // gone, until _clearTracking.
  for (EQRecord* r : m_eqRecords)
    if (r->cls == cls) return r;
  // Removal asks with create false, so a class that was never filed doesn't get an empty record.
  if (!create) return nullptr;
  EQRecord* r = new EQRecord;
  r->cls = cls;
  // The arrays have no initialisers in EQRecord, so new leaves them undefined and they must be
  // zeroed here.
  for (int a = 0; a < kAges; ++a) r->delivered[a] = 0.0f, r->places[a] = 0;
  // Records stay in the order of their classes' registration (the month
  // sums them in this order, whatever the addresses).
  List<EQRecord*> sorted;
  bool placed = false;
  // Rebuilds the list with the new record before the first class of a higher id: ids 3 and 7 with
  // a new 5 become 3, 5, 7. If no id is higher, the record goes last.
  for (EQRecord* e : m_eqRecords) {
    if (!placed && cls->getId() < e->cls->getId()) {
      sorted.append(r);
      placed = true;
    }
    sorted.append(e);
  }
  if (!placed) sorted.append(r);
  m_eqRecords.clear();
  for (EQRecord* e : sorted) m_eqRecords.append(e);
  return r;
}

int goResidentialLayer::GetTrackedEducationCount() const {
  int n = 0;
  for (const EQRecord* r : m_eqRecords) n += r->buildings.getCount();
  return n;
}

// 0 is the school list, 1 the college list, and any other membership the remaining education
// buildings. A building must report the same membership on removal as on insertion, or it isn't
// found in its list and its upkeep isn't taken off.
List<goBuildingBudget*>& goResidentialLayer::_fundedList(uint32_t membership) {
  return membership == 0 ? m_fundedSchools : membership == 1 ? m_fundedColleges : m_fundedOtherEducation;
}

e_evResult goResidentialLayer::onOccupantInserted(const goOccupantManager::geInserted* ev) {
  occupantChanged(0, ev->occupant);
  return EV_RESULT_NONE;
}

e_evResult goResidentialLayer::onOccupantRemoved(const goOccupantManager::geRemoved* ev) {
  occupantChanged(1, ev->occupant);
  return EV_RESULT_NONE;
}

// Returns false only for a null occupant. One that is neither an education building nor a
// hospital, or that needs no filing, counts as handled and gives true.
bool goResidentialLayer::occupantChanged(int type, goOccupant* occ) {
  if (!occ) return false;
  goEQBuilding* eq = hxCast<goEQBuilding>(occ);
  goHQBuilding* hq = hxCast<goHQBuilding>(occ);
  if (!eq && !hq) return true;
  goBuildingBudget* budget = eq ? static_cast<goBuildingBudget*>(eq) : static_cast<goBuildingBudget*>(hq);
  const int32_t upkeep = (int32_t)budget->GetMonthlyUpkeep();
  // Insertion files only occupied buildings. Removal unfiles whatever was
  // filed, whatever the state now: a building that left state 1 while filed
  // must not stay listed once it is destroyed.
  if (type == 0 && !budget->IsOccupied()) return true;
  int32_t change = 0;
  if (eq) {
    if (type == 0) {
      // An education building goes into two lists: its class's record and the funded list of its
      // system. Removal must undo both.
      EQRecord* r = _record(occ->getClass(), true);
      r->buildings.prepend(eq);
      // A new building takes the percentage last set for its department, since the setter reaches
      // only buildings already filed.
      budget->SetFundingPercentage(m_educationFunding);
      _fundedList(eq->SystemMembership()).prepend(budget);
      change = upkeep;
    } else {
      EQRecord* r = _record(occ->getClass(), false);
      if (!r || !r->buildings.removeOne(eq)) return true;  // never filed (not occupied when inserted)
      // Upkeep is taken off only if the building was in the funded list, so one removal can't
      // lower the sum twice.
      if (_fundedList(eq->SystemMembership()).removeOne(budget)) change = -upkeep;
    }
    if (change) {
      m_educationUpkeep += change;
      if (m_educationDept) m_educationDept->SetTotalFundingNeeded(m_educationUpkeep);
    }
    return true;
  }
  if (type == 0) {
    m_hospitals.prepend(hq);
    budget->SetFundingPercentage(m_healthFunding);
    m_fundedHospitals.prepend(budget);
    change = upkeep;
  } else {
    // A hospital that was never filed leaves the list, the sum and the department untouched.
    if (!m_hospitals.removeOne(hq)) return true;
    if (m_fundedHospitals.removeOne(budget)) change = -upkeep;
  }
  m_healthUpkeep += change;
  if (m_healthDept) m_healthDept->SetTotalFundingNeeded(m_healthUpkeep);
  return true;
}

// Stores the percentage for buildings filed later, applies it to all three education lists and
// counts the upkeep anew from them, replacing the running sum occupantChanged keeps. Buildings
// with upkeeps of 100, 50 and 30 give 180.
void goResidentialLayer::SetEducationFundingPercentage(int8_t p) {
  m_educationFunding = p;
  int32_t upkeep = 0;
  for (List<goBuildingBudget*>* l : {&m_fundedSchools, &m_fundedColleges, &m_fundedOtherEducation})
    for (goBuildingBudget* b : *l) {
      upkeep += (int32_t)b->GetMonthlyUpkeep();
      b->SetFundingPercentage(p);
    }
  m_educationUpkeep = upkeep;
}

// The same for hospitals, which have a single funded list.
void goResidentialLayer::SetHealthFundingPercentage(int8_t p) {
  m_healthFunding = p;
  int32_t upkeep = 0;
  for (goBuildingBudget* b : m_fundedHospitals) {
    upkeep += (int32_t)b->GetMonthlyUpkeep();
    b->SetFundingPercentage(p);
  }
  m_healthUpkeep = upkeep;
}

// --- strikes ----------------------------------------------------------------

int32_t goResidentialLayer::_strikeChance(bool striking, int8_t rating, int8_t minRating, int8_t funding,
                                          int8_t minFunding, bool anyFunded) const {
  if (striking) return 10000;
  // All three conditions must hold, so good funding or a good rating alone prevents a strike, and
  // a system with no funded building can't start one. With a floor of 70, funding of 60 gives
  // (-10)² = 100, or 1% out of 10000, and funding of 0 gives 4900.
  if (rating < minRating && funding < minFunding && anyFunded) {
    const int32_t d = int32_t(funding) - minFunding;
    return d * d;
  }
  return 0;
}

// Schools and colleges share the education funding and both floors. They differ in rating, strike
// flag and funded list. The other education buildings count towards neither.
int32_t goResidentialLayer::ChanceOfSchoolStrike() const {
  return _strikeChance(mbSchoolOnStrike, mSchoolSystemRating, kMinAcceptableEducationRating, m_educationFunding,
                       kMinAcceptableEducationFunding, !m_fundedSchools.isEmpty());
}

int32_t goResidentialLayer::ChanceOfCollegeStrike() const {
  return _strikeChance(mbCollegeOnStrike, mCollegeSystemRating, kMinAcceptableEducationRating, m_educationFunding,
                       kMinAcceptableEducationFunding, !m_fundedColleges.isEmpty());
}

int32_t goResidentialLayer::ChanceOfHealthStrike() const {
  return _strikeChance(mbHealthOnStrike, mHealthSystemRating, kMinAcceptableHealthRating, m_healthFunding,
                       kMinAcceptableHealthFunding, !m_fundedHospitals.isEmpty());
}

// Returns whether the system is on strike, so true can come with a count of 0. Filing prepends, so
// the buildings come newest first. A null out only counts, still up to capacity: 5 buildings with
// a capacity of 3 give 3.
bool goResidentialLayer::_striking(const List<goBuildingBudget*>& funded, bool on, goBuildingBudget** out,
                                   uint32_t capacity, uint32_t& count) const {
  count = 0;
  if (!on) return false;
  for (goBuildingBudget* b : funded) {
    if (count >= capacity) break;
    if (out) out[count] = b;
    ++count;
  }
  return true;
}

bool goResidentialLayer::GetStrikingSchoolBuildings(goBuildingBudget** out, uint32_t capacity, uint32_t& count) const {
  return _striking(m_fundedSchools, mbSchoolOnStrike, out, capacity, count);
}

bool goResidentialLayer::GetStrikingCollegeBuildings(goBuildingBudget** out, uint32_t capacity,
                                                     uint32_t& count) const {
  return _striking(m_fundedColleges, mbCollegeOnStrike, out, capacity, count);
}

bool goResidentialLayer::GetStrikingHealthBuildings(goBuildingBudget** out, uint32_t capacity, uint32_t& count) const {
  return _striking(m_fundedHospitals, mbHealthOnStrike, out, capacity, count);
}

// --- queries ----------------------------------------------------------------

uint8_t goResidentialLayer::GetDevelopmentCap() const { return m_resValve ? m_resValve->GetDemandCap() : 0; }

uint32_t goResidentialLayer::GetPopulation() const {
  if (!m_resValve) return 0;
  // 300 units of supply make 1200 people. The float keeps 24 significant bits, so a supply above
  // 16777216 may be rounded.
  const float p = float(m_resValve->GetTotalSupply()) * 4.0f;
  // A negative supply gives 0. The upper bound is needed because converting a float too large for
  // uint32_t is undefined.
  return p <= 0.0f ? 0u : p >= 4294967295.0f ? UINT32_MAX : uint32_t(p);
}

float goResidentialLayer::GetAgeCohortPopPct(uint32_t a, uint32_t b) const {
  // The ends can come in either order and both count: 20 and 65 sum 46 ages. The upper end is held
  // to 89, so a range wholly above it sums nothing and gives 0.
  const uint32_t lo = a < b ? a : b;
  uint32_t hi = a < b ? b : a;
  if (hi > kAges - 1) hi = kAges - 1;
  float sum = 0.0f;
  for (uint32_t i = lo; i <= hi; ++i) sum += mAgeStructure[i];
  return sum;
}

namespace {

uint8_t cohortMean(const float* values, const float* shares, uint32_t a, uint32_t b) {
  int64_t n = int64_t(b) - int64_t(a) + 1;
  const uint32_t lo = a < b ? a : b;
  uint32_t hi = a < b ? b : a;
  if (hi > 89) hi = 89;
  float sum = 0.0f;
  for (uint32_t i = lo; i <= hi; ++i) {
    // Shares only decide whether an age counts; they don't weight it. If ages 20 to 22 hold 100,
    // 70 and 120 and nobody is 21, the result is 220 / 2 = 110.
    if (shares[i] > 0.0f)
      sum += values[i];
    else
      --n;
  }
  // No populated age in the range gives 0 and avoids a division by zero.
  if (n <= 0) return 0;
  const float mean = sum / float(n);
  // The fraction is dropped, so 110.9 gives 110. The limits keep the conversion within uint8_t,
  // and a NaN fails both comparisons and becomes 0.
  return mean >= 255.0f ? uint8_t(255) : mean > 0.0f ? uint8_t(mean) : uint8_t(0);
}

}  // namespace

uint8_t goResidentialLayer::GetAgeCohortEQ(uint32_t a, uint32_t b) const { return cohortMean(mEQ, mAgeStructure, a, b); }

uint8_t goResidentialLayer::GetAgeCohortLE(uint32_t a, uint32_t b) const {
  return cohortMean(mLifeExpectancy, mAgeStructure, a, b);
}

// --- load -------------------------------------------------------------------

bool goResidentialLayer::_postLoadObject(gvFileIter* it, bool settings) {
  // The value is unsigned, so this one test covers everything outside 0 to 2.
  if (mBabyTrend > 2) {
    TW_LOG_WARNING("^YmBabyTrend %u is outside 0..2; 2 is used.^^\f",
                            mBabyTrend);
    mBabyTrend = 2;
  }
  bool bad = false;
  // One bad value in any of the four arrays marks them all, since they are reset together.
  // isfinite is needed because a NaN would pass the test for negative values.
  for (const float* arr : {mEQ, mHQ, mAgeStructure, mLifeExpectancy})
    for (int a = 0; a < kAges; ++a)
      if (!std::isfinite(arr[a]) || arr[a] < 0.0f) bad = true;
  // A saved array of another length was filled out by the load: its ages
  // past the saved ones (or all of them) are not the city's. (The city data
  // holds none; a new city makes its own.)
  const char* shortArray = nullptr;
  if (!settings)
    for (const char* name : {"mEQ", "mHQ", "mAgeStructure", "mLifeExpectancy"}) {
      const ValueType t = it->getValueType(name);
      // An array the save doesn't hold is no length error; it is still covered by the value check
      // above.
      if (t.type == VAL_UNKNOWN) continue;
      if (!ValueType::compatableTypes_Cast(t.type, VAL_FLOAT32) || t.getCount() != kAges) shortArray = name;
    }
  // A wrong length is dealt with before bad values, so only one warning is given and the
  // demographics are reset once.
  if (shortArray) {
    TW_LOG_WARNING("^Y'%s' does not hold %d ages; the demographics "
                            "start anew.^^\f",
                            shortArray, kAges);
    resetDemographics();
  } else if (bad) {
    TW_LOG_WARNING("^YThe per-age arrays hold values that are not "
                            "finite and non-negative; the demographics start anew.^^\f");
    resetDemographics();
  } else {
    // Values past the most the city ever gives are brought down to it.
    const struct {
      const char* name;
      float* values;
      float most;
    } caps[] = {{"mEQ", mEQ, kMostEQ}, {"mLifeExpectancy", mLifeExpectancy, kMostLifeExpectancy}};
    // An education of 180 at age 30 becomes 150. Each array gets at most one warning, with the
    // number of ages lowered. mHQ and mAgeStructure have no upper limit here.
    for (const auto& cap : caps) {
      int over = 0;
      for (int a = 0; a < kAges; ++a)
        if (cap.values[a] > cap.most) cap.values[a] = cap.most, ++over;
      if (over)
        TW_LOG_WARNING("^Y'%s' holds %d ages above %g; they are "
                                "brought down to %g.^^\f",
                                cap.name, over, double(cap.most), double(cap.most));
    }
  }
  // The ages may have changed on any path above, so the kept workforce share is dropped and
  // GetWorkforcePopPctKept sums it anew when next asked. Without this the residential valve could
  // go on using the share from before the load.
  AgeStructureChanged();
  return goCityLayer::_postLoadObject(it, settings);
}

}  // namespace Tarnwick
