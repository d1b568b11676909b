// Keyframes: in, hold and out windows, chained keyframes, ADD and MULTIPLY,
// drawn targets, array elements and the Bezier curve.
#include <gtest/gtest.h>

#include "EffectTestSupport.h"
#include "fxTestTarget.h"
#include "platform/log/logClient_Capture.h"
#include "platform/log/logServer.h"

using namespace fxtest;

namespace {

// Plays keyframed value animations on an fxTestTarget and checks the values they write and the
// moment they end. A test builds an Effect, hangs animations and keyframes under it with the
// support helpers, maps it to a name on the target and adds it by that name; frame() then moves
// time on in steps and the target's plain members show the result. The fixture's m_target is
// destroyed in TearDown, so a test that makes further targets destroys those itself. The draw from
// a range and the Bezier curve are tested directly, without a target.
class eiKeyframeTest : public EffectFixture {
protected:
  void TearDown() override {
    // Stays null in the tests that play nothing, hence the check. The target goes first, while
    // what the base fixture set up is still there.
    if (m_target) m_target->destroy();
    EffectFixture::TearDown();
  }
  // Plays `effect` through a map on a fresh target.
  Effect::Instance* play(Effect* effect) {
    // Replaces m_target without destroying an earlier one, so call this at most once per test.
    m_target = new fxTestTarget;
    map(m_target, "fx", effect);
    return m_target->addEffect("fx");
  }
  fxTestTarget* m_target = nullptr;
};

TEST_F(eiKeyframeTest, InHoldOutWindowsWithoutSuccessor) {
  Effect* fx = new Effect;
  // The numbers are in, hold and out time, then the value: 0.5 + 1 + 0.5 gives the duration of 2 s
  // expected below.
  keyframe(anim(fx, "Alpha"), 0.5f, 1.0f, 0.5f, 1.0f);
  Effect::Instance* inst = play(fx);
  ASSERT_NE(inst, nullptr);
  EXPECT_FLOAT_EQ(inst->getDuration(), 2.0f);
  EXPECT_FLOAT_EQ(m_target->m_alpha, 0.0f);

  // time after the step -> value shown (in 0..0.5, hold 0.5..1.5, out 1.5..2)
  struct Case { float t, alpha; };
  // At 0.25 s half of the lead-in has passed, so the value is halfway from the base 0 to 1; at
  // 1.75 s half of the lead-out has passed, which gives 0.5 again. 2.25 s lies beyond the end and
  // must show the base value.
  static const Case kCases[] = {{0.25f, 0.5f}, {0.5f, 1.0f}, {1.0f, 1.0f}, {1.5f, 1.0f},
                                {1.75f, 0.5f}, {2.0f, 0.0f}, {2.25f, 0.0f}};
  float now = 0.0f;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.t);
    // The cases hold absolute times but frame() takes a step, so the time already played is
    // subtracted.
    frame(m_target, c.t - now);
    now = c.t;
    EXPECT_FLOAT_EQ(m_target->m_alpha, c.alpha);
  }
  // The keyframe, its animation and then the effect end one step after another.
  for (int i = 0; i < 4 && m_target->getFirstEffect(); ++i) frame(m_target, 0.25f);
  // The loop above is capped, so an effect that never ends fails here instead of hanging the test.
  EXPECT_EQ(m_target->getFirstEffect(), nullptr);
  EXPECT_EQ(m_target->_findBaseValue(fxTestTarget::s_typeInfo.getValue("Alpha")), nullptr);
}

TEST_F(eiKeyframeTest, NeighboursOverlapByTheNextInDuration) {
  // A (in 0, hold 1, out 0.5) to B (in 0.5, hold 1, out 0): the blend runs
  // from 1 s to 2 s; B starts at 1.5 s and writes from 2 s on.
  Effect* fx = new Effect;
  eiValueAnim* a = anim(fx, "Alpha");
  keyframe(a, 0.0f, 1.0f, 0.5f, 0.2f);
  keyframe(a, 0.5f, 1.0f, 0.0f, 1.0f);
  Effect::Instance* inst = play(fx);
  ASSERT_NE(inst, nullptr);
  // A lasts 0 + 1 + 0.5 = 1.5 s and B 0.5 + 1 + 0 = 1.5 s. Laid end to end they give 3 s, with B
  // starting at 1.5 s.
  EXPECT_FLOAT_EQ(inst->getDuration(), 3.0f);

  // Instances nest as the test built the effect: the effect's first child is the animation and its
  // first child is keyframe A. The casts are unchecked and rely on that order.
  EffectObject::Instance* animInst = static_cast<EffectObject::Instance*>(inst->getChildren());
  eiKeyframe::Instance* ka = static_cast<eiKeyframe::Instance*>(animInst->getChildren());
  ASSERT_NE(ka, nullptr);
  eiKeyframe::Instance* kb = ka->m_next.get();
  ASSERT_NE(kb, nullptr);
  EXPECT_EQ(kb->m_prev.get(), ka);
  EXPECT_FLOAT_EQ(kb->getStartTime(), 1.5f);

  struct Case { float t, alpha; };
  // The blend takes A's out plus B's in time, 0.5 + 0.5 = 1 s, and goes from 0.2 to 1. At 1.5 s it
  // is halfway, 0.2 + 0.5 * 0.8 = 0.6; at 1.75 s it has three quarters of the way, 0.8.
  static const Case kCases[] = {{0.5f, 0.2f}, {1.0f, 0.2f}, {1.5f, 0.6f}, {1.75f, 0.8f},
                                {2.0f, 1.0f}, {2.5f, 1.0f}, {3.0f, 1.0f}};
  float now = 0.0f;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.t);
    frame(m_target, c.t - now);
    now = c.t;
    EXPECT_NEAR(m_target->m_alpha, c.alpha, 1e-6f);
  }
  // B has no out time: it holds to its end, then the value falls back.
  for (int i = 0; i < 4 && m_target->getFirstEffect(); ++i) frame(m_target, 0.25f);
  EXPECT_EQ(m_target->getFirstEffect(), nullptr);
  EXPECT_FLOAT_EQ(m_target->m_alpha, 0.0f);
}

TEST_F(eiKeyframeTest, AllZeroDurationsWriteOnceAndFinish) {
  Effect* fx = new Effect;
  // With no in, hold or out time the only chance to write is the step of 0 that runs when the
  // effect is added; a keyframe that waited for time to pass would never show.
  keyframe(anim(fx, "Alpha"), 0.0f, 0.0f, 0.0f, 0.75f);
  Effect::Instance* inst = play(fx);
  ASSERT_NE(inst, nullptr);
  EXPECT_FLOAT_EQ(m_target->m_alpha, 0.75f);  // written in the step of 0
  frame(m_target, 0.1f);
  for (int i = 0; i < 4 && m_target->getFirstEffect(); ++i) frame(m_target, 0.1f);
  EXPECT_EQ(m_target->getFirstEffect(), nullptr);
  EXPECT_FLOAT_EQ(m_target->m_alpha, 0.0f);
}

TEST_F(eiKeyframeTest, AddFollowsTheValueUnderneath) {
  // "below" holds 7 for 1 s, then 2; "add" adds 10 to what lies under it.
  auto maps = [](fxTestTarget* t) {
    Effect* add = new Effect;
    keyframe(anim(add, "Alpha"), 0.0f, 10.0f, 0.0f, 10.0f, eiKeyframe::ADD);
    Effect* below = new Effect;
    eiValueAnim* b = anim(below, "Alpha");
    // Without in or out times nothing blends: the value jumps from 7 to 2 at the 1 s mark.
    keyframe(b, 0.0f, 1.0f, 0.0f, 7.0f);
    keyframe(b, 0.0f, 5.0f, 0.0f, 2.0f);
    map(t, "below", below);
    map(t, "add", add);
  };
  m_target = new fxTestTarget;
  // Set before any effect is added, so that 5 is the base value the sum starts from.
  m_target->m_alpha = 5.0f;
  maps(m_target);
  ASSERT_NE(m_target->addEffect("add"), nullptr);
  EXPECT_FLOAT_EQ(m_target->m_alpha, 15.0f);  // 5 + 10
  frame(m_target, 0.5f);
  // The second step must add 10 to the 5 underneath again, not to the 15 already written, which
  // would give 25.
  EXPECT_FLOAT_EQ(m_target->m_alpha, 15.0f);

  // When an effect lower in the stack changes the value underneath, the sum follows.
  fxTestTarget* other = new fxTestTarget;
  other->m_alpha = 5.0f;
  maps(other);
  // The order of these two calls matters: the effect added later lies above, and ADD only sees
  // what is below it.
  ASSERT_NE(other->addEffect("below"), nullptr);
  ASSERT_NE(other->addEffect("add"), nullptr);
  EXPECT_FLOAT_EQ(other->m_alpha, 17.0f);  // 7 + 10
  // The newest instance steps first, so the sum catches up one step later.
  frame(other, 1.5f);
  frame(other, 0.25f);
  EXPECT_FLOAT_EQ(other->m_alpha, 12.0f);  // 2 + 10
  other->destroy();
}

TEST_F(eiKeyframeTest, ModeAndTargetMismatchesRefuseTheKeyframe) {
  struct Case {
    const char* value;
    eiKeyframe::e_Mode mode;
    bool withTarget;
    const char* log;
  };
  // The first two rows ask for a mode that the value's type does not support, the third loses its
  // target value below, and the fourth has a valid mode but a target value whose type does not
  // match Count.
  static const Case kCases[] = {
      {"Count", eiKeyframe::MULTIPLY, true, "kf: Unsupported type used with mode MULTIPLY."},
      {"Label", eiKeyframe::ADD, true, "kf: Unsupported type used with mode ADD."},
      {"Alpha", eiKeyframe::NORMAL, false, "kf: Target value is missing."},
      {"Count", eiKeyframe::NORMAL, true,
       "kf: Target value is incompatible with that of the object's."},
  };
  // The log level is static and shared with other tests, so the old one is kept and put back after
  // the cases.
  const int savedLevel = logServer::s_getLogLevel();
  logServer::s_setLogLevel(logServer::LEVEL_ERROR);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.log);
    Effect* fx = new Effect;
    eiValueAnim* a = anim(fx, c.value);
    eiKeyframe* k = keyframe(a, 0.0f, 1.0f, 0.0f, 3.0f, c.mode);
    // The name leads each message, which is why the expected texts begin with "kf".
    k->_setName("kf");
    // The target value is the keyframe's first child; without it the keyframe has nothing to aim
    // at.
    if (!c.withTarget) k->getChildren()->destroy();
    // Must exist before addEffect(), since the refusal is logged while the effect starts.
    logClient_Capture cap;
    fxTestTarget* t = new fxTestTarget;
    map(t, "fx", fx);
    Effect::Instance* inst = t->addEffect("fx");
    ASSERT_NE(inst, nullptr);
    EXPECT_NE(cap.text().find(c.log), std::string::npos) << cap.text();
    // The animation plays on without the refused keyframe.
    EffectObject::Instance* animInst = static_cast<EffectObject::Instance*>(inst->getChildren());
    ASSERT_NE(animInst, nullptr);
    EXPECT_EQ(animInst->getChildren(), nullptr);
    t->destroy();
  }
  logServer::s_setLogLevel(savedLevel);
}

TEST_F(eiKeyframeTest, TargetRangeDrawsIntegersWithBothBounds) {
  eiKeyframe::TargetRange range;
  ValueType type(VAL_INT32, 1);
  range.m_min.setup(&type, MEM_OBJECT);
  range.m_max.setup(&type, MEM_OBJECT);
  // The bounds are swapped here, min 3 and max 1; the draws must still cover 1 to 3 with both ends
  // included.
  range.m_min.data.data.i32 = 3;
  range.m_max.data.data.i32 = 1;
  bool seen[4] = {};
  for (int i = 0; i < 200; ++i) {
    ValueData out;
    ASSERT_TRUE(range.getValue(&type, out, Math::mtState));
    ASSERT_GE(out.data.i32, 1);
    ASSERT_LE(out.data.i32, 3);
    // The two asserts above keep the index inside seen[4]; slot 0 stays unused.
    seen[out.data.i32] = true;
  }
  EXPECT_TRUE(seen[1] && seen[2] && seen[3]);
  ValueType other(VAL_FLOAT32, 1);
  ValueData out;
  // The bounds were set up as integers, so a request for a float is refused rather than converted.
  EXPECT_FALSE(range.getValue(&other, out, Math::mtState));
}

TEST_F(eiKeyframeTest, ValueIndexAnimatesOneElementOnly) {
  Effect* fx = new Effect;
  eiValueAnim* a = anim(fx, "Colour");
  add<eiValueAnim::ValueIndex>(a)->m_index = 3;
  add<eiValueAnim::ValueIndex>(a)->m_index = 9;  // beyond the count: ignored
  // Elements 0 to 2 aim at 0 while the colour starts at 1, so an element written by mistake would
  // drop to 0.
  const float target[4] = {0.0f, 0.0f, 0.0f, 0.25f};
  keyframe(a, 0.0f, 1.0f, 0.0f, target, 4);
  // The 9 is included: this counts the indexes given, not the elements that get animated.
  EXPECT_EQ(a->getIndexCount(), 2u);
  ASSERT_NE(play(fx), nullptr);
  EXPECT_FLOAT_EQ(m_target->m_colour[0], 1.0f);
  EXPECT_FLOAT_EQ(m_target->m_colour[2], 1.0f);
  EXPECT_FLOAT_EQ(m_target->m_colour[3], 0.25f);
}

TEST_F(eiKeyframeTest, BezierEndPointsAndControls) {
  eiValueAnim::Bezier bezier;
  EXPECT_FLOAT_EQ(bezier.interpolate(0.0f, 2.0f, 6.0f, nullptr, nullptr), 2.0f);
  EXPECT_FLOAT_EQ(bezier.interpolate(1.0f, 2.0f, 6.0f, nullptr, nullptr), 6.0f);
  // Without controls: inner points at 0.3333 and 0.6666, nearly a line.
  EXPECT_NEAR(bezier.interpolate(0.5f, 0.0f, 1.0f, nullptr, nullptr), 0.5f, 1e-4f);
  // At 0.25 the terms are 0.1406 + 0.0937 + 0.0156 = 0.24998, just off the line because the inner
  // points are rounded below 1/3 and 2/3.
  EXPECT_NE(bezier.interpolate(0.25f, 0.0f, 1.0f, nullptr, nullptr), 0.25f);
  // Controls 0 and 1 ease in and out: slow at both ends.
  eiValueAnim::Bezier::Control c0, c1;
  c0.m_value = 0.0f;
  c1.m_value = 1.0f;
  EXPECT_FLOAT_EQ(bezier.interpolate(0.0f, 0.0f, 1.0f, &c0, &c1), 0.0f);
  EXPECT_FLOAT_EQ(bezier.interpolate(1.0f, 0.0f, 1.0f, &c0, &c1), 1.0f);
  EXPECT_NEAR(bezier.interpolate(0.5f, 0.0f, 1.0f, &c0, &c1), 0.5f, 1e-6f);
  // With these controls the curve is 3t^2 - 2t^3, so 0.1 gives 0.03 - 0.002 = 0.028 and 0.9 gives
  // 2.43 - 1.458 = 0.972.
  EXPECT_LT(bezier.interpolate(0.1f, 0.0f, 1.0f, &c0, &c1), 0.05f);
  EXPECT_GT(bezier.interpolate(0.9f, 0.0f, 1.0f, &c0, &c1), 0.95f);
}

TEST_F(eiKeyframeTest, LoopKeyframeHoldsUntilStopped) {
  Effect* fx = new Effect;
  eiKeyframe* k = keyframe(anim(fx, "Alpha"), 0.0f, 0.5f, 0.5f, 1.0f);
  k->m_loop = true;
  Effect::Instance* inst = play(fx);
  ASSERT_NE(inst, nullptr);
  // -1 means no end. The 20 steps below cover 5 s, well past the 1 s that the same times would
  // last without the loop.
  EXPECT_FLOAT_EQ(inst->getDuration(), -1.0f);
  for (int i = 0; i < 20; ++i) frame(m_target, 0.25f);
  EXPECT_FLOAT_EQ(m_target->m_alpha, 1.0f);
  // Removal does not cut the effect off; it starts the lead-out of 0.5 s, so one step of 0.25 s
  // later the value is still on its way down.
  m_target->removeEffect("fx");
  frame(m_target, 0.25f);
  EXPECT_LT(m_target->m_alpha, 1.0f);  // leading out
  for (int i = 0; i < 8 && m_target->getFirstEffect(); ++i) frame(m_target, 0.25f);
  EXPECT_EQ(m_target->getFirstEffect(), nullptr);
  EXPECT_FLOAT_EQ(m_target->m_alpha, 0.0f);
}

TEST_F(eiKeyframeTest, StringValueSwitchesInsteadOfBlending) {
  Effect* fx = new Effect;
  eiValueAnim* a = anim(fx, "Label");
  eiKeyframe* k = add<eiKeyframe>(a);
  setRange(k->m_duration, 1.0f, 1.0f);
  eiKeyframe::TargetValue* tv = add<eiKeyframe::TargetValue>(k);
  ValueType type(VAL_STRING, 0);
  tv->m_value.setup(&type, MEM_OBJECT);
  tv->m_value.data.data.str = ValueData::dupString("lit", MEM_OBJECT);
  // play() would start the effect on its new target at once, but the label must be set first so
  // that "dark" is the base value to return to.
  m_target = new fxTestTarget;
  setText(m_target->m_label, "dark");
  map(m_target, "fx", fx);
  ASSERT_NE(m_target->addEffect("fx"), nullptr);
  EXPECT_STREQ(m_target->m_label, "lit");
  for (int i = 0; i < 8 && m_target->getFirstEffect(); ++i) frame(m_target, 0.5f);
  EXPECT_STREQ(m_target->m_label, "dark");
}

}  // namespace
