// The public-safety advisor: the monthly pass on police, fire, crime and
// jails, and the running disasters' records, lines, focus and damage advice.
#include "game/advisor/tarnwick_goadvisorforpublicsafety.h"

#include "game/advisor/tarnwick_advicetokens.h"
#include "game/advisor/tarnwick_ticker.h"
#include "game/building/tarnwick_gopolicestation.h"
#include "game/building/tarnwick_gofirestation.h"
#include "game/building/tarnwick_gopowerplant.h"
#include "game/city/tarnwick_gocity.h"
#include "game/core/tarnwick_random.h"
#include "game/core/tarnwick_stringgroups.h"
#include "game/disaster/tarnwick_godisastermanager.h"
#include "game/disaster/tarnwick_goearthquakedisaster.h"
#include "game/land/tarnwick_gobuildinglayer.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "game/shell/tarnwick_application.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/sim/tarnwick_gocrimelayer.h"
#include "game/sim/tarnwick_godepartmentbudget.h"
#include "game/sim/tarnwick_gofirelayer.h"
#include "game/sim/tarnwick_gopolicelayer.h"
#include "game/sim/tarnwick_goresidentiallayer.h"
#include "math/Math.h"
#include "platform/event/GlobalEventManager.h"
#include "platform/log/logServer.h"
#include "platform/object/objVariable.h"
#include "platform/strings/StrTable.h"

namespace Tarnwick {

// Advises on police, fire, crime and jails each month, and follows running disasters through
// events. The monthly side works from a snapshot taken by GetSimulationData. On the other side, a
// disaster's start adds a record that holds one reference to the instance and the ticker line it
// shows, and its end removes the record, closes the line if no other disaster uses it, and may
// queue advice on the damage. The focus pointer walks round the same records, so that repeated
// clicks visit each disaster in turn. The emergency state, set by the emergency events, decides
// which damage advice fits.
HX_CLASS_IMPL_EX(goAdvisorForPublicSafety, "goAdvisorForPublicSafety", &Tarnwick::s_typeInfo,
                 &goAdvisor::s_typeInfo, HX_ALLOC, 0) {}
// The event attached to a disaster's ticker line: LoadDisasterTicker creates it, and
// DisasterSelected handles it when it arrives.
HX_CLASS_IMPL_EX(evDisasterSelected, "evDisasterSelected", &Tarnwick::s_typeInfo, &GlobalEvent::s_typeInfo,
                 HX_NO_ALLOC, 2) {}

namespace {

typedef goOrdinanceLayer O;
constexpr uint32_t kPoliceGroup = 0x42A498C9, kFireGroup = 0x22A498D1, kJailGroup = 0xC358210E,
                   kPoliceCoverageGroup = 0xC3582DBE, kFireCoverageGroup = 0x235981F6,
                   kPoliceStrikeGroup = 0x438293B1, kFireStrikeGroup = 0xE38293BE, kQuakeGroup = 0x8330844F,
                   kRiotGroup = 0x83277AFD;
constexpr uint32_t kNews = StringGroup::kCityNews, kWeatherNews = StringGroup::kDisasterNews, kSkyKey = 0xE47F6914;
constexpr e_SoundId kRaroUiGotoDisaster = e_SoundId(26);

// The level of an earthquake instance (0 for any other instance).
int quakeLevel(goDisasterInstance* inst) {
  // The cast gives null for other kinds of instance, which becomes level 0 and leads to no
  // earthquake advice.
  const goEarthquakeDisasterInstance* quake = hxCast<goEarthquakeDisasterInstance>(inst);
  return quake ? quake->mLevel : 0;
}

}  // namespace

goAdvisorForPublicSafety::goAdvisorForPublicSafety() { _setIdentity(303, 85); }

bool goAdvisorForPublicSafety::_Init(bool newCity) {
  if (!goAdvisor::_Init(newCity)) return false;
  if (m_city) {
    mDisasterLayer = m_city->m_disasterLayer;
    mFireLayer = m_city->m_fireLayer;
    mPoliceLayer = m_city->m_policeLayer;
    mCrimeLayer = m_city->m_crimeLayer;
    mBuildingLayer = m_city->m_buildingLayer;
    mResidentialLayer = m_city->m_residentialLayer;
    mSurface = m_city->GetOccupantManager(0);
  }
  for (uint32_t id = 5000; id <= 5009; ++id) LoadHelp(id);
  // Cleared before the lookup, so without a budget layer both stay null; the snapshot and
  // PetitionerCallback test for that.
  mPoliceBudget = mFireBudget = nullptr;
  if (goBudgetLayer* budget = m_city ? m_city->m_budgetLayer : nullptr) {
    budget->GetDepartmentBudget(kPoliceDeptBudgetID, mPoliceBudget);
    budget->GetDepartmentBudget(kFireDeptBudgetID, mFireBudget);
  }
  _listenOrdinances(true);
  // Has to follow the layer lookups above, because _listen attaches to mDisasterLayer.
  _listen(true);
  return true;
}

// Attaches or detaches every handler this class adds. The disaster layer drops all of this
// object's listeners in one call, but the global events are removed handler by handler, so a
// handler added to that list needs its matching removal as well.
void goAdvisorForPublicSafety::_listen(bool on) {
  if (mDisasterLayer) {
    if (on) {
      mDisasterLayer->addUniqueListener<&goAdvisorForPublicSafety::onDisasterChanged>(this);
      mDisasterLayer->addUniqueListener<&goAdvisorForPublicSafety::onEmergencyBegin>(this);
      mDisasterLayer->addUniqueListener<&goAdvisorForPublicSafety::onEmergencyEnd>(this);
    } else {
      mDisasterLayer->removeListeners(this);
    }
  }
  if (GlobalEventManager* events = GlobalEventManager::get()) {
    if (on) {
      events->addUniqueListener<&goAdvisorForPublicSafety::DisasterSelected>(this);
      events->addUniqueListener<&goAdvisorForPublicSafety::GoToNextDisaster>(this);
      events->addUniqueListener<&goAdvisorForPublicSafety::onPowerPlantExploded>(this);
    } else {
      events->removeListener<&goAdvisorForPublicSafety::DisasterSelected>(this);
      events->removeListener<&goAdvisorForPublicSafety::GoToNextDisaster>(this);
      events->removeListener<&goAdvisorForPublicSafety::onPowerPlantExploded>(this);
    }
  }
}

bool goAdvisorForPublicSafety::_Shutdown() {
  // Listening stops first, so no event can add or remove a record while the references are being
  // released.
  _listen(false);
  for (auto* n = mDisasters.getFirst(); n; n = n->next)
    if (n->key) n->key->Release();
  mDisasters.clear();
  // The focus holds no reference of its own and would dangle once the records are gone.
  mFocusDisaster = nullptr;
  return goAdvisor::_Shutdown();
}

bool goAdvisorForPublicSafety::_givesOrdinanceHelp(uint32_t o) const {
  return o == O::kOrdinance_SmokeDetectors || o == O::kOrdinance_NeighborhoodWatch ||
         o == O::kOrdinance_YouthCurfew || o == O::kOrdinance_CrossingGuards;
}

bool goAdvisorForPublicSafety::DoAdvisorSimulation() {
  return _runPass([] {}, [this] { CheckForPetitioners(); });
}

// --- the monthly pass -----------------------------------------------------------

void goAdvisorForPublicSafety::GetSimulationData() {
  // As each source is tested, an absent budget or layer leaves the earlier figures in place.
  if (mPoliceBudget) mPoliceFunding = uint8_t(mPoliceBudget->mFundingPercentage);
  if (mFireBudget) mFireFunding = uint8_t(mFireBudget->mFundingPercentage);
  if (mResidentialLayer) mPopulation = mResidentialLayer->GetPopulation();
  if (mCrimeLayer) mAverageCrime = uint8_t(mCrimeLayer->mAverageCrime);
  if (mPoliceLayer) {
    mPoliceOnStrike = mPoliceLayer->IsOnStrike();
    // The division drops the remainder, so a chance of 1599 becomes 15 and stays under the strike
    // warning, while 1600 becomes 16 and triggers it.
    mPoliceStrikeChance = mPoliceLayer->ChanceOfStrike() / 100u;
    mPoliceCoverage = mPoliceLayer->mCityCoveragePct;
    mJailCapacity = mPoliceLayer->GetJailCapacity();
    mInmates = mPoliceLayer->GetJailInmates();
    mUnhousedCriminals = mPoliceLayer->GetUnjailedInmates();
  }
  if (mFireLayer) {
    mFireOnStrike = mFireLayer->IsOnStrike();
    mFireStrikeChance = mFireLayer->ChanceOfStrike() / 100u;
    mFireCoverage = mFireLayer->mCityCoveragePct;
  }
  if (const goOrdinanceLayer* o = m_city ? m_city->m_ordinanceLayer : nullptr) {
    mYouthCurfewOn = o->QueryOrdinanceOn(O::kOrdinance_YouthCurfew);
    mJrSportsOn = o->QueryOrdinanceOn(O::kOrdinance_JrSports);
  }
  mPoliceStations = CountOf(mBuildingLayer, &goPoliceStation::s_typeInfo);
  mFireStations = CountOf(mBuildingLayer, &goFireStation::s_typeInfo);
  mJails = CountOf(mBuildingLayer, &goJail::s_typeInfo);
}

bool goAdvisorForPublicSafety::CheckOnAdvice() {
  const uint32_t C = mAverageCrime, P = mPopulation;
  uint32_t id;
  // Each branch sets an id, so the police group gets exactly one advice per pass. Strike, missing
  // stations and strike risk outrank funding. Above the high funding mark, crime decides between
  // 306 and 251.
  if (mPoliceOnStrike)
    id = 159;
  else if (mPoliceStations == 0)
    id = 287;
  else if (mPoliceStrikeChance > 15)
    id = 160;
  else if (mPoliceFunding > mPoliceFundingHigh)
    id = C > mCrimeLow ? 306 : 251;
  else if (mPoliceFunding > mPoliceFundingLow)
    id = 162;
  else
    id = 160;
  LoadAdvice(id, kPoliceGroup);

  // Same order as for the police, except that a city without fire stations is judged by its
  // population.
  if (mFireOnStrike)
    id = 167;
  else if (mFireStations == 0)
    id = P > mFireStationPopulation ? 252 : 288;
  else if (mFireStrikeChance > 15)
    id = 168;
  else if (mFireFunding > mFireFundingHigh)
    id = 304;
  else if (mFireFunding > mFireFundingLow)
    id = 170;
  else
    id = 169;
  LoadAdvice(id, kFireGroup);

  if (C > mCrimeHigh)
    LoadAdvice(188, 0);
  else if (C > mCrimeLow)
    LoadAdvice(197, 0);

  if (mJails > 0) {
    // Prisoners without a cell outrank a jail that is merely filling up. The second test means
    // more than 80 percent full: with a capacity of 500, 401 inmates qualify and 400 do not. The
    // 64-bit products cannot overflow.
    if (mUnhousedCriminals != 0)
      LoadAdvice(185, kJailGroup);
    else if (uint64_t(mInmates) * 10u > uint64_t(mJailCapacity) * 8u)
      LoadAdvice(187, kJailGroup);
  } else if (P > 1000 && C > mCrimeLow) {
    LoadAdvice(186, kJailGroup);
  }

  if (P > 1000) {
    // Coverage falls into bands up to 49, 74 and 98 percent. From 99 on, crime and funding decide,
    // and a city with crime exactly at mCrimeLow, or with high crime but full funding, gets no
    // coverage advice.
    if (mPoliceCoverage <= 49)
      LoadAdvice(155, kPoliceCoverageGroup);
    else if (mPoliceCoverage <= 74)
      LoadAdvice(156, kPoliceCoverageGroup);
    else if (mPoliceCoverage <= 98)
      LoadAdvice(157, kPoliceCoverageGroup);
    else if (C > mCrimeLow && mPoliceFunding <= 99)
      LoadAdvice(158, kPoliceCoverageGroup);
    else if (C < mCrimeLow)
      LoadAdvice(194, kPoliceCoverageGroup);
    // The same bands as for the police; with coverage of 99 or more, 196 also needs funding of at
    // least 100.
    if (mFireCoverage <= 49)
      LoadAdvice(163, kFireCoverageGroup);
    else if (mFireCoverage <= 74)
      LoadAdvice(164, kFireCoverageGroup);
    else if (mFireCoverage <= 98)
      LoadAdvice(165, kFireCoverageGroup);
    else if (mFireFunding > 99)
      LoadAdvice(196, kFireCoverageGroup);
  }
  return true;
}

bool goAdvisorForPublicSafety::CheckForPetitioners() {
  const uint32_t C = mAverageCrime, P = mPopulation;
  if (P <= 99) return true;
  if (mPoliceOnStrike)
    LoadPetitioner(160, kPoliceStrikeGroup, 6);
  else if (mPoliceStrikeChance > 15)
    LoadPetitioner(159, kPoliceStrikeGroup, 6);
  if (mFireOnStrike)
    LoadPetitioner(162, kFireStrikeGroup, 6);
  else if (mFireStrikeChance > 15)
    LoadPetitioner(204, kFireStrikeGroup, 6);

  // A city of 10000 or fewer with crime above the high limit is not skipped: it falls to the next
  // branch, which needs only 1001 citizens. The ordinance petitions look at the current state,
  // asking for an ordinance while it is off and, when crime is low, about it while it is on.
  if (C > mCrimeHigh && P > 10000) {
    if (P > 50000) _petitionAt(34, 4, 48);
    if (!mYouthCurfewOn) _petitionAt(102, 2, 84);
    if (!mJrSportsOn) _petitionAt(111, 3, 84);
    _petitionAt(55, 4, 84);
  } else if (C > mCrimeLow && P > 1000) {
    if (!mJrSportsOn) _petitionAt(111, 2, 84);
    _petitionAt(55, 2, 84);
  } else if (C < mCrimeLow && P > 100) {
    if (mYouthCurfewOn) _petitionAt(103, 3, 84);
    if (mJrSportsOn) _petitionAt(112, 2, 84);
  }
  if (C < mCrimeLow) {
    // A crime warning still in the queue shows that crime was high not long ago, so this petition
    // marks an improvement. The queue is checked first, and the random draw then lets it through
    // about 40 times in 100.
    if ((CheckQueForAdvice(188) || CheckQueForAdvice(197)) && RandomUint32Uniform(100, Math::mtState) < 40)
      LoadPetitionerLimited(56, 0, 6);
    if (P > 10000) {
      if (mPoliceCoverage > 98) _petitionAt(35, 5, 60);
      if (mPoliceFunding > 105) _petitionAt(211, 5, 36);
    }
  }
  // Asks for a police station first, so a city without any police is not petitioned for a jail.
  if (mPoliceStations > 0 && mJails == 0 && P > mJailPopulation) LoadPetitioner(11, 0, 36);
  if (mFireStations == 0 && P > mFireStationPopulation) _petitionAt(50, 3, 24);
  return true;
}

// Button 1 on a strike petition raises the police or fire budget to 110 percent. Higher funding is
// not lowered, and other ids leave both budgets alone.
bool goAdvisorForPublicSafety::PetitionerCallback(uint32_t id, uint32_t button) {
  if (button != 1) return true;
  goDepartmentBudget* budget = nullptr;
  if (id == 159 || id == 160)
    budget = mPoliceBudget;
  else if (id == 162 || id == 204)
    budget = mFireBudget;
  if (budget && budget->mFundingPercentage <= 109) budget->SetFundingPercentage(110);
  return true;
}

// --- emergencies and plants -------------------------------------------------------

e_evResult goAdvisorForPublicSafety::onEmergencyBegin(const goDisasterLayer::geEmergencyBegin* ev) {
  if (!ev) return EV_RESULT_NONE;
  // Encodes two flags in one number. States 3 and 4 mean a disaster is present, with emergency
  // mode off or on; 2 and 1 mean the same two modes without a disaster; 0 means no emergency.
  // _afterAdvice reads 0, 3 and 4, and onEmergencyEnd reads 1 and 2.
  if (ev->mbDisasterPresent)
    mEmergencyState = ev->mbEmergencyModeOn ? 4 : 3;
  else
    mEmergencyState = ev->mbEmergencyModeOn ? 1 : 2;
  return EV_RESULT_HANDLED;
}

e_evResult goAdvisorForPublicSafety::onEmergencyEnd(const goDisasterLayer::geEmergencyEnd*) {
  // Only emergencies that began without a disaster are answered here; with a disaster present, the
  // advice comes from DisasterEnded. The state is cleared last because these tests still need it.
  if (mEmergencyState == 1)
    LoadAdviceLimited(237, 0, 6);
  else if (mEmergencyState == 2)
    LoadTNTNewstickerMessage(kFalseAlarmNews + RandomUint32Uniform(kFalseAlarmNewsCount, Math::mtState));
  mEmergencyState = 0;
  return EV_RESULT_HANDLED;
}

e_evResult goAdvisorForPublicSafety::onPowerPlantExploded(const evPowerPlantExploded* ev) {
  if (ev && hxIsA<goNuclearPowerPlant>(ev->plant)) LoadAdviceLimited(285, 0, 8);
  return EV_RESULT_HANDLED;
}

// --- the disasters ------------------------------------------------------------------

goAdvisorForPublicSafety::tDisasterLine goAdvisorForPublicSafety::LineOf(e_DisasterType type, bool onBuilding,
                                                                         bool& known) {
  // Gives the string table key, the first line id, the number of variants and the selection key
  // for a disaster type. Disasters with the same selection key share one ticker line.
  known = true;
  switch (type) {
    case kGZDISASTERID_Tornado: return {kNews, 605, 3, 0x036BA84E};
    case kGZDISASTERID_Earthquake: return {kNews, 587, 3, 0xA36BA86A};
    case kGZDISASTERID_UFO: return {kNews, 564, 3, 0x636BA85D};
    case kGZDISASTERID_Riot: return {kNews, 620, 3, 0x236BA83C};
    // A fire has two sets of lines, depending on whether something stands on the burning cell.
    case kGZDISASTERID_Fire: return onBuilding ? tDisasterLine{kNews, 636, 4, 0x236BA814}
                                               : tDisasterLine{kNews, 640, 2, 0x036BA829};
    case kGZDISASTERID_ToxicCloud: return {kWeatherNews, 103, 3, kSkyKey};
    case kGZDISASTERID_Meteor: return {kWeatherNews, 211, 3, kSkyKey};
    case kGZDISASTERID_Blizzard: return {kWeatherNews, 225, 3, kSkyKey};
    case kGZDISASTERID_HeatWave: return {kWeatherNews, 239, 3, kSkyKey};
    case kGZDISASTERID_ElectricalStorm: return {kWeatherNews, 253, 3, kSkyKey};
    case kGZDISASTERID_InsectPlague: return {kWeatherNews, 267, 3, kSkyKey};
    case kGZDISASTERID_Whirlpool: return {kWeatherNews, 115, 3, 0x64FB51E0};
    case kGZDISASTERID_Locusts: return {kWeatherNews, 126, 3, 0x04FB51FF};
    case kGZDISASTERID_SpaceDebris: return {kWeatherNews, 141, 2, 0x64FB51E0};
    // Known types without a ticker line: the count of 0 keeps DisasterStarted from posting one,
    // yet the disaster still gets a record.
    case kGZDISASTERID_Smite:
    case kGZDISASTERID_PlaneCrash:
    case kGZDISASTERID_Parade: return {0, 0, 0, 0};
    default: break;
  }
  known = false;
  return {0, 0, 0, 0};
}

e_evResult goAdvisorForPublicSafety::onDisasterChanged(const goDisasterLayer::geDisasterChanged* ev) {
  if (!ev || !ev->inst) return EV_RESULT_NONE;
  // Changes 1 and 4 are the start and the end; other changes are accepted without any action.
  if (ev->change == 1)
    DisasterStarted(ev->inst);
  else if (ev->change == 4)
    DisasterEnded(ev->inst);
  return EV_RESULT_HANDLED;
}

void goAdvisorForPublicSafety::DisasterStarted(goDisasterInstance* inst) {
  if (!inst) return;
  uint32_t x = 0, z = 0;
  bool onBuilding = false;
  // Only a fire needs the lookup, since no other type's line depends on what stands at the cell.
  if (inst->GetDisasterID() == kGZDISASTERID_Fire && mSurface && inst->GetLocation(x, z)) {
    goOccupant* occ = nullptr;
    onBuilding = mSurface->GetOccupantAtCell(x, z, &occ) && occ;
  }
  bool known = true;
  const tDisasterLine line = LineOf(inst->GetDisasterID(), onBuilding, known);
  if (!known) TW_LOG_ERROR("goAdvisorForPublicSafety - Unknown disaster type in DisasterStarted().\f");
  uint32_t uid = 0;
  if (line.count) {
    // A line already showing for this selection key is reused, so a blizzard during a heat wave
    // adds no second line. Otherwise one variant is drawn at random: for a tornado, one of 605 to
    // 607.
    for (auto* n = mDisasters.getFirst(); n && !uid; n = n->next)
      if (n->value.mSelectionKey == line.selectionKey && n->value.mTickerId) uid = n->value.mTickerId;
    if (!uid) {
      const uint32_t id = line.firstId + RandomUint32Uniform(line.count, Math::mtState);
      uid = LoadDisasterTicker(line.key, id, line.selectionKey, inst);
    }
  }
  // Must be read before the next line, because indexing the map creates the record and the
  // instance would then look known.
  const bool fresh = mDisasters.find(inst) == nullptr;
  tDisasterRecord& r = mDisasters[inst];
  r.mSelectionKey = line.selectionKey;
  r.mTickerId = uid;
  // A parade has no ticker line, so the view is moved to it as soon as it starts, provided it has
  // a location.
  if (inst->GetDisasterID() == kGZDISASTERID_Parade) {
    MoveDisasterFocus(inst);
    if (inst->GetLocation(x, z)) {
      evMoveViewToCell move;
      move.m_cellX = int32_t(x);
      move.m_cellZ = int32_t(z);
      GlobalEventManager::Dispatch(&move);
    }
  }
  // One reference per record: a second start of one instance keeps its one.
  if (fresh) inst->AddRef();
}

// Picks the advice for a disaster that has ended, or 0 for none, and sets the group and wait that
// DisasterEnded passes on. Emergency states without a case of their own, such as 1 and 2 for a
// tornado, give 0.
uint32_t goAdvisorForPublicSafety::_afterAdvice(goDisasterInstance* inst, uint32_t& group, uint8_t& wait) const {
  const bool damage = inst->NumberOfOccupantsDamaged() != 0;
  const uint8_t E = mEmergencyState;
  group = 0;
  wait = 8;
  uint32_t x = 0, z = 0;
  switch (inst->GetDisasterID()) {
    case kGZDISASTERID_Tornado:
      wait = 6;
      return !damage ? 0 : E == 0 ? 144 : E == 3 ? 236 : E == 4 ? 143 : 0;
    case kGZDISASTERID_UFO: return !damage ? 0 : E == 0 ? 234 : E == 3 ? 235 : E == 4 ? 147 : 0;
    case kGZDISASTERID_ToxicCloud: return !damage ? 0 : E == 0 ? 401 : E == 4 ? 402 : 0;
    case kGZDISASTERID_SpaceDebris: return !damage ? 0 : E == 4 ? 410 : 411;
    case kGZDISASTERID_Whirlpool: return damage ? 404 : 0;
    case kGZDISASTERID_Earthquake: {
      group = kQuakeGroup;
      wait = 12;
      // Without damage the level counts as 0, so no advice follows. Otherwise each level from 1 to
      // 3 has two ids, depending on whether the earthquake ordinance is on.
      const int level = damage ? quakeLevel(inst) : 0;
      const bool prepared =
          m_city && m_city->m_ordinanceLayer && m_city->m_ordinanceLayer->QueryOrdinanceOn(O::kOrdinance_EarthquakePrep);
      if (level == 1) return prepared ? 141 : 140;
      if (level == 2) return prepared ? 193 : 192;
      if (level == 3) return prepared ? 195 : 190;
      return 0;
    }
    case kGZDISASTERID_Fire: {
      wait = 6;
      uint8_t coverage = 0;
      // Damage plays no part here: the advice depends on fire coverage at the fire's own cell, and
      // an unknown location or value gives none.
      if (inst->GetLocation(x, z) && mFireLayer && mFireLayer->GetValue(x, z, coverage) &&
          coverage < mFireCoverageLow)
        return 154;
      return 0;
    }
    case kGZDISASTERID_Riot: {
      group = kRiotGroup;
      wait = 6;
      // Only the last riot brings advice. DisasterEnded has already removed this instance, so any
      // riot found here is still going on.
      for (auto* n = mDisasters.getFirst(); n; n = n->next)
        if (n->key != inst && n->key->GetDisasterID() == kGZDISASTERID_Riot) return 0;
      uint8_t coverage = 1;
      if (inst->GetLocation(x, z) && mPoliceLayer && mPoliceLayer->GetValue(x, z, coverage) && coverage == 0)
        return 150;
      return 0;
    }
    case kGZDISASTERID_Locusts:
    case kGZDISASTERID_Smite:
    case kGZDISASTERID_PlaneCrash:
    case kGZDISASTERID_Parade:
    case kGZDISASTERID_Meteor:
    case kGZDISASTERID_Blizzard:
    case kGZDISASTERID_ElectricalStorm:
    case kGZDISASTERID_HeatWave:
    case kGZDISASTERID_InsectPlague: return 0;
    default: break;
  }
  TW_LOG_ERROR("goAdvisorForPublicSafety - Unknown disaster type in DisasterEnded()\f");
  return 0;
}

void goAdvisorForPublicSafety::DisasterEnded(goDisasterInstance* inst) {
  if (!inst) return;
  if (!m_city) {
    inst->Release();
    return;
  }
  // The focus has to move before the record is removed, because MoveDisasterFocus finds the next
  // disaster by looking up this one in the list.
  if (inst == mFocusDisaster) {
    if (mDisasters.getCount() < 2)
      mFocusDisaster = nullptr;
    else
      MoveDisasterFocus(inst);
  }
  const tDisasterRecord* found = mDisasters.find(inst);
  // An instance without a record holds no reference from this advisor, so there is nothing to
  // release.
  if (!found) return;
  // Copied because removing the entry ends the life of what found points to.
  const tDisasterRecord r = *found;
  mDisasters.remove(inst);
  if (r.mSelectionKey) {
    bool shared = false;
    // The line may serve several disasters. If a meteor ends while a blizzard goes on, their
    // common key is still in use and the line stays.
    for (auto* n = mDisasters.getFirst(); n && !shared; n = n->next) shared = n->value.mSelectionKey == r.mSelectionKey;
    if (!shared) Ticker::EndMessage(r.mTickerId);
  }
  uint32_t group = 0;
  uint8_t wait = 0;
  if (const uint32_t id = _afterAdvice(inst, group, wait)) {
    // The advice is loaded before its tokens, which are then set on it by id.
    LoadAdviceLimited(id, group, wait);
    FillDisasterAdviceTokens(id, inst);
  }
  // Gives back the reference taken in DisasterStarted. It comes last because the advice and its
  // tokens still read from the instance.
  inst->Release();
}

// Sets the focus to the disaster after the given one, wrapping at the end: with A, B and C, moving
// on from C gives A. A single disaster takes the focus whatever was passed, and an empty list
// clears it. With several records and an instance not among them, the focus stays and an error is
// logged.
void goAdvisorForPublicSafety::MoveDisasterFocus(goDisasterInstance* inst) {
  auto* first = mDisasters.getFirst();
  if (!first) {
    mFocusDisaster = nullptr;
    return;
  }
  if (!first->next) {
    mFocusDisaster = first->key;
    return;
  }
  for (auto* n = first; n; n = n->next) {
    if (n->key == inst) {
      mFocusDisaster = n->next ? n->next->key : first->key;
      return;
    }
  }
  TW_LOG_ERROR("Invalid disaster pointer in goAdvisorForPublicSafety::MoveDisasterFocus\f");
}

bool goAdvisorForPublicSafety::MoveViewToDisaster(goDisasterInstance* inst) {
  uint32_t x = 0, z = 0;
  // An instance without a location returns false before the sound is played or the view is moved.
  if (!inst || !inst->GetLocation(x, z)) return false;
  if (m_city) m_city->playManagedSound(kRaroUiGotoDisaster);
  evMoveViewToCell move;
  move.m_cellX = int32_t(x);
  move.m_cellZ = int32_t(z);
  GlobalEventManager::Dispatch(&move);
  return true;
}

e_evResult goAdvisorForPublicSafety::GoToNextDisaster(const evGotoNextDisaster*) {
  auto* first = mDisasters.getFirst();
  if (!first) {
    mFocusDisaster = nullptr;
    if (m_city) m_city->playManagedSound(kRaroUiError);
    return EV_RESULT_HANDLED;
  }
  // Shows the focused disaster and only then moves the focus on. With A and B and no focus yet,
  // the first call shows A and focuses B, and the second shows B and focuses A again.
  goDisasterInstance* shown = first->next ? (mFocusDisaster ? mFocusDisaster : first->key) : first->key;
  if (first->next)
    MoveDisasterFocus(shown);
  else
    mFocusDisaster = shown;
  MoveViewToDisaster(shown);
  return EV_RESULT_HANDLED;
}

// Handles a click on a disaster's ticker line. The line belongs to one instance but may stand for
// several, so when that instance is not in focus, the search looks for any disaster with the same
// selection key.
e_evResult goAdvisorForPublicSafety::DisasterSelected(const evDisasterSelected* ev) {
  if (!ev) return EV_RESULT_NONE;
  if (ev->instance && ev->instance == mFocusDisaster) {
    goDisasterInstance* shown = mFocusDisaster;
    MoveViewToDisaster(shown);
    MoveDisasterFocus(shown);
    return EV_RESULT_HANDLED;
  }
  // Starting at the focus makes repeated clicks move on. If A, B and C share a line posted for A
  // and the focus is on B, the clicks show B, then C, then A through the branch above.
  auto* start = mDisasters.getFirst();
  for (auto* n = start; n; n = n->next)
    if (n->key == mFocusDisaster) start = n;
  auto* n = start;
  // The count limits the search to one lap, since the step below wraps to the first record and
  // would not end by itself.
  for (int i = 0; n && i < mDisasters.getCount(); ++i) {
    if (n->value.mSelectionKey == ev->selectionKey) {
      MoveViewToDisaster(n->key);
      MoveDisasterFocus(n->key);
      return EV_RESULT_HANDLED;
    }
    n = n->next ? n->next : mDisasters.getFirst();
  }
  return EV_RESULT_HANDLED;
}

uint32_t goAdvisorForPublicSafety::LoadDisasterTicker(uint32_t key, uint32_t id, uint32_t selectionKey,
                                                      goDisasterInstance* inst) {
  // A missing string gives 0, which the record keeps as its ticker id. DisasterStarted does not
  // reuse a 0, so the next disaster with that key tries again.
  if (!StringExists(key, id)) return 0;
  return Ticker::AddMessage(key, id, new evDisasterSelected(inst, selectionKey), false);
}

void goAdvisorForPublicSafety::FillDisasterAdviceTokens(uint32_t id, goDisasterInstance* inst) {
  if (!inst) return;
  // The order must match the names below: the number of damaged occupants, then the cost, both
  // narrowed to 32 bits.
  const uint32_t values[2] = {uint32_t(inst->NumberOfOccupantsDamaged()), uint32_t(inst->Cost())};
  const char* names[2] = {kTokenCount, kTokenCost};
  for (int i = 0; i < 2; ++i) {
    objVariable* v = new objVariable;
    v->_setName(names[i]);
    // The variable is set up as a single unsigned 32-bit value before the number is written, so
    // the stored type agrees with the field being filled.
    const ValueType t(VAL_UINT32, 1);
    v->value().setup(&t, MEM_OBJECT);
    v->value().data.data.u32 = values[i];
    SetAdvisorTokenData(id, v);
  }
}

}  // namespace Tarnwick
