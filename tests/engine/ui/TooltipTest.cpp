// Tooltips in a window: one slot shared by two controls, "HideDelay", a hide
// during the copy's show transition, the slot's default content coming back,
// and templates that never show.
#include <gtest/gtest.h>

#include <string>

#include "engine/ui/uiTooltip.h"
#include "engine/ui/uiWindow.h"
#include "platform/effect/EffectTestSupport.h"
#include "platform/effect/DeltaTime.h"
#include "support/TestEnv.h"
#include "support/UiHarness.h"

namespace {

class Tooltips : public ::testing::Test {
protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(h.load(twtest::fixturesDir() + "/ui/hierarchy/tooltips.gvf", error)) << error;
    // Some frames run before the lookups, so each test starts from a layout that has been updated,
    // with the default content showing.
    ASSERT_TRUE(h.frames(5));
    slot = h.find<uiTooltipSlot>("Win.Bar.Help");
    a = h.find<uiTooltipData>("Win.A.Tip");
    b = h.find<uiTooltipData>("Win.B.Tip");
    c = h.find<uiTooltipData>("Win.C.Tip");
    def = h.find<uiTooltipData>("Win.Bar.Help.Default");
    ASSERT_TRUE(slot && a && b && c && def);
  }
  // The copies (tooltips with a "Slot") in the slot, and how many are shown.
  int copies(int* shown = nullptr) const {
    int n = 0, s = 0;
    // Only direct children of the slot are looked at. The default tooltip is among them but has no
    // slot name, which keeps it out of the count. The loop variable hides the member c.
    for (objNode* c = slot->getChildren(); c; c = c->getNext())
      if (hxNodeIsA(c, &uiTooltipData::s_typeInfo) && static_cast<uiTooltipData*>(c)->hasSlotName()) {
        ++n;
        s += static_cast<uiTooltipData*>(c)->isRenderOn();
      }
    if (shown) *shown = s;
    return n;
  }
  twui::Harness h;
  uiTooltipSlot* slot = nullptr;
  uiTooltipData *a = nullptr, *b = nullptr, *c = nullptr, *def = nullptr;
};

TEST_F(Tooltips, TemplatesStayHiddenAndTheDefaultShows) {
  EXPECT_FALSE(a->isRenderOn());
  EXPECT_TRUE(def->isRenderOn());
  EXPECT_EQ(copies(), 0);
}

TEST_F(Tooltips, OneSlotForTwoControls) {
  a->show();
  int shown = 0;
  // No frame has run since show(): the copy is made and placed in the slot by the call itself.
  EXPECT_EQ(copies(&shown), 1);
  EXPECT_EQ(shown, 1);
  EXPECT_FALSE(def->isRenderOn()) << "the default content is put away";
  EXPECT_EQ(a->getCopy()->getParent(), slot);
  b->show();
  EXPECT_EQ(copies(&shown), 2);
  EXPECT_EQ(shown, 1) << "the first copy is hidden";
  EXPECT_FALSE(a->getCopy()->isRenderOn());
  c->show();
  // The third show would make three copies. One of the two older ones is destroyed, which leaves
  // c's copy and one hidden one.
  EXPECT_EQ(copies(&shown), 2) << "extra hidden copies are destroyed, one is kept";
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(c->getCopy()->isRenderOn());
}

TEST_F(Tooltips, HideAfterTheDelayAndTheDefaultComesBack) {
  struct Case {
    float delay;
    int framesBeforeGone;
  };
  // HideDelay 0: the copy starts hiding in the first update after hide.
  const Case cases[] = {{0.0f, 1}, {0.12f, 4}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.delay);
    a->m_hideDelay = k.delay;
    a->show();
    ASSERT_TRUE(h.frames(1));
    a->hide();
    // With 4, the copy has to survive three frames and be gone after the fourth. With 1 the loop
    // body does not run and the first frame after hide() already removes it.
    for (int i = 1; i < k.framesBeforeGone; ++i) {
      ASSERT_TRUE(h.frames(1));
      EXPECT_NE(a->getCopy(), nullptr) << "frame " << i;
    }
    ASSERT_TRUE(h.frames(1));
    EXPECT_EQ(a->getCopy(), nullptr);
    EXPECT_EQ(copies(), 0);
    EXPECT_TRUE(def->isRenderOn());
  }
}

TEST_F(Tooltips, ShowDuringHidingKeepsTheSameCopy) {
  a->m_hideDelay = 1.0f;
  a->show();
  // Kept to compare identity: a new copy made by the second show() would also be visible, but
  // would be another object.
  uiTooltipData* copy = a->getCopy();
  a->hide();
  ASSERT_TRUE(h.frames(2));
  a->show();
  EXPECT_FALSE(a->isHiding());
  EXPECT_EQ(a->getCopy(), copy);
  // Enough frames for the one-second delay to run out if the hide were still counting.
  ASSERT_TRUE(h.frames(40));
  EXPECT_EQ(a->getCopy(), copy) << "the hide was cancelled";
}

TEST_F(Tooltips, HideDuringTheShowTransitionCutsTheCopyOff) {
  // The factory is local to this test, so the test also has to destroy it, after the effects made
  // here.
  EffectsFactory* effects = new EffectsFactory;
  a->show();
  uiTooltipData* copy = a->getCopy();
  ASSERT_NE(copy, nullptr);
  // A one-second "Show" on the copy, still running when the hide comes.
  Effect* fx = new Effect;
  const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  fxtest::keyframe(fxtest::anim(fx, "Color"), 1.0f, 0.0f, 0.0f, white, 4);
  fxtest::map(copy, "Show", fx);
  // The copy was shown before "Show" was mapped, so it is switched off without a transition and on
  // again with one to start the new effect.
  copy->setRender(false, false);
  copy->setRender(true, true);
  ASSERT_TRUE(copy->isShowEffectPlaying());
  a->hide();
  // Checked without running a frame: the copy goes at once, and no hide transition takes the place
  // of the one cut off.
  EXPECT_FALSE(copy->isRenderOn());
  EXPECT_FALSE(copy->isHideEffectPlaying());
  a->destroy();  // the copy and its effect go before the factory
  effects->destroy();
}

TEST_F(Tooltips, NoSlotOrNoWindowNeverShows) {
  uiTooltipData* loose = h.find<uiTooltipData>("Win.A.NoSlot");
  ASSERT_NE(loose, nullptr);
  loose->show();
  EXPECT_EQ(loose->getCopy(), nullptr);
  uiTooltipData* orphan = new uiTooltipData;  // outside any window
  orphan->show();
  EXPECT_EQ(orphan->getCopy(), nullptr);
  // It never got a parent, so nothing else would destroy it.
  orphan->destroy();
}

TEST_F(Tooltips, ClearHidesOrDestroysTheCopies) {
  a->show();
  slot->clear(false);
  int shown = 0;
  EXPECT_EQ(copies(&shown), 1);
  EXPECT_EQ(shown, 0);
  slot->clear(true);
  EXPECT_EQ(copies(), 0);
  // The slot destroyed the copy without calling the template, whose getCopy() must not return a
  // dead pointer.
  EXPECT_EQ(a->getCopy(), nullptr) << "the weak reference reads null";
}

}  // namespace
