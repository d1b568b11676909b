// The painting tools: the touched cell acts at once, a held finger acts
// again every fourth drag (after ten for the ground tools), what stands on
// changed ground is bulldozed free, and a cancel after painting is counted.
#include <gtest/gtest.h>

#include "ToolTestSupport.h"
#include "game/land/tarnwick_gofloralayer.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "game/tools/tarnwick_citytool_atomic.h"

namespace tooltest {
namespace {

class GroundToolTest : public ToolTest {
protected:
  size_t count(const char* sound) const {
    size_t n = 0;
    for (const std::string& s : recorder.sounds) n += s == sound;
    return n;
  }
};

TEST_F(GroundToolTest, AHeldFingerActsAgainOnlyAfterTheRepeatCount) {
  struct Case {
    CityTool_Painting* tool;
    int dragsBeforeSecond;  // drag events on the same cell before the second action
  } cases[] = {{new CityTool_LowerGround, 11}, {new CityTool_PlaceFlora, 1}};
  int x = 8;
  for (Case& c : cases) {
    SCOPED_TRACE(c.tool->getClass()->getName());
    activate(c.tool);
    recorder.sounds.clear();
    const cTW3CityCoord cell = cTW3CityCoord::FromCell(x, 8);
    c.tool->_downAt(cell);
    EXPECT_EQ(count("kRaroUiLayTrees"), 1u);
    for (int i = 1; i < c.dragsBeforeSecond; ++i) c.tool->_dragAt(cell);
    EXPECT_EQ(count("kRaroUiLayTrees"), 1u);
    c.tool->_dragAt(cell);
    EXPECT_EQ(count("kRaroUiLayTrees"), 2u);
    for (int i = 0; i < 3; ++i) c.tool->_dragAt(cell);
    EXPECT_EQ(count("kRaroUiLayTrees"), 2u);
    c.tool->_dragAt(cell);  // the fourth drag on the cell
    EXPECT_EQ(count("kRaroUiLayTrees"), 3u);
    c.tool->_dragAt(cTW3CityCoord::FromCell(x + 1, 8));  // a new cell acts at once
    EXPECT_EQ(count("kRaroUiLayTrees"), 4u);
    finish();
    x += 10;
  }
}

TEST_F(GroundToolTest, LoweringTheGroundBulldozesWhatStoodOnIt) {
  ASSERT_TRUE(city->GetFloraLayer()->PlaceFlora(cTW3CityCoord::FromCell(30, 30)));
  goOccupant* occ = nullptr;
  ASSERT_TRUE(city->GetOccupantManager(0)->GetOccupantAtCell(30, 30, &occ));
  CityTool_LowerGround* t = new CityTool_LowerGround;
  activate(t);
  const int64_t money = funds();
  t->_downAt(cTW3CityCoord::FromCell(30, 30));
  EXPECT_FALSE(city->GetOccupantManager(0)->GetOccupantAtCell(30, 30, &occ));
  EXPECT_EQ(funds(), money);  // the ground and the demolition are free
}

TEST_F(GroundToolTest, ACancelAfterPaintingIsCountedOnce) {
  CityTool_PlaceFlora* t = new CityTool_PlaceFlora;
  activate(t);
  t->_downAt(cTW3CityCoord::FromCell(5, 5));
  t->cancel();
  EXPECT_FALSE(t->hasPainted());  // taps alone do not paint
  t->_downAt(cTW3CityCoord::FromCell(5, 6));
  t->_dragAt(cTW3CityCoord::FromCell(6, 6));
  EXPECT_TRUE(t->hasPainted());
  t->cancel();
  EXPECT_FALSE(t->hasPainted());
}

}  // namespace
}  // namespace tooltest
