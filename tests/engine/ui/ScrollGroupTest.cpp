// Scroll groups and page views on the headless harness: walks with and
// without "Loop" (looped walks end after one pass), the scroll buttons,
// selection by value and name, swipes, the stick, the slide of the item row
// and the page index.
#include <gtest/gtest.h>

#include <string>

#include "ScrollTestSupport.h"
#include "engine/ui/uiButton.h"
#include "engine/ui/uiContainer.h"
#include "engine/ui/uiPageView.h"
#include "engine/ui/uiScrollGroup.h"
#include "engine/ui/uiScrollGroupItem.h"
#include "platform/effect/EffectTestSupport.h"
#include "platform/input/InputEvent.h"

namespace {

// Loads one layout and looks up a group that shows one item at a time, a strip that slides its row
// of items and a page view, so the tests start from settled widgets whose first update has run.
// Tests call the walk, select and stick methods directly, or replay touches through input(), which
// also runs a frame. Direct walks change the selection at once, while a newly set value or a slide
// needs h.frames() before it is checked.
class ScrollGroupScene : public twtest::WidgetScene {
protected:
  void SetUp() override {
    load("groups.gvf");
    pages = h.find<uiScrollGroup>("...Pages");
    strip = h.find<uiScrollGroup>("...Strip");
    book = h.find<uiPageView>("...Book");
    // A fatal failure in SetUp keeps googletest from running the test body, so the tests use these
    // pointers without checking them again.
    ASSERT_TRUE(pages && strip && book);
    a = item("A"), b = item("B"), c = item("C");
    ASSERT_TRUE(a && b && c);
  }
  uiScrollGroupItem* item(const char* name) const {
    return h.find<uiScrollGroupItem>((std::string("...") + name).c_str());
  }
  uiButton* button(const char* path) const { return h.find<uiButton>(path); }
  // Reads the integer member without looking at the value's type, so v must hold an integer.
  static int value(const uiValueControl* v) { return v->getValue().data.data.i32; }
  // Counts whole-line matches only. Call h.listenToControls() before the action to be counted;
  // nothing in this scene clears the recorder, so the count covers everything since then.
  int valueEvents(const char* group) {
    int n = 0;
    for (const std::string& line : h.recorder().lines) n += line == std::string("event ceValueChanged Main.") + group;
    return n;
  }
  // Builds a temporary integer value, which is reset with the same MEM_OBJECT tag it was set up
  // with. A group only takes the number here and looks for the matching item at its next update,
  // so run a frame before checking the selection.
  static void setInt(uiValueControl* v, int i) {
    Value x;
    const ValueType t(VAL_INT32, 1);
    x.setup(&t, MEM_OBJECT);
    x.data.data.i32 = i;
    v->setValue(&x, (unsigned int)-1);
    x.reset(MEM_OBJECT);
  }

  uiScrollGroup* pages = nullptr;
  uiScrollGroup* strip = nullptr;
  uiPageView* book = nullptr;
  uiScrollGroupItem *a = nullptr, *b = nullptr, *c = nullptr;
};

TEST_F(ScrollGroupScene, FirstUpdateSelectsTheFirstItemAndShowsOnlyIt) {
  EXPECT_EQ(pages->getSelection(), a);
  EXPECT_EQ(value(pages), 1);
  EXPECT_TRUE(a->isRenderOn());
  EXPECT_FALSE(b->isRenderOn());
  EXPECT_FALSE(c->isRenderOn());
  EXPECT_EQ(pages->findNamedRoot("selection"), a);
  // Without a loop there is nothing to the left of the first item.
  EXPECT_FALSE(button("...Pages.ScrollLeft")->isEnabled());
  EXPECT_TRUE(button("...Pages.ScrollRight")->isEnabled());
}

TEST_F(ScrollGroupScene, WalksStopAtTheEndsUnlessLooped) {
  pages->_scrollRight(nullptr, true);
  pages->_scrollRight(nullptr, true);
  EXPECT_EQ(pages->getSelection(), c);
  EXPECT_TRUE(c->isRenderOn());
  EXPECT_FALSE(a->isRenderOn());
  // One step beyond the last item: the walk finds nothing and leaves c selected.
  pages->_scrollRight(nullptr, true);
  EXPECT_EQ(pages->getSelection(), c);
  EXPECT_FALSE(button("...Pages.ScrollRight")->isEnabled());
  EXPECT_TRUE(button("...Pages.ScrollLeft")->isEnabled());
  pages->_scrollLeft(nullptr, true);
  EXPECT_EQ(pages->getSelection(), b);

  ASSERT_TRUE(pages->setLoop(true));
  // No frame runs in between: setLoop itself refreshes the buttons, since the last item now has a
  // way right.
  EXPECT_TRUE(button("...Pages.ScrollRight")->isEnabled());
  pages->_scrollRight(nullptr, true);
  pages->_scrollRight(nullptr, true);
  EXPECT_EQ(pages->getSelection(), a);  // wrapped
  pages->_scrollLeft(nullptr, true);
  EXPECT_EQ(pages->getSelection(), c);
  EXPECT_EQ(value(pages), 3);
}

// A page added once the last one is selected opens the way right to it.
TEST_F(ScrollGroupScene, AnItemAddedLaterEnablesTheScrollButtonTowardsIt) {
  pages->_scrollRight(nullptr, false);
  pages->_scrollRight(nullptr, false);
  ASSERT_EQ(pages->getSelection(), c);
  ASSERT_FALSE(button("...Pages.ScrollRight")->isEnabled());
  uiScrollGroupItem* d = new uiScrollGroupItem;
  d->_setName("D");
  // d goes in behind c, the selected last item. Again no frame follows, so adding the child must
  // refresh the button by itself.
  ASSERT_TRUE(c->getParent()->_addChild(d, c));
  EXPECT_TRUE(button("...Pages.ScrollRight")->isEnabled());
  pages->_scrollRight(nullptr, false);
  EXPECT_EQ(pages->getSelection(), d);
}

TEST_F(ScrollGroupScene, ScrollButtonsStepTheSelection) {
  h.listenToControls();
  input("touch began 230 90");
  // Lifted where it began, so the touch is a tap on the button and not a swipe.
  input("touch ended 230 90");
  EXPECT_EQ(pages->getSelection(), b);
  input("touch began 50 90");
  input("touch ended 50 90");
  EXPECT_EQ(pages->getSelection(), a);
  // One event for each tap, as both changed the value.
  EXPECT_EQ(valueEvents("Pages"), 2);
}

TEST_F(ScrollGroupScene, TransitionsKeepTheLeavingItemUntilItsHideEnds) {
  EffectsFactory* effects = new EffectsFactory;
  // "Color" held 0.1 s, and a hide that ends as soon as it starts.
  auto effect = [](float seconds) {
    Effect* fx = new Effect;
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    fxtest::keyframe(fxtest::anim(fx, "Color"), 0.0f, seconds, 0.0f, grey, 4);
    return fx;
  };
  // The names pair the action with the side: on a walk to the right, a leaves to the left and b
  // enters from the right. The walk back uses "Hide_Right" for b, and a has no show effect mapped,
  // so it simply appears.
  fxtest::map(a, "Hide_Left", effect(0.1f));
  fxtest::map(b, "Show_Right", effect(0.1f));
  fxtest::map(b, "Hide_Right", effect(0.0f));
  pages->_scrollRight(nullptr, true);
  EXPECT_NE(a->getTransition(), nullptr);
  EXPECT_TRUE(a->isRenderOn());  // still drawn while "Hide_Left" plays
  EXPECT_TRUE(b->isRenderOn());
  // Six frames of 1/30 s make 0.2 s, enough to outlast the 0.1 s effects.
  ASSERT_TRUE(h.frames(6));
  EXPECT_FALSE(a->isRenderOn());
  EXPECT_TRUE(b->isRenderOn());
  pages->_scrollLeft(nullptr, true);
  ASSERT_TRUE(h.frames(2));
  EXPECT_FALSE(b->isRenderOn());
  EXPECT_TRUE(a->isRenderOn());
  // The effects of the hierarchy and of both items have to go before the factory is destroyed.
  h.hierarchy()->destroyAllEffects(true);
  for (uiScrollGroupItem* i : {a, b}) i->destroyAllEffects(true);
  effects->destroy();
}

TEST_F(ScrollGroupScene, DisabledItemsAreSkippedButCounted) {
  b->setEnabled(false);
  pages->_scrollRight(nullptr, true);
  EXPECT_EQ(pages->getSelection(), c);
  // The index is zero-based and includes the disabled b: a is 0, b is 1, c is 2.
  EXPECT_EQ(pages->_getItemIndex(c), 2);
  // The only item after the selection disabled: the button stays enabled,
  // the walk finds nothing.
  b->setEnabled(true);
  c->setEnabled(false);
  pages->selectScrollGroupItem("B", nullptr);
  EXPECT_EQ(pages->getSelection(), b);
  EXPECT_TRUE(button("...Pages.ScrollRight")->isEnabled());
  pages->_scrollRight(nullptr, true);
  EXPECT_EQ(pages->getSelection(), b);
}

TEST_F(ScrollGroupScene, LoopedWalksWithNothingToFindEndAfterOnePass) {
  // Items of a group that shows several do not follow their enabled state,
  // so the disabled selection stays selected.
  uiScrollGroupItem* x = item("X");
  ASSERT_EQ(strip->getSelection(), x);
  ASSERT_TRUE(strip->setLoop(true));
  for (const char* name : {"X", "Y", "Z"}) item(name)->setEnabled(false);
  ASSERT_TRUE(h.frames(2));
  strip->_scrollRight(nullptr, true);
  EXPECT_EQ(strip->getSelection(), x);
  strip->_scrollLeft(nullptr, true);
  EXPECT_EQ(strip->getSelection(), x);
  // A left walk never meets the disabled selection: unchanged. With one
  // enabled item each way then selects it again.
  item("Y")->setEnabled(true);
  ASSERT_TRUE(h.frames(2));
  strip->_scrollLeft(nullptr, true);
  EXPECT_EQ(strip->getSelection(), x);
  strip->_scrollRight(nullptr, true);
  EXPECT_EQ(strip->getSelection(), item("Y"));
  // From Y the walk passes the disabled Z and X, wraps and comes back to Y, the only enabled item.
  strip->_scrollRight(nullptr, true);
  EXPECT_EQ(strip->getSelection(), item("Y"));
  strip->_scrollLeft(nullptr, true);
  EXPECT_EQ(strip->getSelection(), item("Y"));
}

TEST_F(ScrollGroupScene, ValueSelectsAtTheNextUpdateOrFallsBackToTheFirstItem) {
  h.listenToControls();
  setInt(pages, 3);
  EXPECT_EQ(pages->getSelection(), a);
  ASSERT_TRUE(h.frames(1));
  EXPECT_EQ(pages->getSelection(), c);
  EXPECT_TRUE(c->isRenderOn());
  EXPECT_EQ(valueEvents("Pages"), 0);  // the values are equal
  // No item has the value 9, so the update selects a and writes a's value 1 back. That differs
  // from the 9 just set, hence the one event.
  setInt(pages, 9);
  ASSERT_TRUE(h.frames(1));
  EXPECT_EQ(pages->getSelection(), a);
  EXPECT_EQ(value(pages), 1);
  EXPECT_EQ(valueEvents("Pages"), 1);
  ASSERT_TRUE(h.frames(1));
  EXPECT_EQ(pages->getSelection(), a);
  // The request is used up even though nothing matched, so later updates do not apply it again.
  EXPECT_EQ(pages->getGroupFlags() & uiScrollGroup::GROUP_VALUE_PENDING, 0);
}

TEST_F(ScrollGroupScene, EmptyGroupKeepsItsValueAndRefreshesItsButtons) {
  uiScrollGroup* empty = h.find<uiScrollGroup>("...Empty");
  ASSERT_NE(empty, nullptr);
  EXPECT_FALSE(button("...Empty.ScrollLeft")->isEnabled());
  setInt(empty, 7);
  ASSERT_TRUE(h.frames(1));
  empty->_scrollRight(nullptr, true);
  empty->_scrollLeft(nullptr, true);
  EXPECT_EQ(empty->getSelection(), nullptr);
  // With no first item to fall back to, the unmatched 7 stays, unlike the 9 given to "Pages".
  EXPECT_EQ(value(empty), 7);
  EXPECT_TRUE(button("...Empty.ScrollLeft")->isEnabled());
  EXPECT_FALSE(button("...Empty.ScrollRight")->isEnabled());
}

TEST_F(ScrollGroupScene, FastHorizontalSwipeScrollsOncePerTouch) {
  input("touch began 150 90");
  // 13.33 units in a frame of 1/30 s are 400 a second, too slow; the next move covers 20 units,
  // which is 600 and enough. The finger moves left, which brings the next item.
  input("touch moved 136.666667 90");  // 400 device units a second
  EXPECT_EQ(pages->getSelection(), a);
  input("touch moved 116.666667 90");  // 600
  EXPECT_EQ(pages->getSelection(), b);
  input("touch moved 96.666667 90");  // the same touch again
  EXPECT_EQ(pages->getSelection(), b);
  input("touch ended 96.666667 90");
  input("touch began 100 90");
  input("touch moved 100 50");  // vertical: never scrolls
  EXPECT_EQ(pages->getSelection(), b);
  // Still the second touch: the vertical move did not use up its one scroll. 30 units in a frame
  // are 900 a second.
  input("touch moved 130 50");  // to the right: back
  EXPECT_EQ(pages->getSelection(), a);
  input("touch ended 130 50");
}

TEST_F(ScrollGroupScene, StickScrollsOnceUntilItReturns) {
  ieAnalogAxes stick;
  stick.value = {0.9f, 0.0f};
  EXPECT_EQ(pages->_scrollAnalog(&stick), EV_RESULT_HANDLED);
  EXPECT_EQ(pages->getSelection(), b);
  EXPECT_EQ(pages->_scrollAnalog(&stick), EV_RESULT_NONE);  // latched
  // Easing back to 0.5 releases the latch and is reported as handled, but it does not step: the
  // push to the left afterwards goes from b to a.
  stick.value = {0.5f, 0.0f};
  EXPECT_EQ(pages->_scrollAnalog(&stick), EV_RESULT_HANDLED);
  stick.value = {-0.9f, 0.0f};
  EXPECT_EQ(pages->_scrollAnalog(&stick), EV_RESULT_HANDLED);
  EXPECT_EQ(pages->getSelection(), a);
}

TEST_F(ScrollGroupScene, RowJumpsIntoPlaceFirstThenSlides) {
  uiElement* row = h.find<uiElement>("...Row");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->getPosition().x, 0.0f);  // the first item is centred already
  strip->_scrollRight(nullptr, true);
  ASSERT_TRUE(h.frames(2));
  // Neighbouring items are 60 apart, so centring the second one puts the row at -60.
  EXPECT_FLOAT_EQ(row->getPosition().x, -60.0f);  // the first slide: at once
  strip->_scrollRight(nullptr, true);
  ASSERT_TRUE(h.frames(2));
  // The slide runs from -60 to -120 in 0.1 s. One frame's time of 1/30 s has counted so far,
  // giving -60 - 60 / 3 = -80; the next two frames complete it.
  EXPECT_NEAR(row->getPosition().x, -80.0f, 0.01f);  // a third of 0.1 s
  ASSERT_TRUE(h.frames(2));
  EXPECT_FLOAT_EQ(row->getPosition().x, -120.0f);
  // Single-item mode never moves the row.
  ASSERT_TRUE(strip->showSingleItem(true));
  strip->_scrollLeft(nullptr, true);
  ASSERT_TRUE(h.frames(3));
  // Y centred would put the row at -60. It stays where it was, and the change shows in which item
  // is drawn.
  EXPECT_FLOAT_EQ(row->getPosition().x, -120.0f);
  EXPECT_TRUE(item("Y")->isRenderOn());
  EXPECT_FALSE(item("Z")->isRenderOn());
}

TEST_F(ScrollGroupScene, PageViewReportsThePageIndex) {
  uiValueControl* dots = h.find<uiValueControl>("...PageSelection");
  ASSERT_NE(dots, nullptr);
  EXPECT_EQ(value(dots), 0);
  book->_scrollRight(nullptr, true);
  book->_scrollRight(nullptr, true);
  // The dots get the zero-based position of the page, while the book itself carries the selected
  // page's own value, here 12.
  EXPECT_EQ(value(dots), 2);
  EXPECT_EQ(value(book), 12);
  book->selectScrollGroupItem("p1", nullptr);
  EXPECT_EQ(value(dots), 1);
  // A disabled page hides its dot; enabled again, the dot comes back.
  uiElement* dot2 = h.find<uiElement>("...Dot2");
  ASSERT_NE(dot2, nullptr);
  // P1 is selected at this point, so disabling P2 affects its dot without touching the selection.
  item("P2")->setEnabled(false);
  ASSERT_TRUE(h.frames(1));
  EXPECT_FALSE(dot2->isRenderOn());
  item("P2")->setEnabled(true);
  ASSERT_TRUE(h.frames(1));
  EXPECT_TRUE(dot2->isRenderOn());
}

}  // namespace
