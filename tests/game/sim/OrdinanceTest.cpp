// The ordinance layer on the fixture city: costs, totals, availability and
// the monthly draw.
#include "game/sim/FixtureCity.h"
#include "game/sim/SaveSupport.h"
#include "game/sim/tarnwick_goordinancelayer.h"
#include "math/Math.h"

namespace simtest {
namespace {

// Drives the city's ordinance layer directly: the tests write its counts and year by hand instead
// of building stations or stops, then read back costs, totals and availability. The draw tests
// first set the date and let the layer take it up, then call the draw until it yields something.
// The last test sends the layer through a file and initialises the copy with extra records
// attached.
typedef goOrdinanceLayer L;

class OrdinanceTest : public FixtureCity {
protected:
  void SetUp() override {
    FixtureCity::SetUp();
    startCity();
    ord = city->m_ordinanceLayer;
    ASSERT_TRUE(ord && ord->IsInitialized());
  }
  // Runs the draw until it makes an ordinance available (or 2000 tries).
  bool drawUntilNew() {
    // One false from the draw does not show that nothing qualifies, so only a long run of them
    // counts as none. A true stops the loop at once, leaving later ordinances for the next call.
    for (int i = 0; i < 2000; ++i)
      if (ord->CheckForNewOrdinances()) return true;
    return false;
  }
  goOrdinanceLayer* ord = nullptr;
};

TEST_F(OrdinanceTest, EveryOrdinanceHasItsRecord) {
  for (uint32_t id = 0; id < L::kOrdinanceCount; ++id) {
    const Ordinance* o = ord->GetOrdinance(id);
    ASSERT_NE(o, nullptr) << id;
    EXPECT_EQ(uint32_t(o->mId), id);
    EXPECT_NE(o->mCostMultiplier, 0u);
  }
  EXPECT_STREQ(ord->GetOrdinance(L::kOrdinance_CPRTraining)->mName, "T( String_C29A6083_00000089 )");
  EXPECT_EQ(ord->GetOrdinance(L::kOrdinance_WaterMeters)->mDateAvailable, 1930u);
}

TEST_F(OrdinanceTest, CostsWithoutPopulation) {
  ord->mPoliceStations = 2;
  struct Case {
    uint32_t id;
    int32_t cost;
  };
  // Costs are signed, with spending negative: two police stations put the curfew at -3, which is
  // booked below as an expense of 3. The unknown id 99 costs 0.
  const Case cases[] = {{L::kOrdinance_CPRTraining, -1}, {L::kOrdinance_Gambling, 0},  {L::kOrdinance_YouthCurfew, -3},
                        {L::kOrdinance_LeafBurningBan, 0}, {L::kOrdinance_SmokeDetectors, -1}, {99, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(ord->GetOrdinanceCost(c.id), c.cost);
  }
}

TEST_F(OrdinanceTest, EnactingAndRepealingMoveTheTotals) {
  ord->mPoliceStations = 2;
  ASSERT_TRUE(ord->SetOrdinance(L::kOrdinance_YouthCurfew, true));
  EXPECT_EQ(ord->GetMonthlyExpense(), 3);
  ASSERT_TRUE(ord->SetOrdinance(L::kOrdinance_YouthCurfew, true));  // already on
  EXPECT_EQ(ord->GetMonthlyExpense(), 3);
  ord->mPoliceStations = 7;  // repealing takes back what was booked
  ASSERT_TRUE(ord->SetOrdinance(L::kOrdinance_YouthCurfew, false));
  EXPECT_EQ(ord->GetMonthlyExpense(), 0);
  // Repealing also clears the booked cost in the record, so nothing is left to take back twice.
  EXPECT_EQ(ord->GetOrdinance(L::kOrdinance_YouthCurfew)->mCost, 0);
  EXPECT_FALSE(ord->SetOrdinance(L::kOrdinance_MAX, true));
  EXPECT_FALSE(ord->QueryOrdinanceOn(L::kOrdinance_MAX));
}

TEST_F(OrdinanceTest, DatedOrdinancesAtTheStartAndDuringPlay) {
  city->SetSimDate(cRZDate(1u, 1u, 1970u).DayNumber());
  // The start counts the current year as reached, so a 1970 ordinance is available on 1 January
  // 1970; the draw further down wants a strictly earlier year.
  ASSERT_TRUE(ord->SimulationBegin());
  EXPECT_TRUE(ord->QueryOrdinanceAvailable(L::kOrdinance_CPRTraining));      // 1970
  EXPECT_TRUE(ord->QueryOrdinanceAvailable(L::kOrdinance_ConservationCorps));  // 1915
  EXPECT_FALSE(ord->QueryOrdinanceAvailable(L::kOrdinance_CarPool));          // 1980
  EXPECT_FALSE(ord->QueryOrdinanceAvailable(L::kOrdinance_YouthCurfew));      // condition only
  EXPECT_TRUE(ord->QueryOrdinanceAvailableAndOff(L::kOrdinance_CPRTraining));

  // 1980 is not strictly earlier than 1980.
  city->SetSimDate(cRZDate(6u, 1u, 1980u).DayNumber());
  ord->GetOrdinanceData();
  EXPECT_FALSE(drawUntilNew());
  city->SetSimDate(cRZDate(1u, 1u, 1981u).DayNumber());
  ord->GetOrdinanceData();
  // The sum over these four lists must grow by exactly one, whichever of them receives the new
  // ordinance.
  const uint32_t before = ord->GetOrdinanceListSize(6) + ord->GetOrdinanceListSize(4) + ord->GetOrdinanceListSize(2) +
                          ord->GetOrdinanceListSize(3);
  ASSERT_TRUE(drawUntilNew());  // one at a time, in id order
  EXPECT_TRUE(ord->QueryOrdinanceAvailable(L::kOrdinance_CarPool));
  EXPECT_FALSE(ord->QueryOrdinanceAvailable(L::kOrdinance_CarSmogging));
  EXPECT_EQ(ord->GetOrdinanceListSize(6) + ord->GetOrdinanceListSize(4) + ord->GetOrdinanceListSize(2) +
                ord->GetOrdinanceListSize(3),
            before + 1);
}

TEST_F(OrdinanceTest, ConditionsNeedTheirCounts) {
  // Only the conditional ones can still qualify in 1950.
  city->SetSimDate(cRZDate(1u, 1u, 1950u).DayNumber());
  ASSERT_TRUE(ord->SimulationBegin());
  // Marking each dated ordinance available leaves the draw only the conditional ones to find.
  for (uint32_t id = 0; id < L::kOrdinanceCount; ++id)
    if (ord->GetOrdinance(id)->mDateAvailable != L::kConditionOnly)
      const_cast<Ordinance*>(ord->GetOrdinance(id))->mAvailable = true;
  // Called before the counts and the year are set by hand, so that what it gathers from the city
  // cannot replace them.
  ord->GetOrdinanceData();
  ord->mBusStops = 2;
  ord->mAirports = 1;
  ord->mYear = 1960;
  // Two bus stops are too few and 1960 is too early for the airport's ordinance; 1961 is enough.
  EXPECT_FALSE(drawUntilNew());
  ord->mYear = 1961;
  ASSERT_TRUE(drawUntilNew());
  EXPECT_TRUE(ord->QueryOrdinanceAvailable(L::kOrdinance_AerospaceIncentive));
  // The third stop qualifies two ordinances, and each successful draw releases one of them.
  ord->mBusStops = 3;
  ASSERT_TRUE(drawUntilNew());
  EXPECT_TRUE(ord->QueryOrdinanceAvailable(L::kOrdinance_ShuttleService));
  ASSERT_TRUE(drawUntilNew());
  EXPECT_TRUE(ord->QueryOrdinanceAvailable(L::kOrdinance_SubsidizedTransit));
}

TEST_F(OrdinanceTest, ListsOfAnAdvisor) {
  const Ordinance* out[L::kOrdinanceCount] = {};
  // An unknown advisor gives false and leaves the output array untouched.
  EXPECT_FALSE(ord->GetOrdinanceList(out, 42));
  EXPECT_EQ(out[0], nullptr);
  const uint32_t n = ord->GetOrdinanceListSize(1);
  if (n > 0) {
    ASSERT_TRUE(ord->GetOrdinanceList(out, 1));
    for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(out[i]->mAdvisorId, 1u);
  }
}

TEST_F(OrdinanceTest, SavedOrdinancesComeBackAndBadRecordsAreDropped) {
  ord->mPoliceStations = 2;
  ASSERT_TRUE(ord->SetOrdinance(L::kOrdinance_YouthCurfew, true));
  ASSERT_TRUE(ord->SetOrdinance(L::kOrdinance_Gambling, true));
  // Available but not enacted, so the reload has to keep the two states apart.
  const_cast<Ordinance*>(ord->GetOrdinance(L::kOrdinance_CarPool))->mAvailable = true;

  goOrdinanceLayer* loaded = hxCast<goOrdinanceLayer>(reloadThroughFile(ord, m_dir + "/ordinances.sav"));
  ASSERT_NE(loaded, nullptr);
  // A second record of one ordinance and a record of an unknown id come
  // with the saved ones; the first record of an id wins.
  auto* second = new Ordinance;
  second->mId = L::kOrdinance_YouthCurfew;
  auto* unknown = new Ordinance;
  unknown->mId = L::e_Ordinance(77);
  // The extra records must be attached before _Init, which sorts out the children; coming after
  // the saved ones, they lose to them.
  ASSERT_TRUE(loaded->_addChild(second, nullptr));
  ASSERT_TRUE(loaded->_addChild(unknown, nullptr));
  ASSERT_TRUE(loaded->_Init(false));
  for (uint32_t id = 0; id < L::kOrdinanceCount; ++id) {
    SCOPED_TRACE(id);
    ASSERT_NE(loaded->GetOrdinance(id), nullptr);
    expectSameValues(ord->GetOrdinance(id), loaded->GetOrdinance(id));
  }
  // Counts the child nodes themselves, because a lookup by id would return one record even if the
  // duplicate were still attached.
  unsigned curfews = 0;
  for (objNode* c = loaded->getChildren(); c; c = c->getNext())
    if (Ordinance* o = hxCast<Ordinance>(c)) curfews += o->mId == L::kOrdinance_YouthCurfew;
  EXPECT_EQ(curfews, 1u);
  EXPECT_TRUE(loaded->QueryOrdinanceOn(L::kOrdinance_YouthCurfew));
  loaded->destroy();
}

}  // namespace
}  // namespace simtest
