// The tool framework: funds read in signed 64 bits, the refusal sound by
// priority, the cursor colour, the life cycle and the colour list.
#include <gtest/gtest.h>

#include "ToolTestSupport.h"

namespace tooltest {
namespace {

// Exposes the cost and the validation flags of a plain tool.
class ProbeTool : public CityTool {
public:
  using CityTool::mCost;
  using CityTool::mInvalid;
  using CityTool::mNoFunds;
  using CityTool::mOffTutorialArea;
};

class CityToolTest : public ToolTest {};

TEST_F(CityToolTest, FundsAreComparedInSixtyFourBitsWithDebtAsNothing) {
  struct Case {
    int64_t funds;
    uint32_t cost;
    bool noFunds;
  } cases[] = {
      {(int64_t(1) << 32) + 100, 101, false},  // the low 32 bits alone would read 100
      {(int64_t(1) << 32) + 100, 0xFFFFFFFFu, false},
      {100, 101, true},
      {100, 100, false},
      {-5, 1, true},
      {-5, 0, false},
      {INT64_MIN, 0, false},
  };
  ProbeTool* probe = new ProbeTool;
  activate(probe);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.funds);
    setFunds(c.funds);
    probe->mCost = c.cost;
    probe->mNoFunds = !c.noFunds;
    probe->_checkFunds();
    EXPECT_EQ(probe->hasNoFunds(), c.noFunds);
  }
}

TEST_F(CityToolTest, OneRefusalSoundByPriorityAndTheInvalidColourForAnyFlag) {
  struct Case {
    bool off, noFunds, invalid;
    const char* sound;
  } cases[] = {
      {true, true, true, "kRaroUiErrorTopography"}, {false, true, true, "kRaroUiErrorNoMoney"},
      {false, false, true, "kRaroUiError"},        {true, false, false, "kRaroUiErrorTopography"},
      {false, true, false, "kRaroUiErrorNoMoney"},
  };
  ProbeTool* probe = new ProbeTool;
  activate(probe);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sound);
    recorder.sounds.clear();
    probe->mOffTutorialArea = c.off;
    probe->mNoFunds = c.noFunds;
    probe->mInvalid = c.invalid;
    probe->_playRefusalSound();
    EXPECT_EQ(recorder.sounds, std::vector<std::string>{c.sound});
    EXPECT_EQ(probe->_getCursorColor(), kToolColorInvalid);
  }
  probe->mOffTutorialArea = probe->mNoFunds = probe->mInvalid = false;
  EXPECT_EQ(probe->_getCursorColor(), kToolColorValid);
}

TEST_F(CityToolTest, ActivationIsOnceAndResetsCostAndFlags) {
  ProbeTool* probe = new ProbeTool;
  probe->mCost = 7;
  probe->mInvalid = probe->mNoFunds = probe->mOffTutorialArea = true;
  activate(probe);
  EXPECT_TRUE(probe->isActive());
  EXPECT_EQ(probe->getCost(), 0u);
  EXPECT_TRUE(probe->isPreviewClear());
  probe->activate(nullptr, nullptr);  // already active: keeps its view
  EXPECT_EQ(probe->getCityView(), view);
  probe->deactivate();
  EXPECT_FALSE(probe->isActive());
  EXPECT_EQ(probe->getCityView(), nullptr);
  probe->deactivate();  // nothing
  EXPECT_FALSE(probe->areOccupantsGhosted(voCity::VIEW_UNKNOWN));
  EXPECT_TRUE(probe->areOccupantsGhosted(voCity::VIEW_SURFACE));
  EXPECT_TRUE(probe->areOccupantsGhosted(voCity::VIEW_PLUMBING));
}

TEST_F(CityToolTest, ColouredAreasAreListedWholeAndAllClearedOnDeactivation) {
  ProbeTool* probe = new ProbeTool;
  activate(probe);
  // An inverted rectangle is ignored entirely.
  probe->_addTerrainColoring(cTW3CityBounds(cTW3CityCoord::FromCell(5, 5), cTW3CityCoord::FromCell(4, 6)), 35, true);
  EXPECT_EQ(probe->getColoredAreas().getCount(), 0);
  // One partly outside the draw grid is listed whole.
  probe->_addTerrainColoring(cTW3CityBounds(cTW3CityCoord::FromCell(60, 60), cTW3CityCoord::FromCell(70, 70)), 36,
                             false);
  probe->_addTerrainColoring(cTW3CityBounds::FromCells(1, 1, 0, 3, 3), 35, true);
  EXPECT_EQ(probe->getColoredAreas().getCount(), 2);
  probe->deactivate();
  EXPECT_EQ(probe->getColoredAreas().getCount(), 0);
}

}  // namespace
}  // namespace tooltest
