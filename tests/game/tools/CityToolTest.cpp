// The tool framework: funds read in signed 64 bits, the refusal sound by
// priority, the cursor colour, the life cycle and the colour list.
#include <gtest/gtest.h>

#include "ToolTestSupport.h"
#include "game/tools/tarnwick_citytool_zone.h"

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

TEST_F(CityToolTest, AHandleHeldNearAnEdgePansTowardThatEdge) {
  struct Case {
    float x, y;
    float stepX, stepY;
  } cases[] = {
      {80, 160, 1, 0},  {81, 160, 0, 0},   {400, 160, -1, 0}, {399, 160, 0, 0},  // left and right ends
      {240, 70, 0, 1},  {240, 71, 0, 0},   {240, 250, 0, -1}, {240, 249, 0, 0},  // top and bottom
      {10, 10, 1, 1},   {470, 310, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    const Vec2f step = CityTool_Moveable::_edgePanStep(Vec2f{c.x, c.y});
    EXPECT_EQ(step.x, c.stepX);
    EXPECT_EQ(step.y, c.stepY);
  }
}

TEST_F(CityToolTest, MovingKeepsTheSizeAndAMoveWithinOneCellChangesNothing) {
  CityTool_PlaceZone* t = new CityTool_PlaceZone;
  t->setZoneType(goZoneLayer::kLowDensityResidential);
  activate(t);
  stroke(t, 10, 10, 13, 11);
  t->_moveAreaTo(cTW3CityCoord::FromCell(20, 5), Vec2f{10.0f, 160.0f});  // held at the left end
  const cTW3CityBounds& a = t->getPreviewArea();
  EXPECT_EQ(a.min.x >> 8, 20);
  EXPECT_EQ(a.max.x >> 8, 23);
  EXPECT_EQ(a.min.z >> 8, 5);
  EXPECT_EQ(a.max.z >> 8, 6);
  EXPECT_EQ(t->getPanStep().x, 1.0f);
  t->_moveAreaTo(cTW3CityCoord(20 * 256 + 100, 5 * 256 + 50, 0), Vec2f{240.0f, 160.0f});  // the same cell
  EXPECT_EQ(a.min.x >> 8, 20);
  EXPECT_EQ(t->getPanStep().x, 1.0f);
}

// A handle dragged through an edge band moves the preview alone; the view
// pans once the handle has been held in a band for a moment, and a new step
// (another band, or none) starts that moment afresh.
TEST_F(CityToolTest, TheViewPansOnlyOnceAHandleIsHeldInAnEdgeBand) {
  CityTool_PlaceZone* t = new CityTool_PlaceZone;
  t->setZoneType(goZoneLayer::kLowDensityResidential);
  activate(t);
  stroke(t, 10, 10, 13, 11);
  const Vec3f start = view->getPosition();
  auto moved = [&] {
    const Vec3f now = view->getPosition();
    return now.x != start.x || now.y != start.y;
  };
  t->_moveAreaTo(cTW3CityCoord::FromCell(20, 5), Vec2f{10.0f, 160.0f});  // into the left end's band
  EXPECT_EQ(t->getPanStep().x, 1.0f);
  t->update(0.2f);
  t->_moveAreaTo(cTW3CityCoord::FromCell(21, 5), Vec2f{240.0f, 160.0f});  // and out of it
  EXPECT_EQ(t->getPanStep().x, 0.0f);
  t->update(0.5f);
  EXPECT_FALSE(moved());
  t->_moveAreaTo(cTW3CityCoord::FromCell(20, 5), Vec2f{10.0f, 160.0f});
  t->update(0.3f);
  t->_moveAreaTo(cTW3CityCoord::FromCell(22, 5), Vec2f{20.0f, 160.0f});  // still in that band
  EXPECT_FALSE(moved());
  t->_moveAreaTo(cTW3CityCoord::FromCell(23, 5), Vec2f{20.0f, 10.0f});  // a corner: a new step
  t->update(0.3f);
  EXPECT_FALSE(moved());
  t->update(0.2f);
  EXPECT_TRUE(moved());
}

TEST_F(CityToolTest, OnlyTheTutorialsExactCellsClearTheTutorialFlag) {
  CityTool_PlaceZone* t = new CityTool_PlaceZone;
  t->setZoneType(goZoneLayer::kLowDensityResidential);
  activate(t);
  t->setTutSelectArea(Recti{5, 5, 8, 7});  // cells 5..7 in x, 5..6 in z
  struct Case {
    cTW3CityBounds area;
    bool off;
  } cases[] = {
      {cTW3CityBounds(cTW3CityCoord(5 * 256 + 40, 5 * 256, 9), cTW3CityCoord(7 * 256, 6 * 256 + 200, 9)), false},
      {cTW3CityBounds(cTW3CityCoord::FromCell(5, 5), cTW3CityCoord::FromCell(7, 7)), true},
      {cTW3CityBounds(cTW3CityCoord::FromCell(4, 5), cTW3CityCoord::FromCell(7, 6)), true},
  };
  recorder.sounds.clear();
  for (const Case& c : cases) {
    t->_setPreviewArea(c.area);
    EXPECT_EQ(t->isOffTutorialArea(), c.off);
  }
  confirm(t);  // off the area, whatever else: the topography sound
  EXPECT_EQ(recorder.sounds, std::vector<std::string>{"kRaroUiErrorTopography"});
}

TEST_F(CityToolTest, ToolClassesAreRegisteredWithTheirValues) {
  struct Case {
    const char* cls;
    const char* value;  // or null
  } cases[] = {
      {"Tarnwick::CityTool_PlaceZone", "ZoneType"},       {"Tarnwick::CityTool_ReZone", "ZoneType"},
      {"Tarnwick::CityTool_PlaceNetwork", "NetType"},     {"Tarnwick::CityTool_Demolish", nullptr},
      {"Tarnwick::CityTool_PlaceBuilding", "PlaceOnce"},  {"Tarnwick::CityTool_PlaceBuilding", "OccupantFile"},
      {"Tarnwick::CityTool_PlaceBuilding", "PlacementType"}, {"Tarnwick::CityTool_DispatchCrew", "DispatchType"},
      {"Tarnwick::CityTool_PlaceFlora", nullptr},         {"Tarnwick::CityTool_RaiseGround", nullptr},
      {"Tarnwick::CityTool_LowerGround", nullptr},
  };
  const Class* base = Class::getClass("Tarnwick::CityTool");
  ASSERT_NE(base, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cls);
    const Class* cls = Class::getClass(c.cls);
    ASSERT_NE(cls, nullptr);
    EXPECT_TRUE(cls->isA(base));
    if (c.value) {
      EXPECT_NE(cls->getValue(c.value), nullptr);
    }
    Base* made = cls->allocate();
    ASSERT_NE(made, nullptr);
    delete made;
  }
}

}  // namespace
}  // namespace tooltest
