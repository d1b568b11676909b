// The ticker strip without a layout: the first line starts at the strip's
// right edge, a generic line keeps no message, a queued message moves onto
// a line, a post of a pair on the strip binds to its line, a line's text
// holds the message's values, and a tap fires a line's event once.
#include <gtest/gtest.h>

#include "AdvisorTestSupport.h"
#include "engine/ui/uiButton.h"
#include "engine/ui/uiControlEvent.h"
#include "engine/ui/uiMultiValueText.h"
#include "game/advisor/tarnwick_advicequeue.h"
#include "game/advisor/tarnwick_tickerstrip.h"
#include "platform/effect/DeltaTime.h"

namespace {

using namespace advtest;

class TickerStripTest : public ::testing::Test {
protected:
  void SetUp() override {
    Ticker::Initialize();
    strip = new TickerStrip;
    strip->setWidth(480.0f);
    strip->setHeight(20.0f);
  }
  void TearDown() override {
    if (strip) strip->destroy();
    Ticker::Shutdown();
  }
  TickerStrip* strip = nullptr;
};

TEST_F(TickerStripTest, LinesTakeTheirMessagesAndGenericLinesKeepNone) {
  strip->_update(0.0f);
  ASSERT_EQ(Ticker::GetActiveMessages().getCount(), 1) << "an empty strip has room";
  const Ticker::ActiveMessage& generic = Ticker::GetActiveMessages().getFirst()->value;
  EXPECT_EQ(generic.mKey, 0xC2498F0Eu);
  EXPECT_EQ(generic.mMessage, nullptr);
  ASSERT_NE(generic.mButton.get(), nullptr);
  EXPECT_EQ(generic.mButton->getValue().getType(), VAL_UNKNOWN) << "a generic line's button holds no message";
  EXPECT_FLOAT_EQ(generic.mButton->getPosition().x, 1.0f);

  // A post of a pair on the strip binds the new message to its line.
  const uint32_t uid = Ticker::AddMessage(generic.mKey, generic.mId, new CountedEvent, true);
  ASSERT_NE(uid, 0u);
  EXPECT_EQ(generic.mMessage, Ticker::_GetMessage(generic.mId));
  EXPECT_EQ(generic.mButton->getValue().getType(), VAL_OBJECT);
  Ticker::RemoveMessage(uid);
  EXPECT_EQ(generic.mMessage, nullptr);
  EXPECT_EQ(CountedEvent::s_alive, 0);
}

TEST_F(TickerStripTest, ATapDisablesItsLineAndTheStripLetsItsMessagesGo) {
  Ticker::AddMessage(0xC25B11C3, 3, new CountedEvent, true);  // type 3, shown once
  strip->_update(0.0f);
  ASSERT_EQ(Ticker::GetActiveMessages().getCount(), 1);
  const Ticker::ActiveMessage& line = Ticker::GetActiveMessages().getFirst()->value;
  ASSERT_NE(line.mMessage, nullptr);
  EXPECT_EQ(line.mId, 3u);
  EXPECT_EQ(Ticker::GetQueue(3).getCount(), 0) << "its one showing took it off the queue";
  ceSelected tap;
  tap.source = line.mButton.get();
  strip->_onMessageSelected(&tap);
  EXPECT_FALSE(line.mButton->isEnabled());

  // Held by its line only, the message and its event go with the strip.
  EXPECT_EQ(CountedEvent::s_alive, 1);
  strip->destroy();
  strip = nullptr;
  EXPECT_EQ(CountedEvent::s_alive, 0);
}

TEST_F(TickerStripTest, ALineHoldsItsOwnCopiesOfTheMessagesValues) {
  objVariable* count = new objVariable;
  count->_setName("X");
  TokenString text;
  text.Set(0xC25B11C3, 401);
  text.mValues.append(count);
  Ticker::AddMessage(0xC25B11C3, text, nullptr, true);
  strip->_update(0.0f);
  ASSERT_EQ(Ticker::GetActiveMessages().getCount(), 1);
  const Ticker::ActiveMessage& line = Ticker::GetActiveMessages().getFirst()->value;
  ASSERT_NE(line.mText.get(), nullptr);
  const objVariable* shown = line.mText->findChild<objVariable>();
  ASSERT_NE(shown, nullptr) << "the line's text asks for <X> and finds nothing";
  EXPECT_STREQ(shown->getName(), "X");
  EXPECT_NE(shown, count);
  strip->destroy();
  strip = nullptr;
  count->destroy();
}

// The line of a message ends (here its button goes, as when it has scrolled
// off) while a post of its pair, bound to that line, still waits in the queue
// behind a repeating line: the queued message must outlive the line.
TEST_F(TickerStripTest, ALineEndingLeavesTheMessageItsQueueHolds) {
  constexpr uint32_t kNews = 0x42C1ED2D;
  const auto endNewestLine = [] {
    const Ticker::ActiveMessage& newest = Ticker::GetActiveMessages().getLast()->value;
    ASSERT_NE(newest.mButton.get(), nullptr);
    newest.mButton->destroy();
  };
  Ticker::AddMessage(kNews, 549, new CountedEvent, true);
  strip->_update(0.0f);
  Ticker::AddMessage(kNews, 549, new CountedEvent, true);
  const uint32_t standing = Ticker::AddMessage(kNews, 564, new CountedEvent, true);
  ASSERT_EQ(Ticker::GetActiveMessages().getCount(), 1);
  endNewestLine();
  strip->_update(0.0f);  // the repeating line comes on; the ended line goes
  EXPECT_TRUE(Ticker::IsShown(kNews, 549)) << "its second post still waits";
  EXPECT_EQ(CountedEvent::s_alive, 2);
  Ticker::RemoveMessage(standing);
  endNewestLine();
  strip->_update(0.0f);  // the waiting post comes onto a line
  ASSERT_EQ(Ticker::GetActiveMessages().getCount(), 1);
  EXPECT_EQ(Ticker::GetActiveMessages().getFirst()->value.mId, 549u);
  EXPECT_EQ(Ticker::GetMessageCount(), 1);
  EXPECT_EQ(CountedEvent::s_alive, 1);
}

// A pair whose condition has ended leaves the strip at the next frame, its
// line and its queued repeats alike; the next line comes on.
TEST_F(TickerStripTest, AnEndedPairLeavesTheStripAtOnce) {
  constexpr uint32_t kAdvice = 0xC25B11C3;
  Ticker::AddMessage(kAdvice, 280, new CountedEvent, true);  // a warning shown twice
  Ticker::AddMessage(kAdvice, 3, new CountedEvent, true);
  strip->_update(0.0f);
  ASSERT_EQ(Ticker::GetActiveMessages().getCount(), 1);
  ASSERT_EQ(Ticker::GetActiveMessages().getFirst()->value.mId, 280u);
  Ticker::EndPair(kAdvice, 280);
  strip->_update(0.0f);
  EXPECT_FALSE(Ticker::IsShown(kAdvice, 280));
  ASSERT_EQ(Ticker::GetActiveMessages().getCount(), 1);
  EXPECT_EQ(Ticker::GetActiveMessages().getFirst()->value.mId, 3u);
  EXPECT_EQ(CountedEvent::s_alive, 1);
}

}  // namespace
