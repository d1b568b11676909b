// Timing and grouping items: sequences, clone and random groups, start
// offsets, named targets, and the ends of looping sets and batches.
#include <gtest/gtest.h>

#include <cstring>

#include "EffectTestSupport.h"
#include "fxTestTarget.h"

using namespace fxtest;

namespace {

class eiGroupTest : public EffectFixture {
protected:
  void SetUp() override {
    EffectFixture::SetUp();
    m_target = new fxTestTarget;
  }
  void TearDown() override {
    // The target goes before the factory, so its instances end while their effects still exist.
    m_target->destroy();
    EffectFixture::TearDown();
  }
  // An animation on Alpha that lasts `hold` seconds (writing value).
  static eiValueAnim* hold(objNode* parent, float seconds, float value = 1.0f, const char* valueName = "Alpha") {
    eiValueAnim* a = anim(parent, valueName);
    // In and out times are 0, so the item lasts exactly `seconds` and shows its value from the
    // start. That keeps the sums in the tests simple.
    keyframe(a, 0.0f, seconds, 0.0f, value);
    return a;
  }
  static EffectObject::Instance* firstChild(const objNode* n) {
    // The cast is unchecked: pass only nodes whose children are instances. The result is null when
    // there are none.
    return static_cast<EffectObject::Instance*>(n->getChildren());
  }
  // Counts direct children only, not their descendants.
  static int childCount(const objNode* n) {
    int count = 0;
    for (const objNode* c = n->getChildren(); c; c = c->getNext()) ++count;
    return count;
  }
  // Frames of `step` until the target plays nothing (at most `limit`).
  int runOut(float step, int limit) {
    int frames = 0;
    // The limit ends the loop when an effect never finishes. The result then equals the limit, so
    // a test's bound must lie below it to notice.
    while (m_target->getFirstEffect() && frames < limit) {
      frame(m_target, step);
      ++frames;
    }
    return frames;
  }
  fxTestTarget* m_target = nullptr;
};

TEST_F(eiGroupTest, SequenceStartsEachChildWhenThePreviousEnds) {
  Effect* fx = new Effect;
  eiSequence* seq = add<eiSequence>(fx);
  hold(seq, 1.0f);
  hold(seq, 2.0f);
  hold(seq, 0.5f);
  map(m_target, "fx", fx);
  Effect::Instance* inst = m_target->addEffect("fx");
  ASSERT_NE(inst, nullptr);
  // The sequence is as long as its children together: 1 + 2 + 0.5 = 3.5.
  EXPECT_FLOAT_EQ(inst->getComputedDuration(), 3.5f);
  EffectObject::Instance* seqInst = firstChild(inst);
  ASSERT_NE(seqInst, nullptr);
  EXPECT_FLOAT_EQ(seqInst->getDuration(), 3.5f);
  // A child starts at the sum of the lengths before it: 0, then 1, then 1 + 2 = 3.
  const float kStarts[] = {0.0f, 1.0f, 3.0f};
  int i = 0;
  for (const objNode* c = seqInst->getChildren(); c; c = c->getNext(), ++i) {
    ASSERT_LT(i, 3);
    EXPECT_FLOAT_EQ(static_cast<const EffectObject::Instance*>(c)->getStartTime(), kStarts[i]);
  }
  EXPECT_EQ(i, 3);
  // 3.5 s take 14 frames of 0.25; the bound leaves some room for the frames that end and remove
  // the instance.
  EXPECT_LE(runOut(0.25f, 40), 22);
}

TEST_F(eiGroupTest, UnboundedSequenceChildHoldsTheRestUntilStopped) {
  Effect* fx = new Effect;
  eiSequence* seq = add<eiSequence>(fx);
  eiValueAnim* endless = anim(seq, "Alpha");
  // The loop on the keyframe gives the animation no end, so the sequence and the effect have none
  // either, and the duration is -1.
  keyframe(endless, 0.0f, 1.0f, 0.0f, 0.5f)->m_loop = true;
  hold(seq, 1.0f, 0.75f);
  map(m_target, "fx", fx);
  Effect::Instance* inst = m_target->addEffect("fx");
  ASSERT_NE(inst, nullptr);
  EXPECT_FLOAT_EQ(inst->getDuration(), -1.0f);
  EffectObject::Instance* seqInst = firstChild(inst);
  // The second child's start is unknown while the first has no end, so it has no instance yet.
  EXPECT_EQ(childCount(seqInst), 1);
  // 4 s are four times the keyframe's cycle, and alpha still shows the first child's 0.5.
  for (int i = 0; i < 8; ++i) frame(m_target, 0.5f);
  EXPECT_FLOAT_EQ(m_target->m_alpha, 0.5f);
  // The stop reaches the looping keyframe inside, which may end its cycle. The sequence then goes
  // on to its second child and does not end there.
  m_target->removeEffect("fx");
  for (int i = 0; i < 4; ++i) frame(m_target, 0.25f);
  EXPECT_FLOAT_EQ(m_target->m_alpha, 0.75f);  // the second child runs after the first
  EXPECT_LE(runOut(0.25f, 40), 12);
}

TEST_F(eiGroupTest, CloneCountDrawsCopiesEachWithItsOwnDraws) {
  Effect* fx = new Effect;
  eiCloneGroup* clones = add<eiCloneGroup>(fx);
  // Both bounds can be drawn, so the counts are 2, 3 or 4; the array below is indexed by the count
  // itself.
  clones->m_cloneCount[0] = 2;
  clones->m_cloneCount[1] = 4;
  eiKeyframe* k = keyframe(anim(clones, "Alpha"), 0.0f, 1.0f, 0.0f, 1.0f);
  // Unequal bounds make each copy draw its own in time, which is compared below to show that the
  // copies do not share one draw.
  setRange(k->m_durationIn, 0.0f, 1.0f);
  map(m_target, "fx", fx);
  bool seen[5] = {};
  for (unsigned seed = 1; seed <= 12; ++seed) {
    mt_srand(seed, Effect::randomState());
    // Works on a copy of the state, so predicting does not use up numbers. The draws must be
    // repeated in the order the effect makes them: first the seed, then the clone count.
    RandomState predict = Effect::randomState();
    mt_rand(predict);  // the instance's seed
    const unsigned expected = Math::random(2u, 4u, predict);
    Effect::Instance* inst = m_target->addEffect("fx");
    ASSERT_NE(inst, nullptr);
    EffectObject::Instance* group = firstChild(inst);
    ASSERT_EQ(childCount(group), int(expected));
    seen[expected] = true;
    // Each copy drew its own in-duration.
    const eiKeyframe::Instance* k0 = static_cast<const eiKeyframe::Instance*>(firstChild(group)->getChildren());
    // The path runs from the group to its second copy of the animation and on to that copy's
    // keyframe.
    const eiKeyframe::Instance* k1 =
        static_cast<const eiKeyframe::Instance*>(firstChild(group)->getNext()->getChildren());
    EXPECT_NE(k0->m_in, k1->m_in);
    // The effect does not allow multiple instances, so the next seed's add would return null if
    // this one stayed.
    m_target->destroyEffect("fx");
  }
  EXPECT_TRUE(seen[2] && seen[3] && seen[4]);

  // With a count of 0 the group still gets an instance, but an empty one, and the effect must end
  // soon and not wait for children.
  clones->m_cloneCount[0] = clones->m_cloneCount[1] = 0;
  Effect::Instance* none = m_target->addEffect("fx");
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(childCount(firstChild(none)), 0);
  EXPECT_LE(runOut(0.25f, 10), 3);
}

TEST_F(eiGroupTest, RandomGroupNoRepeatAlternates) {
  // Two children alternate strictly, three never repeat, one always repeats.
  struct Case { int children; bool noRepeat; };
  static const Case kCases[] = {{2, true}, {1, true}, {3, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.children);
    Effect* fx = new Effect;
    eiRandomGroup* group = add<eiRandomGroup>(fx);
    group->m_noRepeat = c.noRepeat;
    // Each child holds a different value, its own index.
    for (int i = 0; i < c.children; ++i) hold(group, 1.0f, float(i));
    EffectMap* m = map(m_target, "rnd", fx);
    Effect::Instance* inst = m_target->addEffect("rnd");
    ASSERT_NE(inst, nullptr);
    EffectObject::Instance* groupInst = firstChild(inst);
    const EffectObject* previous = nullptr;
    for (int round = 0; round < 12; ++round) {
      // Each call makes one new sub-instance, last in start order.
      group->_createSubInstances(groupInst, float(round + 1));
      const EffectItem::Instance* made = static_cast<const EffectItem::Instance*>(groupInst->getLastChild());
      const EffectObject* chosen = made->getItem();
      // A single child has to be chosen again, since m_noRepeat leaves no other choice. With two
      // children, never repeating means strict alternation.
      if (c.children == 1) EXPECT_EQ(chosen, group->getChildren());
      else EXPECT_NE(chosen, previous);
      previous = chosen;
    }
    // Destroying the map ends its instance too and frees the name "rnd" for the next case.
    m->destroy();
  }
}

TEST_F(eiGroupTest, RandomSequenceOrdersArePermutationsThatDoNotRepeatAcrossPasses) {
  Effect* fx = new Effect;
  eiRandomSequence* seq = add<eiRandomSequence>(fx);
  seq->m_noRepeat = true;
  for (int i = 0; i < 3; ++i) hold(seq, 1.0f, float(i));
  map(m_target, "rnd", fx);
  Effect::Instance* inst = m_target->addEffect("rnd");
  ASSERT_NE(inst, nullptr);
  eiRandomSequence::Instance* seqInst = static_cast<eiRandomSequence::Instance*>(firstChild(inst));
  const EffectObject* lastOfPrevious = nullptr;
  for (int pass = 0; pass < 20; ++pass) {
    // Builds the order directly, without playing, so twenty passes need no frames.
    seq->_buildRandomList(seqInst);
    ASSERT_EQ(seqInst->m_order.getCount(), 3);
    bool seen[3] = {};
    for (const EffectObject* e : seqInst->m_order) {
      int i = 0;
      // Turns the entry back into its index among the sequence's children, which the seen array
      // needs.
      for (const objNode* c = seq->getChildren(); c != e; c = c->getNext()) ++i;
      ASSERT_LT(i, 3);
      // Three entries for three children without a repeat make a full permutation.
      EXPECT_FALSE(seen[i]);
      seen[i] = true;
    }
    // Only the seam between passes is restricted: after 0 1 2 the next order may be 1 0 2, but not
    // 2 0 1. The first pass is compared with null and so passes.
    EXPECT_NE(seqInst->m_order.getFirst()->value, lastOfPrevious);
    lastOfPrevious = seqInst->m_order.getLast()->value;
  }
}

TEST_F(eiGroupTest, StartTimeDrawsOnlyForUnequalBounds) {
  Effect* fixed = new Effect;
  // Equal bounds leave nothing to draw, so the start is exactly 0.5.
  setRange(hold(fixed, 1.0f)->m_startTimeRange, 0.5f, 0.5f);
  map(m_target, "fixed", fixed);
  RandomState predict = Effect::randomState();
  mt_rand(predict);  // the instance's seed and nothing else
  Effect::Instance* inst = m_target->addEffect("fixed");
  EXPECT_FLOAT_EQ(firstChild(inst)->getStartTime(), 0.5f);
  // The index moves with each number drawn. Even a draw whose result went unused would shift it,
  // and with it the later random choices.
  EXPECT_EQ(Effect::randomState().index, predict.index);

  Effect* drawn = new Effect;
  // The bounds are given high to low on purpose; the result must still lie between 0 and 1.
  setRange(hold(drawn, 1.0f)->m_startTimeRange, 1.0f, 0.0f);
  map(m_target, "drawn", drawn);
  // The copy is taken afresh, just before the add, so that it starts where the effect's draws will
  // start.
  predict = Effect::randomState();
  mt_rand(predict);
  const float expected = Math::random(1.0f, 0.0f, predict);
  Effect::Instance* other = m_target->addEffect("drawn");
  EXPECT_FLOAT_EQ(firstChild(other)->getStartTime(), expected);
  EXPECT_GE(expected, 0.0f);
  EXPECT_LE(expected, 1.0f);
}

// Effects draw from their own state: what plays leaves the simulation's
// numbers as they were, and seeding the effects from a state leaves that
// state alone and gives the same stream each time.
TEST_F(eiGroupTest, EffectsDrawFromTheirOwnStateAndLeaveTheSimulationsAlone) {
  Effect* drawn = new Effect;
  setRange(hold(drawn, 1.0f)->m_startTimeRange, 1.0f, 0.0f);
  map(m_target, "drawn", drawn);
  mt_srand(5u, Math::mtState);
  // A snapshot of the whole state, compared byte by byte later, so that even one number drawn from
  // it would show.
  const RandomState simulation = Math::mtState;
  Effect::seedRandom(simulation);
  // Saved before anything is drawn, to be compared with the state after the second seeding.
  const RandomState seeded = Effect::randomState();
  RandomState predict = Effect::randomState();
  mt_rand(predict);  // the instance's seed
  const float expected = Math::random(1.0f, 0.0f, predict);
  Effect::Instance* inst = m_target->addEffect("drawn");
  ASSERT_NE(inst, nullptr);
  EXPECT_FLOAT_EQ(firstChild(inst)->getStartTime(), expected);
  // 2 s cover the latest possible start of 1 s and the 1 s hold, so the check includes playing and
  // ending, not just creation.
  for (int i = 0; i < 8; ++i) frame(m_target, 0.25f);
  EXPECT_EQ(std::memcmp(&simulation, &Math::mtState, sizeof simulation), 0) << "an effect drew the simulation's numbers";
  // The effects have drawn numbers since the first seeding, so equal states here show that seeding
  // replaces their state completely.
  Effect::seedRandom(Math::mtState);
  EXPECT_EQ(std::memcmp(&seeded, &Effect::randomState(), sizeof seeded), 0);
  EXPECT_EQ(std::memcmp(&simulation, &Math::mtState, sizeof simulation), 0);
}

TEST_F(eiGroupTest, ObjectNamingNothingLeavesOnlyThatItemOut) {
  fxTestTarget* child = add<fxTestTarget>(m_target, "Child");
  Effect* fx = new Effect;
  eiGroup* group = add<eiGroup>(fx);
  hold(group, 1.0f, 0.5f);
  setText(hold(group, 1.0f, 0.25f)->m_object, "Missing");
  setText(hold(group, 1.0f, 0.75f)->m_object, "Child");
  map(m_target, "fx", fx);
  Effect::Instance* inst = m_target->addEffect("fx");
  ASSERT_NE(inst, nullptr);
  // Of three items the one naming "Missing" gets no instance; the ones before and after it do.
  EXPECT_EQ(childCount(firstChild(inst)), 2);
  EXPECT_FLOAT_EQ(m_target->m_alpha, 0.5f);
  // The child is updated by itself, since no frame runs here. A step of 0 s applies its values
  // without moving any clock.
  child->_updateEffects(DeltaTime(0.0f, 1.0f));
  EXPECT_FLOAT_EQ(child->m_alpha, 0.75f);
}

TEST_F(eiGroupTest, LoopingSequenceWhoseChildrenFailEndsAfterOneEmptyPass) {
  // Every child fails from the start.
  Effect* broken = new Effect;
  eiSequence* seq = add<eiSequence>(broken);
  seq->m_loop = true;
  // The target has no value of this name, so neither child can get a working instance.
  hold(seq, 1.0f, 1.0f, "NoSuchValue");
  hold(seq, 1.0f, 1.0f, "NoSuchValue");
  map(m_target, "broken", broken);
  ASSERT_NE(m_target->addEffect("broken"), nullptr);
  // A loop that began again after an empty pass would run up to the limit of 10 frames.
  EXPECT_LE(runOut(0.25f, 10), 3);

  // The only child works for the first batch and fails for the next one.
  fxTestTarget* sub = add<fxTestTarget>(m_target, "Sub");
  Effect* fading = new Effect;
  eiSequence* loop = add<eiSequence>(fading);
  loop->m_loop = true;
  eiValueAnim* a = hold(loop, 1.0f);
  // The item starts 1 s into its batch, so a batch lasts 1 + 1 = 2 s, or 8 frames.
  setRange(a->m_startTimeRange, 1.0f, 1.0f);
  setText(a->m_object, "Sub");
  map(m_target, "fading", fading);
  ASSERT_NE(m_target->addEffect("fading"), nullptr);
  // The first batch found its object when it was created, so the new name matters only when the
  // loop looks it up again.
  sub->_setName("Gone");  // the next batch cannot find it
  EXPECT_LE(runOut(0.25f, 40), 16);
}

TEST_F(eiGroupTest, StoppedLoopingGroupFinishesItsSet) {
  Effect* fx = new Effect;
  eiGroup* group = add<eiGroup>(fx);
  group->m_loop = true;
  hold(group, 1.0f);
  map(m_target, "fx", fx);
  Effect::Instance* inst = m_target->addEffect("fx");
  ASSERT_NE(inst, nullptr);
  EXPECT_FLOAT_EQ(inst->getDuration(), -1.0f);
  // 20 frames are 5 s, five sets of 1 s, and the same instance must still be playing.
  for (int i = 0; i < 20; ++i) frame(m_target, 0.25f);
  ASSERT_EQ(m_target->getFirstEffect(), inst);
  m_target->removeEffect("fx");
  // At most one set of 4 frames is left after the stop. A result of 40 would mean that the group
  // kept looping.
  EXPECT_LE(runOut(0.25f, 40), 12);
}

}  // namespace
