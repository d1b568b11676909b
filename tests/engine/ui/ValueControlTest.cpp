// Value controls, meters and value frames: taking a value or one element of
// it, the value events after a change of the on-screen state, read-only
// controls; meters seeking their effect between Min and Max, and value frames
// shown by bools and filled from files, bound to a gauge on the harness.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScrollTestSupport.h"
#include "engine/ui/uiMeter.h"
#include "engine/ui/uiValueControl.h"
#include "engine/ui/uiValueFrame.h"
#include "engine/ui/uiWindow.h"
#include "platform/effect/EffectTestSupport.h"
#include "platform/file/File.h"
#include "support/LogCapture.h"

namespace {

// A value control whose on-screen state is valid or not, counting the calls
// of its default set-up and of its read-only hook.
class ProbeControl : public uiValueControl {
  HX_CLASS(ProbeControl)
public:
  bool _updateValue() override { return valid; }
  void _setupDefaultValue() override {
    ++defaults;
    if (!withDefault) return;
    const ValueType t(VAL_INT32, 1);
    m_value.reset(MEM_OBJECT);
    m_value.setup(&t, MEM_OBJECT);
  }
  void _onReadOnlyChanged() override {
    ++readOnlyChanges;
    uiValueControl::_onReadOnlyChanged();
  }
  bool valid = true;
  bool withDefault = true;
  int defaults = 0;
  int readOnlyChanges = 0;
};

// Records the value events; answers 1 to ceValueReset when told to.
class ValueEvents : public Object {
  HX_CLASS(ValueEvents)
public:
  e_evResult onChanged(const ceValueChanged*) {
    lines.push_back("changed");
    return EV_RESULT_NONE;
  }
  e_evResult onReset(const ceValueReset*) {
    lines.push_back("reset");
    return handleReset ? EV_RESULT_HANDLED : EV_RESULT_NONE;
  }
  std::vector<std::string> lines;
  bool handleReset = false;
};

}  // namespace

HX_CLASS_IMPL(ProbeControl, uiValueControl) {}
HX_CLASS_IMPL(ValueEvents, Object) {}

namespace {

using Lines = std::vector<std::string>;

Value ints(std::initializer_list<int> values, bool withData = true) {
  Value v;
  const ValueType t(VAL_INT32, (unsigned)values.size());
  v.setup(&t, MEM_OBJECT);
  if (values.size() == 1) {
    v.data.data.i32 = *values.begin();
  } else if (withData) {
    int i = 0;
    for (int x : values) static_cast<int*>(v.data.data.p)[i++] = x;
  } else {
    v.data.reset(&t, MEM_OBJECT);
  }
  return v;
}

Value text(const char* s) {
  Value v;
  const ValueType t(VAL_STRING, 0);
  v.setup(&t, MEM_OBJECT);
  v.data.data.str = ValueData::dupString(s, MEM_OBJECT);
  return v;
}

class ValueControls : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Namespace::initialize());
    control = new ProbeControl;
    control->addListener<&ValueEvents::onChanged>(&events);
    control->addListener<&ValueEvents::onReset>(&events);
  }
  void TearDown() override { control->destroy(); }
  ProbeControl* control = nullptr;
  ValueEvents events;
};

TEST_F(ValueControls, SetValueTakesAllOfAValueOrOneElement) {
  Value array = ints({10, 20, 30});
  Value single = ints({7});
  Value empty = ints({1, 2}, false);
  Value word = text("abc");
  struct Case {
    const char* what;
    const Value* value;
    unsigned index;
    bool taken;
    e_ValueType type;
    unsigned count;
    int first;  // the held value's first element, when INT32
  };
  const Case kCases[] = {
      {"the whole array", &array, ~0u, true, VAL_INT32, 3, 10},
      {"element 1", &array, 1, true, VAL_INT32, 1, 20},
      {"an index past the count is refused", &array, 3, false, VAL_INT32, 1, 20},
      {"a single value with an index", &single, 4, true, VAL_INT32, 1, 7},
      {"an array without data: the type only", &empty, 1, true, VAL_INT32, 1, 0},
      {"a text by index is refused", &word, 0, false, VAL_INT32, 1, 0},
      {"a whole text", &word, ~0u, true, VAL_STRING, 0, 0},
      {"nothing", nullptr, ~0u, false, VAL_STRING, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(control->setValue(c.value, c.index), c.taken);
    const Value& held = control->getValue();
    EXPECT_EQ(held.getType(), c.type);
    EXPECT_EQ(held.getCount(), c.count);
    if (c.type == VAL_INT32) {
      EXPECT_EQ(c.count >= 2 ? static_cast<const int*>(held.data.data.p)[0] : held.data.data.i32, c.first);
    }
  }
  EXPECT_STREQ(control->getValue().data.data.str, "abc");
  // An empty "Value" empties the held value; the next update sets the default up.
  const int defaults = control->defaults;
  EXPECT_TRUE(control->_setValue(nullptr));
  EXPECT_EQ(control->getValue().getType(), VAL_UNKNOWN);
  ASSERT_TRUE(control->_update(0.0f));
  EXPECT_EQ(control->defaults, defaults + 1);
  EXPECT_EQ(control->getValue().getType(), VAL_INT32);
  for (Value* v : {&array, &single, &empty, &word}) v->reset(MEM_OBJECT);
}

TEST_F(ValueControls, AChangeIsReportedOrResetFirst) {
  struct Case {
    const char* what;
    bool withDefault, valid, handleReset;
    Lines lines;
  };
  const Case kCases[] = {
      {"valid", true, true, false, {"changed"}},
      {"invalid", true, false, false, {"reset", "changed"}},
      {"invalid, the reset handled", true, false, true, {"reset"}},
      {"no default: reported at once", false, false, false, {"changed"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    control->_setValue(nullptr);
    control->withDefault = c.withDefault;
    control->valid = c.valid;
    events.handleReset = c.handleReset;
    events.lines.clear();
    control->_onValueChanged(nullptr);
    EXPECT_EQ(events.lines, c.lines);
  }
}

TEST_F(ValueControls, ReadOnlyDisablesThePlainControl) {
  control->setReadOnly(true);
  control->setReadOnly(true);
  EXPECT_EQ(control->readOnlyChanges, 1);
  EXPECT_FALSE(control->isEnabled());
  control->setReadOnly(false);
  EXPECT_TRUE(control->isEnabled());
}

// --- meters and value frames on the harness -------------------------------------

class BoundValues : public twtest::WidgetScene {
protected:
  void SetUp() override {
    effects = new EffectsFactory;
    load("values.gvf");
    gauge = h.find<twui::TestGauge>("Win.Gauge");
    ASSERT_NE(gauge, nullptr);
    // Each meter's "Value" effect: one second, so that its time is the fraction.
    for (const char* name : {"Plain", "Top", "Bottom", "Flat", "Floaty"}) {
      uiMeter* m = meter(name);
      ASSERT_NE(m, nullptr) << name;
      Effect* fx = new Effect;
      fxtest::keyframe(fxtest::anim(fx, "Width"), 1.0f, 0.0f, 0.0f, 200.0f);
      fxtest::map(m, "Value", fx);
    }
  }
  void TearDown() override {
    h.hierarchy()->destroyAllEffects(true);
    effects->destroy();
  }
  uiMeter* meter(const char* name) const { return h.find<uiMeter>((std::string("Win.") + name).c_str()); }
  uiValueFrame* frame(const char* name) const { return h.find<uiValueFrame>((std::string("Win.") + name).c_str()); }
  // The meter's effect time (its fraction of the one-second effect), or -1.
  float offset(const char* name) const {
    Effect::Instance* fx = meter(name)->getEffectInstance();
    return fx ? fx->getTime() : -1.0f;
  }
  EffectsFactory* effects = nullptr;
  twui::TestGauge* gauge = nullptr;
};

TEST_F(BoundValues, MetersSeekTheirEffectToTheLevel) {
  struct Case {
    int level;
    float plain, top, bottom;
  };
  const Case kCases[] = {
      {25, 0.25f, 0.75f, 0.25f},
      {-10, -0.1f, 1.0f, 0.0f},
      {150, 1.5f, 0.0f, 1.5f},
      {100, 1.0f, 0.0f, 1.0f},
      {0, 0.0f, 1.0f, 0.0f},
  };
  twtest::LogCapture log;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.level);
    gauge->m_level = c.level + 1;  // a change even for the level already shown
    ASSERT_TRUE(h.frames(1));
    gauge->m_level = c.level;
    ASSERT_TRUE(h.frames(1));
    if (c.plain >= 0.0f && c.plain <= 1.0f) {
      EXPECT_NEAR(offset("Plain"), c.plain, 1e-4f);
    }
    EXPECT_NEAR(offset("Top"), c.top, 1e-4f);
    if (c.bottom <= 1.0f) {
      EXPECT_NEAR(offset("Bottom"), c.bottom, 1e-4f);
    }
    EXPECT_TRUE(meter("Plain")->getEffectInstance()->isPaused());
    EXPECT_EQ(offset("Flat"), 0.0f) << "equal bounds show 0";
    EXPECT_EQ(offset("Floaty"), 0.0f) << "a float bound is ignored";
  }
  EXPECT_TRUE(log.contains("needs integer Min and Max")) << log.text();
  // A level at the ends of the 32-bit range: the differences take 64 bits.
  float f = 0.0f;
  Value low = ints({-2147483647 - 1});
  ASSERT_TRUE(meter("Bottom")->_fraction(&low, f));
  EXPECT_EQ(f, 0.0f);
  meter("Plain")->m_min.reset(MEM_OBJECT);
  Value top = ints({2147483647});
  meter("Plain")->m_min.copy(&low, MEM_OBJECT);
  ASSERT_TRUE(meter("Plain")->_fraction(&top, f));
  EXPECT_GT(f, 0.0f);
  low.reset(MEM_OBJECT);
  top.reset(MEM_OBJECT);
}

TEST_F(BoundValues, ValueFramesFollowBoolsAndLoadFiles) {
  EXPECT_TRUE(frame("Shown")->isRenderOn());
  EXPECT_TRUE(frame("Second")->isRenderOn());
  gauge->m_shown = false;
  gauge->m_flags[1] = false;
  ASSERT_TRUE(h.frames(1));
  EXPECT_FALSE(frame("Shown")->isRenderOn());
  EXPECT_FALSE(frame("Second")->isRenderOn());
  // Element 5 of three and a whole array show and hide nothing.
  frame("Sixth")->setRender(false, false);
  frame("Whole")->setRender(false, false);
  for (bool& flag : gauge->m_flags) flag = true;
  ASSERT_TRUE(h.frames(1));
  EXPECT_TRUE(frame("Second")->isRenderOn());
  EXPECT_FALSE(frame("Sixth")->isRenderOn());
  EXPECT_FALSE(frame("Whole")->isRenderOn());

  // A file value loads its layout; a new file replaces it; none removes it.
  EXPECT_EQ(frame("Panel")->getLoadedElement(), nullptr);
  const std::string panel = twtest::fixturesDir() + "/ui/widgets/value_panel.gvf";
  gauge->m_layout = File::registerFilename(panel.c_str(), true);
  ASSERT_TRUE(h.frames(1));
  uiElement* loaded = frame("Panel")->getLoadedElement();
  ASSERT_NE(loaded, nullptr);
  EXPECT_STREQ(loaded->getName(), "Loaded");
  EXPECT_EQ(loaded->getParent(), frame("Panel"));
  ClassPtr<uiElement> first(loaded);
  gauge->m_layout = -1;
  ASSERT_TRUE(h.frames(1));
  EXPECT_FALSE(first.get());
  EXPECT_EQ(frame("Panel")->getLoadedElement(), nullptr);
  // A source that is not there keeps being looked for.
  EXPECT_EQ(frame("Lost")->getSource(), nullptr);
  twui::TestGauge* late = new twui::TestGauge;
  late->_setName("Nowhere");
  ASSERT_TRUE(h.find<uiWindow>("Win")->_addChild(late, nullptr));
  ASSERT_TRUE(h.frames(1));
  EXPECT_EQ(frame("Lost")->getSource(), late);
  EXPECT_FALSE(frame("Lost")->isRenderOn());
}

}  // namespace
