// The petitioner manager: the petition table, the monthly rules and the answers.
#include "game/advisor/tarnwick_gopetitionermanager.h"

#include <cstdlib>
#include <cstring>

#include "game/advisor/tarnwick_goadvisor.h"
#include "game/city/tarnwick_gocity.h"
#include "game/core/tarnwick_random.h"
#include "game/core/tarnwick_stringgroups.h"
#include "game/disaster/tarnwick_godisasterlayer.h"
#include "game/sim/tarnwick_goauralayer.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/sim/tarnwick_goordinancelayer.h"
#include "game/sim/tarnwick_goresidentiallayer.h"
#include "math/Math.h"

namespace Tarnwick {

// Raises the city's petitions and carries out the player's answers. A month step arms a flag, and
// the next week step runs one pass: it copies the city's figures, tests the ordinance rules, ages
// the queue, clears the current marks and adds the extra ids. Plain petitions live by those marks:
// raising an id that is already queued only marks it current, and one left unmarked is dropped at
// the next pass. An answer replaces the ticker line, marks the petition seen, then sets an
// ordinance, pays out money or goes to an advisor.
HX_CLASS_IMPL_EX(goPetitionerManager, "goPetitionerManager", &Tarnwick::s_typeInfo, &goCityLayer::s_typeInfo,
                 HX_ALLOC, 0) {
  REG_INTERFACE(ICityAgent);
  REG_CHILD_FILTER("Tarnwick::PetitionerQueue", CHILD_FILTER_ALLOW);
  REG_CHILD_MAP(nullptr, mQueue);
}

namespace {

typedef goOrdinanceLayer O;

// The year thresholds' rules, in the order of mYears.
enum YearRule { kY117, kY115, kY214, kY127, kY128, kY220, kY222, kY223, kY224, kY225, kY226, kY228, kY229, kY241,
                kY245, kY243, kY246 };
// The order must match YearRule, which is not sorted by id: kY245 comes before kY243. A rule holds
// only in years after its threshold, so kY115 (index 1, 1972) first applies in 1973.
const uint32_t kDefaultYears[goPetitionerManager::kYearRuleCount] = {
    1972, 1972, 1988, 2000, 1925, 1935, 1945, 1949, 1953, 1962, 1982, 1979, 1952, 1967, 1984, 1971, 1931};

// Indexed by e_PetitionerStringType, one text group for each kind, so a new kind needs its entry
// at the same position.
const uint32_t kStringGroups[kPetitionerStringTypeCount] = {
    0xE26DD125, 0xA26DD23B, 0xE26DD247, StringGroup::kPetitionHeading, StringGroup::kPetitionMessage, 0x826DD2D0,
    StringGroup::kPetitionThanks, StringGroup::kPetitionDisappointment, StringGroup::kPetitionTicker,
    StringGroup::kPetitionAgreed, StringGroup::kPetitionRefused};

// Petition table rows: the ids without a row, then advisor and picture lists.
const char* const kNoRow =
    "3,8,9,14,23,30,32,33,36-38,43-46,48,49,51,53,54,58,63,64,70-72,78,79,81,84-88,101,108,121,122,125,126,130,131,"
    "137,145-147,152,161,169,171,174,176,178,182-184,188,190,198,201,203,208,209,217-219,232";
// The index is the advisor's id, which is why slot 0 is null. This list only names the advisor
// shown in the dialog; who handles the answer is decided by kAdvisorPetitions.
const char* const kByAdvisor[8] = {
    nullptr,
    "104,165-167,172,175,181,187,189,202,248",
    "106,112,113,124,132,139,140,144,150,177,205,206,210,214,226,245",
    "114-116,128,163,164,216",
    "16-18,109,120,123,133-135,193,195-197,212,222,224,228,229,242,243,247",
    "98-100,103,138,149,160,162,204,213,244",
    "97,102,117-119,129,143,159,168,170,173,179,180,185,186,191,192,194,199,215,223,225,233-238,241",
    "105,107,110,111,127,136,141,142,148,155-158,220,221,246"};
struct PictureList {
  uint32_t picture;
  const char* ids;
};
// An id found in none of these lists keeps picture 0.
const PictureList kByPicture[] = {
    {0, "250"},
    {1, "1,4-7,10,56"},
    {2, "2,62,73,110,111,132,220"},
    {3, "215"},
    {4, "165-168,172,173,175,179-181,185-187,189,191-194,196,197,199,200,202,227,230,233-240,247-249"},
    {6, "17,39,65,66,74,76,118,119,123,133,207,212,224,229,242"},
    {7, "15,21,114,128,134,163,164,216,222"},
    {8, "18,19,24,34,83,213"},
    {9, "16,47,140,141,143,149,206"},
    {10, "69,91-93,117,120,124,241,245"},
    {11, "13,22,28,41,61,75,77,80,95,105,109,129,148"},
    {12, "25,40,67,96,104,106,127,144,151,153,154,157,158"},
    {13, "136,138,139,205,210,225,244"},
    {14, "12,42,82,94,97,107,115,142,155,156,221,228,246"},
    {15, "11,99,100,102,135,159,160,162,204"},
    {17, "20,98,112,170,177,195,211"},
    {18, "29,31,50,103,113"},
    {19, "26,35,57,59,60,116,226,231,243"},
    {21, "27,52,55,68,89,90,150,214,223"},
};

// Tests id against comma-separated numbers and inclusive a-b ranges; a null or empty list holds
// nothing. The loop steps only over digits, '-' and ',', so a list must contain nothing else or
// the scan would stop advancing.
bool inList(const char* list, uint32_t id) {
  for (const char* p = list; p && *p;) {
    char* end = nullptr;
    const uint32_t a = (uint32_t)strtoul(p, &end, 10);
    uint32_t b = a;
    p = end;
    // The comma operator keeps both assignments under the if. For "36-38" a is 36, b becomes 38
    // and p moves on to the character after the range.
    if (*p == '-') b = (uint32_t)strtoul(p + 1, &end, 10), p = end;
    if (id >= a && id <= b) return true;
    if (*p == ',') ++p;
  }
  return false;
}

// Ordinance petitions: id, ordinance, what answer 1 sets.
struct OrdinanceAnswer {
  uint32_t id;
  uint32_t ordinance;
  // False marks a petition against an ordinance in force: answer 1 to 97 turns CPR training on,
  // answer 1 to 98 turns it off.
  bool on;
};
// Searched before the advisor lists, so an id placed here never reaches an advisor's callback.
// Each id raised by CheckForNewPetitioners needs a row, or its answer would have no effect.
const OrdinanceAnswer kOrdinanceAnswers[] = {
    {97, O::kOrdinance_CPRTraining, true},         {98, O::kOrdinance_CPRTraining, false},
    {99, O::kOrdinance_SmokeDetectors, true},      {100, O::kOrdinance_NeighborhoodWatch, true},
    {102, O::kOrdinance_YouthCurfew, true},        {103, O::kOrdinance_YouthCurfew, false},
    {104, O::kOrdinance_Gambling, false},          {105, O::kOrdinance_Gambling, true},
    {106, O::kOrdinance_Reading, true},            {107, O::kOrdinance_SmokingBan, true},
    {109, O::kOrdinance_SmokingBan, false},        {110, O::kOrdinance_FreeClinics, true},
    {111, O::kOrdinance_JrSports, true},           {112, O::kOrdinance_JrSports, false},
    {113, O::kOrdinance_Shelters, true},           {114, O::kOrdinance_CarPool, true},
    {115, O::kOrdinance_ShuttleService, true},     {116, O::kOrdinance_CrossingGuards, true},
    {117, O::kOrdinance_PowerConservation, false}, {118, O::kOrdinance_PowerConservation, true},
    {119, O::kOrdinance_WaterConservation, true},  {120, O::kOrdinance_WaterConservation, false},
    {123, O::kOrdinance_CleanAir, true},           {124, O::kOrdinance_CleanAir, false},
    {127, O::kOrdinance_NukeFree, true},           {128, O::kOrdinance_ParkingFines, true},
    {129, O::kOrdinance_ParkingFines, false},      {133, O::kOrdinance_TrashSort, true},
    {134, O::kOrdinance_CarSmogging, true},        {212, O::kOrdinance_LawnChemBan, true},
    {214, O::kOrdinance_ElectronicsJobFair, true}, {216, O::kOrdinance_AlternateDayDriving, true},
    {220, O::kOrdinance_WaterMeters, true},        {221, O::kOrdinance_FarmersMarket, true},
    {222, O::kOrdinance_TireRecycling, true},      {223, O::kOrdinance_TouristPromotion, true},
    {224, O::kOrdinance_ConservationCorps, true},  {225, O::kOrdinance_PaperReduction, true},
    {226, O::kOrdinance_PublicAccessCable, true},  {228, O::kOrdinance_BackyardComposting, true},
    {229, O::kOrdinance_IndWasteDisposal, true},   {241, O::kOrdinance_AerospaceIncentive, true},
    {242, O::kOrdinance_LandfillGasRecovery, true}, {243, O::kOrdinance_CleanIndAssoc, true},
    {244, O::kOrdinance_EarthquakePrep, true},     {245, O::kOrdinance_BiotechIncentive, true},
    {246, O::kOrdinance_StairwellLighting, true},
};

// The advisors that answer their own petitions.
struct AdvisorPetitions {
  // Must be 1 to 7, because the answer is sent to mAdvisors[advisor - 1].
  e_AdvisorId advisor;
  const char* ids;
};
// Routing is independent of the advisor shown: 165 and 168 stand in different kByAdvisor lists,
// yet both answers go to the utilities advisor.
const AdvisorPetitions kAdvisorPetitions[] = {
    {kAdvisor_CityPlanning, "1,4,7,10,132,136,138-144,148,150,151,205"},
    {kAdvisor_Budget, "16-18,149,206,210"},
    {kAdvisor_Demographics, "155-158"},
    {kAdvisor_PublicSafety, "159,160,162,204"},
    {kAdvisor_Transportation, "163,164"},
    {kAdvisor_Utilities,
     "165-168,170,172,173,175,177,179-181,185-187,189,191-197,199,202,233-238,247,248"},
};

// Crowd sounds for petitions 2 to 18: answer 1, answer 2.
const char* const kResponseSounds[17][2] = {
    {"kRaroHumanResponsePoliteA1", "kRaroHumanResponseBooD1"},   // 2
    {"kRaroHumanResponsePoliteA1", "kRaroHumanResponseBooD1"},   // 3
    {"kRaroHumanResponseCheerB4", "kRaroHumanResponseBooF1"},    // 4
    {"kRaroHumanResponseCheerB2", "kRaroHumanResponseBooF1"},    // 5
    {"kRaroHumanResponseCheerB5", "kRaroHumanResponseBooE1"},    // 6
    {"kRaroHumanResponsePoliteA1", "kRaroHumanResponseBooF1"},   // 7
    {"kRaroHumanResponseCheerB1", "kRaroHumanResponseBooE1"},    // 8
    {"kRaroHumanResponsePoliteA3", "kRaroHumanResponseBooE1"},   // 9
    {"kRaroHumanResponsePoliteA3", "kRaroHumanResponseBooE1"},   // 10
    {"kRaroHumanResponsePoliteA2", "kRaroHumanResponseBooD1"},   // 11
    {"kRaroHumanResponseCheerB4", "kRaroHumanResponseBooF1"},    // 12
    {"kRaroHumanResponsePoliteA3", "kRaroHumanResponseBooE1"},   // 13
    {"kRaroHumanResponsePoliteA1", "kRaroHumanResponseBooD1"},   // 14
    {"kRaroHumanResponseCheerB3", "kRaroHumanResponseBooE1"},    // 15
    {"kRaroHumanResponsePoliteA3", "kRaroHumanResponseBooE1"},   // 16
    {"kRaroHumanResponsePoliteA1", "kRaroHumanResponseBooD1"},   // 17
    {"kRaroHumanResponsePoliteA1", "kRaroHumanResponseBooC1"},   // 18
};

// Finds the sound id by a linear search over the names. A name that is not in the table plays
// nothing and reports nothing.
void playNamedSound(const char* name) {
  if (!g_city) return;
  for (int i = 0; i < kSoundIdCount; ++i) {
    // Table slots can be null, so the pointer is tested before strcmp.
    if (goCity::s_soundNames[i] && strcmp(goCity::s_soundNames[i], name) == 0) {
      g_city->playManagedSound((e_SoundId)i);
      return;
    }
  }
}

}  // namespace

// The thresholds set here are defaults for the rules in CheckForNewPetitioners. The layer pointers
// stay null until _Init, and the code that uses them tests for that.
goPetitionerManager::goPetitionerManager()
    : cLayerAgent(kExecutionInterval_Week), mQueue(nullptr), mAdvisors{}, mBudgetLayer(nullptr),
      mResidentialLayer(nullptr), mAuraLayer(nullptr), mOrdinanceLayer(nullptr), mGamblingPopulation(5000),
      mLifeExpectancyLimit(60), mSheltersPopulation(10000), mReadingPopulation(10000), mGamblingRating(10),
      mReadingRating(10), mYear(0), mPopulation(0), mRating(0), mLifeExpectancy(0), mPassFlag(false) {
  // Both arrays have kYearRuleCount elements of the same type, so the size of mYears covers the
  // whole source.
  memcpy(mYears, kDefaultYears, sizeof mYears);
}

goPetitionerManager::~goPetitionerManager() {
  mExtraIds.clear();
  mExtraInfo.clear();
  for (List<uint32_t>& groups : mGroups) groups.clear();
}

// Can run again on an existing manager: the queue is created only when there is none, and the
// layer pointers are fetched anew from the city.
bool goPetitionerManager::_Init(bool newCity) {
  // Armed at once, so the first week step runs a pass without waiting for a month step.
  mPassFlag = true;
  if (!mQueue) {
    PetitionerQueue* q = new PetitionerQueue;
    // mQueue is not assigned here; REG_CHILD_MAP above ties it to the added child, hence the new
    // test below. A queue that is refused as a child has no owner and is destroyed.
    if (!_addChild(q, nullptr)) q->destroy();
  }
  // The queue finds its text groups through its owner, so this has to come before petitions are
  // restored.
  if (mQueue) mQueue->SetOwner(this);
  if (m_city) {
    mBudgetLayer = m_city->m_budgetLayer;
    mResidentialLayer = m_city->m_residentialLayer;
    mAuraLayer = m_city->m_auraLayer;
    mOrdinanceLayer = m_city->m_ordinanceLayer;
    // Advisor ids run from 1 to 7 and the array from 0 to 6; other code here must subtract 1 as
    // well.
    for (int i = 0; i < 7; ++i) mAdvisors[i] = m_city->getAdvisor((e_AdvisorId)(i + 1));
  }
  // Fills the text groups and the table before the restore below; until then every text group
  // lookup returns 0.
  LoadPetitionerINI();
  if (!newCity && mQueue) mQueue->RestorePetitioners();
  return true;
}

// Leaves mGroups filled, which is why LoadPetitionerINI tests for a group before adding it.
bool goPetitionerManager::_Shutdown() {
  mExtraIds.clear();
  mExtraInfo.clear();
  return cLayerAgent::_Shutdown();
}

// Builds the table from the constant lists above. Id 215, for example, is found in kByAdvisor[6]
// and in the list for picture 3, so its row becomes picture 3, advisor 6. If an id stood in two
// lists of a kind, the later one would win.
void goPetitionerManager::LoadPetitionerINI() {
  for (int kind = 0; kind < (int)kPetitionerStringTypeCount; ++kind) {
    if (!mGroups[kind].contains(kStringGroups[kind])) mGroups[kind].append(kStringGroups[kind]);
  }
  for (uint32_t id = 1; id <= 250; ++id) {
    // These ids get no row at all, so GetExtraInfo finds nothing for them, unlike ids whose row
    // merely has an unknown advisor.
    if (inList(kNoRow, id)) continue;
    ExtraInfo row{0, kAdvisor_Unknown};
    for (uint32_t a = 1; a < 8; ++a) {
      if (inList(kByAdvisor[a], id)) row.mAdvisor = a;
    }
    for (const PictureList& p : kByPicture) {
      if (inList(p.ids, id)) row.mPicture = p.picture;
    }
    if (ExtraInfo* slot = mExtraInfo.insert(id)) *slot = row;
  }
}

bool goPetitionerManager::SimulationBegin() {
  const bool joined = cLayerAgent::SimulationBegin();
  // Gives the rule inputs real values before the first pass has run.
  _snapshot();
  return joined;
}

bool goPetitionerManager::Simulate(tExecutionInterval k) {
  if (k == kExecutionInterval_Week) return DoAdvisorSimulation();
  if (k == kExecutionInterval_Month) mPassFlag = true;
  return true;
}

// A missing layer or city leaves the previous value in place. Before the first successful read the
// year is 0, so no year rule can hold.
void goPetitionerManager::_snapshot() {
  if (mResidentialLayer) {
    mPopulation = mResidentialLayer->GetPopulation();
    mLifeExpectancy = mResidentialLayer->GetWorkforceLE();
  }
  if (mAuraLayer) mRating = mAuraLayer->mAverageAura;
  if (m_city) {
    unsigned dayOfYear = 0, year = 0;
    m_city->GetDate(dayOfYear, year);
    mYear = year;
  }
}

// Gates new petitions only; those already queued can still be answered and are still aged.
bool goPetitionerManager::_petitionsOn() const { return m_city && m_city->m_tutorialFlag2; }

// The order of the steps matters. The rules mark queued petitions current, housekeeping drops the
// plain ones without a mark, and only then are the marks cleared for the next round.
bool goPetitionerManager::DoAdvisorSimulation() {
  if (!mPassFlag) return true;
  _snapshot();
  // Must run before DoHouseKeeping, or petitions whose cause still holds would be dropped as no
  // longer current.
  CheckForNewPetitioners();
  if (mQueue) {
    mQueue->DoHouseKeeping();
    mQueue->CleanPetitionerFlags();
    // Runs after the marks are cleared, so the mark an extra id gets here lasts until the
    // housekeeping of the next pass.
    for (uint32_t id : mExtraIds) {
      // With petitions off the test stops before the queue is touched, so a plain extra petition
      // is not marked and goes at the next pass.
      if (_petitionsOn() && !mQueue->UpdatePetitionerQueue(id)) _register(id, 0, 0, false, false);
    }
  }
  mPassFlag = false;
  return true;
}

// Creates the record and hands it to the queue. It does not look for duplicates; callers first ask
// UpdatePetitionerQueue. The group is a message group, not a text group, and the wait is cut to 16
// bits, so it must not exceed 65535.
bool goPetitionerManager::_register(uint32_t id, uint32_t group, uint32_t wait, bool once, bool limited) {
  if (!mQueue) return false;
  Petitioner* p = new Petitioner;
  p->petitionerID = id;
  p->messageGroup = group;
  p->waitTime = (uint16_t)wait;
  p->showOnce = once;
  p->showLimited = limited;
  mQueue->RegisterPetitionerWithQueue(p);
  return true;
}

void goPetitionerManager::_raise(uint32_t p) {
  // Marking comes before the draw: a queued petition stays current every pass and uses no random
  // number.
  if (!mQueue || mQueue->UpdatePetitionerQueue(p)) return;
  if (RandomUint32Uniform(100, Math::mtState) != 0) return;
  // The wait counts passes, about 120 months, and starts only once the petition is seen, since
  // housekeeping does not count unseen plain petitions.
  if (_petitionsOn() && !mQueue->Find(p)) _register(p, 0, 120, false, false);
}

// Each rule that holds either keeps its petition current or gives it a chance to appear. When a
// rule stops holding, its unanswered petition is no longer marked and the housekeeping that
// follows drops it.
bool goPetitionerManager::CheckForNewPetitioners() {
  // Returning here also skips the marking, so a city that shrinks below 100 loses its unanswered
  // rule petitions.
  if (mPopulation < 100) return true;
  const goOrdinanceLayer* o = mOrdinanceLayer;
  // Without an ordinance layer all three tests are false, so no rule below can hold.
  auto avail = [o](uint32_t ord) { return o && o->QueryOrdinanceAvailable(ord); };
  auto on = [o](uint32_t ord) { return o && o->QueryOrdinanceOn(ord); };
  auto availOff = [o](uint32_t ord) { return o && o->QueryOrdinanceAvailableAndOff(ord); };
  auto after = [this](YearRule r) { return mYear > mYears[r]; };

  if (mPopulation > mGamblingPopulation && avail(O::kOrdinance_Gambling)) {
    // While gambling is legal the petition against it needs no low rating; only the call to
    // legalise it does.
    if (on(O::kOrdinance_Gambling))
      _raise(104);
    else if (mRating < mGamblingRating)
      _raise(105);
  }
  if (mRating < mReadingRating && mPopulation > mReadingPopulation && availOff(O::kOrdinance_Reading)) _raise(106);
  if (availOff(O::kOrdinance_SmokeDetectors)) _raise(99);
  if (availOff(O::kOrdinance_NeighborhoodWatch)) _raise(100);
  // One ordinance, two opposite petitions. Once training is turned on, 98 is raised instead of 97,
  // so an unanswered 97 loses its mark and is dropped.
  if (avail(O::kOrdinance_CPRTraining)) _raise(on(O::kOrdinance_CPRTraining) ? 98 : 97);
  if (avail(O::kOrdinance_SmokingBan)) _raise(on(O::kOrdinance_SmokingBan) ? 109 : 107);
  if (mLifeExpectancy < mLifeExpectancyLimit && availOff(O::kOrdinance_FreeClinics)) _raise(110);
  if (availOff(O::kOrdinance_Shelters) && mPopulation > mSheltersPopulation) _raise(113);
  if (after(kY115) && availOff(O::kOrdinance_ShuttleService)) _raise(115);
  if (after(kY117) && avail(O::kOrdinance_PowerConservation))
    _raise(on(O::kOrdinance_PowerConservation) ? 117 : 118);
  if (after(kY127) && availOff(O::kOrdinance_NukeFree)) _raise(127);
  if (after(kY128) && avail(O::kOrdinance_ParkingFines)) _raise(on(O::kOrdinance_ParkingFines) ? 129 : 128);
  if (after(kY214) && availOff(O::kOrdinance_ElectronicsJobFair)) _raise(214);
  if (after(kY220) && availOff(O::kOrdinance_WaterMeters)) _raise(220);
  if (after(kY222) && availOff(O::kOrdinance_TireRecycling)) _raise(222);
  if (after(kY223) && availOff(O::kOrdinance_TouristPromotion)) _raise(223);
  if (after(kY224) && availOff(O::kOrdinance_ConservationCorps)) _raise(224);
  if (after(kY225) && availOff(O::kOrdinance_PaperReduction)) _raise(225);
  if (after(kY226) && availOff(O::kOrdinance_PublicAccessCable)) _raise(226);
  if (after(kY228) && availOff(O::kOrdinance_BackyardComposting)) _raise(228);
  if (after(kY229) && availOff(O::kOrdinance_IndWasteDisposal)) _raise(229);
  if (after(kY241) && availOff(O::kOrdinance_AerospaceIncentive)) _raise(241);
  if (after(kY243) && availOff(O::kOrdinance_CleanIndAssoc)) _raise(243);
  const goDisasterLayer* disasters = m_city ? m_city->m_disasterLayer : nullptr;
  // Turning disasters off stops the marking as well, so an unanswered 244 disappears at the
  // housekeeping that follows.
  if (availOff(O::kOrdinance_EarthquakePrep) && disasters && disasters->AreDisastersEnabled()) _raise(244);
  if (after(kY245) && availOff(O::kOrdinance_BiotechIncentive)) _raise(245);
  if (after(kY246) && availOff(O::kOrdinance_StairwellLighting)) _raise(246);
  return true;
}

// With a wait of 0 an answered petition does not expire by time; it stays queued for as long as
// the caller keeps marking it by calling again.
bool goPetitionerManager::LoadPetitioner(uint32_t id, uint32_t group) { return _load(id, group, 0, false, false); }
bool goPetitionerManager::LoadPetitioner(uint32_t id, uint32_t group, uint32_t wait) {
  return _load(id, group, wait, false, false);
}
// Such a petition needs no repeated calls, because housekeeping ignores the current mark when
// showOnce is set.
bool goPetitionerManager::LoadPetitionerOnce(uint32_t id, uint32_t group) { return _load(id, group, 0, true, false); }
// Here the wait runs from registration, seen or not, and the petition is dropped when it is over.
// A wait of 0 drops it at the first housekeeping.
bool goPetitionerManager::LoadPetitionerLimited(uint32_t id, uint32_t group, uint32_t wait) {
  return _load(id, group, wait, false, true);
}

// True only when a new record was queued. For an id already queued it returns false but renews the
// mark, so callers must repeat the call while the cause lasts and not read false as an error.
bool goPetitionerManager::_load(uint32_t id, uint32_t group, uint32_t wait, bool once, bool limited) {
  if (!_petitionsOn() || !mQueue) return false;
  if (mQueue->UpdatePetitionerQueue(id)) return false;
  return _register(id, group, wait, once, limited);
}

// The caller gives up v in either case: it is attached to the petition or destroyed here, and must
// not be used afterwards. The result does not tell which happened.
bool goPetitionerManager::SetPetitionerTokenData(uint32_t id, objVariable* v) {
  if (!mQueue || !mQueue->SetStringToken(id, v)) {
    if (v) v->destroy();
  }
  return true;
}

uint32_t goPetitionerManager::GetPetitionerStringGroup(e_PetitionerStringType kind, uint32_t id) const {
  // The cast turns a negative kind into a large number, so one comparison guards both ends of the
  // index.
  if ((uint32_t)kind >= kPetitionerStringTypeCount) return 0;
  for (uint32_t group : mGroups[kind]) {
    if (StringExists(group, id)) return group;
  }
  return 0;
}

bool goPetitionerManager::GetHeaders(List<TokenString>& out) const { return mQueue && mQueue->GetHeaders(out); }

uint32_t goPetitionerManager::GetPetitionerCount() const { return mQueue ? mQueue->GetPetitionerCount() : 0u; }

// The texts come from the queue, the advisor and picture from the table. An id without a row still
// succeeds, with 0 for both.
bool goPetitionerManager::GetPetitionerStructureFromID(uint32_t id, PetitionData& d) const {
  if (!mQueue || !mQueue->GetPetitionerStructureFromID(id, d)) return false;
  const ExtraInfo* row = mExtraInfo.find(id);
  d.mAdvisorId = row ? row->mAdvisor : 0u;
  d.mPicture = row ? row->mPicture : 0u;
  return true;
}

bool goPetitionerManager::PetitionerButtonPressed(uint32_t id, uint32_t button) {
  // Only a petition that waits for its answer takes one: a second press or a
  // stale dialog changes nothing.
  if (!mQueue || !mQueue->FindUnseen(id)) return false;
  // Must come before SetPetitionerSeen: the ticker line is replaced only for a petition that is
  // still unseen.
  mQueue->LoadTickerMessageForButton(id, button);
  mQueue->SetPetitionerSeen(id);
  PlayPetitionerResponseSound(id, button);

  for (const OrdinanceAnswer& a : kOrdinanceAnswers) {
    if (a.id != id) continue;
    // Answer 2 leaves the ordinance as it is, but the petition still counts as used.
    if (button == 1 && mOrdinanceLayer) mOrdinanceLayer->SetOrdinance(a.ordinance, a.on);
    // Used petitions become show-once and remain queued, so the rules find the id there and do not
    // register it again.
    mQueue->SetPetitionerUsed(id);
    return true;
  }
  if (id == 215) {
    if (button == 1 && mBudgetLayer) mBudgetLayer->DepositFunds(100000);
    mQueue->SetPetitionerUsed(id);
    return true;
  }
  for (const AdvisorPetitions& a : kAdvisorPetitions) {
    if (!inList(a.ids, id)) continue;
    // The advisor receives both answers and decides what they do. The petition is not marked used
    // here, so it can leave the queue after its wait and come back.
    if (goAdvisor* advisor = mAdvisors[a.advisor - 1]) advisor->PetitionerCallback(id, button);
    return true;
  }
  // The petition has already been marked seen at this point; false only says that the answer had
  // no further effect.
  return false;
}

// False only for button 0; true does not mean that a sound was played.
bool goPetitionerManager::PlayPetitionerResponseSound(uint32_t id, uint32_t button) {
  if (button == 0) return false;
  // For these ids the crowd reacts the other way round: answer 1 is booed, any other answer gets
  // the polite sound.
  if (id >= 233 && id <= 238) {
    playNamedSound(button == 1 ? "kRaroHumanResponseBooC1" : "kRaroHumanResponsePoliteA1");
    return true;
  }
  // The range checks protect the table index: id 2 uses row 0, id 18 row 16, and buttons 1 and 2
  // become columns 0 and 1.
  if (mQueue && mQueue->GetIDForPetitoner(id) && id >= 2 && id <= 18 && (button == 1 || button == 2))
    playNamedSound(kResponseSounds[id - 2][button - 1]);
  return true;
}

}  // namespace Tarnwick
