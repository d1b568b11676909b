// Effect instances: finishing, looping and stopping, pausing, moving to an
// offset, the copied instance name and the time scale.
#include <gtest/gtest.h>

#include "EffectTestSupport.h"
#include "fxTestTarget.h"

using namespace fxtest;

namespace {

// Counts the fxFinished events of the instances it listens to.
class FinishCounter : public Object {
  HX_CLASS(FinishCounter)
public:
  FinishCounter() {}
  e_evResult onFinished(const fxFinished* event) {
    ++count;
    last = event->getSource();
    // Pausing inside the callback is what keeps the finished instance on its target; last must
    // already be set, since the pause goes through it.
    if (pauseOnFinish) last->pause();
    return EV_RESULT_NONE;
  }
  int count = 0;
  bool pauseOnFinish = false;
  // Not owned, and null until the first event. The instance can be gone later, so tests compare
  // the address and do not read through it.
  Effect::Instance* last = nullptr;
};

}  // namespace

HX_CLASS_IMPL(FinishCounter, Object) {}

namespace {

class EffectInstanceTest : public EffectFixture {
protected:
  void SetUp() override {
    // The base comes first: it readies the registry and creates the effects factory that map()
    // needs.
    EffectFixture::SetUp();
    m_target = new fxTestTarget;
  }
  void TearDown() override {
    // The reverse of SetUp: the target and its instances go while the factory that holds their
    // effects still exists.
    m_target->destroy();
    EffectFixture::TearDown();
  }
  // An effect of one animation on Alpha: 0 -> 1 over `in`, then held.
  Effect* ramp(float in, float hold = 0.0f) {
    Effect* fx = new Effect;
    // The arguments are the in, hold and out times and the value. The out time is 0, so ramp(1, 1)
    // lasts 2 s: 1 s rising and 1 s held.
    keyframe(anim(fx, "Alpha"), in, hold, 0.0f, 1.0f);
    return fx;
  }
  fxTestTarget* m_target = nullptr;
};

TEST_F(EffectInstanceTest, EmptyEffectFinishesAtItsFirstStep) {
  map(m_target, "empty", new Effect);
  Effect::Instance* inst = m_target->addEffect("empty");
  ASSERT_NE(inst, nullptr);
  // With no items there is nothing to wait for, so the instance is done before any step has run.
  EXPECT_TRUE(inst->isDone());
  frame(m_target, 0.1f);
  EXPECT_EQ(m_target->getFirstEffect(), nullptr);
}

TEST_F(EffectInstanceTest, FinishedIsSentOnceAndAPausedListenerKeepsItAlive) {
  map(m_target, "fx", ramp(0.5f));
  Effect::Instance* inst = m_target->addEffect("fx");
  ASSERT_NE(inst, nullptr);
  FinishCounter counter;
  counter.pauseOnFinish = true;
  inst->addListener<&FinishCounter::onFinished>(&counter);
  // Ten frames make 2.5 s against an effect of 0.5 s, so an event sent again on later frames would
  // show in the count.
  for (int i = 0; i < 10; ++i) frame(m_target, 0.25f);
  EXPECT_EQ(counter.count, 1);
  EXPECT_EQ(counter.last, inst);
  // Paused while finishing: it stays until played again.
  ASSERT_EQ(m_target->getFirstEffect(), inst);
  // A paused instance does not report that it is done, though its time is over, so the removal at
  // the start of a frame leaves it alone.
  EXPECT_FALSE(inst->isDone());
  inst->play();
  // The loop ends as soon as the target is empty; inst must not be used after that. The final
  // count shows that the second ending sends no event.
  for (int i = 0; i < 4 && m_target->getFirstEffect(); ++i) frame(m_target, 0.25f);
  EXPECT_EQ(m_target->getFirstEffect(), nullptr);
  EXPECT_EQ(counter.count, 1);
}

TEST_F(EffectInstanceTest, LoopRunsUntilStoppedThenEndsItsCycle) {
  Effect* fx = ramp(1.0f);
  fx->m_loop = true;
  map(m_target, "loop", fx);
  Effect::Instance* inst = m_target->addEffect("loop");
  ASSERT_NE(inst, nullptr);
  // -1 means that the loop has no end, while the computed duration is the length of one cycle.
  EXPECT_FLOAT_EQ(inst->getDuration(), -1.0f);
  EXPECT_FLOAT_EQ(inst->getComputedDuration(), 1.0f);
  frame(m_target, 0.0f);  // a step of 0 starts no cycle
  EXPECT_FLOAT_EQ(inst->getTime(), 0.0f);
  for (int i = 0; i < 9; ++i) frame(m_target, 0.25f);  // 2.25 s: third cycle
  ASSERT_EQ(m_target->getFirstEffect(), inst);
  // The time is the place within the cycle, not the total played: 2.25 - 2 * 1.0 = 0.25. The ramp
  // is 1 s long, so alpha has the same value.
  EXPECT_FLOAT_EQ(inst->getTime(), 0.25f);
  EXPECT_FLOAT_EQ(m_target->m_alpha, 0.25f);
  // Removing by name stops the instance but leaves it on the target. From here the duration is
  // finite, the 1 s of the current cycle.
  m_target->removeEffect("loop");
  EXPECT_TRUE(inst->isStopped());
  EXPECT_FLOAT_EQ(inst->getDuration(), 1.0f);
  // The cycle stood at 0.25, and 3 * 0.25 more brings it to exactly 1.0.
  for (int i = 0; i < 3; ++i) frame(m_target, 0.25f);
  EXPECT_FLOAT_EQ(m_target->m_alpha, 1.0f);  // the cycle runs to its end
  for (int i = 0; i < 4 && m_target->getFirstEffect(); ++i) frame(m_target, 0.25f);
  EXPECT_EQ(m_target->getFirstEffect(), nullptr);
  // Once the instance is gone, alpha is back at its value from before the effect.
  EXPECT_FLOAT_EQ(m_target->m_alpha, 0.0f);
}

TEST_F(EffectInstanceTest, PausedInstanceKeepsItsClockAndValues) {
  map(m_target, "fx", ramp(1.0f));
  Effect::Instance* inst = m_target->addEffect("fx");
  frame(m_target, 0.25f);
  inst->pause();
  // A paused instance still counts as playing unless the caller asks to skip it.
  EXPECT_EQ(m_target->countEffects("fx", nullptr, 0), 1u);
  EXPECT_EQ(m_target->countEffects("fx", nullptr, EffectTarget::COUNT_SKIP_PAUSED), 0u);
  // These 2 s are twice the length of the effect, so a clock that kept running would have ended
  // it.
  for (int i = 0; i < 8; ++i) frame(m_target, 0.25f);
  EXPECT_FLOAT_EQ(inst->getTime(), 0.25f);
  EXPECT_FLOAT_EQ(m_target->m_alpha, 0.25f);
  inst->play();
  frame(m_target, 0.25f);
  EXPECT_FLOAT_EQ(m_target->m_alpha, 0.5f);
}

TEST_F(EffectInstanceTest, SetCurrentOffsetMovesForwardRestartsBackward) {
  map(m_target, "meter", ramp(2.0f));
  Effect::Instance* inst = m_target->addEffect("meter");
  ASSERT_NE(inst, nullptr);
  // The offset is a share of the effect's length, not seconds: 0.5 of 2 s puts the clock at 1.0.
  DeltaTime half(0.5f, 1.0f);
  ASSERT_TRUE(inst->setCurrentOffset(half));
  // No frame runs in this test, so the values are applied by hand before alpha is read.
  m_target->_applyValues();
  EXPECT_FLOAT_EQ(inst->getTime(), 1.0f);
  EXPECT_FLOAT_EQ(m_target->m_alpha, 0.5f);
  // The same point takes a step of 0.
  ASSERT_TRUE(inst->setCurrentOffset(half));
  EXPECT_FLOAT_EQ(inst->getTime(), 1.0f);
  // Backwards: restart with new draws, then step to the point.
  const unsigned seed = inst->getSeed();
  DeltaTime quarter(0.25f, 1.0f);
  // 0.25 of 2 s is 0.5, which lies behind the clock at 1.0 and so forces the restart. The seed
  // survives it.
  ASSERT_TRUE(inst->setCurrentOffset(quarter));
  m_target->_applyValues();
  EXPECT_EQ(inst->getSeed(), seed);
  EXPECT_FLOAT_EQ(inst->getTime(), 0.5f);
  EXPECT_FLOAT_EQ(m_target->m_alpha, 0.25f);

  // Refused while looping unstopped.
  Effect* loop = ramp(1.0f);
  loop->m_loop = true;
  map(m_target, "loop", loop);
  Effect::Instance* looping = m_target->addEffect("loop");
  ASSERT_NE(looping, nullptr);
  // An unstopped loop reports a duration of -1, so there is no length to take a share of.
  EXPECT_FALSE(looping->setCurrentOffset(half));
}

TEST_F(EffectInstanceTest, InstanceNameIsCopied) {
  map(m_target, "fx", ramp(1.0f));
  char name[16] = "first";
  Effect::Instance* inst = m_target->addEffect("fx", name);
  ASSERT_NE(inst, nullptr);
  // Overwriting the caller's buffer tells a copy from a kept pointer, which would now read
  // "other".
  strcpy(name, "other");
  EXPECT_STREQ(inst->getName(), "first");
  // Instance names are compared without regard to case.
  EXPECT_EQ(m_target->countEffects("fx", "FIRST", 0), 1u);
  EXPECT_EQ(m_target->countEffects("fx", "other", 0), 0u);
}

TEST_F(EffectInstanceTest, TimescaleAndItsZero) {
  Effect* fast = ramp(1.0f, 1.0f);
  // Equal bounds fix the scale at 2, so a frame of 0.25 s moves the clock by 0.5.
  setRange(fast->m_timescale, 2.0f, 2.0f);
  map(m_target, "fast", fast);
  Effect::Instance* inst = m_target->addEffect("fast");
  frame(m_target, 0.25f);
  EXPECT_FLOAT_EQ(inst->getTime(), 0.5f);
  EXPECT_FLOAT_EQ(m_target->m_alpha, 0.5f);
  inst->m_timeScale = 0.0f;  // a time scale of 0 freezes the clock
  for (int i = 0; i < 4; ++i) frame(m_target, 0.25f);
  EXPECT_FLOAT_EQ(inst->getTime(), 0.5f);
}

TEST_F(EffectInstanceTest, ChildDueDuringALongStepCatchesUp) {
  Effect* fx = new Effect;
  eiValueAnim* a = anim(fx, "Alpha");
  setRange(a->m_startTimeRange, 0.5f, 0.5f);
  keyframe(a, 1.0f, 1.0f, 0.0f, 1.0f);
  map(m_target, "fx", fx);
  Effect::Instance* inst = m_target->addEffect("fx");
  // The start delay is part of the length: 0.5 + 1.0 in + 1.0 held = 2.5.
  EXPECT_FLOAT_EQ(inst->getComputedDuration(), 2.5f);
  frame(m_target, 1.0f);  // the animation started at 0.5 and is 0.5 s in
  EXPECT_FLOAT_EQ(m_target->m_alpha, 0.5f);
}

}  // namespace
