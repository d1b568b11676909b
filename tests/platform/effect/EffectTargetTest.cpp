// Effect targets and maps: value stacks and the base value written back,
// playing, stopping, destroying and counting by name, map lengths, second
// instances, map removal and copies.
#include <gtest/gtest.h>

#include "EffectTestSupport.h"
#include "fxTestTarget.h"

using namespace fxtest;

namespace {

class EffectTargetTest : public EffectFixture {
protected:
  void SetUp() override {
    EffectFixture::SetUp();
    m_target = new fxTestTarget;
  }
  void TearDown() override {
    m_target->destroy();
    EffectFixture::TearDown();
  }
  // Alpha held at value for `seconds`.
  static Effect* holdAlpha(float value, float seconds) {
    Effect* fx = new Effect;
    // With no in or out time the value is at full strength from the start, so tests can read it
    // right after addEffect().
    keyframe(anim(fx, "Alpha"), 0.0f, seconds, 0.0f, value);
    return fx;
  }
  fxTestTarget* m_target = nullptr;
};

TEST_F(EffectTargetTest, LaterRecordWinsAndTheBaseComesBack) {
  m_target->m_alpha = 0.1f;
  map(m_target, "long", holdAlpha(0.5f, 10.0f));
  map(m_target, "short", holdAlpha(0.9f, 1.0f));
  ASSERT_NE(m_target->addEffect("long"), nullptr);
  // addEffect() has already written the value; no frame has run yet.
  EXPECT_FLOAT_EQ(m_target->m_alpha, 0.5f);
  ASSERT_NE(m_target->addEffect("short"), nullptr);
  EXPECT_FLOAT_EQ(m_target->m_alpha, 0.9f);
  // 2 s pass: the 1 s effect is over, while the 10 s one still has a value to show.
  for (int i = 0; i < 4; ++i) frame(m_target, 0.5f);
  EXPECT_FLOAT_EQ(m_target->m_alpha, 0.5f);  // the later one no longer holds

  m_target->m_alpha = 0.3f;  // other code writes meanwhile
  m_target->destroyEffect("long");
  for (int i = 0; i < 4 && m_target->getFirstEffect(); ++i) frame(m_target, 0.5f);
  // The loop above may run no frame at all if the target is already empty, so this one makes sure
  // of an update after the removal.
  frame(m_target, 0.5f);
  EXPECT_EQ(m_target->getFirstEffect(), nullptr);
  // The base is saved when the first effect claims the value. The 0.3 written while effects held
  // it is therefore lost, and 0.1 returns.
  EXPECT_FLOAT_EQ(m_target->m_alpha, 0.1f);  // as before the first claim
  // With no effect left on the value, no saved base may remain either; a stale one would be
  // written back after a later effect.
  EXPECT_EQ(m_target->_findBaseValue(fxTestTarget::s_typeInfo.getValue("Alpha")), nullptr);
}

TEST_F(EffectTargetTest, MapDurationStretchesTheTimeScale) {
  EffectMap* m = map(m_target, "fx", holdAlpha(1.0f, 1.0f), 2.0f);
  EXPECT_FLOAT_EQ(m->m_duration, 2.0f);
  Effect::Instance* inst = m_target->addEffect("fx");
  ASSERT_NE(inst, nullptr);
  // The map asks for 2 s from an effect of 1 s, so its clock runs at 1 / 2 = 0.5.
  EXPECT_FLOAT_EQ(inst->getTimeScale(), 0.5f);
  // 7 * 0.25 = 1.75 s of frames move the effect's own clock by only 0.875, short of its 1 s.
  for (int i = 0; i < 7; ++i) frame(m_target, 0.25f);
  EXPECT_EQ(m_target->getFirstEffect(), inst);  // 1.75 s of 2
  for (int i = 0; i < 6 && m_target->getFirstEffect(); ++i) frame(m_target, 0.25f);
  EXPECT_EQ(m_target->getFirstEffect(), nullptr);
}

TEST_F(EffectTargetTest, SecondInstanceNeedsAllowMultipleOrAStop) {
  Effect* fx = holdAlpha(1.0f, 1.0f);
  map(m_target, "fx", fx);
  ASSERT_NE(m_target->addEffect("fx"), nullptr);
  // Without m_allowMultiple, an instance that is still running makes a second add return null.
  EXPECT_EQ(m_target->addEffect("fx"), nullptr);
  // Stopping is enough to let a new instance in. The old one stays on the target for now, hence
  // the count of 2 below.
  m_target->removeEffect("fx");
  ASSERT_NE(m_target->addEffect("fx"), nullptr);  // the old one is stopped
  EXPECT_EQ(m_target->countEffects("fx", nullptr, 0), 2u);
  EXPECT_EQ(m_target->countEffects("fx", nullptr, EffectTarget::COUNT_SKIP_STOPPED), 1u);
  // The flag is set on the effect after it was mapped and still takes effect at the next add.
  fx->m_allowMultiple = true;
  EXPECT_NE(m_target->addEffect("fx"), nullptr);
  EXPECT_EQ(m_target->addEffect("nothing"), nullptr);
  // Mapped names are matched without regard to case.
  EXPECT_TRUE(m_target->isEffectMapped("FX"));
  EXPECT_FALSE(m_target->isEffectMapped("nothing"));
}

TEST_F(EffectTargetTest, NamesMatchDifferentlyForRemoveAndCount) {
  Effect* fx = holdAlpha(1.0f, 5.0f);
  fx->m_allowMultiple = true;
  map(m_target, "fx", fx);
  // A null name and an empty name are different cases here, so the test keeps one instance of each
  // beside a named one.
  Effect::Instance* unnamed = m_target->addEffect("fx", nullptr);
  Effect::Instance* empty = m_target->addEffect("fx", "");
  Effect::Instance* named = m_target->addEffect("fx", "Glow");
  // count: a given instance name needs an equal name.
  EXPECT_EQ(m_target->countEffects(nullptr, nullptr, 0), 3u);
  // An empty effect name matches any effect, as null does. The instance name still has to be
  // equal, so the instance with the empty name is not counted.
  EXPECT_EQ(m_target->countEffects("", "glow", 0), 1u);
  EXPECT_EQ(m_target->countEffects("other", nullptr, 0), 0u);
  // remove: an empty name matches every instance name; no name matches none.
  m_target->removeEffect("FX", "glow");
  EXPECT_FALSE(unnamed->isStopped());
  EXPECT_TRUE(empty->isStopped());
  EXPECT_TRUE(named->isStopped());
  // With null for both names the unnamed instance is reached too.
  m_target->removeEffect(nullptr, nullptr);
  EXPECT_TRUE(unnamed->isStopped());
  // Destroying matches as removing does: "Glow" and the empty name both go, which leaves 3 - 2 =
  // 1. Unlike a stop, it takes them off the target at once.
  m_target->destroyEffect("fx", "glow");
  EXPECT_EQ(m_target->countEffects(nullptr, nullptr, 0), 1u);
  EXPECT_EQ(m_target->getFirstEffect(), unnamed);
}

TEST_F(EffectTargetTest, RemovingAMapDestroysOnlyItsInstances) {
  EffectMap* a = map(m_target, "a", holdAlpha(0.5f, 5.0f));
  map(m_target, "b", holdAlpha(0.7f, 5.0f));
  ASSERT_NE(m_target->addEffect("a"), nullptr);
  Effect::Instance* b = m_target->addEffect("b");
  ASSERT_NE(b, nullptr);
  // The map's instance goes with it at once, with no frame between; the list must still link up
  // around it, leaving b as its only entry.
  a->destroy();
  EXPECT_EQ(m_target->getFirstEffect(), b);
  EXPECT_EQ(b->getNextOnTarget(), nullptr);
  EXPECT_EQ(m_target->addEffect("a"), nullptr);
}

TEST_F(EffectTargetTest, CopyShowsTheBaseValue) {
  m_target->m_alpha = 0.2f;
  map(m_target, "fx", holdAlpha(0.9f, 5.0f));
  ASSERT_NE(m_target->addEffect("fx"), nullptr);
  EXPECT_FLOAT_EQ(m_target->m_alpha, 0.9f);
  fxTestTarget copy;
  // The copy has no effect that could give the value back later, so it must receive the saved 0.2
  // and not the 0.9 on show.
  m_target->_copy(&copy, &fxTestTarget::s_typeInfo, 0);
  EXPECT_FLOAT_EQ(copy.m_alpha, 0.2f);
  EXPECT_EQ(copy.getFirstEffect(), nullptr);
}

TEST_F(EffectTargetTest, RemoveAndDestroyAllReachDescendantTargets) {
  fxTestTarget* child = add<fxTestTarget>(m_target, "Child");
  map(m_target, "fx", holdAlpha(0.5f, 5.0f));
  // The child has a map and an instance of its own under the same name, so a call that reaches too
  // far shows up.
  map(child, "fx", holdAlpha(0.5f, 5.0f));
  Effect::Instance* mine = m_target->addEffect("fx");
  Effect::Instance* theirs = child->addEffect("fx");
  // The flag decides whether descendants are included: false stops instances on this target alone.
  m_target->removeAllEffects(false);
  EXPECT_TRUE(mine->isStopped());
  EXPECT_FALSE(theirs->isStopped());
  m_target->removeAllEffects(true);
  EXPECT_TRUE(theirs->isStopped());
  // Stopped instances were still there to be read; after this call mine and theirs must not be
  // used.
  m_target->destroyAllEffects(true);
  EXPECT_EQ(m_target->getFirstEffect(), nullptr);
  EXPECT_EQ(child->getFirstEffect(), nullptr);
}

TEST_F(EffectTargetTest, DestroyingATargetEndsItemsActingOnIt) {
  fxTestTarget* child = add<fxTestTarget>(m_target, "Child");
  Effect* fx = new Effect;
  eiValueAnim* a = anim(fx, "Alpha");
  // The object name sends this item to the child, while the second animation has none and acts on
  // the target that plays the effect.
  setText(a->m_object, "Child");
  keyframe(a, 0.0f, 5.0f, 0.0f, 0.5f);
  keyframe(anim(fx, "Alpha"), 0.0f, 5.0f, 0.0f, 0.25f);
  map(m_target, "fx", fx);
  Effect::Instance* inst = m_target->addEffect("fx");
  ASSERT_NE(inst, nullptr);
  // A target lists the items acting on it, even those of an effect played on another target. This
  // is how it can end them when it goes.
  EXPECT_NE(child->getFirstItem(), nullptr);
  // The child's item must leave the instance here, or the next frame would write to a destroyed
  // target. The other of the two items plays on.
  child->destroy();
  int items = 0;
  for (const objNode* c = inst->getChildren(); c; c = c->getNext()) ++items;
  EXPECT_EQ(items, 1);
  frame(m_target, 0.5f);
  EXPECT_FLOAT_EQ(m_target->m_alpha, 0.25f);
}

}  // namespace

namespace {

TEST_F(EffectTargetTest, InstancesOutliveTheirEffectSafely) {
  m_target->m_alpha = 0.4f;
  map(m_target, "fx", holdAlpha(1.0f, 5.0f));
  ASSERT_NE(m_target->addEffect("fx"), nullptr);
  EXPECT_FLOAT_EQ(m_target->m_alpha, 1.0f);
  // The factory goes first at termination: its effects with it.
  m_factory->destroy();
  // TearDown destroys m_factory and checks that none is left, so a new one has to take the place
  // of the old.
  m_factory = new EffectsFactory;
  for (int i = 0; i < 4 && m_target->getFirstEffect(); ++i) frame(m_target, 0.25f);
  EXPECT_EQ(m_target->getFirstEffect(), nullptr);
  // The saved base is still given back although the effect that changed the value no longer
  // exists.
  EXPECT_FLOAT_EQ(m_target->m_alpha, 0.4f);
  // The map is still on the target, but its effect is gone, so there is nothing to make an
  // instance of.
  EXPECT_EQ(m_target->addEffect("fx"), nullptr);
}

}  // namespace
