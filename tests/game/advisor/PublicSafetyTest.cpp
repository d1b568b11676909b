// The public-safety advisor: its advice at the funding and jail edges, the
// strike petitions' answers, and the running disasters' shared news lines,
// focus cycling and damage advice by emergency state.
#include <gtest/gtest.h>

#include "AdvisorTestSupport.h"
#include "engine/ui/uiButton.h"
#include "game/advisor/tarnwick_goadvisorforpublicsafety.h"
#include "game/advisor/tarnwick_gopetitionermanager.h"
#include "game/advisor/tarnwick_tickerstrip.h"
#include "game/disaster/tarnwick_godisastermanager.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "game/sim/tarnwick_godepartmentbudget.h"
#include "support/LogCapture.h"

namespace {

using namespace advtest;

// A disaster of a given kind at a cell, with its damage.
class FakeDisaster : public goDisasterInstance {
public:
  // Starts with one reference owned by the test. The advisor's record adds a second, so RefCount()
  // is 2 while the disaster is recorded and 1 after it has ended.
  FakeDisaster(e_DisasterType t, uint32_t x, uint32_t z, int damaged = 0) : type(t), x(x), z(z), damaged(damaged) {
    AddRef();  // the test's own reference
  }
  // Reports no affected area, which leaves the one cell from GetLocation as the disaster's place.
  bool GetDirectlyAffectedCells(sIGZRectUint32&) override { return false; }
  bool GetLocation(uint32_t& ox, uint32_t& oz) override {
    ox = x, oz = z;
    return true;
  }
  goOccupant* AfflictedOccupant() override { return nullptr; }
  goDisasterManager* Manager() override { return nullptr; }
  bool Tick() override { return true; }
  e_DisasterType GetDisasterID() override { return type; }
  int PanicEffect(uint32_t) override { return 0; }
  int PanicRadius() override { return 0; }
  bool IsActive() override { return true; }
  int NumberOfOccupantsDamaged() override { return damaged; }
  int Cost() override { return 1234; }
  e_DisasterType type;
  uint32_t x, z;
  int damaged;
};

class PublicSafetyTest : public AdvisorTest {
protected:
  void SetUp() override {
    AdvisorTest::SetUp();
    start(kPaused);
    // The cast reaches the concrete advisor, whose funding, crime and jail fields the tests write
    // directly.
    safety = hxCast<goAdvisorForPublicSafety>(city->getAdvisor(kAdvisor_PublicSafety));
    ASSERT_NE(safety, nullptr);
    // Resets the queue so that a later CheckQueForAdvice answers for what the test itself caused.
    safety->mAdviceQueue->RestoreAdvice();
  }
  void TearDown() override {
    // Drops only the test's own references. A disaster the advisor still records lives on through
    // the record's reference until that goes too.
    for (FakeDisaster* d : disasters) d->Release();
    AdvisorTest::TearDown();
  }
  // Creates a disaster and lists it for release in TearDown, so a test may use the pointer to its
  // end without freeing it.
  FakeDisaster* disaster(e_DisasterType t, uint32_t x, uint32_t z, int damaged = 0) {
    disasters.push_back(new FakeDisaster(t, x, z, damaged));
    return disasters.back();
  }
  goAdvisorForPublicSafety* safety = nullptr;
  std::vector<FakeDisaster*> disasters;
};

// Each row sits on or just past a threshold. Police funding of 101 gives advice 162 and 102 gives
// 251, but 102 with crime at 30 instead of 10 gives 306. Fire funding of 100, 101 and 75 gives
// 170, 304 and 169. For the jail, 240 of 300 is exactly 80 % and 241 of 300 is just above it.
TEST_F(PublicSafetyTest, FundingAndJailEdges) {
  struct Case {
    uint8_t police, fire, crime;
    uint32_t inmates, capacity, policeAdvice, fireAdvice;
    bool jailAdvice;
  } cases[] = {{101, 100, 10, 240, 300, 162, 170, false},  // exactly 80 % full: no jail advice
               {102, 101, 10, 241, 300, 251, 304, true},
               {102, 75, 30, 0, 300, 306, 169, false}};
  for (const Case& c : cases) {
    // Clears the advice of the row before, which could otherwise satisfy this row's checks.
    safety->mAdviceQueue->RestoreAdvice();
    safety->mPoliceFunding = c.police;
    safety->mFireFunding = c.fire;
    safety->mAverageCrime = c.crime;
    // One station of each sort, one jail, no strikes, no strike chance and no unhoused criminals:
    // these hold the other inputs still so that the row's values decide the advice.
    safety->mPoliceStations = safety->mFireStations = safety->mJails = 1;
    safety->mPoliceOnStrike = safety->mFireOnStrike = false;
    safety->mPoliceStrikeChance = safety->mFireStrikeChance = 0;
    safety->mUnhousedCriminals = 0;
    safety->mInmates = c.inmates;
    safety->mJailCapacity = c.capacity;
    safety->CheckOnAdvice();
    EXPECT_TRUE(safety->CheckQueForAdvice(c.policeAdvice)) << int(c.police);
    EXPECT_TRUE(safety->CheckQueForAdvice(c.fireAdvice)) << int(c.fire);
    EXPECT_EQ(safety->CheckQueForAdvice(187), c.jailAdvice) << c.inmates;
  }
}

TEST_F(PublicSafetyTest, AcceptedStrikePetitionsRaiseLowFundingOnly) {
  goDepartmentBudget* police = nullptr;
  // The pointer leads to the city's live budget record, so a write here is what the callback reads
  // and changes.
  ASSERT_TRUE(city->m_budgetLayer->GetDepartmentBudget(kPoliceDeptBudgetID, police) && police);
  for (int8_t funding : {int8_t(60), int8_t(110), int8_t(-5)}) {
    police->mFundingPercentage = funding;
    EXPECT_TRUE(safety->PetitionerCallback(159, 1));
    // Funding of 109 or less is lifted to 110: 60 and -5 both become 110, and 110 stays. The value
    // is signed; read as an unsigned byte, -5 would be 251 and would be left alone.
    EXPECT_EQ(police->mFundingPercentage, funding <= 109 ? 110 : funding) << int(funding);
  }
  police->mFundingPercentage = 60;
  safety->PetitionerCallback(159, 2);
  EXPECT_EQ(police->mFundingPercentage, 60) << "the second answer changes nothing";
}

TEST_F(PublicSafetyTest, DisasterLinesAreSharedByKindAndWithdrawnWithTheLast) {
  // A kind without texts gets no line, so the fire lines' texts must be loaded before the first
  // fire starts.
  strings({{0x42C1ED2D, 636}, {0x42C1ED2D, 637}, {0x42C1ED2D, 638}, {0x42C1ED2D, 639},
           {0x42C1ED2D, 640}, {0x42C1ED2D, 641}});
  goBuilding* house = building(1, 1, 5, 5);
  goBuilding* shop = building(1, 1, 9, 9);
  goOccupantManager* surface = city->GetOccupantManager(0);
  // The buildings must stand on (5, 5) and (9, 9) before the fires start there, because that is
  // what makes these two building fires, while (20, 20) stays bare ground.
  ASSERT_TRUE(surface->InsertOccupant(house) && surface->InsertOccupant(shop));
  FakeDisaster* a = disaster(kGZDISASTERID_Fire, 5, 5);
  FakeDisaster* b = disaster(kGZDISASTERID_Fire, 9, 9);
  FakeDisaster* ground = disaster(kGZDISASTERID_Fire, 20, 20);
  safety->DisasterStarted(a);
  safety->DisasterStarted(b);
  safety->DisasterStarted(ground);
  // These point at the advisor's own records, which DisasterEnded removes, so they are read only
  // before the first fire ends.
  const auto* ra = safety->GetDisasters().find(a);
  const auto* rb = safety->GetDisasters().find(b);
  const auto* rg = safety->GetDisasters().find(ground);
  ASSERT_TRUE(ra && rb && rg);
  EXPECT_NE(ra->mTickerId, 0u);
  EXPECT_EQ(ra->mTickerId, rb->mTickerId) << "two building fires share a line";
  EXPECT_NE(rg->mTickerId, ra->mTickerId) << "a fire on bare ground has its own";
  EXPECT_EQ(a->RefCount(), 2);
  // Counted with all three fires running. Ending a leaves the number alone because b still uses
  // the line, ending b takes away one, and the ground fire's line stays until its own end.
  const int lines = Ticker::GetMessageCount();
  safety->DisasterEnded(a);
  EXPECT_EQ(Ticker::GetMessageCount(), lines) << "the line stays while another fire runs";
  safety->DisasterEnded(b);
  EXPECT_EQ(Ticker::GetMessageCount(), lines - 1);
  // Only the test's reference is left once the record has gone.
  EXPECT_EQ(a->RefCount(), 1);
  safety->DisasterEnded(ground);
  for (goBuilding* b : {house, shop}) {
    surface->RemoveOccupant(b);
    disown(b);  // the removal queued it for destruction
  }
}

// A fire's line leaves the strip when the last fire it tells of is out,
// while it is still scrolling, and is not shown again.
TEST_F(PublicSafetyTest, AnEndedFiresLineLeavesTheStripAtOnce) {
  strings({{0x42C1ED2D, 636}, {0x42C1ED2D, 637}, {0x42C1ED2D, 638}, {0x42C1ED2D, 639},
           {0x42C1ED2D, 640}, {0x42C1ED2D, 641}});
  goBuilding* house = building(1, 1, 5, 5);
  goOccupantManager* surface = city->GetOccupantManager(0);
  ASSERT_TRUE(surface->InsertOccupant(house));
  // Without a layout the strip has no size of its own, so the test gives it the width and height
  // it needs to place lines.
  TickerStrip* strip = new TickerStrip;
  strip->setWidth(480.0f);
  strip->setHeight(20.0f);
  // Counts the fire lines on the strip. A line whose button has gone is not counted, and any id
  // from 636 to 641 will do, since the test does not fix which text is posted.
  auto fireLines = [] {
    int n = 0;
    for (const Ticker::ActiveMessage& line : Ticker::GetActiveMessages())
      n += line.mButton.get() && line.mKey == 0x42C1ED2D && line.mId >= 636 && line.mId <= 641;
    return n;
  };
  FakeDisaster* fire = disaster(kGZDISASTERID_Fire, 5, 5);
  safety->DisasterStarted(fire);
  // An update of zero time brings the line on without scrolling it.
  strip->_update(0.0f);
  ASSERT_EQ(fireLines(), 1) << "the warning goes first onto an empty strip";
  safety->DisasterEnded(fire);
  // The line is looked for after one more update, again of zero time, so it cannot have gone by
  // scrolling off.
  strip->_update(0.0f);
  EXPECT_EQ(fireLines(), 0) << "the fire is out";
  // 200 steps of 0.1 move the strip on by 20 in all, giving a repeat left in a queue the chance to
  // come back.
  for (int i = 0; i < 200; ++i) strip->_update(0.1f);
  EXPECT_EQ(fireLines(), 0) << "and its line comes back no more";
  // Destroyed here, ahead of the Ticker::Shutdown() in TearDown, as the strip's lines refer to the
  // ticker's messages.
  strip->destroy();
  surface->RemoveOccupant(house);
  disown(house);
}

// A kind the advisor does not know is logged and still recorded; a kind
// whose strings are missing gets no line and keeps its record.
TEST_F(PublicSafetyTest, UnknownKindsAndMissingStringsKeepTheRecordWithoutALine) {
  twtest::LogCapture log;
  // The cast makes a value outside the known kinds, to reach the branch that logs.
  FakeDisaster* odd = disaster(static_cast<e_DisasterType>(0x12345678u), 3, 3);
  FakeDisaster* quake = disaster(kGZDISASTERID_Earthquake, 4, 4);  // no strings loaded
  const int lines = Ticker::GetMessageCount();
  safety->DisasterStarted(odd);
  EXPECT_TRUE(log.contains("Unknown disaster type in DisasterStarted"));
  safety->DisasterStarted(quake);
  for (FakeDisaster* d : {odd, quake}) {
    const auto* r = safety->GetDisasters().find(d);
    ASSERT_NE(r, nullptr);
    // A ticker id of 0 marks a record without a line.
    EXPECT_EQ(r->mTickerId, 0u);
    EXPECT_EQ(d->RefCount(), 2) << "the record holds its reference";
  }
  EXPECT_EQ(Ticker::GetMessageCount(), lines);
  // Cleared so that the next check can only be met by what DisasterEnded logs.
  log.clear();
  safety->DisasterEnded(odd);
  EXPECT_TRUE(log.contains("Unknown disaster type in DisasterEnded"));
  safety->DisasterEnded(quake);
  EXPECT_EQ(safety->GetDisasters().getCount(), 0u);
  for (FakeDisaster* d : {odd, quake}) EXPECT_EQ(d->RefCount(), 1);
}

TEST_F(PublicSafetyTest, GoToNextCyclesAndTornadoAdviceFollowsTheEmergency) {
  // With no disaster to go to, the call plays the error sound and no goto sound, which matters for
  // the count of nine below.
  safety->GoToNextDisaster(nullptr);
  EXPECT_EQ(grep("sound kRaroUiError").size(), 1u) << "nothing running";
  FakeDisaster* t[3] = {disaster(kGZDISASTERID_Tornado, 1, 1, 4), disaster(kGZDISASTERID_Tornado, 2, 2, 4),
                        disaster(kGZDISASTERID_Tornado, 3, 3, 4)};
  safety->DisasterStarted(t[0]);
  // With a single disaster, the step to the next wraps round to the same one.
  for (int i = 0; i < 3; ++i) {
    safety->GoToNextDisaster(nullptr);
    EXPECT_EQ(safety->GetFocusDisaster(), t[0]) << "one disaster stays the focus";
  }
  safety->DisasterStarted(t[1]);
  safety->DisasterStarted(t[2]);
  // The order is read from the map itself, because it need not be the order in which the disasters
  // started.
  std::vector<goDisasterInstance*> order;
  for (auto* n = safety->GetDisasters().getFirst(); n; n = n->next) order.push_back(n->key);
  // Read afresh, so the loop does not depend on whether starting the other two moved the focus.
  goDisasterInstance* focus = safety->GetFocusDisaster();
  for (int i = 0; i < 6; ++i) {
    safety->GoToNextDisaster(nullptr);
    const auto at = std::find(order.begin(), order.end(), focus) - order.begin();
    // From index 2 the next is (2 + 1) % 3 = 0, the first again; six steps go round the three
    // disasters twice.
    EXPECT_EQ(safety->GetFocusDisaster(), order[(at + 1) % 3]) << "map order, wrapping";
    focus = safety->GetFocusDisaster();
  }
  // Three steps with one disaster and six with three make nine; the first call, with none, is not
  // among them.
  EXPECT_EQ(grep("sound kRaroUiGotoDisaster").size(), 9u);

  // Puts the advisor into the emergency state by calling its handler directly. A damaging tornado
  // that ends now brings advice 143; after onEmergencyEnd the same event brings 144.
  goDisasterLayer::geEmergencyBegin real;
  real.mbDisasterPresent = 1;
  real.mbEmergencyModeOn = true;
  safety->onEmergencyBegin(&real);
  safety->DisasterEnded(t[0]);
  EXPECT_TRUE(safety->CheckQueForAdvice(143));
  safety->onEmergencyEnd(nullptr);
  safety->DisasterEnded(t[1]);
  EXPECT_TRUE(safety->CheckQueForAdvice(144));
  safety->DisasterEnded(t[2]);
  // Ending the last disaster clears the focus, so no pointer to an ended disaster is kept.
  EXPECT_EQ(safety->GetFocusDisaster(), nullptr);
}

}  // namespace
