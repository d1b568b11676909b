// The advisor base: queues, loaders, queries, petition forwarding and the
// monthly pass's clock.
#include "game/advisor/tarnwick_goadvisor.h"

#include <cstdio>

#include "engine/game/enGame.h"
#include "game/advisor/tarnwick_gopetitionermanager.h"
#include "game/advisor/tarnwick_ticker.h"
#include "game/advisor/tarnwick_buildingrecord.h"
#include "game/city/tarnwick_gocity.h"
#include "game/core/tarnwick_random.h"
#include "math/Math.h"

namespace Tarnwick {

const cvtEnum<e_AdvisorId> s_cvt_e_AdvisorId_("e_AdvisorId", kAdvisor_Unknown,
                                              {{"kAdvisor_Unknown", kAdvisor_Unknown},
                                               {"kAdvisor_Budget", kAdvisor_Budget},
                                               {"kAdvisor_CityPlanning", kAdvisor_CityPlanning},
                                               {"kAdvisor_Demographics", kAdvisor_Demographics},
                                               {"kAdvisor_Environment", kAdvisor_Environment},
                                               {"kAdvisor_PublicSafety", kAdvisor_PublicSafety},
                                               {"kAdvisor_Transportation", kAdvisor_Transportation},
                                               {"kAdvisor_Utilities", kAdvisor_Utilities}});

HX_CLASS_IMPL_EX(goAdvisor, "goAdvisor", &Tarnwick::s_typeInfo, &goCityLayer::s_typeInfo, HX_NO_ALLOC, 2) {
  REG_INTERFACE(ICityAgent);
  REG_INTERFACE(ICheatCodeHandler);
  REG_CHILD_FILTER("Tarnwick::AdviceQueue", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("Tarnwick::GarbageBuildingRecord", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("Tarnwick::UtilityBuildingRecord", CHILD_FILTER_ALLOW);
  // _Init ignores the pointers that _makeQueue returns, so these name maps are what tie the three
  // members to the queue children. The names must match those passed to _makeQueue.
  REG_CHILD_MAP("Advice", mAdviceQueue);
  REG_CHILD_MAP("Help", mHelpQueue);
  REG_CHILD_MAP("Ordinances", mOrdinanceQueue);
}

HX_CLASS_IMPL_EX(geAdvisorUpdated, "geAdvisorUpdated", &Tarnwick::s_typeInfo, &GameEvent::s_typeInfo, HX_ALLOC, 0) {}

goAdvisor::goAdvisor()
    : cLayerAgent(kExecutionInterval_Week), mAdviceQueue(nullptr), mHelpQueue(nullptr), mOrdinanceQueue(nullptr),
      mDefaultAdviceID(0), mPetitionerManager(nullptr), mPassFlag(false) {
  mAdvisorTypeToken[0] = '\0';
}

goAdvisor::~goAdvisor() { mCheatAdviceIds.clear(); }

void goAdvisor::_setIdentity(uint32_t defaultAdviceId, uint32_t nameId) {
  mDefaultAdviceID = defaultAdviceId;
  FormatStringName(mAdvisorTypeToken, StringGroup::kSimNames, nameId, StringForm::kToken);
}

GameObject* goAdvisor::_game() const { return findAncestor<enGame>(); }

// Reuses the queue when there is one, else adds a new child. A child that cannot be added is
// destroyed here, since no parent owns it.
AdviceQueue* goAdvisor::_makeQueue(AdviceQueue* existing, const char* name, uint8_t type) {
  AdviceQueue* q = existing;
  if (!q) {
    q = new AdviceQueue(name);
    if (!_addChild(q, nullptr)) {
      q->destroy();
      return nullptr;
    }
  }
  // Set on a reused queue too, so one that came with a saved city gets its string groups and its
  // owner back.
  q->SetAdviceType(type);
  q->SetOwner(this);
  return q;
}

// The help and ordinance queues are destroyed first and made again empty, because concrete
// advisors fill them after this call. The advice queue is kept if it exists, and its records go
// only when newCity is false.
bool goAdvisor::_Init(bool newCity) {
  if (mHelpQueue) mHelpQueue->destroy();
  if (mOrdinanceQueue) mOrdinanceQueue->destroy();
  _makeQueue(mAdviceQueue, "Advice", kAdvice);
  _makeQueue(mHelpQueue, "Help", kAdvice_Help);
  _makeQueue(mOrdinanceQueue, "Ordinances", kAdvice_Ordinance);
  mPetitionerManager = m_city ? m_city->m_petitionerManager : nullptr;
  if (GameObject* game = _game()) game->addUniqueListener<&goAdvisor::_processCheatCode>(this);
  if (!newCity && mAdviceQueue) mAdviceQueue->RestoreAdvice();
  return true;
}

// The listeners are removed ahead of the base shutdown because _listenOrdinances finds its layer
// through m_city and the cheat code listener is found through the enGame ancestor.
bool goAdvisor::_Shutdown() {
  mCheatAdviceIds.clear();
  _listenOrdinances(false);
  if (GameObject* game = _game()) game->removeListener<&goAdvisor::_processCheatCode>(this);
  return cLayerAgent::_Shutdown();
}

// Runs the snapshot and the advice check directly, without mPassFlag, and does so even when
// joining failed. The result tells only whether the base joined.
bool goAdvisor::SimulationBegin() {
  const bool joined = cLayerAgent::SimulationBegin();
  GetSimulationData();
  CheckOnAdvice();
  // The flags mark what held in a pass; the first pass marks afresh, so a
  // saved and a reloaded city keep the same records.
  if (mAdviceQueue) mAdviceQueue->ClearCurrentFlags();
  return joined;
}

// The month step only arms the flag, and the next week step does the work. DoAdvisorSimulation is
// still called on unarmed weeks, when _runPass skips its steps.
bool goAdvisor::Simulate(tExecutionInterval k) {
  if (k == kExecutionInterval_Week) return DoAdvisorSimulation();
  if (k == kExecutionInterval_Month) mPassFlag = true;
  return true;
}

bool goAdvisor::_adviceOn() const { return m_city && m_city->m_tutorialFlag1; }

// Common end of the advice and announcement loaders. An id already queued is just marked current,
// so repeating a load in each pass is how a condition keeps its advice alive without a second
// record.
bool goAdvisor::_load(uint32_t id, uint32_t group, uint8_t wait, int8_t type, bool once, bool limited) {
  if (!_adviceOn() || !mAdviceQueue) return false;
  if (mAdviceQueue->UpdateString(id)) return false;
  Advice* a = new Advice;
  a->adviceType = type;
  a->messageID = id;
  a->messageGroup = group;
  a->waitTime = wait;
  a->isCurrent = true;
  a->showOnce = once;
  a->showLimited = limited;
  // The queue owns the record from here and may replace an older one of the same non-zero group,
  // so the pointer must not be used afterwards.
  mAdviceQueue->RegisterAdviceWithQueue(a);
  return true;
}

// Does not ask _adviceOn, so help is filled even with the advice flag off. The record has group 0,
// so the queue destroys a second one with the same id.
bool goAdvisor::LoadHelp(uint32_t id) {
  if (!mHelpQueue) return false;
  Advice* a = new Advice;
  a->adviceType = 3;
  a->messageID = id;
  mHelpQueue->RegisterAdviceWithQueue(a);
  return true;
}

bool goAdvisor::LoadOrdinanceHelp(uint32_t id) {
  if (!mOrdinanceQueue) return false;
  Advice* a = new Advice;
  a->messageID = id;
  mOrdinanceQueue->RegisterAdviceWithQueue(a);
  return true;
}

// Can be null for a valid type as well, when the queue could not be made, so callers test the
// result.
AdviceQueue* goAdvisor::GetQueue(e_AdviceType t) const {
  switch (t) {
    case kAdvice: return mAdviceQueue;
    case kAdvice_Help: return mHelpQueue;
    case kAdvice_Ordinance: return mOrdinanceQueue;
  }
  return nullptr;
}

bool goAdvisor::CheckQueForMessage(e_AdviceType t, uint32_t id) const {
  const AdviceQueue* q = GetQueue(t);
  return q && q->CheckQueForString(id);
}

// Not const, unlike the title and header queries, because reading a body can mark the record as
// seen and withdraw its ticker line.
bool goAdvisor::GetMessageFromID(e_AdviceType t, uint32_t id, TokenString& out) {
  AdviceQueue* q = GetQueue(t);
  return q && q->GetMessageFromID(id, out);
}

bool goAdvisor::GetTitleFromID(e_AdviceType t, uint32_t id, TokenString& out) const {
  const AdviceQueue* q = GetQueue(t);
  return q && q->GetTitleFromID(id, out);
}

bool goAdvisor::GetHeaders(e_AdviceType t, List<TokenString>& out) const {
  const AdviceQueue* q = GetQueue(t);
  return q && q->GetHeaders(out);
}

bool goAdvisor::CheckQueForAdvice(uint32_t id) const { return mAdviceQueue && mAdviceQueue->CheckQueForString(id); }
bool goAdvisor::UpdateAdvice(uint32_t id) { return mAdviceQueue && mAdviceQueue->UpdateString(id); }
// Takes v over in both cases: it becomes a child of the advice or is destroyed here. Callers must
// not delete it or use it after a false result.
bool goAdvisor::SetAdvisorTokenData(uint32_t id, objVariable* v) {
  if (mAdviceQueue && mAdviceQueue->SetStringToken(id, v)) return true;
  if (v) v->destroy();
  return false;
}

// The table is indexed by the enum value, so its order must follow e_Ordinance: value 0 gives 45
// and value 6 gives 1. An entry left out at the end would read as 0, the answer for no help.
uint32_t goAdvisor::GetOrdinanceAdviceId(goOrdinanceLayer::e_Ordinance o) {
  static const uint8_t kIds[goOrdinanceLayer::kOrdinanceCount] = {
      45, 52, 51, 53, 31, 43, 1,  44, 40, 41, 2,  61, 63, 50, 72, 71, 70, 20, 23, 60, 62,
      22, 42, 21, 64, 3,  4,  32, 5,  6,  7,  8,  9,  10, 24, 25, 11, 26, 27, 28, 29, 73};
  // The unsigned cast turns a negative value into a large one, so a single comparison rejects both
  // ends of the range.
  return (uint32_t)o < goOrdinanceLayer::kOrdinanceCount ? kIds[o] : 0u;
}

uint32_t goAdvisor::LoadTNTNewstickerMessage(uint32_t id) {
  return Ticker::AddMessage(StringGroup::kCityNews, id, nullptr, false);
}

// The ids stay in the list, so each pass loads them again. _runPass calls this after the current
// flags were cleared, so the mark set here lasts into the next pass's housekeeping.
bool goAdvisor::CheckForCheatAdvice() {
  for (uint32_t id : mCheatAdviceIds) LoadAdvice(id);
  return true;
}

// The tests run left to right, so id 0 or a missing manager gives false before any call. The other
// three loaders follow the same rule.
bool goAdvisor::LoadPetitioner(uint32_t id, uint32_t group) {
  return id && mPetitionerManager && mPetitionerManager->LoadPetitioner(id, group);
}
bool goAdvisor::LoadPetitioner(uint32_t id, uint32_t group, uint32_t wait) {
  return id && mPetitionerManager && mPetitionerManager->LoadPetitioner(id, group, wait);
}
bool goAdvisor::LoadPetitionerLimited(uint32_t id, uint32_t group, uint32_t wait) {
  return id && mPetitionerManager && mPetitionerManager->LoadPetitionerLimited(id, group, wait);
}
bool goAdvisor::LoadPetitionerOnce(uint32_t id, uint32_t group) {
  return id && mPetitionerManager && mPetitionerManager->LoadPetitionerOnce(id, group);
}

namespace {

PetitionerQueue* queueOf(const goPetitionerManager* m) { return m ? m->GetQueue() : nullptr; }

}  // namespace

bool goAdvisor::UpdatePetitioner(uint32_t id) {
  PetitionerQueue* q = queueOf(mPetitionerManager);
  return q && q->UpdatePetitionerQueue(id);
}
bool goAdvisor::CheckPetitionersForUnseenPetitioner(uint32_t id) const {
  const PetitionerQueue* q = queueOf(mPetitionerManager);
  return q && q->CheckQueueForPetitioner(id);
}
// Answers with a petitioner id rather than a yes or no, which the caller can hand to
// UpdatePetitioner; 0 means none.
uint32_t goAdvisor::CheckPetitionersForMessageGroup(uint32_t group) const {
  const PetitionerQueue* q = queueOf(mPetitionerManager);
  return q ? q->CheckQueueForMessageGroup(group) : 0u;
}
bool goAdvisor::RemovePetitioner(uint32_t id) {
  PetitionerQueue* q = queueOf(mPetitionerManager);
  return q && q->RemovePetitionerFromQueue(id);
}
// With a manager, v passes to it and its answer is returned. Without one, v is destroyed here, so
// the caller gives it up either way.
bool goAdvisor::SetPetitionerTokenData(uint32_t id, objVariable* v) {
  if (mPetitionerManager) return mPetitionerManager->SetPetitionerTokenData(id, v);
  if (v) v->destroy();
  return false;
}

uint32_t goAdvisor::_year() const {
  if (!m_city) return 0;
  unsigned dayOfYear = 0, year = 0;
  m_city->GetDate(dayOfYear, year);
  return year;
}

// A petition already queued is refreshed and no random number is drawn. Otherwise the draw runs
// from 0 to 99, so k = 4 succeeds on 0, 1, 2 and 3, which is 4 %.
void goAdvisor::_petitionAt(uint32_t n, uint32_t k, uint32_t wait, uint32_t group) {
  if (UpdatePetitioner(n)) return;
  if (RandomUint32Uniform(100, Math::mtState) < k) LoadPetitioner(n, group, wait);
}

// Reports the event as handled even when the ordinance is outside this advisor's field. A repeated
// ordinance adds no second entry, as the queue drops the duplicate id.
e_evResult goAdvisor::onNewOrdinance(const geNewOrdinance* ev) {
  if (ev && _givesOrdinanceHelp(ev->mOrdinance)) LoadOrdinanceHelp(GetOrdinanceAdviceId(ev->mOrdinance));
  return EV_RESULT_HANDLED;
}

// Safe to call with false for an advisor that never listened, as _Shutdown does for each of them.
void goAdvisor::_listenOrdinances(bool on) {
  goOrdinanceLayer* layer = m_city ? m_city->m_ordinanceLayer : nullptr;
  if (!layer) return;
  if (on)
    layer->addUniqueListener<&goAdvisor::onNewOrdinance>(this);
  else
    layer->removeListener<&goAdvisor::onNewOrdinance>(this);
}

// Has to be called with a false condition too, since that call is what takes the line away.
void goAdvisor::_warningLine(bool condition, uint32_t id) {
  if (!condition) {
    if (Ticker::IsShown(StringGroup::kAdviceTicker, id)) Ticker::EndPair(StringGroup::kAdviceTicker, id);
    return;
  }
  // The event is created only past these tests, so none is allocated for a line that is already
  // waiting or has no text.
  if (Ticker::_GetMessage(id) || !StringExists(StringGroup::kAdviceTicker, id)) return;
  Ticker::AddMessage(StringGroup::kAdviceTicker, id, new evShowAdviceDialog(id, this), false);
}

// Returns the first child with exactly this building class. The cast relies on recordClass being
// YearBuildingRecord or a class derived from it.
YearBuildingRecord* goAdvisor::_record(const Class* recordClass, const Class* building) const {
  for (objNode* n = _find(recordClass); n; n = _find(recordClass, n)) {
    YearBuildingRecord* r = static_cast<YearBuildingRecord*>(n);
    if (r->mBuildingClass == building) return r;
  }
  return nullptr;
}

bool goAdvisor::_recordAvailable(const Class* recordClass, const Class* building) const {
  const YearBuildingRecord* r = building ? _record(recordClass, building) : nullptr;
  return r && r->mAvailable;
}

// A building without a record is not held back here, though _recordAvailable answers false for it.
// With two records of one class, a single unavailable one is enough to prevent placement.
bool goAdvisor::_recordPrevents(const Class* recordClass, const Class* building) const {
  if (!building) return false;
  for (objNode* n = _find(recordClass); n; n = _find(recordClass, n)) {
    const YearBuildingRecord* r = static_cast<YearBuildingRecord*>(n);
    if (r->mBuildingClass == building && !r->mAvailable) return true;
  }
  return false;
}

// Only raises the flag and never lowers it. As mAvailable is not saved, this can rebuild it from
// the year without announcements.
void goAdvisor::_recordsFromYear(const Class* recordClass, uint32_t year) {
  for (objNode* n = _find(recordClass); n; n = _find(recordClass, n)) {
    YearBuildingRecord* r = static_cast<YearBuildingRecord*>(n);
    if (r->IsUsable() && r->mYearAvailable <= year) r->mAvailable = true;
  }
}

void goAdvisor::_announceNewBuilding(const Class* recordClass, uint32_t year) {
  // The draw comes before the search, so a call has a 10 in 100 chance whether one record is due
  // or several.
  if (RandomUint32Uniform(100, Math::mtState) >= 10) return;
  for (objNode* n = _find(recordClass); n; n = _find(recordClass, n)) {
    YearBuildingRecord* r = static_cast<YearBuildingRecord*>(n);
    // IsUsable comes last, so a bad record is logged only once its year has come.
    if (r->mAvailable || r->mYearAvailable > year || !r->IsUsable()) continue;
    // Set before the announcement and whatever that returns, so the building becomes available
    // even when advice is switched off.
    r->mAvailable = true;
    if (r->mMessageID) LoadAnnouncement(r->mMessageID, 0, 24);  // id 0 announces nothing
    // One record per successful draw. With three due, the other two wait for later calls.
    return;
  }
}

}  // namespace Tarnwick
