// The advice queue: registering with group replacement and duplicates,
// housekeeping by its first matching rule, reading, headers and restore.
#include <gtest/gtest.h>

#include "AdvisorTestSupport.h"
#include "game/advisor/tarnwick_advicequeue.h"

namespace {

using namespace advtest;

// Fixture that gives a test a new queue of type kAdvice over an initialised ticker. The queue is
// built after the base set-up and destroyed before the base tear-down. Registering a record can
// also post a ticker line, so the tests check the queue and the static Ticker side by side.
class AdviceQueueTest : public AdvisorTest {
protected:
  void SetUp() override {
    AdvisorTest::SetUp();
    Ticker::Initialize();
    queue = new AdviceQueue("Advice");
    queue->SetAdviceType(kAdvice);
  }
  void TearDown() override {
    queue->destroy();
    AdvisorTest::TearDown();
  }
  // Group 0 means no group, so such records stand side by side. The record is marked current
  // because housekeeping drops an ordinary one that is not. Callers hand it to the queue and do
  // not release it.
  Advice* advice(uint32_t id, uint32_t group = 0) {
    Advice* a = new Advice;
    a->messageID = id;
    a->messageGroup = group;
    a->isCurrent = true;
    return a;
  }
  // The caller still owns the variable when SetStringToken fails and must then destroy it.
  static objVariable* variable(const char* name) {
    objVariable* v = new objVariable;
    v->_setName(name);
    return v;
  }

  AdviceQueue* queue = nullptr;
};

TEST_F(AdviceQueueTest, AGroupReplacesItsFirstRecordAndADuplicatePostsNothing) {
  strings({{0xC25B11C3, 3}, {0xC25B11C3, 5}, {0xC25B11C3, 7}, {0xC25B11C3, 9}});
  queue->RegisterAdviceWithQueue(advice(3, 0x10));
  // Registered without a group and moved into 0x10 afterwards, because registering it with 0x10
  // would already have replaced record 3.
  queue->RegisterAdviceWithQueue(advice(7));
  queue->Find(7)->messageGroup = 0x10;  // a second record of the group
  // Proves that record 3 had a line; otherwise the later check that it is no longer shown would
  // pass without any line having been posted.
  const uint32_t line3 = queue->Find(3)->tickerID;
  ASSERT_NE(line3, 0u);
  queue->RegisterAdviceWithQueue(advice(5, 0x10));
  EXPECT_EQ(queue->Find(3), nullptr);
  EXPECT_NE(queue->Find(7), nullptr) << "only the first of the group goes";
  EXPECT_FALSE(Ticker::IsShown(0xC25B11C3, 3));
  EXPECT_EQ(queue->Count(), 2);

  // A duplicate of group 0 is dropped before it posts: no orphaned line.
  queue->RegisterAdviceWithQueue(advice(9));
  const int lines = Ticker::GetMessageCount();
  queue->RegisterAdviceWithQueue(advice(9));
  EXPECT_EQ(Ticker::GetMessageCount(), lines);
  EXPECT_EQ(queue->Count(), 3);
}

TEST_F(AdviceQueueTest, HousekeepingAppliesTheFirstMatchingRule) {
  struct Case {
    const char* what;
    int8_t type;
    bool once, limited, current, seen;
    uint16_t wait;
    int passes;
    bool kept;
    bool seenAfter;
    uint16_t counterAfter;
  };
  // The wait counts differently by rule. A seen record with wait 3 has its counter at 2 after two
  // passes, and the third clears both seen and the counter. A show-once record with wait 2 counts
  // to 2 in two passes, and the third marks it seen and leaves the counter at 2. The last two
  // columns are compared only for records that are kept.
  const Case cases[] = {
      {"ordinary, not current", 0, false, false, false, false, 0, 1, false, false, 0},
      {"ordinary, current, unseen", 0, false, false, true, false, 3, 5, true, false, 0},
      {"seen, wait 3: unseen on the third pass", 0, false, false, true, true, 3, 3, true, false, 0},
      {"seen, wait 3: still seen after two", 0, false, false, true, true, 3, 2, true, true, 2},
      {"seen, wait 0: unseen on the first", 0, false, false, true, true, 0, 1, true, false, 0},
      {"once, wait 0: seen on the first", 0, true, false, false, false, 0, 1, true, true, 0},
      {"once, wait 2: seen on the third", 0, true, false, false, false, 2, 3, true, true, 2},
      {"once, wait 2: unseen after two", 0, true, false, false, false, 2, 2, true, false, 2},
      {"limited, wait 1: gone on the second", 0, false, true, true, false, 1, 2, false, false, 0},
      {"announcement, not current, kept", 1, false, false, false, false, 0, 1, true, true, 0},
      {"help entry, not current, kept", 3, false, false, false, false, 0, 4, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Advice* a = advice(40);
    a->adviceType = c.type;
    a->showOnce = c.once;
    a->showLimited = c.limited;
    a->isCurrent = c.current;
    a->seen = c.seen;
    a->waitTime = c.wait;
    queue->RegisterAdviceWithQueue(a);
    for (int i = 0; i < c.passes; ++i) queue->DoHousekeeping();
    // Looked up again by id, since housekeeping may have removed the record and left the old
    // pointer stale.
    Advice* after = queue->Find(40);
    ASSERT_EQ(after != nullptr, c.kept);
    if (after) {
      EXPECT_EQ(after->seen, c.seenAfter);
      EXPECT_EQ(after->timeCounter, c.counterAfter);
    }
    // Empties the queue, because a record 40 left from this row would make the next row's record a
    // duplicate.
    queue->RestoreAdvice();
  }
}

TEST_F(AdviceQueueTest, ReadingMarksSeenOnlyWithAWaitOrAFlag) {
  strings({{0xC25B11C3, 1}, {0xC25B11C3, 2}});
  queue->RegisterAdviceWithQueue(advice(1));
  // The wait time is the only difference from record 1, so it alone explains why reading marks
  // this one seen and takes its ticker line away.
  Advice* waiting = advice(2);
  waiting->waitTime = 3;
  queue->RegisterAdviceWithQueue(waiting);
  TokenString body;
  ASSERT_TRUE(queue->GetMessageFromID(1, body));
  EXPECT_STREQ(body.mToken, "T( String_225ADC6B_00000001 )");
  EXPECT_FALSE(queue->Find(1)->seen);
  EXPECT_TRUE(Ticker::IsShown(0xC25B11C3, 1));
  ASSERT_TRUE(queue->GetMessageFromID(2, body));
  EXPECT_TRUE(queue->Find(2)->seen);
  EXPECT_EQ(queue->Find(2)->tickerID, 0u);
  EXPECT_FALSE(Ticker::IsShown(0xC25B11C3, 2));
  EXPECT_FALSE(queue->GetMessageFromID(99, body));
}

TEST_F(AdviceQueueTest, ATickerLineCarriesTheValuesGivenAfterItsAdviceWasPosted) {
  strings({{0xC25B11C3, 140}});
  queue->RegisterAdviceWithQueue(advice(140));
  ASSERT_TRUE(queue->SetStringToken(140, variable("X")));
  ASSERT_TRUE(queue->SetStringToken(140, variable("Y")));
  // Fetched after both values are set, since a new value replaces the posted line and an earlier
  // pointer could be stale.
  const Ticker::TickerMessage* line = Ticker::_GetMessage(140);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->mUid, queue->Find(140)->tickerID);
  // The token holds the string group and the message id as eight hex digits: 140 is 0x8C.
  EXPECT_STREQ(line->mToken, "T( String_C25B11C3_0000008C )");
  ASSERT_EQ(line->mValues.getCount(), 2) << "the line would show the advice's values empty";
  EXPECT_STREQ(line->mValues.getFirst()->value->getName(), "X");
  EXPECT_EQ(Ticker::GetMessageCount(), 1) << "the line without values is withdrawn";
}

TEST_F(AdviceQueueTest, HeadersHoldTheirOwnValuesNewestFirstForAdvice) {
  queue->RegisterAdviceWithQueue(advice(1));
  queue->RegisterAdviceWithQueue(advice(2));
  ASSERT_TRUE(queue->SetStringToken(1, variable("X")));
  ASSERT_TRUE(queue->SetStringToken(2, variable("Y")));
  // No record 3 exists, so the call fails and the variable stays with the test.
  objVariable* stray = variable("Z");
  EXPECT_FALSE(queue->SetStringToken(3, stray));
  stray->destroy();

  List<TokenString> headers;
  ASSERT_TRUE(queue->GetHeaders(headers));
  ASSERT_EQ(headers.getCount(), 2);
  const TokenString& newest = headers.getFirst()->value;
  EXPECT_EQ(newest.mId, 2u);
  EXPECT_STREQ(newest.mToken, "T( String_825ADC5A_00000002 )");
  ASSERT_EQ(newest.mValues.getCount(), 1) << "no value of the record listed before it";
  EXPECT_STREQ(newest.mValues.getFirst()->value->getName(), "Y");

  AdviceQueue* help = new AdviceQueue("Help");
  help->SetAdviceType(kAdvice_Help);
  help->RegisterAdviceWithQueue(advice(6000));
  help->RegisterAdviceWithQueue(advice(6002));
  help->RegisterAdviceWithQueue(advice(6000));  // already there: unchanged
  List<TokenString> helpHeaders;
  help->GetHeaders(helpHeaders);
  // Help headers keep the order of registration, with 6000 first, whereas the advice headers above
  // start with the newest record.
  ASSERT_EQ(helpHeaders.getCount(), 2);
  EXPECT_EQ(helpHeaders.getFirst()->value.mId, 6000u);
  help->SetAdviceType(7);
  EXPECT_EQ(help->GetAdviceType(), 7);
  EXPECT_EQ(help->GetTitleGroup(), 0x82B85965u);
  EXPECT_EQ(help->GetTickerGroup(), 0u);
  help->destroy();
}

}  // namespace
