// The rumble item: draws in order, the source listed while the item runs, an
// animated magnitude, and the unbounded and zero durations.
#include <gtest/gtest.h>

#include "EffectTestSupport.h"
#include "fxTestTarget.h"
#include "platform/effect/eiRumble.h"
#include "platform/input/inpModule.h"
#include "platform/input/inpRumble.h"

using namespace fxtest;

namespace {

// Runs rumble items as children of an effect and checks the sources they list in the input module.
// rumble() builds the item, adding the effect on the target starts it, and rumbleOf() finds its
// instance as the effect's first child. While the instance runs, its source is in the list of
// m_module, where computeRumbleMix() reads it. SetUp makes the module before the target and
// TearDown destroys the target first, so an effect still running ends while the module exists.
class eiRumbleTest : public EffectFixture {
protected:
  void SetUp() override {
    EffectFixture::SetUp();
    m_module = new inpModule;
    m_target = new fxTestTarget;
  }
  void TearDown() override {
    m_target->destroy();
    m_module->destroy();
    EffectFixture::TearDown();
  }
  eiRumble* rumble(Effect* fx, float d0, float d1) {
    eiRumble* r = add<eiRumble>(fx);
    setRange(r->m_durationRange, d0, d1);
    setRange(r->m_frequency, 20.0f, 40.0f);
    setRange(r->m_magnitude, 0.5f, 0.5f);
    return r;
  }
  static eiRumble::Instance* rumbleOf(Effect::Instance* inst) {
    return static_cast<eiRumble::Instance*>(inst->getChildren());
  }
  inpModule* m_module = nullptr;
  fxTestTarget* m_target = nullptr;
};

TEST_F(eiRumbleTest, DrawsInOrderAndListsTheSourceWhileRunning) {
  Effect* fx = new Effect;
  rumble(fx, 0.5f, 1.5f);
  map(m_target, "shake", fx);
  // Works on a copy of the effects' random state, taken before the effect starts, and repeats the
  // draws in the same order: seed, duration, frequency. An extra or swapped draw in the item would
  // break the match.
  RandomState predict = Effect::randomState();
  mt_rand(predict);  // the instance's seed
  const float duration = Math::random(0.5f, 1.5f, predict);
  const float frequency = Math::random(20.0f, 40.0f, predict);
  Effect::Instance* inst = m_target->addEffect("shake");
  ASSERT_NE(inst, nullptr);
  eiRumble::Instance* r = rumbleOf(inst);
  ASSERT_NE(r, nullptr);
  EXPECT_FLOAT_EQ(r->getDuration(), duration);
  ASSERT_NE(r->getRumble(), nullptr);
  EXPECT_FLOAT_EQ(r->getRumble()->getFrequency(), frequency);
  EXPECT_FLOAT_EQ(r->getRumble()->getMagnitude(), 0.5f);
  EXPECT_EQ(m_module->getRumbleHead(), r->getRumble());
  EXPECT_FLOAT_EQ(m_module->computeRumbleMix().magnitude, 0.5f);
  // Ten steps make 2.5 s, more than the longest duration that can be drawn, 1.5 s.
  for (int i = 0; i < 10 && m_target->getFirstEffect(); ++i) frame(m_target, 0.25f);
  EXPECT_EQ(m_target->getFirstEffect(), nullptr);
  EXPECT_EQ(m_module->getRumbleHead(), nullptr);
}

TEST_F(eiRumbleTest, AnimatedMagnitudeChangesTheMix) {
  Effect* fx = new Effect;
  eiRumble* r = rumble(fx, 2.0f, 2.0f);
  // The animation hangs under the rumble item, not the effect, so it drives the instance's own
  // Magnitude, starting from the drawn 0.5.
  keyframe(anim(r, "Magnitude"), 1.0f, 1.0f, 0.0f, 1.0f);
  map(m_target, "shake", fx);
  Effect::Instance* inst = m_target->addEffect("shake");
  ASSERT_NE(inst, nullptr);
  frame(m_target, 0.5f);
  EXPECT_FLOAT_EQ(m_module->computeRumbleMix().magnitude, 0.75f);  // halfway from 0.5 to 1
  frame(m_target, 0.5f);
  EXPECT_FLOAT_EQ(m_module->computeRumbleMix().magnitude, 1.0f);
}

TEST_F(eiRumbleTest, UnboundedUntilStoppedAndZeroEndsAtOnce) {
  Effect* endless = new Effect;
  // A negative duration means no end; after 20 steps, 10 s in all, the effect must still be there.
  rumble(endless, -1.0f, -1.0f);
  map(m_target, "endless", endless);
  Effect* blip = new Effect;
  rumble(blip, 0.0f, 0.0f);
  map(m_target, "blip", blip);

  Effect::Instance* inst = m_target->addEffect("endless");
  for (int i = 0; i < 20; ++i) frame(m_target, 0.5f);
  EXPECT_EQ(m_target->getFirstEffect(), inst);
  EXPECT_NE(m_module->getRumbleHead(), nullptr);
  m_target->removeEffect("endless");
  for (int i = 0; i < 4 && m_target->getFirstEffect(); ++i) frame(m_target, 0.5f);
  EXPECT_EQ(m_target->getFirstEffect(), nullptr);
  EXPECT_EQ(m_module->getRumbleHead(), nullptr);

  Effect::Instance* b = m_target->addEffect("blip");
  ASSERT_NE(b, nullptr);
  EXPECT_FALSE(rumbleOf(b)->isDone());  // time 0 is not above 0
  frame(m_target, 0.1f);
  // The step may have removed the effect, dropped the item or just left it done; each counts as
  // ended. The order of the checks matters, because b may only be read while the target still
  // lists its effect.
  EXPECT_TRUE(!m_target->getFirstEffect() || !b->getChildren() || rumbleOf(b)->isDone());
  EXPECT_EQ(m_module->getRumbleHead(), nullptr);
}

}  // namespace
