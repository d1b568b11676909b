// The budget advisor: tax, balance and treasury advice, tax and deal
// petitions, and the business deals.
#include "game/advisor/tarnwick_goadvisorforbudget.h"

#include "game/advisor/tarnwick_advicetokens.h"
#include "game/advisor/tarnwick_goadvisorforcityplanning.h"
#include "game/building/tarnwick_gobusinessdeal.h"
#include "game/city/tarnwick_gocity.h"
#include "game/core/cTW3CityCoord.h"
#include "game/core/tarnwick_random.h"
#include "game/land/tarnwick_gobuildinglayer.h"
#include "game/land/tarnwick_godemolitionlayer.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/sim/tarnwick_goresidentiallayer.h"
#include "game/sim/tarnwick_govalve.h"
#include "game/sim/tarnwick_govalvelayer.h"
#include "math/Math.h"

namespace Tarnwick {

// name              member          default
HX_CLASS_IMPL_EX(BusinessDealRecord, "BusinessDealRecord", &Tarnwick::s_typeInfo, &objNode::s_typeInfo, HX_ALLOC, 0) {
  // The active flag and the building of a deal are not registered here; ActivateBusinessDeal sets
  // them.
  REG_CUSTOM("BuildingClass", mBuildingClass, cvt_Class, nullptr);
  REG_VALUE("YearAvailable",  mYearAvailable, 0u);
  REG_VALUE("Income",         mIncome,        0);
  REG_VALUE("DealID",         mDealID,        0u);
}

HX_CLASS_IMPL_EX(goAdvisorForBudget, "goAdvisorForBudget", &Tarnwick::s_typeInfo, &goAdvisor::s_typeInfo, HX_ALLOC, 0) {
  REG_CHILD_FILTER("Tarnwick::BusinessDealRecord", CHILD_FILTER_ALLOW);
}

namespace {

typedef goOrdinanceLayer O;
// Message group of the deals offered for low funds. _deals looks it up to find an offer that still
// waits.
constexpr uint32_t kDealGroup = 0xA2FFF341;

}  // namespace

goAdvisorForBudget::goAdvisorForBudget() : m_dealCheat(false) { _setIdentity(299, 82); }

// The flag stays set once the phrase matches, so _deals goes on offering in later passes.
e_evResult goAdvisorForBudget::_processCheatCode(const evCheatCode* ev) {
  if (!s_matches(ev, "we shall trade it")) return EV_RESULT_NONE;
  m_dealCheat = true;
  return EV_RESULT_HANDLED;
}

// The base must run first, as it makes the help queue that LoadHelp fills below.
bool goAdvisorForBudget::_Init(bool newCity) {
  if (!goAdvisor::_Init(newCity)) return false;
  mNewCity = newCity;
  if (m_city) {
    mBudget = m_city->m_budgetLayer;
    mResidential = m_city->m_residentialLayer;
    mOrdinances = m_city->m_ordinanceLayer;
    mBuildings = m_city->m_buildingLayer;
    // Cleared before the lookup, so a city without a valve layer leaves null and GetSimulationData
    // skips the reading.
    mIndValve = nullptr;
    if (m_city->m_valveLayer) m_city->m_valveLayer->GetValvePointer(kValveIndustrial, &mIndValve);
  }
  for (uint32_t id : {3000u, 3001u, 3002u, 3005u, 3006u, 3007u, 3008u}) LoadHelp(id);
  _listenOrdinances(true);
  return true;
}

bool goAdvisorForBudget::_givesOrdinanceHelp(uint32_t o) const { return o == O::kOrdinance_Gambling; }

bool goAdvisorForBudget::SimulationBegin() {
  // Null without a city or when that advisor is of another class, so each use of mPlanning tests
  // it.
  mPlanning = m_city ? hxCast<goAdvisorForCityPlanning>(m_city->getAdvisor(kAdvisor_CityPlanning)) : nullptr;
  // Loaded ahead of the base call, whose closing ClearCurrentFlags then clears this record's mark
  // along with the others.
  if (mNewCity) LoadAdvice(296);
  return goAdvisor::SimulationBegin();
}

bool goAdvisorForBudget::_gamblingOn() const {
  return mOrdinances && mOrdinances->QueryOrdinanceOn(O::kOrdinance_Gambling);
}

// Compares the exact class, so a record for a base class does not match a derived building. The
// first of several records wins.
BusinessDealRecord* goAdvisorForBudget::FindDeal(const Class* cls) const {
  for (BusinessDealRecord* r = findChild<BusinessDealRecord>(); r; r = findChild<BusinessDealRecord>(r)) {
    if (r->mBuildingClass == cls) return r;
  }
  return nullptr;
}

// A deal pays when it is active, has its building and that building is served by the city. A
// casino also needs the gambling ordinance in force. Two active deals of 500 and 300 with the
// second unserved give 500.
int32_t goAdvisorForBudget::GetTotalMonthlyBusinessDealIncome() const {
  int32_t total = 0;
  for (BusinessDealRecord* r = findChild<BusinessDealRecord>(); r; r = findChild<BusinessDealRecord>(r)) {
    if (!r->mActive || !r->mBuilding) continue;
    if (r->mBuildingClass == &goCasino::s_typeInfo && !_gamblingOn()) continue;
    goBusinessDealBuilding* b = hxCast<goBusinessDealBuilding>(r->mBuilding);
    if (b && b->IsServedByCity()) total += r->mIncome;
  }
  return total;
}

bool goAdvisorForBudget::ActivateBusinessDeal(const Class* cls, goBuilding* building) {
  BusinessDealRecord* r = FindDeal(cls);
  if (!r) return false;
  r->mActive = true;
  // A building of another kind is not stored. The deal is then active all the same, but earns
  // nothing while it has no building.
  if (hxIsA<goBusinessDealBuilding>(building)) r->mBuilding = building;
  return true;
}

// Ends the deal and forgets the building, which itself is left standing.
bool goAdvisorForBudget::RemoveBusinessDeal(const Class* cls) {
  BusinessDealRecord* r = FindDeal(cls);
  if (!r) return false;
  r->mActive = false;
  r->mBuilding = nullptr;
  return true;
}

bool goAdvisorForBudget::DoAdvisorSimulation() {
  return _runPass([] {}, [this] { CheckForPetitioners(); });
}

// A missing layer leaves its members at their last values. The modifiers are computed from the
// rate members, so the rates must be read first.
void goAdvisorForBudget::GetSimulationData() {
  if (mResidential) mPopulation = mResidential->GetPopulation();
  mYear = _year();
  if (mIndValve) mIndValveValue = mIndValve->QueryValveValue();
  if (mBudget) {
    mResTaxRate = (uint8_t)mBudget->mResPropRate;
    mComTaxRate = (uint8_t)mBudget->mComPropRate;
    mIndTaxRate = (uint8_t)mBudget->mIndPropRate;
    mTotalFunds = mBudget->GetTotalFunds();
    mEstIncome = mBudget->GetEstIncome();
    mEstExpenses = mBudget->GetEstExpenses();
    mResTaxModifier = mBudget->GetValveModifier(mResTaxRate);
    mComTaxModifier = mBudget->GetValveModifier(mComTaxRate);
    mIndTaxModifier = mBudget->GetValveModifier(mIndTaxRate);
  }
  if (mBuildings) {
    mHasToxicWastePlant = mBuildings->CheckOccupantTracking(&goToxicWastePlant::s_typeInfo) > 0;
    mHasCasino = mBuildings->CheckOccupantTracking(&goCasino::s_typeInfo) > 0;
  }
}

// Each zone loads at most one advice per pass, and its ids share a group, so the new one replaces
// the old. The third id is the fallback for a populated city, reached also when a low modifier
// comes with a rate too small for the first two.
bool goAdvisorForBudget::CheckOnAdvice() {
  const struct {
    float m;
    uint8_t r;
    uint32_t group, ids[3];
  } zones[3] = {{mResTaxModifier, mResTaxRate, 0x82A493A5, {58, 57, 56}},
                {mComTaxModifier, mComTaxRate, 0x42A493C2, {62, 61, 60}},
                {mIndTaxModifier, mIndTaxRate, 0x02A493DD, {66, 65, 64}}};
  for (const auto& z : zones) {
    if (z.m < mHighTaxModifier && z.r > 1)
      LoadAdvice(z.ids[0], z.group);
    else if (z.m < mMildTaxModifier && z.r > 0)
      LoadAdvice(z.ids[1], z.group);
    else if (mPopulation > 0)
      LoadAdvice(z.ids[2], z.group);
  }
  // Copied to 64 bits so that products such as E * 110 are formed in that width.
  const int64_t F = mTotalFunds, I = mEstIncome, E = mEstExpenses, L = mLowFunds, K = mDeepDebt;
  // Between 98 % and 110 % of expenses counts as balanced. With E = 1000, an income above 1100 is
  // a surplus and one below 980 a deficit.
  if (I > E * 110 / 100) {
    if (F > 4 * L) LoadAdvice(68, 0xC2EBE5E9);
  } else if (I < E * 98 / 100) {
    // Advice 69 needs funds above the low mark plus twice the shortfall. With I = 900, E = 1000
    // and L = 5000 the limit is 5200, and at or under it 208 is loaded.
    LoadAdvice(F > 2 * (E - I) + L ? 69 : 208, 0xC2EBE5E9);
  } else if (L < F && F < 3 * L) {
    LoadAdvice(269, 0xC2EBE5E9);
  }
  // The treasury advice has its own group, so it stands beside the balance advice above instead of
  // replacing it.
  if (F > 5 * E + 2 * L && mPopulation > 10000) {
    LoadAdvice(71, 0xC2EBE7F2);
  } else if (F < L) {
    // Debt is graded from the deepest down. With K = 10000, funds of -10000 or less give 206 and
    // those under -8000 give 205. A smaller debt gives 293 up to 50000 people and 74 above. Funds
    // of exactly 0 load nothing.
    if (F > 0)
      LoadAdvice(73, 0xC2EBE7F2);
    else if (F < 0)
      LoadAdvice(F <= -K ? 206 : F < (K / -10) * 8 ? 205 : mPopulation <= 50000 ? 293 : 74, 0xC2EBE7F2);
  }
  return true;
}

// Gives the petition that offers this deal, or 0 when it may not be offered: an unlisted class, a
// casino without the gambling ordinance, a year too early, a deal of that class already active, or
// a building already in the reward list.
uint32_t goAdvisorForBudget::_dealPetition(const BusinessDealRecord* r) const {
  uint32_t petition = 0;
  if (r->mBuildingClass == &goCasino::s_typeInfo && _gamblingOn())
    petition = 149;
  else if (r->mBuildingClass == &goToxicWastePlant::s_typeInfo)
    petition = 16;
  else if (r->mBuildingClass == &goPrison::s_typeInfo)
    petition = 210;
  else if (r->mBuildingClass == &goMegaMall::s_typeInfo)
    petition = 206;
  if (!petition || mYear < r->mYearAvailable) return 0;
  const BusinessDealRecord* first = FindDeal(r->mBuildingClass);
  // Goes over all records of the class, because the active one need not be the record passed in.
  for (const BusinessDealRecord* s = first; s; s = findChild<BusinessDealRecord>(s)) {
    if (s->mBuildingClass == r->mBuildingClass && s->mActive) return 0;
  }
  if (mPlanning && mPlanning->IsBusinessDealBuildingInRewardList(r->mBuildingClass)) return 0;
  return petition;
}

void goAdvisorForBudget::_offer(const BusinessDealRecord* r, uint32_t group) {
  const uint32_t petition = _dealPetition(r);
  if (!petition) return;
  // Loaded before the token is set, since the token is attached by petition id.
  LoadPetitioner(petition, group);
  objVariable* x = new objVariable;
  x->_setName(kTokenCount);
  Value& v = x->value();
  const ValueType t(VAL_INT32, 1);
  // The value gets its 32-bit integer type before the income is written into it.
  v.setup(&t, MEM_OBJECT);
  v.data.data.i32 = r->mIncome;
  SetPetitionerTokenData(petition, x);
}

void goAdvisorForBudget::_deals() {
  const int64_t F = mTotalFunds;
  // The counter falls by one per better pass instead of starting over: three low passes and one
  // good one leave 2. It does not go below 0.
  if (F < mLowFunds)
    ++mLowFundsMonths;
  else if (mLowFundsMonths > 0)
    --mLowFundsMonths;
  const uint32_t pending = CheckPetitionersForMessageGroup(kDealGroup);
  if (m_dealCheat) {
    // The cheat offers each eligible deal in the same pass, whatever the funds. Group 0 keeps
    // these offers out of the kDealGroup lookup.
    for (BusinessDealRecord* r = findChild<BusinessDealRecord>(); r; r = findChild<BusinessDealRecord>(r)) _offer(r, 0);
  } else if (F < mLowFunds && mPopulation > 1000) {
    if (pending) {
      // While an offer waits it is kept current and the count restarts, so the next one needs a
      // full run of low passes again.
      UpdatePetitioner(pending);
      mLowFundsMonths = 0;
    } else if (mLowFundsMonths >= mLowFundsMonthsForDeal) {
      // The draw needs a count above 0. A draw of 2 walks two records on and takes the third.
      const int count = getChildCount(&BusinessDealRecord::s_typeInfo, false);
      if (count > 0) {
        int index = (int)RandomUint32Uniform((uint32_t)count, Math::mtState);
        BusinessDealRecord* r = findChild<BusinessDealRecord>();
        while (r && index-- > 0) r = findChild<BusinessDealRecord>(r);
        // The record drawn may not be eligible. Nothing is offered then, and as the count is kept,
        // the next low pass draws again.
        if (r) _offer(r, kDealGroup);
      }
    }
  }
  // Petition 17 is loaded in each pass while the plant is in the reward list. The 2 % draw for 18
  // applies only when it is not.
  if (mPlanning && mPlanning->IsBusinessDealBuildingInRewardList(&goToxicWastePlant::s_typeInfo))
    LoadPetitioner(17, 0, 24);
  else if (mHasToxicWastePlant && RandomUint32Uniform(100, Math::mtState) < 2)
    LoadPetitionerOnce(18, 0);
  if (mHasCasino && RandomUint32Uniform(100, Math::mtState) < 2) LoadPetitionerOnce(213, 0);
}

// A lower modifier stands for a heavier tax and gets a higher chance. Below the high-tax mark
// commerce petitions at 4 % whatever the funds, while the milder steps of 3 % and 1 % need funds
// above the low mark.
void goAdvisorForBudget::_taxes() {
  const int64_t F = mTotalFunds, L = mLowFunds;
  const float lo = mHighTaxModifier, mild = mMildTaxModifier;
  if (mComTaxModifier < lo) {
    _petitionAt(90, 4, 12, 0xC3458BF0);
  } else if (F > L) {
    if (mComTaxModifier < 0)
      _petitionAt(89, 3, 12, 0xC3458BF0);
    else if (mComTaxModifier < mild)
      _petitionAt(52, 1, 12, 0xC3458BF0);
  }
  if (mIndTaxModifier < lo) {
    // Industry petitions with 92 only when it is the worst off of the three zones. Otherwise a
    // negative industrial valve is needed for 93.
    if (mIndTaxModifier < mComTaxModifier && mIndTaxModifier < mResTaxModifier)
      _petitionAt(92, 4, 12, 0xC3458E4B);
    else if (mIndValveValue < 0)
      _petitionAt(93, 4, 12, 0xC3458E4B);
  } else if (mIndTaxModifier < mild && F > 2 * L) {
    _petitionAt(91, 1, 12, 0xC3458E4B);
  }
  if (mResTaxModifier < lo) {
    _petitionAt(96, 4, 12, 0x03458F70);
  } else if (mResTaxModifier < mild) {
    // With enough funds and 95 not queued, 95 gets a 2 % draw. If 95 is queued it is refreshed
    // here and 94 is tried instead; with low funds 95 is not touched and only 94 is tried.
    if (F > L && !UpdatePetitioner(95)) {
      if (RandomUint32Uniform(100, Math::mtState) < 2) LoadPetitioner(95, 0x03458F70, 12);
    } else {
      _petitionAt(94, 1, 12, 0x03458F70);
    }
  }
}

bool goAdvisorForBudget::CheckForPetitioners() {
  // Runs whatever the population, so the low-funds counter moves in each pass. The tax petitions
  // wait for more than 100 people.
  _deals();
  if (mPopulation > 100) _taxes();
  return true;
}

// Button 1 is a yes and any other a no. The three offers 149, 206 and 210 are withdrawn on either
// answer, and a yes puts the building in the reward list.
bool goAdvisorForBudget::PetitionerCallback(uint32_t id, uint32_t button) {
  const bool yes = button == 1;
  auto reward = [this](const Class* cls) {
    if (mPlanning) mPlanning->AddBusinessDealBuildingToRewardList(cls);
  };
  switch (id) {
    case 16:
      RemovePetitioner(16);
      if (yes) {
        reward(&goToxicWastePlant::s_typeInfo);
        // Raised at once instead of waiting for the next pass, where _deals would load it because
        // the plant is now in the list.
        LoadPetitioner(17, 0, 24);
      }
      break;
    case 17:
      // Taking the plant off the list also stops _deals from loading 17 again.
      if (yes && mPlanning) mPlanning->RemoveBusinessDealBuildingFromRewardList(&goToxicWastePlant::s_typeInfo);
      break;
    case 18:
      if (yes) {
        // The plant goes through the demolition layer, and only when the
        // simulation may remove it.
        for (BusinessDealRecord* r = findChild<BusinessDealRecord>(); r; r = findChild<BusinessDealRecord>(r)) {
          // Skips records without a building. The first plant found ends the search, even when the
          // demolition layer refuses to remove it.
          if (r->mBuildingClass != &goToxicWastePlant::s_typeInfo || !r->mBuilding) continue;
          goDemolitionLayer* demolition = m_city ? m_city->m_demolitionLayer : nullptr;
          if (demolition && demolition->CanRemove(goDemolitionLayer::kPrivilegeSimulation, r->mBuilding)) {
            uint32_t cost = 0, mask = 0;
            cTW3CityBounds changed;
            goBuilding* plant = r->mBuilding;
            // The record lets go of the building before the demolition, so it never points to a
            // removed one. The local pointer carries it into the call.
            r->mBuilding = nullptr;
            // Cost, bounds and mask are outputs the call requires; they are not used here.
            demolition->DemolitionRemoveOccupant(plant, goDemolitionLayer::kPrivilegeSimulation, cost, changed, mask);
          }
          break;
        }
      }
      break;
    case 149:
      RemovePetitioner(149);
      if (yes) reward(&goCasino::s_typeInfo);
      break;
    case 206:
      RemovePetitioner(206);
      if (yes) reward(&goMegaMall::s_typeInfo);
      break;
    case 210:
      RemovePetitioner(210);
      if (yes) reward(&goPrison::s_typeInfo);
      break;
  }
  return true;
}

}  // namespace Tarnwick
