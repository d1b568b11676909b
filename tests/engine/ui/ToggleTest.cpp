// Toggles and radio groups on the headless harness: the state flipped by taps
// and set silently by value, "Pressed" and "Toggled" on "Toggle", radio
// toggles switched through their group, and a group value whose toggle
// arrives later.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScrollTestSupport.h"
#include "engine/ui/uiRadioGroup.h"
#include "engine/ui/uiRadioToggle.h"
#include "engine/ui/uiToggle.h"
#include "engine/ui/uiWindow.h"
#include "platform/effect/EffectTestSupport.h"
#include "platform/reflect/ValueElement.h"

namespace {

// Records each value change as "Name=value" ("+" when it carried a user).
class ValueChanges : public Object {
  HX_CLASS(ValueChanges)
public:
  e_evResult onChanged(const ceValueChanged* event) {
    // The cast is unchecked, so this listener may be added only to objects that are
    // uiValueControls, as the toggle and the radio group in SetUp are.
    const uiValueControl* c = static_cast<const uiValueControl*>(event->source);
    const Value& v = c->getValue();
    std::string text = "?";
    // "?" stays for what no branch takes, such as an array of integers, so an unexpected type
    // shows up in the compared lines instead of passing as a number.
    if (v.getType() == VAL_BOOL) text = v.data.data.b ? "on" : "off";
    else if (isIntegralValueType(v.getType()) && !v.type.isArray())
      text = std::to_string(hxValueElement::readIntegral(v.getType(), &v.data.data));
    else if (v.getType() == VAL_UNKNOWN) text = "none";
    // A tap on the check box gives "Check=on+", while setToggled(true, nullptr) gives "Check=on":
    // the "+" tells input from code.
    lines.push_back(std::string(c->getName()) + "=" + text + (event->user ? "+" : ""));
    return EV_RESULT_NONE;
  }
  // Destroys the control from inside its own change event, so the code that sent the event has to
  // notice that the control is gone when the call returns.
  e_evResult destroyOnChange(const ceValueChanged* event) {
    if (event->source) event->source->destroy();
    return EV_RESULT_NONE;
  }
  e_evResult destroySource(const ceSelected* event) {
    if (event->source) event->source->destroy();
    return EV_RESULT_NONE;
  }
  std::vector<std::string> lines;
};

}  // namespace

HX_CLASS_IMPL(ValueChanges, Object) {}

namespace {

using Lines = std::vector<std::string>;

// A count of 1 makes this a single number, written straight into i32. It is set up with
// MEM_OBJECT, so the caller has to reset it with MEM_OBJECT too.
Value intValue(int v) {
  Value out;
  const ValueType t(VAL_INT32, 1);
  out.setup(&t, MEM_OBJECT);
  out.data.data.i32 = v;
  return out;
}

class ToggleScene : public twtest::WidgetScene {
protected:
  void SetUp() override {
    // Created before the layout is loaded and the effects are built, and destroyed last in
    // TearDown.
    effects = new EffectsFactory;
    load("buttons.gvf");
    check = h.find<uiToggle>("Win.Check");
    group = h.find<uiRadioGroup>("Win.Sizes");
    // A fatal failure here keeps the test body from running, so the tests use check and group
    // without testing them again.
    ASSERT_TRUE(check && group);
    // Without these two mapped effects shown() would have nothing to count. Each gets its own
    // Effect with one grey colour key.
    for (const char* name : {"Pressed", "Toggled"}) {
      Effect* fx = new Effect;
      const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
      fxtest::keyframe(fxtest::anim(fx, "Color", true), 0.5f, 0.0f, 0.0f, grey, 4);
      fxtest::map(check, name, fx);
    }
    // Both controls write into one log, so a line from the wrong control, or in the wrong order,
    // fails the comparison.
    check->addListener<&ValueChanges::onChanged>(&log);
    group->addListener<&ValueChanges::onChanged>(&log);
  }
  void TearDown() override {
    // The running effects have to go before the factory does.
    h.hierarchy()->destroyAllEffects(true);
    effects->destroy();
  }
  unsigned shown(const char* effect) const {
    // Stopped instances are left out, so 1 means the effect is active now and 0 that it never
    // started or has been stopped.
    return check->countEffects(effect, "Toggle", EffectTarget::COUNT_SKIP_STOPPED);
  }
  // Press and release at the same point, so the finger never leaves the control. The points belong
  // to the layout: 160 120 hits Win.Check and 220 120 hits Win.Switch.
  void tap(int x, int y) {
    input("touch began " + std::to_string(x) + " " + std::to_string(y));
    input("touch ended " + std::to_string(x) + " " + std::to_string(y));
  }
  uiRadioToggle* toggle(const char* path) { return h.find<uiRadioToggle>(path); }

  EffectsFactory* effects = nullptr;
  uiToggle* check = nullptr;
  uiRadioGroup* group = nullptr;
  ValueChanges log;
};

TEST_F(ToggleScene, TapsFlipTheStateAndReportIt) {
  uiToggle* on = h.find<uiToggle>("Win.Switch");
  EXPECT_TRUE(on->isToggled()) << "from the layout's value";
  EXPECT_EQ(on->countEffects("Toggled", "Toggle", EffectTarget::COUNT_SKIP_STOPPED), 1u) << "shown once its maps are loaded";
  // The press and the release are sent apart here, unlike in tap(), to look at the state between
  // them: pressed, but not yet flipped.
  input("touch began 160 120");
  EXPECT_TRUE(check->isPressed());
  EXPECT_EQ(shown("Pressed"), 1u);
  input("touch ended 160 120");
  EXPECT_FALSE(check->isPressed());
  EXPECT_EQ(shown("Pressed"), 0u);
  EXPECT_TRUE(check->isToggled());
  EXPECT_EQ(shown("Toggled"), 1u);
  tap(160, 120);
  EXPECT_FALSE(check->isToggled());
  EXPECT_EQ(shown("Toggled"), 0u);
  EXPECT_EQ(log.lines, (Lines{"Check=on+", "Check=off+"}));
  // Lifted off the toggle: no flip, and "Pressed" went when the finger left.
  input("touch began 160 120");
  input("touch moved 300 300");
  EXPECT_EQ(shown("Pressed"), 0u);
  input("touch ended 300 300");
  EXPECT_FALSE(check->isToggled());
  EXPECT_EQ(log.lines.size(), 2u);
}

TEST_F(ToggleScene, CodeSetsTheStateReportedOrSilently) {
  // Setting the state it already has must not reach the listeners, else this would log
  // "Check=off".
  check->setToggled(false, nullptr);
  EXPECT_TRUE(log.lines.empty()) << "the state it has";
  check->setToggled(true, nullptr);
  EXPECT_EQ(log.lines, Lines{"Check=on"});
  log.lines.clear();

  Value flags;
  const ValueType t(VAL_BOOL, 4);
  flags.setup(&t, MEM_OBJECT);
  const unsigned char bits[4] = {1, 1, 0, 1};
  for (int i = 0; i < 4; ++i) flags.data.data.bytes[i] = bits[i];
  Value one = intValue(1);
  struct Case {
    const char* what;
    const Value* value;
    unsigned index;
    bool taken;
    bool toggled;
  };
  // The rows run in order on one toggle that starts on, and a refused row expects the state the
  // row before it left. Element 2 is 0 and turns it off, element 3 is 1 and turns it on, and the
  // last three rows leave it on. The index ~0u stands for the whole value.
  const Case kCases[] = {
      {"element 2 of a bool array", &flags, 2, true, false},
      {"element 3", &flags, 3, true, true},
      {"an index past the array", &flags, 9, false, true},
      {"the whole array leaves the state", &flags, ~0u, true, true},
      {"not a bool", &one, ~0u, false, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(check->setValue(c.value, c.index), c.taken);
    EXPECT_EQ(check->isToggled(), c.toggled);
    // The effect follows silent changes too, and setting "on" again must not start a second one.
    EXPECT_EQ(shown("Toggled"), c.toggled ? 1u : 0u);
  }
  EXPECT_TRUE(log.lines.empty()) << "setting the value is silent";
  flags.reset(MEM_OBJECT);
  one.reset(MEM_OBJECT);
}

TEST_F(ToggleScene, ControlKeysToggleOnRelease) {
  uiWindow* win = h.find<uiWindow>("Win");
  win->setActive(false);  // made active before the hierarchy was placed:
  win->setActive(true);   // it binds its input when it becomes active again
  ASSERT_TRUE(check->select());
  input("key Keyboard.Enter press");  // the device changes: a trigger gives up the focus
  input("key Keyboard.Enter release");
  // Selected again because the first key press took the focus away. That first pair must not flip
  // the toggle: the log ends with one line, from the second pair.
  ASSERT_TRUE(check->select());
  input("key Keyboard.Enter press");
  EXPECT_TRUE(check->isPressed());
  EXPECT_TRUE(check->isControlFocusLocked());
  EXPECT_EQ(shown("Pressed"), 1u);
  EXPECT_FALSE(check->isToggled());
  input("key Keyboard.Enter release");
  EXPECT_FALSE(check->isPressed());
  EXPECT_TRUE(check->isToggled());
  EXPECT_EQ(shown("Pressed"), 0u);
  EXPECT_EQ(log.lines, Lines{"Check=on+"});
}

// A listener of the selection, or of the value change it reports, that
// destroys the toggle ends the release.
TEST_F(ToggleScene, AListenerThatDestroysTheToggleEndsIt) {
  // The ClassPtr reads null once the toggle is destroyed, so the test can ask about it without
  // touching the dead object. The plain pointer check must not be used after the tap.
  ClassPtr<uiToggle> alive(check);
  check->addListener<&ValueChanges::destroySource>(&log);
  tap(160, 120);
  EXPECT_FALSE(alive.get());
  // The change is still logged although the selection listener destroyed the toggle during the
  // same release.
  EXPECT_EQ(log.lines, Lines{"Check=on+"});

  uiToggle* other = h.find<uiToggle>("Win.Switch");
  ClassPtr<uiToggle> otherAlive(other);
  other->addListener<&ValueChanges::destroyOnChange>(&log);
  tap(220, 120);
  EXPECT_FALSE(otherAlive.get());
  // One more frame shows that the hierarchy still updates after both toggles went during their own
  // events.
  EXPECT_TRUE(h.frames(1));
}

TEST_F(ToggleScene, RadioTogglesSwitchThroughTheirGroup) {
  uiRadioToggle* small = toggle("Win.Sizes.Small");
  uiRadioToggle* medium = toggle("Win.Sizes.Medium");
  uiRadioToggle* large = toggle("Win.Sizes.Inner.Large");
  ASSERT_TRUE(small && medium && large);
  EXPECT_EQ(large->getGroup(), group) << "the nearest group above, through a frame";
  // The three points at y 220 hit Small (x 40), Medium (x 100) and Large (x 160), whose values are
  // 1, 2 and 3.
  tap(40, 220);
  EXPECT_TRUE(small->isToggled());
  tap(40, 220);  // the chosen one again: no change, no report
  EXPECT_TRUE(small->isToggled());
  tap(100, 220);
  EXPECT_FALSE(small->isToggled());
  EXPECT_TRUE(medium->isToggled());
  tap(160, 220);
  EXPECT_TRUE(large->isToggled());
  EXPECT_FALSE(medium->isToggled());
  // Four taps but three lines, as the second tap on Small adds none. The group reports, with the
  // value of the chosen toggle; the toggles themselves have no listener here.
  EXPECT_EQ(log.lines, (Lines{"Sizes=1+", "Sizes=2+", "Sizes=3+"}));
  // Small is off by now and still holds 1: its value is the number it stands for, not its state as
  // with a plain toggle.
  EXPECT_EQ(small->getValue().data.data.i32, 1) << "a radio toggle keeps its value";
  // Cleared: nothing chosen, every toggle off.
  group->clearValue();
  EXPECT_EQ(group->getChosen(), nullptr);
  EXPECT_FALSE(large->isToggled());
}

// A value chooses its toggle at the next update, silently; one that no
// toggle carries keeps the group waiting until a toggle with it arrives.
TEST_F(ToggleScene, GroupValueChoosesItsToggleWhenOneCarriesIt) {
  Value two = intValue(2);
  EXPECT_TRUE(group->setValue(&two, ~0u));
  EXPECT_TRUE(group->isValuePending());
  // The frame is needed: setValue only leaves the value pending, and the search for a toggle runs
  // in the update.
  ASSERT_TRUE(h.frames(1));
  EXPECT_EQ(group->getChosen(), toggle("Win.Sizes.Medium"));
  EXPECT_TRUE(toggle("Win.Sizes.Medium")->isToggled());
  EXPECT_FALSE(group->isValuePending());

  Value seven = intValue(7);
  EXPECT_TRUE(group->setValue(&seven, ~0u));
  // Several frames, to show that a failed search does not end the wait. The old choice is dropped
  // meanwhile, so Medium goes off although nothing replaces it.
  ASSERT_TRUE(h.frames(3));
  EXPECT_EQ(group->getChosen(), nullptr);
  EXPECT_FALSE(toggle("Win.Sizes.Medium")->isToggled());
  EXPECT_TRUE(group->isValuePending());
  EXPECT_TRUE(group->hasState(uiElement::STATE_ON_UPDATE_LIST)) << "it keeps looking";
  // Two late toggles carrying 7: the first in tree order is chosen.
  uiFrame* inner = h.find<uiFrame>("Win.Sizes.Inner");
  for (const char* name : {"LateA", "LateB"}) {
    uiRadioToggle* late = new uiRadioToggle;
    late->_setName(name);
    // The value is set before the toggle joins the tree, so the group finds both toggles carrying
    // 7 in the same update and has to pick one.
    late->setValue(&seven, ~0u);
    ASSERT_TRUE(inner->_addChild(late, nullptr));
  }
  ASSERT_TRUE(h.frames(1));
  EXPECT_EQ(group->getChosen(), toggle("Win.Sizes.Inner.LateA"));
  EXPECT_TRUE(group->getChosen()->isToggled());
  EXPECT_FALSE(toggle("Win.Sizes.Inner.LateB")->isToggled());
  EXPECT_TRUE(log.lines.empty()) << "choosing by value reports nothing";
  // Leaving the group's subtree leaves the group.
  uiRadioToggle* lateB = toggle("Win.Sizes.Inner.LateB");
  inner->_removeChild(lateB);
  EXPECT_EQ(lateB->getGroup(), nullptr);
  // Removing the toggle did not destroy it, and it no longer hangs in the tree, so the test has to
  // destroy it itself.
  lateB->destroy();
  two.reset(MEM_OBJECT);
  seven.reset(MEM_OBJECT);
}

}  // namespace
