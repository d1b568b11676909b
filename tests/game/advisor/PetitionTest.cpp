// Petitions: the queue's housekeeping, seen and used marks, the dialog's
// details, a loaded queue, and the petitioner manager's rules and answers on
// a started city.
#include <gtest/gtest.h>

#include "AdvisorTestSupport.h"
#include "game/advisor/tarnwick_gopetitionermanager.h"
#include "game/sim/tarnwick_goauralayer.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/sim/tarnwick_goordinancelayer.h"

namespace {

using namespace advtest;

// Runs petitions against a started, paused city. SetUp fetches the city's petitioner manager and
// its queue, add() registers records straight into that queue, and each test then drives the queue
// or the manager and reads the outcome from the records, the budget or the ticker. The queue may
// delete a record during housekeeping, so a pointer from add() is good only while its record is
// queued; a record that may be gone is looked up again by id.
class PetitionTest : public AdvisorTest {
protected:
  void SetUp() override {
    AdvisorTest::SetUp();
    start(kPaused);
    manager = city->m_petitionerManager;
    ASSERT_NE(manager, nullptr);
    queue = manager->GetQueue();
    ASSERT_NE(queue, nullptr);
  }
  Petitioner* add(uint32_t id, uint16_t wait, bool seen = false) {
    Petitioner* p = new Petitioner;
    p->petitionerID = id;
    p->waitTime = wait;
    p->seen = seen;
    // The queue owns the record from here on: housekeeping deletes it, and the tests never do.
    queue->RegisterPetitionerWithQueue(p);
    return p;
  }
  // Makes the ordinance available and sets it on or off directly in the layer's record. The cast
  // is needed because GetOrdinance returns it const.
  void available(uint32_t ordinance, bool on) {
    Ordinance* o = const_cast<Ordinance*>(city->m_ordinanceLayer->GetOrdinance(ordinance));
    ASSERT_NE(o, nullptr);
    o->mAvailable = true;
    o->mOn = on;
  }

  goPetitionerManager* manager = nullptr;
  PetitionerQueue* queue = nullptr;
};

TEST_F(PetitionTest, HousekeepingKeepsWaitingPetitionsAndDropsAgedOnes) {
  Petitioner* open = add(1, 120);
  Petitioner* answered = add(2, 120, true);
  // One short of its wait of 120: the first pass counts it to 120 and keeps it, the second deletes
  // it.
  answered->timeCounter = 119;
  Petitioner* once = add(3, 0);
  once->showOnce = true;
  for (int pass = 0; pass < 2; ++pass) {
    // Housekeeping deletes a record that is not current whatever its age, so the marks are set
    // again before each pass to leave ageing as the only cause.
    for (Petitioner* p = queue->First(); p; p = queue->Next(p)) p->isCurrent = true;
    queue->DoHouseKeeping();
    if (pass == 0) {
      EXPECT_EQ(answered->timeCounter, 120);
    }
  }
  EXPECT_EQ(queue->Find(2), nullptr) << "deleted on the pass after reaching its wait";
  // An unseen petition does not age: its counter is still 0 after two passes.
  EXPECT_EQ(open->timeCounter, 0);
  EXPECT_FALSE(once->seen) << "a once petition without wait is never aged out";
  EXPECT_EQ(queue->GetPetitionerCount(), 2u);
  queue->CleanPetitionerFlags();
  queue->DoHouseKeeping();
  EXPECT_EQ(queue->Find(1), nullptr) << "not current: deleted";
}

TEST_F(PetitionTest, SeenUsedAndTheDialogsDetails) {
  // Loaded before add(), because registering a petition is what posts its headline.
  strings({{0x026DD322, 20}, {0x826DD2D0, 20}, {0xC26DD29B, 20}});
  Petitioner* noWait = add(20, 0);
  EXPECT_NE(noWait->tickerID, 0u);
  // Marking this petition with a wait of 0 as seen returns false and leaves the headline up;
  // SetPetitionerUsed below is what takes it down.
  EXPECT_FALSE(queue->SetPetitionerSeen(20));
  EXPECT_NE(noWait->tickerID, 0u) << "its line stays";

  // The same id is queued twice, a seen record ahead of an unseen one, so the dialog's lookup
  // succeeds only by passing over the first.
  add(21, 5, true);
  add(21, 5);
  EXPECT_EQ(queue->Find(21)->tickerID, 0u) << "a seen petition posts no headline";
  PetitionData d;
  ASSERT_TRUE(manager->GetPetitionerStructureFromID(21, d)) << "the seen record before it is skipped";
  EXPECT_FALSE(manager->GetPetitionerStructureFromID(22, d));

  PetitionData text;
  ASSERT_TRUE(manager->GetPetitionerStructureFromID(20, text));
  // The token carries the id in hex: 20 is 0x14.
  EXPECT_STREQ(text.mName.mToken, "T( String_826DD2D0_00000014 )");
  EXPECT_EQ(text.mBody.mId, 0u);
  EXPECT_STREQ(text.mBody.mToken, "");
  EXPECT_EQ(text.mAdvisorId, 0u);
  EXPECT_EQ(text.mPicture, 17u);
  EXPECT_EQ(manager->GetPetitionerStringGroup(kPetitionerString_Ticker, 20), 0x026DD322u);
  EXPECT_EQ(manager->GetPetitionerStringGroup(kPetitionerString_Ticker, 21), 0u);

  EXPECT_TRUE(queue->SetPetitionerUsed(20));
  EXPECT_TRUE(noWait->seen && noWait->showOnce);
  EXPECT_EQ(noWait->tickerID, 0u);

  add(0, 0);
  // Id 0 stands for no petition, so the step after loading drops such a record.
  queue->_postLoadObject(nullptr, false);
  EXPECT_EQ(queue->Find(0), nullptr);
}

TEST_F(PetitionTest, RulesNeedAHundredPeopleAndTheirYears) {
  // A queued rule petition is marked current by its rule, never drawn again.
  add(115, 120);
  // Available but off, so that population and year alone decide the three cases.
  available(goOrdinanceLayer::kOrdinance_ShuttleService, false);
  struct Case {
    uint32_t population, year;
    bool current;
  };
  // 99 people are one too few even in 1980, 100 people in 1972 are a year early, and 100 in 1973
  // just pass.
  for (const Case& c : {Case{99, 1980, false}, Case{100, 1972, false}, Case{100, 1973, true}}) {
    SCOPED_TRACE(c.year);
    queue->CleanPetitionerFlags();
    manager->mPopulation = c.population;
    manager->mYear = c.year;
    manager->CheckForNewPetitioners();
    EXPECT_EQ(queue->Find(115)->isCurrent, c.current);
  }
  // Gambling off: petition 105 wants a rating below 10.
  add(105, 120);
  available(goOrdinanceLayer::kOrdinance_Gambling, false);
  // Held fixed so that only the rating varies between the two rounds.
  manager->mPopulation = 6000;
  for (int8_t rating : {10, 9}) {
    queue->CleanPetitionerFlags();
    manager->mRating = rating;
    manager->CheckForNewPetitioners();
    EXPECT_EQ(queue->Find(105)->isCurrent, rating == 9);
  }
}

TEST_F(PetitionTest, AnAnswerTakesEffectOncePerRaisedPetition) {
  goBudgetLayer* budget = city->m_budgetLayer;
  // Starting from 0, the total shows exactly what an answer paid.
  budget->SetFunds(0);
  add(215, 120);
  EXPECT_TRUE(manager->PetitionerButtonPressed(215, 1));
  EXPECT_EQ(budget->GetTotalFunds(), 100000);
  EXPECT_FALSE(manager->PetitionerButtonPressed(215, 1)) << "a second press pays nothing";
  EXPECT_EQ(budget->GetTotalFunds(), 100000);
  EXPECT_TRUE(queue->Find(215)->showOnce);

  // Registering the id again raises the petition anew, so a press is accepted once more; the
  // second answer pays nothing.
  add(215, 120);
  EXPECT_TRUE(manager->PetitionerButtonPressed(215, 2));
  EXPECT_EQ(budget->GetTotalFunds(), 100000);

  // Switched on first, so that the answer turning it off can be seen.
  available(goOrdinanceLayer::kOrdinance_Gambling, true);
  strings({{0x026DD322, 104}, {0xE27EBF4D, 104}});
  add(104, 120);
  ASSERT_TRUE(Ticker::IsShown(0x026DD322, 104));
  EXPECT_TRUE(manager->PetitionerButtonPressed(104, 1));
  EXPECT_FALSE(city->m_ordinanceLayer->QueryOrdinanceOn(goOrdinanceLayer::kOrdinance_Gambling));
  EXPECT_TRUE(queue->Find(104)->seen && queue->Find(104)->showOnce);
  EXPECT_FALSE(Ticker::IsShown(0x026DD322, 104));
  EXPECT_FALSE(Ticker::IsShown(0xE27EBF4D, 104)) << "the answer line goes with the seen mark";

  // Being queued is not enough for a press to count: 249 is queued and still returns false, as
  // does id 0.
  add(249, 120);
  EXPECT_FALSE(manager->PetitionerButtonPressed(249, 1));
  EXPECT_FALSE(manager->PetitionerButtonPressed(0, 1));
}

}  // namespace
