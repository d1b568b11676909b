// The advisor layer on a started city: the monthly clock, the loaders,
// restore; the environment and transportation advisors' rules at their
// bands, the inventions by year and the no-road warning line.
#include <gtest/gtest.h>

#include "AdvisorTestSupport.h"
#include "game/core/cRZDate.h"
#include "game/advisor/tarnwick_goadvisorforbudget.h"
#include "game/advisor/tarnwick_goadvisorforcityplanning.h"
#include "game/advisor/tarnwick_goadvisorforenvironment.h"
#include "game/advisor/tarnwick_gopetitionermanager.h"
#include "game/building/tarnwick_gobusinessdeal.h"
#include "game/advisor/tarnwick_goadvisorfortransportation.h"
#include "game/net/tarnwick_gotransitlayer.h"
#include "game/advisor/tarnwick_goadvisorforutilities.h"
#include "game/building/tarnwick_gorewardbuilding.h"
#include "game/land/tarnwick_gobuildinglayer.h"
#include "game/sim/tarnwick_govalve.h"
#include "platform/object/objVariable.h"

namespace {

using namespace advtest;

// Fixture with a started, paused city and two of its advisors, whose advice queues are emptied
// first. The tests write the advisors' figures directly, call the monthly or weekly steps by hand
// and look for advice ids in the queue, so an id found there comes from the test's own calls. The
// advisors belong to the city and are not released here.
class AdvisorLayerTest : public AdvisorTest {
protected:
  void SetUp() override {
    AdvisorTest::SetUp();
    start(kPaused);
    transport = hxCast<goAdvisorForTransportation>(city->getAdvisor(kAdvisor_Transportation));
    environment = hxCast<goAdvisorForEnvironment>(city->getAdvisor(kAdvisor_Environment));
    // hxCast yields null for an object of another class, so a wrong advisor stops the set-up here,
    // before the pointers are used.
    ASSERT_TRUE(transport && environment);
    transport->mAdviceQueue->RestoreAdvice();
    environment->mAdviceQueue->RestoreAdvice();
  }
  // The ids queued as advice, in queue order.
  static std::vector<uint32_t> ids(const goAdvisor* a) {
    // Comparing the whole vector catches surplus ids and a wrong order, which a lookup of single
    // ids would miss.
    std::vector<uint32_t> out;
    for (const Advice* r = a->mAdviceQueue->First(); r; r = a->mAdviceQueue->Next(r)) out.push_back(r->messageID);
    return out;
  }

  goAdvisorForTransportation* transport = nullptr;
  goAdvisorForEnvironment* environment = nullptr;
};

// The work is split in two: the month step only arms the pass, and the following week step runs it
// and clears the flag.
TEST_F(AdvisorLayerTest, TheMonthStepArmsAndTheWeekStepRuns) {
  EXPECT_TRUE(transport->Simulate(kExecutionInterval_Year));
  EXPECT_FALSE(transport->IsPassArmed()) << "the year step neither arms nor runs";
  transport->Simulate(kExecutionInterval_Month);
  EXPECT_TRUE(transport->IsPassArmed());
  // No roads, highways, rails or subways: the state in which the pass has to load advice 291.
  transport->mRoadTiles = transport->mHighwayTiles = transport->mRailTiles = transport->mSubwayTiles = 0;
  transport->Simulate(kExecutionInterval_Week);  // same day: the pass runs
  EXPECT_FALSE(transport->IsPassArmed());
  EXPECT_TRUE(transport->CheckQueForAdvice(291)) << "the pass loaded the no-road advice";
}

TEST_F(AdvisorLayerTest, LoadersMarkCurrentReplaceLimitedAndRestoreEmpties) {
  EXPECT_TRUE(transport->LoadAdvice(7));
  // A plain load refuses an id that is already queued and returns false, while the limited load
  // below succeeds a second time for id 8 and still leaves one record of it.
  EXPECT_FALSE(transport->LoadAdvice(7));
  EXPECT_EQ(ids(transport), (std::vector<uint32_t>{7}));
  EXPECT_TRUE(transport->LoadAdviceLimited(8, 0, 2));
  Advice* first = transport->mAdviceQueue->Find(8);
  EXPECT_TRUE(transport->LoadAdviceLimited(8, 0, 2));
  EXPECT_NE(transport->mAdviceQueue->Find(8), nullptr);
  EXPECT_EQ(ids(transport), (std::vector<uint32_t>{7, 8}));
  (void)first;

  // This flag switches advice on and off for the advisor. It is set back to 1 below so that the
  // later checks do not run with advice blocked.
  city->m_tutorialFlag1 = 0;
  EXPECT_FALSE(transport->LoadAdvice(9)) << "the advice flag is off";
  EXPECT_TRUE(transport->LoadHelp(9000)) << "help loads regardless";
  city->m_tutorialFlag1 = 1;

  List<TokenString> headers;
  // Type 5 has no headers to give here: the call reports false and leaves the list empty.
  EXPECT_FALSE(transport->GetHeaders((e_AdviceType)5, headers));
  EXPECT_EQ(headers.getCount(), 0);
  EXPECT_EQ(goAdvisor::GetOrdinanceAdviceId(goOrdinanceLayer::kOrdinance_WaterMeters), 73u);
  // An ordinance without an advice of its own maps to 0, so 0 must not be used as a real advice
  // id.
  EXPECT_EQ(goAdvisor::GetOrdinanceAdviceId((goOrdinanceLayer::e_Ordinance)42), 0u);

  // A restored city keeps no advice and rebuilds help and ordinances empty.
  transport->Shutdown();
  // Shutdown followed by Init(false) stands for restoring a city. Advice 7 and 8 and the help
  // entry 9000 loaded above are gone, while the standard help entry 6000 is there again.
  ASSERT_TRUE(transport->Init(false));
  EXPECT_EQ(transport->mAdviceQueue->Count(), 0);
  EXPECT_FALSE(transport->CheckQueForMessage(kAdvice_Help, 9000));
  EXPECT_TRUE(transport->CheckQueForMessage(kAdvice_Help, 6000));
  EXPECT_EQ(transport->mOrdinanceQueue->Count(), 0);
}

TEST_F(AdvisorLayerTest, TransportationBandsAndInventions) {
  struct Case {
    uint8_t roadFunding;
    float damage;
    uint8_t railFunding;
    uint32_t road, rail;
  };
  // Road funding above 110 gives 89 and exactly 110 gives 90. At 80 the damage decides: 0.15 still
  // gives 91 and 0.16 gives 92, while funding of 75 gives 92 without damage. Rail funding gives 95
  // at both 90 and 110, 96 at 89 and 94 at 111. Road and rail are judged separately, so one row
  // tests a band of each.
  const Case cases[] = {{110, 0.0f, 90, 90, 95},  {111, 0.0f, 89, 89, 96},  {80, 0.15f, 110, 91, 95},
                        {80, 0.16f, 111, 92, 94}, {75, 0.0f, 111, 92, 94}};
  transport->mRoadTiles = transport->mRailTiles = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.roadFunding);
    // Without this, advice from an earlier row could satisfy a later one: 95 is expected in the
    // first row and again in the third.
    transport->mAdviceQueue->RestoreAdvice();
    transport->mRoadFunding = c.roadFunding;
    transport->mTransitDamage = c.damage;
    transport->mRailFunding = c.railFunding;
    transport->CheckOnAdvice();
    EXPECT_TRUE(transport->CheckQueForAdvice(c.road));
    EXPECT_TRUE(transport->CheckQueForAdvice(c.rail));
  }

  for (uint32_t year : {1900u, 1950u}) {
    SCOPED_TRACE(year);
    // The simulation date is a day number, here that of 1 January of the year under test.
    city->SetSimDate(cRZDate(1u, 1u, year).DayNumber());
    // Cleared so that the answers come from SimulationBegin for this date and not from the
    // previous year in the loop. In 1900 both inventions must be missing, in 1950 both present;
    // the years 1920 and 1930 themselves are not tried.
    transport->mInvention2Available = transport->mInvention3Available = false;
    transport->SimulationBegin();
    EXPECT_EQ(transport->InventionAvailable(goAdvisorForTransportation::kInvention2), year >= 1920);
    EXPECT_EQ(transport->InventionAvailable(goAdvisorForTransportation::kInvention3), year >= 1930);
    EXPECT_FALSE(transport->InventionAvailable(goAdvisorForTransportation::kInvention1));
    EXPECT_FALSE(transport->InventionAvailable(goAdvisorForTransportation::kInvention4));
  }
}

// Follows one warning through its life: withheld without text, posted once, kept while the state
// lasts, and withdrawn when a road exists.
TEST_F(AdvisorLayerTest, NoRoadPostsOneWarningLine) {
  transport->DoTicker(kExecutionInterval_Week);
  EXPECT_EQ(Ticker::_GetMessage(280), nullptr) << "no text, no line";
  strings({{0xC25B11C3, 280}});
  transport->mRoadTiles = 0;
  transport->DoTicker(kExecutionInterval_Week);
  // The uid identifies this particular posting, so an equal uid after the next call proves that
  // the line was left alone and not withdrawn and posted anew. A missing line gives 0 and fails
  // the check below without a null access.
  const uint32_t uid = Ticker::_GetMessage(280) ? Ticker::_GetMessage(280)->mUid : 0;
  ASSERT_NE(uid, 0u);
  transport->DoTicker(kExecutionInterval_Week);
  EXPECT_EQ(Ticker::_GetMessage(280)->mUid, uid) << "not posted again while queued";
  EXPECT_EQ(Ticker::GetQueue(1).getCount(), 1);
  // A road laid: the warning is withdrawn at the next look.
  ASSERT_NE(city->m_transitLayer, nullptr);
  // The road is entered in the transit layer, not in the advisor's own mRoadTiles, so the
  // withdrawal shows that the ticker step follows the layer's count.
  city->m_transitLayer->mRoadCount = 3;
  transport->DoTicker(kExecutionInterval_Week);
  EXPECT_FALSE(Ticker::IsShown(0xC25B11C3, 280));
  EXPECT_EQ(Ticker::GetMessageCount(), 0);
}

TEST_F(AdvisorLayerTest, EnvironmentWaterAirAndGarbage) {
  // 100 is the smallest population that gets advice here; the end of the test shows that 99 gets
  // none.
  environment->mPopulation = 100;
  environment->mWaterTreatmentAvailable = true;
  environment->mAvgWaterPollution = environment->mWaterHigh;  // at the threshold: the lower band
  // The air threshold itself does not count as polluted, just as the water threshold still belongs
  // to the lower band, so both comparisons are strict.
  environment->mAvgAirPollution = environment->mAirLow;
  environment->CheckOnAdvice();
  EXPECT_TRUE(environment->CheckQueForAdvice(123));
  EXPECT_FALSE(environment->CheckQueForAdvice(124));
  EXPECT_FALSE(environment->CheckQueForAdvice(127)) << "at the air threshold: no air advice";

  struct Garbage {
    uint32_t year;
    bool accumulating;
    int64_t in;
    uint32_t advice;
  };
  // The limit for the last two rows: 1000 coming in still fits and gives 120, while 1001 is too
  // much and gives 248.
  environment->mDisposalCapacity = 1000;
  // While garbage accumulates, the year picks the advice: 118 up to 1919, 239 from 1920 to 1969,
  // 240 from 1970 to 1982 and 241 from 1983. Without accumulation the amount coming in is compared
  // with the disposal capacity instead.
  const Garbage cases[] = {{1919, true, 0, 118},     {1920, true, 0, 239},     {1969, true, 0, 239},
                           {1970, true, 0, 240},     {1982, true, 0, 240},     {1983, true, 0, 241},
                           {1990, false, 1000, 120}, {1990, false, 1001, 248}};
  for (const Garbage& g : cases) {
    SCOPED_TRACE(g.year);
    environment->mAdviceQueue->RestoreAdvice();
    environment->mYear = g.year;
    environment->mGarbageAccumulating = g.accumulating;
    environment->mGarbageIn = g.in;
    environment->CheckOnAdvice();
    EXPECT_TRUE(environment->CheckQueForAdvice(g.advice));
  }
  // The rest stays as the last row left it, which raised 248, so the empty queue is due to the
  // population alone.
  environment->mPopulation = 99;
  environment->mAdviceQueue->RestoreAdvice();
  environment->CheckOnAdvice();
  EXPECT_EQ(environment->mAdviceQueue->Count(), 0);
}

TEST_F(AdvisorLayerTest, UtilitiesPowerBandsConnectionsWaterAndAgeing) {
  auto* u = hxCast<goAdvisorForUtilities>(city->getAdvisor(kAdvisor_Utilities));
  ASSERT_NE(u, nullptr);
  // Ids in want must be queued and ids in not_ must be absent; an id in neither list is left
  // unchecked. The trailing underscore is needed because "not" is an operator word in C++.
  struct Case {
    const char* what;
    bool had;  // a plant stood once
    int32_t plants, needed;
    uint32_t capacity, used;
    int32_t unpowered, powered;
    uint32_t buildings, dry;
    int32_t aging;
    std::vector<uint32_t> want, not_;
  };
  // The first two rows differ only in whether a plant once stood, which turns 270 into 273. Usage
  // of exactly 95 of 100 must not raise 15, and exactly 40 must not raise 17, though 41 does. One
  // ageing plant is too few for 256 and two are enough. In the last row 20 dry buildings out of a
  // total of 0 must raise neither 27 nor 28.
  const Case cases[] = {
      {"no plant yet", false, 0, 0, 0, 0, 0, 0, 0, 0, 0, {270}, {273, 14, 19, 20, 17}},
      {"the plant lost", true, 0, 0, 0, 0, 0, 0, 0, 0, 0, {273}, {270, 14, 19, 20, 17}},
      {"exactly 95 %: the 85 % band", true, 4, 10, 100, 95, 0, 30, 0, 0, 1, {}, {15, 9, 17, 256, 270, 273}},
      {"exactly 40 %: nothing", true, 4, 10, 100, 40, 11, 30, 0, 0, 2, {20, 256}, {17, 19}},
      {"16 of 30 unpowered", true, 4, 10, 100, 41, 16, 30, 0, 20, 0, {17, 19}, {20, 27, 28}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    u->mAdviceQueue->RestoreAdvice();
    u->mHadPowerPlant = c.had;
    u->mPowerPlantCount = c.plants;
    u->mPowerNeeded = c.needed;
    u->mPowerCapacity = c.capacity;
    u->mPowerUsed = c.used;
    u->mUnpowered = c.unpowered;
    u->mPowered = c.powered;
    // Water use stays at 10 of 100 in every row, so it cannot cause the differences between them.
    u->mWaterCapacity = 100;
    u->mWaterUsage = 10;
    u->mBuildings = c.buildings;
    u->mBuildingsDry = c.dry;
    u->mAgingPlants = c.aging;
    u->CheckOnAdvice();
    for (uint32_t id : c.want) EXPECT_TRUE(u->CheckQueForAdvice(id)) << id;
    for (uint32_t id : c.not_) EXPECT_FALSE(u->CheckQueForAdvice(id)) << id;
    // At this load either of two ids is accepted, which the want list cannot express because it
    // demands all of its entries.
    if (c.used == 95) {
      EXPECT_TRUE(u->CheckQueForAdvice(16) || u->CheckQueForAdvice(10));
    }
  }
}

TEST_F(AdvisorLayerTest, BudgetBandsAtTheirEdges) {
  auto* b = hxCast<goAdvisorForBudget>(city->getAdvisor(kAdvisor_Budget));
  ASSERT_NE(b, nullptr);
  struct Case {
    int64_t funds, income, expenses;
    uint32_t population;
    std::vector<uint32_t> want, not_;
  };
  // The fourth row's funds of 4500 equal 3L, so L is 1500 and the third row's 3000 lies inside the
  // band. Below zero the treasury decides: -80000 gives 293 for a small city and 74 for 60000
  // people, one unit less gives 205, and -100000 gives 206.
  const Case cases[] = {
      {10000, 1100, 1000, 0, {}, {68, 69, 208, 269}},      // income exactly E x 110 / 100: balanced
      {10000, 1101, 1000, 0, {68}, {}},
      {3000, 980, 1000, 0, {269}, {69, 208}},               // exactly E x 98 / 100: balanced, L < F < 3L
      {4500, 990, 1000, 0, {}, {269}},                      // F = 3L: no balance advice
      {0, 1000, 1000, 0, {}, {73, 206, 205, 293, 74}},      // funds 0: no treasury advice
      {-80000, 1000, 1000, 10, {293}, {205}},
      {-80000, 1000, 1000, 60000, {74}, {205}},
      {-80001, 1000, 1000, 10, {205}, {293}},
      {-100000, 1000, 1000, 10, {206}, {205}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.funds);
    b->mAdviceQueue->RestoreAdvice();
    b->mTotalFunds = c.funds;
    b->mEstIncome = c.income;
    b->mEstExpenses = c.expenses;
    b->mPopulation = c.population;
    b->CheckOnAdvice();
    for (uint32_t id : c.want) EXPECT_TRUE(b->CheckQueForAdvice(id)) << id;
    for (uint32_t id : c.not_) EXPECT_FALSE(b->CheckQueForAdvice(id)) << id;
  }
  // A tax rate of 1 with a steep modifier gives the second advice, 0 the third.
  b->mAdviceQueue->RestoreAdvice();
  b->mPopulation = 10;
  b->mResTaxModifier = -0.2f;
  b->mResTaxRate = 1;
  b->mComTaxModifier = -0.2f;
  b->mComTaxRate = 0;
  // A positive modifier is enough for 64; no industrial tax rate is set for it.
  b->mIndTaxModifier = 0.1f;
  b->CheckOnAdvice();
  EXPECT_TRUE(b->CheckQueForAdvice(57));
  EXPECT_TRUE(b->CheckQueForAdvice(60));
  EXPECT_TRUE(b->CheckQueForAdvice(64));
}

// Runs a business deal across two advisors: budget counts the poor months and makes the offer, and
// city planning holds the list that lets the building be placed.
TEST_F(AdvisorLayerTest, ADealComesAfterThreeLowFundsMonths) {
  auto* b = hxCast<goAdvisorForBudget>(city->getAdvisor(kAdvisor_Budget));
  auto* planning = hxCast<goAdvisorForCityPlanning>(city->getAdvisor(kAdvisor_CityPlanning));
  ASSERT_TRUE(b && planning);
  b->SimulationBegin();
  // The city's data lists every deal building among the special buildings.
  SpecialBuildingRecord* special = new SpecialBuildingRecord;
  special->mBuildingClass = &goPrison::s_typeInfo;
  special->mBuildingType = SpecialBuildingRecord::kBusinessDealBuilding;
  ASSERT_TRUE(planning->_addChild(special, nullptr));
  planning->SimulationBegin();
  BusinessDealRecord* deal = new BusinessDealRecord;
  // The same class as in the special building record above; the class is what ties the deal to the
  // building that planning knows.
  deal->mBuildingClass = &goPrison::s_typeInfo;
  deal->mIncome = 500;
  ASSERT_TRUE(b->_addChild(deal, nullptr));
  PetitionerQueue* q = city->m_petitionerManager->GetQueue();
  // Funds of 0 already count as low.
  b->mTotalFunds = 0;
  b->mPopulation = 2000;
  for (int month = 1; month <= 3; ++month) {
    b->CheckForPetitioners();
    // Checks both directions: the petition must be absent after the first and second call and
    // present after the third.
    EXPECT_EQ(q->Find(210) != nullptr, month == 3) << month;
  }
  EXPECT_EQ(q->Find(210)->messageGroup, 0xA2FFF341u);
  EXPECT_EQ(b->mLowFundsMonths, 3) << "an offer does not reset the count";
  b->CheckForPetitioners();
  EXPECT_EQ(b->mLowFundsMonths, 0) << "a pending deal does";

  // Answer 1 accepts. The manager passes it on, the building enters the planning advisor's reward
  // list and the petition leaves the queue.
  city->m_petitionerManager->PetitionerButtonPressed(210, 1);
  EXPECT_TRUE(planning->IsBusinessDealBuildingInRewardList(&goPrison::s_typeInfo));
  EXPECT_EQ(q->Find(210), nullptr);
  // The agreed 500 a month is not counted on acceptance; it depends on the building standing.
  EXPECT_EQ(b->GetTotalMonthlyBusinessDealIncome(), 0) << "no building stands";
  EXPECT_FALSE(planning->PreventBuildingPlacement(&goPrison::s_typeInfo, -1)) << "the accepted deal may be placed";
}

// Adds the city planning advisor to the started city, with helpers for its special building
// records and for loose buildings. The buildings are not placed on the map: tests report them to
// the advisor themselves through OccupantInserted and OccupantRemoved.
class CityPlanningTest : public AdvisorLayerTest {
protected:
  void SetUp() override {
    AdvisorLayerTest::SetUp();
    planning = hxCast<goAdvisorForCityPlanning>(city->getAdvisor(kAdvisor_CityPlanning));
    ASSERT_NE(planning, nullptr);
    planning->mAdviceQueue->RestoreAdvice();
  }
  void TearDown() override {
    // The fixture owns the buildings it made and destroys them while the city still exists, before
    // the base tear-down.
    for (goOccupant* o : made) o->destroy();
    AdvisorLayerTest::TearDown();
  }
  // Adds a record as a child of the planning advisor and returns it so that the test can watch its
  // flags. Special marks a reward that is offered only through the answer to its petition.
  SpecialBuildingRecord* record(const Class* cls, uint32_t people, uint32_t message, bool special) {
    SpecialBuildingRecord* r = new SpecialBuildingRecord;
    r->mBuildingClass = cls;
    r->mMinPopulation = people;
    r->mMessageID = message;
    r->mSpecialCase = special;
    EXPECT_TRUE(planning->_addChild(r, nullptr));
    return r;
  }
  template <class B>
  B* building(const char* dataFile = nullptr) {
    B* b = new B;
    made.push_back(b);
    // Only landmarks need a file, because the advisor tells them apart by data file and not by
    // class.
    if (dataFile) b->_setDataFile(File::registerFilename(dataFile, true));
    return b;
  }
  goAdvisorForCityPlanning* planning = nullptr;
  std::vector<goOccupant*> made;
};

TEST_F(CityPlanningTest, RewardOffersAppearLapseAndAnswerTheirPetitions) {
  SpecialBuildingRecord* mayor = record(&goMayorHouse::s_typeInfo, 2000, 1, false);
  SpecialBuildingRecord* lighthouse = record(&goLighthouse::s_typeInfo, 5000, 139, true);
  SpecialBuildingRecord* park = record(&goNationalPark::s_typeInfo, 5000, 136, true);
  PetitionerQueue* q = city->m_petitionerManager->GetQueue();
  for (const Class* cls : {&goMayorHouse::s_typeInfo, &goLighthouse::s_typeInfo})
    EXPECT_TRUE(planning->PreventBuildingPlacement(cls, -1)) << "withheld until offered";
  EXPECT_FALSE(planning->PreventBuildingPlacement(&goStatue::s_typeInfo, -1)) << "a class without record";

  // One below the mayor's house limit of 2000, while the industrial supply meets the lighthouse
  // limit of 5000 exactly, which shows that the limit itself is enough.
  planning->P = 1999;
  planning->supplyI = 5000;
  planning->nParks = 37;
  planning->CheckForRewardBuildings();
  EXPECT_EQ(q->Find(1), nullptr) << "one inhabitant short";
  ASSERT_NE(q->Find(139), nullptr) << "the lighthouse reads industrial supply";
  ASSERT_NE(q->Find(136), nullptr);
  EXPECT_TRUE(planning->PreventBuildingPlacement(&goLighthouse::s_typeInfo, -1)) << "offered only by the answer";

  // The two conditions change places: the mayor's house now reaches its limit of 2000 and the
  // lighthouse falls one short of 5000.
  planning->P = 2000;
  planning->supplyI = 4999;
  q->Find(136)->seen = true;
  planning->CheckForRewardBuildings();
  ASSERT_NE(q->Find(1), nullptr);
  EXPECT_TRUE(mayor->mOffered) << "the mayor's house is placeable at once";
  EXPECT_FALSE(planning->PreventBuildingPlacement(&goMayorHouse::s_typeInfo, -1));
  EXPECT_EQ(q->Find(139), nullptr) << "a lapsed, unseen offer is withdrawn";
  EXPECT_NE(q->Find(136), nullptr) << "a seen one stays";

  // Answer 2 declines and leaves the reward withheld. Answer 1 offers it, and only for the record
  // whose message id is 136, so the lighthouse stays withheld.
  EXPECT_FALSE(planning->PetitionerCallback(136, 2));
  EXPECT_FALSE(park->mOffered);
  EXPECT_TRUE(planning->PetitionerCallback(136, 1));
  EXPECT_TRUE(park->mOffered);
  EXPECT_FALSE(lighthouse->mOffered);

  // Built, the house is neither placeable again nor offered; its petition goes.
  goMayorHouse* house = building<goMayorHouse>();
  EXPECT_TRUE(planning->OccupantInserted(house));
  EXPECT_TRUE(mayor->mBuilt);
  EXPECT_EQ(q->Find(1), nullptr);
  EXPECT_TRUE(planning->PreventBuildingPlacement(&goMayorHouse::s_typeInfo, -1));
  goMayorHouse* ruin = building<goMayorHouse>();
  // A second object of the same class carrying the destroyed flag. Its removal must not be taken
  // for the loss of the house that still stands.
  ruin->SetOccupancyStateFlag(goBuildingLayer::kDestroyed);
  planning->OccupantRemoved(ruin);
  EXPECT_TRUE(mayor->mBuilt) << "a destroyed copy clears nothing";
  planning->OccupantRemoved(house);
  // The offer outlives the building, so once the house is gone it may be placed again without a
  // new petition.
  EXPECT_FALSE(planning->PreventBuildingPlacement(&goMayorHouse::s_typeInfo, -1));

  // The cheat frees every reward building, not deals.
  record(&goCasino::s_typeInfo, 0, 0, false)->mBuildingType = SpecialBuildingRecord::kBusinessDealBuilding;
  planning->m_rewardCheat = true;
  EXPECT_FALSE(planning->PreventBuildingPlacement(&goLighthouse::s_typeInfo, -1));
  EXPECT_TRUE(planning->PreventBuildingPlacement(&goCasino::s_typeInfo, -1));
}

TEST_F(CityPlanningTest, TenLandmarksEachOnce) {
  char name[32];
  std::vector<goLandmark*> marks;
  for (int i = 0; i < 10; ++i) {
    snprintf(name, sizeof name, "landmark_%d.gvf", i);
    // Registering the same name again has to give the same reference; the refusal of a second copy
    // depends on it.
    const HX_FILE_REF file = File::registerFilename(name, true);
    EXPECT_FALSE(planning->PreventBuildingPlacement(&goLandmark::s_typeInfo, file)) << i;
    marks.push_back(building<goLandmark>(name));
    planning->OccupantInserted(marks.back());
    EXPECT_TRUE(planning->PreventBuildingPlacement(&goLandmark::s_typeInfo, file)) << "a second copy of " << i;
  }
  // This file was never placed, so it is refused because ten landmarks stand, not because it is a
  // duplicate.
  const HX_FILE_REF eleventh = File::registerFilename("landmark_10.gvf", true);
  EXPECT_TRUE(planning->PreventBuildingPlacement(&goLandmark::s_typeInfo, eleventh));
  // Another object with the data file of the fourth landmark, so only its damage flag tells its
  // removal apart from that of the intact one.
  goLandmark* burnt = building<goLandmark>("landmark_3.gvf");
  burnt->SetOccupancyStateFlag(goBuildingLayer::kFireDamaged);
  planning->OccupantRemoved(burnt);
  EXPECT_EQ(planning->GetLandmarkCount(), 10u) << "a fire-damaged landmark frees nothing";
  // Nine landmarks remain, which frees a place and also the name: the eleventh file and landmark 3
  // are both allowed, as neither is inserted between the checks.
  planning->OccupantRemoved(marks[3]);
  EXPECT_FALSE(planning->PreventBuildingPlacement(&goLandmark::s_typeInfo, eleventh));
  EXPECT_FALSE(planning->PreventBuildingPlacement(&goLandmark::s_typeInfo, File::registerFilename("landmark_3.gvf", true)));
}

TEST_F(CityPlanningTest, PopulationBandsAndTheNothingZonedLine) {
  // Mid-size: zones waiting for services.
  for (uint32_t people : {19999u, 20000u, 79999u, 80000u}) {
    planning->mAdviceQueue->RestoreAdvice();
    planning->P = people;
    planning->uR = 31;
    planning->vR = 1;
    planning->fSvcR = 31;
    planning->CheckOnAdvice();
    EXPECT_EQ(planning->CheckQueForAdvice(216), people >= 20000 && people < 80000) << people;
  }
  strings({{StringGroup::kAdviceTicker, 271}});
  planning->DoTicker(kExecutionInterval_Day);
  // Counted after the first tick, so that a second posting of the same line would show as a
  // difference.
  const int lines = Ticker::GetMessageCount();
  EXPECT_NE(Ticker::_GetMessage(271), nullptr);
  planning->DoTicker(kExecutionInterval_Day);
  EXPECT_EQ(Ticker::GetMessageCount(), lines) << "posted once while it waits";
}

TEST_F(CityPlanningTest, DemandWithEveryLotBuiltOnSaysToZoneMore) {
  // Homes: demand now and over the year, fewer empty lots than the threshold.
  const struct {
    uint32_t empty;
    int64_t now, year;
    uint32_t abandonedShops;
    bool homes;
  } cases[] = {{29, 1, 1, 0, true}, {30, 1, 1, 0, false}, {29, 0, 1, 0, false},
               {29, 1, 0, 0, false}, {29, 1, 1, 31, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.empty << " " << c.now << " " << c.year << " " << c.abandonedShops);
    planning->mAdviceQueue->RestoreAdvice();
    planning->P = 2920;
    planning->nRes = 120;
    planning->uR = c.empty;
    planning->vR = c.now;
    planning->aR = c.year;
    planning->f3C = c.abandonedShops;
    planning->CheckOnAdvice();
    EXPECT_EQ(planning->CheckQueForAdvice(202), c.homes);
    EXPECT_EQ(planning->CheckQueForAdvice(201), c.abandonedShops > 0) << "jobs waiting for workers say it instead";
    EXPECT_FALSE(planning->CheckQueForAdvice(203));
  }
  // Shops or factories: either family with demand and no empty lot.
  planning->mAdviceQueue->RestoreAdvice();
  planning->f3C = 0;
  // Without these zeros the homes advice could come as well; with them, 203 has to arise from the
  // values set next.
  planning->vR = planning->aR = 0;
  planning->nInd = 40;
  planning->uI = 3;
  planning->vI = planning->aI = 200;
  planning->uC = 100;
  planning->CheckOnAdvice();
  EXPECT_TRUE(planning->CheckQueForAdvice(203));
  EXPECT_FALSE(planning->CheckQueForAdvice(202));
}

TEST_F(CityPlanningTest, DemandWords) {
  // The variable names follow the pattern of string group and hex id, so these four texts are ids
  // 316 to 319 of the group that also holds the advice bodies.
  writeFile("rci.gvf",
            "String_225ADC6B_0000013C = T(\"strong\");\nString_225ADC6B_0000013D = T(\"moderate\");\n"
            "String_225ADC6B_0000013E = T(\"weak\");\nString_225ADC6B_0000013F = T(\"none\");\n");
  ASSERT_TRUE(m_table.loadVariableFile(File::registerFilename("rci.gvf", true)));
  goValve valve;
  // Only the positive side is divided, into thirds of 2000: 666 is weak, 667 and 1332 are moderate
  // and 1334 is strong. Zero and everything tried below it is none.
  valve.ValveMin = -2000;
  valve.ValveMax = 2000;
  objVariable v;
  const struct {
    int32_t value;
    const char* word;
  } cases[] = {{2000, "strong"}, {1334, "strong"}, {1332, "moderate"}, {667, "moderate"},
               {666, "weak"},    {1, "weak"},        {0, "none"},       {-2000, "none"}};
  for (const auto& c : cases) {
    valve.CurrentValue = c.value;
    goAdvisorForCityPlanning::SetRCIToken(&valve, &v);
    // The type is checked before the text is read, because the utf16 pointer is meaningful only
    // for a value of that type.
    ASSERT_EQ(v.value().getType(), VAL_UTF16);
    std::string text;
    // The cast to char loses nothing here because the four words are plain ASCII. A null pointer
    // ends the loop at once and leaves the text empty.
    for (const unsigned short* u = v.value().data.data.utf16; u && *u; ++u) text += (char)*u;
    EXPECT_EQ(text, c.word) << c.value;
  }
}

}  // namespace
