// Scroll frames on the headless harness: when a drag starts, resistance past
// the ends, fling, damping and spring-back, the trace while dragging, wheel
// scrolling and bringing an element into view.
#include <gtest/gtest.h>

#include <cmath>

#include "ScrollTestSupport.h"
#include "engine/ui/uiButton.h"
#include "engine/ui/uiClipFrame.h"
#include "engine/ui/uiScrollFrame.h"
#include "platform/input/InputEvent.h"
#include "platform/system/TimeFrame.h"

namespace {

class ScrollFrameScene : public twtest::WidgetScene {
protected:
  void SetUp() override {
    savedFrameTime = g_systemFrame.frameTime;
    load("scrollframes.gvf");
    list = h.find<uiScrollFrame>("...List");
    wide = h.find<uiScrollFrame>("...Wide");
    fits = h.find<uiScrollFrame>("...Fits");
    ASSERT_TRUE(list && wide && fits);
    ASSERT_NE(list->getClipFrame(), nullptr);
  }
  void TearDown() override { g_systemFrame.frameTime = savedFrameTime; }
  static float y(const uiScrollFrame* f) { return f->getContentPosition().y; }

  float savedFrameTime = 0.0f;
  uiScrollFrame* list = nullptr;
  uiScrollFrame* wide = nullptr;
  uiScrollFrame* fits = nullptr;
};

TEST_F(ScrollFrameScene, ClipFrameFillsTheFrameAndHoldsTheRows) {
  uiClipFrame* clip = list->getClipFrame();
  EXPECT_EQ(clip->getTotalRect(), (Rectf{0.0f, 0.0f, 200.0f, 100.0f}));
  EXPECT_EQ(h.find<uiElement>("...Rows")->getParent(), clip->getContent());
  Rectf content;
  clip->getContentRect(content);
  EXPECT_EQ(content.height(), 400.0f);
  // The clip rectangle is the frame's place on the screen (device = window pixels).
  EXPECT_EQ(clip->getWsClipRect(), (Rectf{100.0f, 50.0f, 300.0f, 150.0f}));
  EXPECT_EQ(clip->getDvClipRect(), (Rectf{100.0f, 50.0f, 300.0f, 150.0f}));
}

TEST_F(ScrollFrameScene, DragPastTheNearEndResistsAndComesBackAtFullSpeed) {
  input("touch began 200 100");
  input("touch moved 200 110");  // 10 pixels along the scrollable axis: the drag starts
  EXPECT_TRUE(list->isScrolling());
  EXPECT_EQ(y(list), 0.0f);
  input("touch moved 200 120");
  EXPECT_FLOAT_EQ(y(list), 10.0f);  // at the end, full speed
  input("touch moved 200 130");
  EXPECT_FLOAT_EQ(y(list), 10.0f + 0.65f * 10.0f);  // 10 past the end of a 100 view: 0.75 - 0.1
  input("touch moved 200 120");
  EXPECT_FLOAT_EQ(y(list), 6.5f);  // back towards the content at full speed
  input("touch ended 200 120");
  EXPECT_FALSE(list->isTouched());
  ASSERT_TRUE(h.frames(30));
  EXPECT_NEAR(y(list), 0.0f, 0.01f);  // sprung back
}

TEST_F(ScrollFrameScene, FlickFlingsFromTheLastMoveAndDamps) {
  input("touch began 200 140");
  input("touch moved 200 130");
  input("touch moved 200 110");
  EXPECT_FLOAT_EQ(y(list), -20.0f);
  input("touch ended 200 90", 0);
  ASSERT_TRUE(h.dispatchInput());
  EXPECT_FLOAT_EQ(y(list), -40.0f);
  EXPECT_NEAR(list->getVelocity().y, -600.0f, 0.01f);  // 20 units in a 1/30 s frame
  ASSERT_TRUE(h.frames(1));
  // Damped by 1 - 10 dt, then moved by the damped speed.
  EXPECT_NEAR(list->getVelocity().y, -400.0f, 0.01f);
  EXPECT_NEAR(y(list), -40.0f - 400.0f / 30.0f, 0.01f);
  ASSERT_TRUE(h.frames(60));
  EXPECT_NEAR(list->getVelocity().y, 0.0f, 1e-3);
  EXPECT_GE(y(list), -300.0f - 0.01f);
}

TEST_F(ScrollFrameScene, NoFlingWithoutAFrameTime) {
  input("touch began 200 140");
  input("touch moved 200 130");
  input("touch moved 200 110");
  input("touch ended 200 90", 0);
  g_systemFrame.frameTime = 0.0f;  // time still accumulating
  ASSERT_TRUE(h.dispatchInput());
  EXPECT_EQ(list->getVelocity(), Vec2f::Zero);
  EXPECT_FLOAT_EQ(y(list), -40.0f);
}

TEST_F(ScrollFrameScene, SmallOrPerpendicularMovesStartNoDrag) {
  h.listenToControls();
  // 4 pixels, then lifted: the button under the finger still gets its release.
  input("touch began 150 75");
  input("touch moved 150 79");
  EXPECT_FALSE(list->isScrolling());
  input("touch ended 150 79");
  EXPECT_EQ(y(list), 0.0f);
  bool selected = false;
  for (const std::string& line : h.recorder().lines)
    selected = selected || (line.rfind("event ceSelected ", 0) == 0 && line.size() > 6 && line.substr(line.size() - 6) == ".Press");
  EXPECT_TRUE(selected);
  // Across the only scrollable axis of each frame: the projection is 0.
  input("touch began 150 100");
  input("touch moved 190 100");
  EXPECT_FALSE(list->isScrolling());
  input("touch ended 190 100");
  input("touch began 150 250");
  input("touch moved 150 290");
  EXPECT_FALSE(wide->isScrolling());
  input("touch ended 150 290");
  EXPECT_EQ(list->getContentPosition(), (Vec3f{0.0f, 0.0f, 0.0f}));
  EXPECT_EQ(wide->getContentPosition(), (Vec3f{0.0f, 0.0f, 0.0f}));
}

TEST_F(ScrollFrameScene, WhileDraggingTheTraceAnswersTheFrame) {
  const Vec2f overButton = {150.0f, 75.0f};
  EXPECT_EQ(h.hierarchy()->trace(overButton), h.find<uiElement>("...Press"));
  input("touch began 200 140");
  input("touch moved 200 120");
  ASSERT_TRUE(list->isScrolling());
  EXPECT_EQ(h.hierarchy()->trace(overButton), list);
  input("touch ended 200 120", 2);
  EXPECT_NE(h.hierarchy()->trace(overButton), list);
}

TEST_F(ScrollFrameScene, ContentThatFitsNeverMovesAndSpringsBack) {
  input("touch began 350 60");
  input("touch moved 350 100");
  input("touch moved 350 130");
  EXPECT_FALSE(fits->isScrolling());
  EXPECT_EQ(fits->getContentPosition().y, 0.0f);
  input("touch ended 350 130");
  fits->setContentPosition({0.0f, -20.0f, 0.0f});
  ASSERT_TRUE(h.frames(30));
  EXPECT_NEAR(fits->getContentPosition().y, 0.0f, 0.01f);
}

TEST_F(ScrollFrameScene, LongFramesStepThePhysicsStably) {
  // A 0.5 s frame in steps of at most 0.1 s: one step already settles, where
  // a single step of 0.5 s would overshoot to four times the distance.
  list->setContentPosition({0.0f, 50.0f, 0.0f});
  list->setVelocity({0.0f, 900.0f});
  list->_updateScrollingPhysics(0.5f);
  EXPECT_EQ(list->getVelocity(), Vec2f::Zero);
  EXPECT_FLOAT_EQ(y(list), 0.0f);
  list->setContentPosition({0.0f, -340.0f, 0.0f});
  list->_updateScrollingPhysics(1.0e30f);
  EXPECT_FLOAT_EQ(y(list), -300.0f);
}

TEST_F(ScrollFrameScene, WheelMovesSevenAndAHalfPercentWithinTheEnds) {
  ASSERT_EQ(h.cursorMove({200.0f, 100.0f}), 1);
  ASSERT_TRUE(h.frames(1));
  list->setContentPosition({0.0f, -50.0f, 0.0f});
  input("wheel 1");
  EXPECT_FLOAT_EQ(y(list), -42.5f);  // towards the start by 7.5 % of the 100 view
  input("wheel 10");
  EXPECT_EQ(y(list), 0.0f);
  input("wheel -100");
  EXPECT_EQ(y(list), -300.0f);
}

TEST_F(ScrollFrameScene, AltAndTheWheelScrollAcross) {
  ASSERT_EQ(h.cursorMove({150.0f, 250.0f}), 1);
  ASSERT_TRUE(h.frames(1));
  wide->setContentPosition({-50.0f, 0.0f, 0.0f});
  input("key Keyboard.Alt press");
  input("wheel 1");
  EXPECT_FLOAT_EQ(wide->getContentPosition().x, -42.5f);  // towards the start by 7.5 % of the 100 view
  input("key Keyboard.Alt release");
}

TEST_F(ScrollFrameScene, EnsureVisibilityScrollsTheRowInButWaitsForTheFinger) {
  uiElement* last = h.find<uiElement>("...Last");
  ASSERT_NE(last, nullptr);
  input("touch began 200 140");
  input("touch moved 200 120");
  ASSERT_TRUE(list->isScrolling());
  last->ensureVisibility();
  ASSERT_TRUE(h.frames(1));
  EXPECT_EQ(y(list), 0.0f);  // pending while dragging
  input("touch ended 200 120", 3);
  // The row (360..400) ends at the view's bottom edge.
  EXPECT_NEAR(y(list), -300.0f, 0.5f);
}

}  // namespace
