// The script's garbage figures: bad numbers are ignored, huge ones clamped;
// a scenario's data sets the incinerator and waste-to-energy percentages.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "game/tools/tarnwick_tutorialscript.h"
#include "platform/gv/GvTestSupport.h"
#include "platform/gv/gvFileFactory.h"

namespace {

using namespace Tarnwick;

// Checks how the tutorial script treats its garbage figures, both when they are set directly and
// when they are loaded from a data file. The setters drop negative numbers and NaN, keeping the
// value held before, and cut finite figures that are too large down to a maximum. The loading test
// writes a small script to a file, reads it back through the serialiser and compares the
// percentages, with 100 standing where the data gives none.
TEST(TutorialScriptGarbage, BadFiguresAreIgnoredAndHugeOnesClamped) {
  const float inf = std::numeric_limits<float>::infinity();
  struct {
    float in, expect;
  } cases[] = {{250.0f, 250.0f}, {std::nanf(""), 250.0f}, {-1.0f, 250.0f}, {inf, 250.0f}, {0.0f, 0.0f},
               {3.0e30f, TutorialScript::kMaxStartingGarbage}};
  TutorialScript script;
  for (const auto& c : cases) {
    // One script runs through the cases in order, so 250 from the first is what the ignored
    // figures must leave in place. Zero is accepted and replaces it. Infinity is ignored like NaN,
    // while the finite 3.0e30 is clamped.
    script.setStartingGarbage(c.in);
    EXPECT_EQ(script.m_startingGarbage, c.expect) << c.in;
  }
  struct Percent {
    // Pointers to members let one loop put the three setters through the same steps, each with its
    // own field and maximum.
    bool (TutorialScript::*set)(float);
    float TutorialScript::*value;
    float max;
  } percents[] = {
      {&TutorialScript::setGarbageAbductionEfficiencyPercent, &TutorialScript::m_garbageAbductionEfficiencyPercent,
       TutorialScript::kMaxGarbageAbductionEfficiencyPercent},
      {&TutorialScript::setIncineratorEfficiencyPercent, &TutorialScript::m_incineratorEfficiencyPercent,
       TutorialScript::kMaxGarbageBurnEfficiencyPercent},
      {&TutorialScript::setWasteToEnergyEfficiencyPercent, &TutorialScript::m_wasteToEnergyEfficiencyPercent,
       TutorialScript::kMaxGarbageBurnEfficiencyPercent}};
  for (const Percent& p : percents) {
    // The starting value is checked before any setter runs, so the two checks after it prove that
    // -5 and NaN were ignored and did not reset the field.
    EXPECT_EQ(script.*p.value, 100.0f);
    (script.*p.set)(-5.0f);
    EXPECT_EQ(script.*p.value, 100.0f);
    (script.*p.set)(std::nanf(""));
    EXPECT_EQ(script.*p.value, 100.0f);
    (script.*p.set)(1.0e12f);
    EXPECT_EQ(script.*p.value, p.max);
  }
}

// Data files load through the data-file factory.
class TutorialScriptLoad : public gvtest::GvTest {
protected:
  void SetUp() override {
    GvTest::SetUp();
    // The factory is created after the base set-up and deleted before the base tear-down, so it
    // lives wholly within the base fixture's lifetime.
    factory = new gvFileFactory;
  }
  void TearDown() override {
    delete factory;
    GvTest::TearDown();
  }
  gvFileFactory* factory = nullptr;
};

// The script file as the game loads it: a scenario halving both kinds of
// garbage burning, and one that leaves them alone.
TEST_F(TutorialScriptLoad, AScenarioSetsTheGarbageBurningPercentages) {
  struct Case {
    const char* text;
    float incinerator, wasteToEnergy;
  } cases[] = {{"Tarnwick::TutorialScript Half { Scenario = true; IncineratorEfficiency_Percent = 50; "
                "WasteToEnergyEfficiency_Percent = 50; }\n",
                50.0f, 50.0f},
               {"Tarnwick::TutorialScript Plain { Scenario = true; }\n", 100.0f, 100.0f}};
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The counter gives each case a file of its own, script0.gvf and then script1.gvf, so the
    // second load cannot pick up the first one's text.
    const std::string name = "script" + std::to_string(i++) + ".gvf";
    writeFile(name, c.text);
    objSerial* loaded = objSerial::_load(File::registerFilename(name.c_str(), true), &TutorialScript::s_typeInfo);
    TutorialScript* script = hxCast<TutorialScript>(loaded);
    // This must be an ASSERT, as the lines below use the pointer and a failed load or cast would
    // leave it null.
    ASSERT_NE(script, nullptr);
    EXPECT_TRUE(script->IsScenario());
    EXPECT_EQ(script->m_incineratorEfficiencyPercent, c.incinerator);
    EXPECT_EQ(script->m_wasteToEnergyEfficiencyPercent, c.wasteToEnergy);
    script->destroy();
  }
}

}  // namespace
