// Sliders on the headless harness: clamping with the knob size, knob layout,
// dragging (two value events per step), snapping, steps from buttons, keys,
// the wheel and the stick, and refused layout values.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ScrollTestSupport.h"
#include "engine/ui/uiDragButton.h"
#include "engine/ui/uiSlider.h"
#include "platform/input/InputEvent.h"
#include "support/LogCapture.h"

namespace {

// Records each ceValueChanged and whether it carried a user.
class ValueLog : public Object {
  HX_CLASS(ValueLog)
public:
  e_evResult onChanged(const ceValueChanged* event) {
    withUser.push_back(event && event->user != nullptr);
    return EV_RESULT_NONE;
  }
  std::vector<bool> withUser;
};

}  // namespace

HX_CLASS_IMPL(ValueLog, Object) {}

namespace {

class SliderScene : public twtest::WidgetScene {
protected:
  void SetUp() override {
    load("sliders.gvf");
    amount = h.find<uiSlider>("...Amount");
    snapped = h.find<uiSlider>("...Snapped");
    pad = h.find<uiSlider>("...Pad");
    ASSERT_TRUE(amount && snapped && pad);
    ASSERT_NE(amount->getSlideButton(), nullptr);
  }
  void TearDown() override {
    for (uiSlider* s : {amount, snapped, pad})
      if (s) s->removeListeners(&log);
  }
  void listen(uiSlider* slider) { slider->addUniqueListener<&ValueLog::onChanged>(&log); }
  static float knobX(const uiSlider* s) { return s->getSlideButton()->getPosition().x; }

  ValueLog log;
  uiSlider* amount = nullptr;
  uiSlider* snapped = nullptr;
  uiSlider* pad = nullptr;
};

TEST_F(SliderScene, KnobFollowsTheValueAcrossTheTrack) {
  EXPECT_TRUE(amount->isEnabled());
  EXPECT_EQ(knobX(amount), 0.0f);
  amount->setCurrentValue({50.0f, 7.0f});
  EXPECT_EQ(amount->getCurrentValue(), (Vec2f{50.0f, 0.0f}));  // y pinned: the range has no height
  EXPECT_FLOAT_EQ(knobX(amount), 80.0f);  // half of 180 - 20
  // Layout of a 2D slider from its layout values: (5, 5) of 0..10 over 100 units.
  EXPECT_EQ(pad->getSlideButton()->getPosition(), (Vec3f{50.0f, 50.0f, 0.0f}));
}

TEST_F(SliderScene, KnobSizeLimitsTheValueAndVerticalMovesPassOn) {
  amount->setSliderData({0.0f, 0.0f, 100.0f, 0.0f}, {10.0f, 0.0f});
  EXPECT_FLOAT_EQ(amount->getSlideButton()->getWidth(), 18.0f);  // a tenth of the track
  amount->setCurrentValue({95.0f, 5.0f});
  EXPECT_EQ(amount->getCurrentValue(), (Vec2f{90.0f, 0.0f}));
  EXPECT_FALSE(amount->_moveUp(nullptr));
  EXPECT_FALSE(amount->_moveDown(nullptr));
  EXPECT_EQ(amount->getPendingStep(), Vec2f::Zero);
  EXPECT_TRUE(amount->_moveLeft(nullptr));
  // A knob as large as the range: nothing can move, the knob hides.
  amount->setSliderData({0.0f, 0.0f, 100.0f, 0.0f}, {100.0f, 0.0f});
  ASSERT_TRUE(h.frames(1));
  EXPECT_EQ(amount->getCurrentValue().x, 0.0f);
  EXPECT_FALSE(amount->getSlideButton()->isRenderOn());
  EXPECT_FALSE(amount->isEnabled());
}

TEST_F(SliderScene, SameValueSendsNothing) {
  listen(amount);
  amount->setCurrentValue({0.0f, 0.0f});
  EXPECT_TRUE(log.withUser.empty());
  amount->setCurrentValue({10.0f, 0.0f});
  EXPECT_EQ(log.withUser, std::vector<bool>({false}));
}

TEST_F(SliderScene, DragSendsTwoValueEventsPerStepAndStopsAtTheEdge) {
  listen(amount);
  input("touch began 50 50");
  input("touch moved 130 50");
  EXPECT_FLOAT_EQ(amount->getCurrentValue().x, 50.0f);  // 80 of 160 units of travel
  EXPECT_EQ(log.withUser, std::vector<bool>({false, true}));
  input("touch moved 400 50");
  EXPECT_FLOAT_EQ(knobX(amount), 160.0f);
  EXPECT_FLOAT_EQ(amount->getCurrentValue().x, 100.0f);
  log.withUser.clear();
  input("touch ended 400 50");
  EXPECT_EQ(log.withUser, std::vector<bool>({false}));  // the release reports once, unchanged
  EXPECT_FLOAT_EQ(amount->getCurrentValue().x, 100.0f);
}

TEST_F(SliderScene, ReleaseWithoutMovingReportsOnce) {
  listen(amount);
  input("touch began 50 50");
  input("touch ended 50 50");
  EXPECT_EQ(log.withUser, std::vector<bool>({false}));
  EXPECT_EQ(amount->getCurrentValue().x, 0.0f);
}

TEST_F(SliderScene, ReleaseSnapsToMultiplesOfTheStep) {
  // 50 of 180 units of travel over a range of 20: 5.56 before snapping.
  struct Case {
    float snap;
    float expect;
  };
  for (const Case& c : {Case{1.0f, 6.0f}, Case{0.5f, 5.5f}, Case{5.0f, 5.0f}}) {
    SCOPED_TRACE(c.snap);
    const float s[2] = {c.snap, 0.0f};
    ASSERT_TRUE(snapped->_setSnapDeltaValue(s));
    snapped->setCurrentValue({0.0f, 0.0f});
    ASSERT_TRUE(h.frames(1));
    input("touch began 50 110");
    input("touch moved 100 110");
    EXPECT_NEAR(snapped->getCurrentValue().x, 50.0f / 180.0f * 20.0f, 1e-4);
    input("touch ended 100 110");
    EXPECT_FLOAT_EQ(snapped->getCurrentValue().x, c.expect);
    ASSERT_TRUE(h.frames(1));
    EXPECT_FLOAT_EQ(knobX(snapped), c.expect / 20.0f * 180.0f);
  }
}

TEST(SliderSnap, NearestMultipleFromTheRangeStartWithinTheRange) {
  struct Case {
    float c, s, lo, hi, expect;
  };
  const Case cases[] = {
      {2.4f, 1.0f, 0.0f, 100.0f, 2.0f},  {2.5f, 1.0f, 0.0f, 100.0f, 3.0f}, {2.74f, 0.5f, 0.0f, 100.0f, 2.5f},
      {2.76f, 0.5f, 0.0f, 100.0f, 3.0f}, {7.4f, 5.0f, 0.0f, 100.0f, 5.0f}, {7.6f, 5.0f, 0.0f, 100.0f, 10.0f},
      {3.0f, 5.0f, 1.0f, 100.0f, 1.0f},  {4.0f, 5.0f, 1.0f, 100.0f, 6.0f},  // counted from the start
      {99.0f, 5.0f, 0.0f, 97.0f, 97.0f}, {-3.0f, 5.0f, 0.0f, 100.0f, 0.0f},  // clamped
      {3.3f, 0.0f, 0.0f, 100.0f, 3.3f},  {3.3f, -1.0f, 0.0f, 100.0f, 3.3f},  // no step
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.c << " by " << k.s);
    EXPECT_FLOAT_EQ(uiSlider::snapCoordinate(k.c, k.s, k.lo, k.hi), k.expect);
  }
}

TEST_F(SliderScene, StepsMoveByATenthOfTheDelta) {
  const float delta[2] = {5.0f, 5.0f};
  ASSERT_TRUE(amount->_setDeltaValue(delta));
  // Keys: 0.1 x 5 per move, applied at the next update.
  ASSERT_TRUE(amount->_moveRight(nullptr));
  EXPECT_EQ(amount->getCurrentValue().x, 0.0f);
  ASSERT_TRUE(h.frames(1));
  EXPECT_FLOAT_EQ(amount->getCurrentValue().x, 0.5f);
  // The held scroll button adds 0.5 for each held event, one an update.
  input("touch began 230 50", 3);
  const float before = amount->getCurrentValue().x;
  ASSERT_TRUE(h.frames(1));
  EXPECT_FLOAT_EQ(amount->getCurrentValue().x, before + 0.5f);
  EXPECT_GT(before, 0.5f);
  input("touch ended 230 50", 2);
  const float after = amount->getCurrentValue().x;
  ASSERT_TRUE(h.frames(2));
  EXPECT_EQ(amount->getCurrentValue().x, after);
}

TEST_F(SliderScene, WheelLowersBothAxesByTheDelta) {
  ASSERT_EQ(h.cursorMove({310.0f, 50.0f}), 1);
  ASSERT_TRUE(h.frames(1));
  input("wheel 1");
  EXPECT_EQ(pad->getCurrentValue(), (Vec2f{3.0f, 2.0f}));
}

TEST_F(SliderScene, PendingStepIsScaledOnceUntilItMovesTheValue) {
  // Delta 2 and snapping at 5: one step of 1 asks for 2, which snaps back.
  const float delta[2] = {2.0f, 2.0f}, snap[2] = {5.0f, 0.0f};
  ASSERT_TRUE(amount->_setDeltaValue(delta));
  ASSERT_TRUE(amount->_setSnapDeltaValue(snap));
  amount->scroll({1.0f, 0.0f}, nullptr);
  ASSERT_TRUE(h.frames(5));
  EXPECT_EQ(amount->getCurrentValue().x, 0.0f);  // never 2, 4, 8 ... and a jump
  EXPECT_EQ(amount->getPendingStep(), (Vec2f{1.0f, 0.0f}));
  amount->scroll({1.0f, 0.0f}, nullptr);  // 4 now snaps to 5
  ASSERT_TRUE(h.frames(1));
  EXPECT_EQ(amount->getCurrentValue().x, 5.0f);
  EXPECT_EQ(amount->getPendingStep(), Vec2f::Zero);
}

TEST_F(SliderScene, StickMovesOnlyAlongAnAxisThatCanMove) {
  ieAnalogAxes stick;
  stick.value = {0.2f, 0.9f};  // more vertical than horizontal
  EXPECT_EQ(amount->_analogScroll(&stick), EV_RESULT_NONE);
  EXPECT_EQ(amount->getRate(), Vec2f::Zero);
  stick.value = {0.9f, 0.2f};
  EXPECT_EQ(amount->_analogScroll(&stick), EV_RESULT_HANDLED);
  EXPECT_FLOAT_EQ(amount->getRate().x, 0.09f);
  ASSERT_TRUE(h.frames(1));
  EXPECT_FLOAT_EQ(amount->getCurrentValue().x, 0.09f);
  amount->_onControlFocusLose();
  EXPECT_EQ(amount->getRate(), Vec2f::Zero);
}

TEST_F(SliderScene, ValuesReadAndWrittenAsOneOrTwoFloats) {
  EXPECT_EQ(amount->getValue().getType(), VAL_FLOAT32);
  EXPECT_EQ(amount->getValue().getCount(), 2u);
  Value one;
  const ValueType t(VAL_FLOAT32, 1);
  one.setup(&t, MEM_OBJECT);
  one.data.data.f32 = 30.0f;
  ASSERT_TRUE(amount->setValue(&one, (unsigned int)-1));
  EXPECT_EQ(amount->getCurrentValue().x, 30.0f);
  amount->setCurrentValue({40.0f, 0.0f});
  EXPECT_EQ(amount->getValue().data.data.f32, 40.0f);  // a single float reads x
  EXPECT_FALSE(amount->setValue(&one, 0));
  // A range without width: a single float reads y.
  ASSERT_TRUE(pad->setRange({0.0f, 0.0f, 0.0f, 10.0f}));
  ASSERT_TRUE(pad->setValue(&one, (unsigned int)-1));
  pad->setCurrentValue({0.0f, 6.0f});
  EXPECT_EQ(pad->getValue().data.data.f32, 6.0f);
  one.reset(MEM_OBJECT);
}

TEST_F(SliderScene, BadLayoutValuesAreRefusedWithALogLine) {
  twtest::LogCapture log;
  EXPECT_FALSE(amount->setRange({10.0f, 0.0f, 0.0f, 0.0f}));
  EXPECT_FALSE(amount->setRange({0.0f, 0.0f, NAN, 0.0f}));
  const float negative[2] = {-1.0f, 1.0f}, infinite[2] = {INFINITY, 0.0f};
  EXPECT_FALSE(amount->_setDeltaValue(negative));
  EXPECT_FALSE(amount->_setSnapDeltaValue(infinite));
  EXPECT_FALSE(amount->setCurrentValue({NAN, 0.0f}));
  EXPECT_EQ(amount->getRange(), (Rectf{0.0f, 0.0f, 100.0f, 0.0f}));
  EXPECT_TRUE(log.contains("uiSlider::setRange()"));
  EXPECT_TRUE(log.contains("Delta"));
  EXPECT_TRUE(log.contains("SnapDelta"));
}

}  // namespace
