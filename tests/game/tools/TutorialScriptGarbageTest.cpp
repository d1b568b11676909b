// The script's garbage figures: bad numbers are ignored, huge ones clamped.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/tools/tarnwick_tutorialscript.h"

namespace {

using namespace Tarnwick;

TEST(TutorialScriptGarbage, BadFiguresAreIgnoredAndHugeOnesClamped) {
  const float inf = std::numeric_limits<float>::infinity();
  struct {
    float in, expect;
  } cases[] = {{250.0f, 250.0f}, {std::nanf(""), 250.0f}, {-1.0f, 250.0f}, {inf, 250.0f}, {0.0f, 0.0f},
               {3.0e30f, TutorialScript::kMaxStartingGarbage}};
  TutorialScript script;
  for (const auto& c : cases) {
    script.setStartingGarbage(c.in);
    EXPECT_EQ(script.m_startingGarbage, c.expect) << c.in;
  }
  EXPECT_EQ(script.m_garbageAbductionEfficiencyPercent, 100.0f);
  script.setGarbageAbductionEfficiencyPercent(-5.0f);
  EXPECT_EQ(script.m_garbageAbductionEfficiencyPercent, 100.0f);
  script.setGarbageAbductionEfficiencyPercent(1.0e12f);
  EXPECT_EQ(script.m_garbageAbductionEfficiencyPercent, TutorialScript::kMaxGarbageAbductionEfficiencyPercent);
}

}  // namespace
