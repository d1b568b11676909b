// The ticker strip without a layout: the first line starts at the strip's
// right edge, a generic line keeps no message, a queued message moves onto
// a line, a post of a pair on the strip binds to its line, and a tap fires
// a line's event once.
#include <gtest/gtest.h>

#include "AdvisorTestSupport.h"
#include "engine/ui/uiButton.h"
#include "engine/ui/uiControlEvent.h"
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

}  // namespace
