// The input road from a fake device host to the handlers: queue order, the
// character rule, button, analog and axes rules, touch merging and the
// two-pass dispatch, the accelerometer filter, the active-device event and
// the rumble mix.
#include <cmath>

#include "InputTestSupport.h"
#include "platform/input/inpRumble.h"

using namespace inptest;

namespace {

// The text forms that m_log is compared with: b is a button, a an analog value, x axes, c a
// character and t a touch. A touch entry gives the action, then finger/phase pairs with p for the
// primary finger, so t16[1/1p] is a began report with finger 1 in phase 1.
typedef std::vector<std::string> Log;

class DispatchTest : public InputFixture {
protected:
  // A context with one item bound to `binding`, bound for r.
  inpContext* bindItem(Recorder& r, const char* binding, unsigned short flags = inpContext::BINDING_NO_SETTINGS,
                       unsigned short mask = INP_ACTION_ALL, int key = 0) {
    inpContext* c = newContext("ctx");
    bool added = false;
    // The item kind comes from the first substring that matches, and a name that matches none
    // becomes a button, as "Pad.Shift+Pad.A" does. A new input name that contains one of these
    // words would get that word's handler.
    if (strstr(binding, "Screen")) added = c->addItem("Touch", &Recorder::onTouch);
    else if (strstr(binding, "Accelerometer")) added = c->addItem("Tilt", &Recorder::onAccel);
    else if (strstr(binding, "Stick")) added = c->addItem("Scroll", &Recorder::onAnalog);
    else if (strstr(binding, "Axes")) added = c->addItem("Move", &Recorder::onAxes);
    else if (strstr(binding, "Key")) added = c->addItem("Chars", &Recorder::onChar);
    else added = c->addItem("Select", &Recorder::onButton);
    EXPECT_TRUE(added);
    EXPECT_TRUE(c->addItemBinding(binding, flags, mask));
    EXPECT_TRUE(m_mgr->bindContext(c, &r, nullptr, key, false));
    return c;
  }
  // A failed ASSERT inside a helper returns from the helper alone, so the test body carries on
  // after it.
  void press(int input) { ASSERT_TRUE(m_mgr->addButtonEvent(m_padIndex, input, INP_ACTION_PRESS)); }
  void release(int input) { ASSERT_TRUE(m_mgr->addButtonEvent(m_padIndex, input, INP_ACTION_RELEASE)); }
};

// ---------------------------------------------------------------------------
// Queue

TEST_F(DispatchTest, AccelerometerSampleOvertakesQueuedTouches) {
  Recorder r("r", &m_log);
  bindItem(r, "iPhone.Screen");
  bindItem(r, "iPhone.Accelerometer");
  ASSERT_TRUE(touch(INP_ACTION_TOUCH_BEGAN, {{1, INP_TOUCH_BEGAN, 10, 10}}));
  ASSERT_TRUE(touch(INP_ACTION_TOUCH_MOVED, {{1, INP_TOUCH_MOVED, 12, 10}}));
  // Queued third but expected first: the sample goes ahead of both waiting touches, while the
  // touches keep their own order of began (16), moved (64) and ended (32).
  ASSERT_TRUE(m_mgr->addInputEvent(m_iphone, iPhoneInput::INPUT_ACCELEROMETER, Vec3f{0, 0, -1}));
  ASSERT_TRUE(touch(INP_ACTION_TOUCH_ENDED, {{1, INP_TOUCH_ENDED, 12, 10}}));
  EXPECT_EQ(m_mgr->getQueuedCount(), 4u);
  drain();
  EXPECT_EQ(m_log, (Log{"r:accel", "r:t16[1/1p]", "r:t64[1/3p]", "r:t32[1/4p]"}));
  EXPECT_EQ(m_mgr->getQueuedCount(), 0u);
}

TEST_F(DispatchTest, NonFiniteSamplesAreDropped) {
  Recorder r("r", &m_log);
  bindItem(r, "iPhone.Accelerometer");
  const float nan = std::nanf("");
  const float inf = INFINITY;
  for (const Vec3f& v : {Vec3f{nan, 0, 0}, Vec3f{0, inf, 0}, Vec3f{0, 0, -inf}})
    EXPECT_FALSE(m_mgr->addInputEvent(m_iphone, iPhoneInput::INPUT_ACCELEROMETER, v));
  EXPECT_EQ(m_mgr->getQueuedCount(), 0u);
  ASSERT_TRUE(m_mgr->addInputEvent(m_iphone, iPhoneInput::INPUT_ACCELEROMETER, Vec3f{1, 0, 0}));
  drain();
  // From a filter at zero, 0.1 * 1 + 0.9 * 0 gives 0.1. A NaN that had reached the filter would
  // have stuck there, since it stays NaN in each later sum.
  EXPECT_FLOAT_EQ(r.lastAccel.filteredValue.x, 0.1f);
  // Handed straight to the device state, it is dropped there too.
  inpDeviceState* state = m_mgr->getDeviceState(m_iphone);
  // This call goes round the queue, so the check at addInputEvent cannot help. The 0.19 below
  // shows that the filter still held 0.1, as 0.1 * 1 + 0.9 * 0.1 = 0.19.
  EXPECT_EQ(state->updateState(m_mgr, iPhoneInput::INPUT_ACCELEROMETER, Vec3f{nan, 0, 0}), 0);
  ASSERT_TRUE(m_mgr->addInputEvent(m_iphone, iPhoneInput::INPUT_ACCELEROMETER, Vec3f{1, 0, 0}));
  drain();
  EXPECT_FLOAT_EQ(r.lastAccel.filteredValue.x, 0.19f);
  EXPECT_EQ(m_log.size(), 2u);
}

TEST_F(DispatchTest, AccelerometerFilterAndChange) {
  Recorder r("r", &m_log);
  bindItem(r, "iPhone.Accelerometer");
  // Rows build on the one before: filtered = 0.1 * sample + 0.9 * last filtered, and change =
  // sample - last filtered. In the third row x is 0.9 * 0.19 = 0.171 with change 0 - 0.19, and y
  // is 0.1 * 2 = 0.2 with change 2.
  struct Step {
    Vec3f sample;
    Vec3f filtered;
    Vec3f change;
  };
  const Step steps[] = {
      {{1, 0, 0}, {0.1f, 0, 0}, {1, 0, 0}},
      {{1, 0, 0}, {0.19f, 0, 0}, {0.9f, 0, 0}},
      {{0, 2, 0}, {0.171f, 0.2f, 0}, {-0.19f, 2, 0}},
  };
  for (const Step& s : steps) {
    ASSERT_TRUE(m_mgr->addInputEvent(m_iphone, iPhoneInput::INPUT_ACCELEROMETER, s.sample));
    drain();
    for (int i = 0; i < 3; ++i) {
      EXPECT_FLOAT_EQ(r.lastAccel.value[i], s.sample[i]);
      EXPECT_NEAR(r.lastAccel.filteredValue[i], s.filtered[i], 1e-6f);
      EXPECT_NEAR(r.lastAccel.change[i], s.change[i], 1e-6f);
    }
  }
  // A reset starts the filter again from zero.
  ASSERT_TRUE(m_mgr->addResetEvent(m_iphone));
  ASSERT_TRUE(m_mgr->addInputEvent(m_iphone, iPhoneInput::INPUT_ACCELEROMETER, Vec3f{1, 0, 0}));
  drain();
  EXPECT_FLOAT_EQ(r.lastAccel.filteredValue.x, 0.1f);
}

// Ownership rule: addInputEvent takes the touch list whether it returns true or false, so the
// caller must not delete it after a refusal. A report has three counting touches, which makes the
// counter rise in threes. The accelerometer sample has no list and adds nothing.
TEST_F(DispatchTest, RefusedTouchReportsAreDestroyed) {
  int destroyed = 0;
  auto report = [&destroyed] {
    inpTouchList* list = new inpTouchList;
    for (int i = 0; i < 3; ++i) list->append(new CountingTouch(&destroyed));
    return list;
  };
  EXPECT_FALSE(m_mgr->addInputEvent(-1, 0, INP_ACTION_TOUCH_BEGAN, report()));
  EXPECT_FALSE(m_mgr->addInputEvent(57, 0, INP_ACTION_TOUCH_BEGAN, report()));
  EXPECT_EQ(destroyed, 6);
  g_iPhoneInst->setEnabled(false);
  EXPECT_FALSE(m_mgr->addInputEvent(m_iphone, 0, INP_ACTION_TOUCH_BEGAN, report()));
  EXPECT_FALSE(m_mgr->addInputEvent(m_iphone, 2, Vec3f{0, 0, 1}));
  EXPECT_EQ(destroyed, 9);
  g_iPhoneInst->setEnabled(true);
  // A queued report that is never drained goes with the manager.
  EXPECT_TRUE(m_mgr->addInputEvent(m_iphone, 0, INP_ACTION_TOUCH_BEGAN, report()));
  m_mgr->destroy();
  m_mgr = nullptr;
  EXPECT_EQ(destroyed, 12);
}

TEST_F(DispatchTest, EventsWithoutUserOrInputAreReleasedUnprocessed) {
  Recorder r("r", &m_log);
  r.answer = EV_RESULT_HANDLED;
  bindItem(r, "Pad.A");
  // Without a user the press is still accepted into the queue; it is at drain time that it is let
  // go without a handler call.
  m_padInst->setUser(nullptr);
  press(0);
  ASSERT_TRUE(m_mgr->addButtonEvent(m_padIndex, 17, INP_ACTION_PRESS));
  drain();
  EXPECT_TRUE(m_log.empty());
  m_padInst->setUser(fakeUser());
  ASSERT_TRUE(m_mgr->addButtonEvent(m_padIndex, 17, INP_ACTION_PRESS));
  drain();
  EXPECT_TRUE(m_log.empty());
}

// ---------------------------------------------------------------------------
// Characters

TEST_F(DispatchTest, CharacterGoesBeforeItsKeyPressAndConsumesIt) {
  Recorder keys("k", &m_log), chars("c", &m_log);
  keys.answer = EV_RESULT_HANDLED;
  // BINDING_REPEAT is needed because the test sends two presses with no release between them; a
  // plain binding would log the first one alone.
  bindItem(keys, "Pad.A", inpContext::BINDING_NO_SETTINGS | inpContext::BINDING_REPEAT);
  bindItem(chars, "Pad.Key");

  // Not consumed: the presses are drained after it, normally.
  press(0);
  press(0);
  // The last argument ties the character to input 0, whose presses are waiting. It goes ahead of
  // them, so c97 ('a') is logged before both b2 entries.
  ASSERT_TRUE(m_mgr->addInputEvent(m_padIndex, 4, static_cast<unsigned short>('a'), 0));
  drain();
  EXPECT_EQ(m_log, (Log{"c:c97", "k:b2", "k:b2"}));

  // Consumed: both presses are removed unprocessed.
  m_log.clear();
  chars.answer = EV_RESULT_HANDLED;
  press(0);
  press(0);
  ASSERT_TRUE(m_mgr->addInputEvent(m_padIndex, 4, static_cast<unsigned short>('b'), 0));
  // All three events are still queued here: the presses are dropped during the drain, once the
  // character's handler has answered handled, and not when the character is added.
  EXPECT_EQ(m_mgr->getQueuedCount(), 3u);
  drain();
  EXPECT_EQ(m_log, (Log{"c:c98"}));
  EXPECT_EQ(m_mgr->getQueuedCount(), 0u);
}

TEST_F(DispatchTest, CharacterWithoutKeyLandsAtTheTail) {
  Recorder r("r", &m_log);
  bindItem(r, "Pad.A");
  bindItem(r, "Pad.Stick");
  bindItem(r, "Pad.Key");
  press(0);                                                  // type 0
  // Key -1 ties the character to no press, so it has nothing to go in front of and is appended.
  ASSERT_TRUE(m_mgr->addInputEvent(m_padIndex, 4, static_cast<unsigned short>('x'), -1));
  ASSERT_TRUE(m_mgr->addAnalogEvent(m_padIndex, 2, 0.5f));  // type 2 sorts before the button
  drain();
  EXPECT_EQ(m_log, (Log{"r:a0.5", "r:b2", "r:c120"}));
}

// ---------------------------------------------------------------------------
// Buttons

TEST_F(DispatchTest, LaterBoundContextIsTriedFirstAndKeepsThePress) {
  Recorder first("first", &m_log), second("second", &m_log);
  // Both answer handled, so whichever is asked first takes the press and the other hears nothing.
  // The release follows the press to the same node, which is why both entries say "second".
  first.answer = second.answer = EV_RESULT_HANDLED;
  bindItem(first, "Pad.A");
  bindItem(second, "Pad.A");
  press(0);
  release(0);
  drain();
  EXPECT_EQ(m_log, (Log{"second:b2", "second:b1"}));
}

TEST_F(DispatchTest, HigherKeyComesAfterLowerKeys) {
  Recorder low("low", &m_log), high("high", &m_log);
  bindItem(low, "Pad.A", 1, INP_ACTION_ALL, 0);
  // Key 5 outweighs bind order: with equal keys this later context would come first. Neither
  // recorder is told to answer handled, so the walk goes on to both.
  bindItem(high, "Pad.A", 1, INP_ACTION_ALL, 5);
  press(0);
  drain();
  EXPECT_EQ(m_log, (Log{"low:b2", "high:b2"}));
}

TEST_F(DispatchTest, ModifierBindingComesFirstAndKeepsItsRelease) {
  Recorder plain("plain", &m_log), mod("mod", &m_log);
  plain.answer = mod.answer = EV_RESULT_HANDLED;
  // Bound first, this would stand behind `plain` by bind order alone, so the head check below
  // shows that the modifier puts it in front.
  bindItem(mod, "Pad.Shift+Pad.A");
  bindItem(plain, "Pad.A");
  const inpDeviceState::InputState* s = m_mgr->getDeviceState(m_padIndex)->getInputState(0);
  ASSERT_EQ(s->bound.getCount(), 2u);
  EXPECT_EQ(s->bound.getHead()->value()->binding->getModifierCount(), 1);

  press(0);  // Shift up: the modifier binding is skipped
  release(0);
  press(1);  // Shift down
  // `mod` takes this press. Its release must go by who took the press, not by the modifier's state
  // at that moment: a fresh check would log "plain:b1" and leave `mod` with a press that does not
  // end.
  press(0);
  release(1);  // Shift up before A
  release(0);  // still reaches the node that took the press
  drain();
  EXPECT_EQ(m_log, (Log{"plain:b2", "plain:b1", "mod:b2", "mod:b1"}));
}

TEST_F(DispatchTest, ModifierOnAnotherDeviceOfTheSameUser) {
  TestPad* knob = new TestPad("Knob");
  ASSERT_TRUE(knob->setupDevice());
  ASSERT_TRUE(m_module->addDevice(knob));
  inpDeviceInstance* knobInst = m_module->createDeviceInstance("Knob", nullptr);
  ASSERT_TRUE(m_mgr->registerDeviceInstance(knobInst));
  Recorder r("r", &m_log);
  r.answer = EV_RESULT_HANDLED;
  bindItem(r, "Knob.Shift+Pad.A");
  auto knobShift = [&](e_inpAction a) { ASSERT_TRUE(m_mgr->addButtonEvent(knobInst->getIndex(), 1, a)); };

  // The knob belongs to nobody yet: a modifier that cannot be seen is not held.
  knobShift(INP_ACTION_PRESS);
  press(0);
  release(0);
  drain();
  EXPECT_TRUE(m_log.empty());

  knobInst->setUser(fakeUser());
  knobShift(INP_ACTION_PRESS);
  press(0);
  release(0);
  knobShift(INP_ACTION_RELEASE);
  // Shift is up again, so this press finds its modifier missing and adds nothing to the log.
  press(0);
  drain();
  EXPECT_EQ(m_log, (Log{"r:b2", "r:b1"}));
}

TEST_F(DispatchTest, ReleaseOnlyNodeEndsThePressWalk) {
  Recorder other("other", &m_log), releaseOnly("rel", &m_log);
  other.answer = releaseOnly.answer = EV_RESULT_HANDLED;
  bindItem(other, "Pad.A");
  // Bound later, this node is asked first. Its mask takes releases alone, yet it stops the press
  // from going on to `other`, so the one log entry is its own release. A touch walk differs and
  // steps over a node whose mask does not fit.
  bindItem(releaseOnly, "Pad.A", 1, INP_ACTION_RELEASE);
  press(0);
  release(0);
  drain();
  EXPECT_EQ(m_log, (Log{"rel:b1"}));
}

TEST_F(DispatchTest, RepeatedPressReachesOnlyRepeatBindings) {
  struct Case {
    unsigned short flags;
    Log expected;
  };
  const Case cases[] = {
      {inpContext::BINDING_NO_SETTINGS, {"r:b2"}},
      {inpContext::BINDING_NO_SETTINGS | inpContext::BINDING_REPEAT, {"r:b2", "r:b2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    m_log.clear();
    Recorder r("r", &m_log);
    r.answer = EV_RESULT_HANDLED;
    inpContext* ctx = bindItem(r, "Pad.A", c.flags);
    press(0);
    // No release came between, which makes this second press a repeat: it is logged again just in
    // the BINDING_REPEAT row.
    press(0);
    drain();
    EXPECT_EQ(m_log, c.expected);
    // The release ends the held state before the next row, whose first press would otherwise count
    // as a repeat.
    release(0);
    drain();
    // r goes out of scope with this pass, so the context must let go of it before then.
    EXPECT_TRUE(m_mgr->unbindContext(ctx, &r, nullptr));
  }
}

struct SelfUnbind {
  inpEventMgr* mgr;
  inpContext* context;
};

TEST_F(DispatchTest, HandlerUnbindingItselfDuringAPressIsSafe) {
  Recorder r("r", &m_log), behind("behind", &m_log);
  r.answer = EV_RESULT_HANDLED;
  bindItem(behind, "Pad.A");
  inpContext* ctx = bindItem(r, "Pad.A");
  SelfUnbind data = {m_mgr, ctx};
  r.hookData = &data;
  r.hook = [](Recorder* self) {
    SelfUnbind* d = static_cast<SelfUnbind*>(self->hookData);
    // This runs inside the dispatch of the press, so the node being walked disappears under the
    // walk; dispatch must not touch it after the handler returns.
    d->mgr->unbindContext(d->context, self, nullptr);
  };
  press(0);
  release(0);
  drain();
  // The press was handled by the node that is gone; the release finds no
  // node that took the press.
  EXPECT_EQ(m_log, (Log{"r:b2"}));
  // The node of `behind` is the one left. It was not given the release either, as it had not taken
  // the press.
  EXPECT_EQ(m_mgr->getDeviceState(m_padIndex)->getInputState(0)->bound.getCount(), 1u);
}

TEST_F(DispatchTest, AnalogActivationAndAxes) {
  Recorder r("r", &m_log);
  r.answer = EV_RESULT_HANDLED;
  bindItem(r, "Pad.Stick");
  bindItem(r, "Pad.Axes");
  for (float v : {0.0f, 0.5f, 0.5f, 0.0f, 0.0f}) ASSERT_TRUE(m_mgr->addAnalogEvent(m_padIndex, 2, v));
  for (float v : {1.0f, 1.0f}) ASSERT_TRUE(m_mgr->addAxesEvent(m_padIndex, 3, Vec2f{v, 0}));
  drain();
  // 0 while idle: nothing; 0.5 twice: once; 0 after it: reaches the active
  // node and ends it; a second 0: nothing. Axes reach the handler every time.
  // Axes (type 4) are queued ahead of analog values (type 2).
  EXPECT_EQ(m_log, (Log{"r:x0,1", "r:x1,1", "r:a0.5", "r:a0"}));
}

TEST_F(DispatchTest, ContextBoundBeforeRegistrationIsBoundAtIt) {
  Recorder r("r", &m_log);
  bindItem(r, "Pad.A");
  inpDeviceInstance* second = m_module->createDeviceInstance("Pad", "Pad2");
  ASSERT_TRUE(m_mgr->registerDeviceInstance(second));
  // The binding names the device "Pad", so it also fits an instance called "Pad2" that is
  // registered afterwards; input 1 stays unbound because no binding asks for it.
  EXPECT_TRUE(m_mgr->getDeviceState(second->getIndex())->isInputBound(0));
  EXPECT_FALSE(m_mgr->getDeviceState(second->getIndex())->isInputBound(1));
}

// ---------------------------------------------------------------------------
// Touches

TEST_F(DispatchTest, TouchMergeVanishAndPrimaryRules) {
  Recorder r("r", &m_log);
  bindItem(r, "iPhone.Screen");
  // A report lists its fingers as {id, phase, x, y}, with phase 1 for began, 3 for moved and 4 for
  // ended. The rows must run in order, because a finger's primary mark depends on the touches
  // tracked from the rows before.
  struct Step {
    e_inpAction action;
    std::initializer_list<Finger> report;
    Log expected;
  };
  const Step steps[] = {
      // Two new fingers in one report: only the first is primary.
      {INP_ACTION_TOUCH_BEGAN, {{1, 1, 0, 0}, {2, 1, 5, 5}}, {"r:t16[1/1p 2/1]"}},
      // Finger 1 vanished from the report: an ended dispatch first, then the report's.
      {INP_ACTION_TOUCH_MOVED, {{2, 3, 6, 5}}, {"r:t32[1/4p 2/1]", "r:t64[2/3]"}},
      // Finger 2 is past its began phase: it stays non-primary; a new finger is not primary either.
      {INP_ACTION_TOUCH_BEGAN, {{2, 2, 6, 5}, {3, 1, 9, 9}}, {"r:t16[2/2 3/1]"}},
      {INP_ACTION_TOUCH_ENDED, {{2, 4, 6, 5}, {3, 2, 9, 9}}, {"r:t32[2/4 3/2]"}},
      {INP_ACTION_TOUCH_MOVED, {{3, 3, 9, 8}}, {"r:t64[3/3]"}},
      {INP_ACTION_TOUCH_ENDED, {{3, 4, 9, 8}}, {"r:t32[3/4]"}},
      // All lifted: the next finger is primary again.
      {INP_ACTION_TOUCH_BEGAN, {{4, 1, 1, 1}}, {"r:t16[4/1p]"}},
  };
  for (const Step& s : steps) {
    m_log.clear();
    ASSERT_TRUE(m_mgr->addInputEvent(m_iphone, 0, s.action, makeReport(s.report)));
    drain();
    EXPECT_EQ(m_log, s.expected);
  }
  // A reset drops the tracked touches.
  ASSERT_TRUE(m_mgr->addResetEvent(m_iphone));
  drain();
  auto* screen = static_cast<inpDeviceState::InputState_TouchScreen*>(
      m_mgr->getDeviceState(m_iphone)->getInputState(iPhoneInput::INPUT_SCREEN));
  EXPECT_TRUE(screen->touches.isEmpty());
}

TEST_F(DispatchTest, TrackedFingerStillBeganBecomesPrimaryWhenAlone) {
  Recorder r("r", &m_log);
  bindItem(r, "iPhone.Screen");
  ASSERT_TRUE(touch(INP_ACTION_TOUCH_BEGAN, {{1, 1, 0, 0}, {2, 1, 0, 0}}));
  ASSERT_TRUE(touch(INP_ACTION_TOUCH_MOVED, {{2, 1, 0, 0}}));  // 1 vanished, 2 still began
  ASSERT_TRUE(touch(INP_ACTION_TOUCH_MOVED, {{2, 3, 1, 0}}));
  drain();
  // The second report yields two entries: one that ends the vanished finger 1, and one for finger
  // 2, not yet primary. At the third report finger 2 is the sole tracked finger and its stored
  // phase is still 1, so it is marked p although the report moves it to phase 3.
  EXPECT_EQ(m_log, (Log{"r:t16[1/1p 2/1]", "r:t32[1/4p 2/1]", "r:t64[2/1]", "r:t64[2/3p]"}));
}

TEST_F(DispatchTest, EveryTouchHandlerSeesTheEventAndTheHandledFlag) {
  Recorder first("first", &m_log), second("second", &m_log);
  first.answer = second.answer = EV_RESULT_HANDLED;
  bindItem(first, "iPhone.Screen");
  bindItem(second, "iPhone.Screen");
  ASSERT_TRUE(touch(INP_ACTION_TOUCH_BEGAN, {{1, 1, 0, 0}}));
  drain();
  // The h after the action is the handled flag: `second`, bound later, is called first, and its
  // answer shows up in what `first` receives. Unlike a press, a handled touch does not stop the
  // walk.
  EXPECT_EQ(m_log, (Log{"second:t16[1/1p]", "first:t16h[1/1p]"}));
  // An action outside a binding's mask skips that handler only.
  m_log.clear();
  // This makes a second node for `first`, at the front of the walk. A move does not fit its mask,
  // so it is stepped over and `first` is logged once, through its older binding.
  inpContext* endedOnly = bindItem(first, "iPhone.Screen", 1, INP_ACTION_TOUCH_ENDED);
  (void)endedOnly;
  ASSERT_TRUE(touch(INP_ACTION_TOUCH_MOVED, {{1, 3, 0, 0}}));
  drain();
  EXPECT_EQ(m_log, (Log{"second:t64[1/3p]", "first:t64h[1/3p]"}));
}

struct BindDuringTouch {
  inpEventMgr* mgr;
  inpContext* context;
  Recorder* object;
  bool done;
};

TEST_F(DispatchTest, ContextBoundDuringTouchDispatchGetsTheSecondWalk) {
  Recorder a("A", &m_log), b("B", &m_log);
  a.answer = EV_RESULT_HANDLED;
  bindItem(a, "iPhone.Screen");
  inpContext* late = newContext("late");
  ASSERT_TRUE(late->addItem("Touch", &Recorder::onTouch));
  ASSERT_TRUE(late->addItemBinding("iPhone.Screen", 1, INP_ACTION_ALL));
  BindDuringTouch data = {m_mgr, late, &b, false};
  a.hookData = &data;
  a.hook = [](Recorder* self) {
    BindDuringTouch* d = static_cast<BindDuringTouch*>(self->hookData);
    if (d->done) return;
    d->done = true;
    d->mgr->bindContext(d->context, d->object, nullptr, 0, false);
  };
  ASSERT_TRUE(touch(INP_ACTION_TOUCH_BEGAN, {{1, 1, 0, 0}}));
  drain();
  // B's node went in front of A's: the second walk calls it, handled cleared.
  EXPECT_EQ(m_log, (Log{"A:t16[1/1p]", "B:t16[1/1p]"}));
  m_log.clear();
  ASSERT_TRUE(touch(INP_ACTION_TOUCH_MOVED, {{1, 3, 0, 0}}));
  drain();
  EXPECT_EQ(m_log, (Log{"B:t64[1/3p]", "A:t64[1/3p]"}));
}

// ---------------------------------------------------------------------------
// Active device

TEST_F(DispatchTest, ActiveDeviceIsAnnouncedOnceBeforeTheEvent) {
  Recorder listener("L", &m_log), r("r", &m_log);
  r.answer = EV_RESULT_HANDLED;
  ASSERT_TRUE(m_mgr->addListener<&Recorder::onActiveDevice>(&listener));
  EXPECT_STREQ(m_mgr->getActiveDevice()->getName(), "iPhone");
  bindItem(r, "Pad.A");
  ASSERT_TRUE(m_mgr->addAnalogEvent(m_padIndex, 2, 0.7f));  // unbound input: no change
  drain();
  EXPECT_TRUE(m_log.empty());
  press(0);
  release(0);
  drain();
  // The announcement comes once, before the press; the release comes from a device that is already
  // active and adds none.
  EXPECT_EQ(m_log, (Log{"L:active:Pad", "r:b2", "r:b1"}));
  m_log.clear();
  bindItem(r, "iPhone.Screen");
  ASSERT_TRUE(touch(INP_ACTION_TOUCH_BEGAN, {{1, 1, 0, 0}}));
  ASSERT_TRUE(touch(INP_ACTION_TOUCH_ENDED, {{1, 4, 0, 0}}));
  drain();
  EXPECT_EQ(m_log, (Log{"L:active:iPhone", "r:t16[1/1p]", "r:t32[1/4p]"}));
  EXPECT_STREQ(m_mgr->getActiveDevice()->getName(), "iPhone");
}

// ---------------------------------------------------------------------------
// Rumble

TEST_F(DispatchTest, RumbleMix) {
  inpRumble a, b;
  a.setRumble(10.0f, 1.0f);
  b.setRumble(40.0f, 3.0f);
  // The mix must not depend on the order of the list. The frequency is the average weighted by
  // magnitude, (10 * 1 + 40 * 3) / 4 = 32.5, and the magnitude is the plain sum, 1 + 3 = 4.
  for (int order = 0; order < 2; ++order) {
    SCOPED_TRACE(order);
    (order ? b : a).start();
    (order ? a : b).start();
    const Rumble mix = m_module->computeRumbleMix();
    EXPECT_FLOAT_EQ(mix.frequency, 32.5f);
    EXPECT_FLOAT_EQ(mix.magnitude, 4.0f);
    a.stop();
    b.stop();
  }
  EXPECT_EQ(m_module->getRumbleHead(), nullptr);

  // Starting twice lists once; stopping a stopped source does nothing.
  a.start();
  a.start();
  EXPECT_EQ(m_module->getRumbleHead(), &a);
  // A second entry would show here as a next pointer, and a source linked to itself would make a
  // walk over the list endless.
  EXPECT_EQ(a.getNext(), nullptr);
  b.stop();
  EXPECT_EQ(m_module->getRumbleHead(), &a);

  // Zero magnitudes: frequency 0, not 0/0.
  a.setRumble(10.0f, 0.0f);
  b.setRumble(20.0f, 0.0f);
  b.start();
  Rumble mix = m_module->computeRumbleMix();
  EXPECT_EQ(mix.frequency, 0.0f);
  EXPECT_EQ(mix.magnitude, 0.0f);
  // `a` is still listed but weighs nothing: (10 * 0 + 30 * 2) / 2 = 30.
  b.setRumble(30.0f, 2.0f);
  mix = m_module->computeRumbleMix();
  EXPECT_FLOAT_EQ(mix.frequency, 30.0f);
  EXPECT_FLOAT_EQ(mix.magnitude, 2.0f);

  // Every instance receives the mix once a frame; off gives zero.
  TestPadInstance* pad = static_cast<TestPadInstance*>(m_padInst);
  ASSERT_TRUE(m_module->_execute(0.033f));
  ASSERT_EQ(pad->mixes.size(), 1u);
  EXPECT_FLOAT_EQ(pad->mixes.back().frequency, 30.0f);
  m_module->setRumbleEnabled(false);
  // Turning rumble off does not skip the frame: the instance still receives a mix, now of zeros,
  // so it does not stay at the 30 of the frame before, and its update count reaches 2.
  ASSERT_TRUE(m_module->_execute(0.033f));
  EXPECT_EQ(pad->mixes.back().frequency, 0.0f);
  EXPECT_EQ(pad->mixes.back().magnitude, 0.0f);
  EXPECT_EQ(pad->updates, 2);
  m_module->setRumbleEnabled(true);

  // A destroyed source leaves the list.
  {
    // The block ends the life of `c` while it is still started. With it the mix is (30 * 2 + 100 *
    // 2) / 4 = 65; afterwards it is 30 again, which shows that the destructor unlinked it.
    inpRumble c;
    c.setRumble(100.0f, 2.0f);
    c.start();
    EXPECT_FLOAT_EQ(m_module->computeRumbleMix().frequency, 65.0f);
  }
  EXPECT_FLOAT_EQ(m_module->computeRumbleMix().frequency, 30.0f);
  a.stop();
  b.stop();
}

}  // namespace
