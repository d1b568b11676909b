// The network tool: straight runs along the longer direction, the trial
// that leaves the city as it was, payment at the estimate, the refusals;
// highways (two cells wide) and subways (seen in the subway view) built.
#include <gtest/gtest.h>

#include "ToolTestSupport.h"
#include "engine/ui/uiButton.h"
#include "engine/ui/uiContainer.h"
#include "game/net/tarnwick_gotransitlayer.h"
#include "game/occupant/tarnwick_gonetworkoccupant.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "platform/file/File.h"
#include "game/tools/tarnwick_citytool_network.h"

namespace tooltest {
namespace {

// Builds networks in a real city by stroke and confirmation, and checks the run chosen, the price,
// the pieces laid and the refusals. A stroke prices the run and sets the tool's flags while the
// city stays unchanged; the confirmation then either lays the run and charges that price, or plays
// a refusal sound. Tests read the tool's state between those two steps and the city's cells and
// funds after them. Comparing snapshots of the simulation shows that a preview or a refusal has
// left nothing behind.
class NetworkToolTest : public ToolTest {
protected:
  CityTool_PlaceNetwork* netTool(goTransitLayer::e_NetworkType type) {
    CityTool_PlaceNetwork* t = new CityTool_PlaceNetwork;
    t->setNetType(type);
    activate(t);
    return t;
  }
  // Looks only at level 0, where 0 means a cell without a network. Pieces held by another level's
  // manager, such as subways, have to be read through that manager instead.
  int netAt(int x, int z) const {
    goTransitLayer* transit = static_cast<goTransitLayer*>(city->_find(&goTransitLayer::s_typeInfo, city, nullptr));
    return transit->GetNet(city->GetOccupantManager(0), uint32_t(x), uint32_t(z));
  }
  std::string snapshot() const {
    std::string s;
    // This has to be an EXPECT, as a googletest ASSERT returns without a value and cannot stand in
    // a function that returns a string.
    EXPECT_TRUE(sim.Snapshot(s));
    return s;
  }
};

TEST_F(NetworkToolTest, RunsKeepTheLongerDirectionOnTheStartRowOrColumn) {
  struct Case {
    int bx, bz;
    int x0, z0, x1, z1;
  } cases[] = {
      {9, 4, 2, 2, 9, 2},  // along x in row 2
      {4, 9, 2, 2, 2, 9},  // along z in column 2
      {5, 5, 2, 2, 2, 5},  // equal spans go along z
      {2, 7, 2, 2, 2, 7},  // a line already
  };
  CityTool_PlaceNetwork* t = netTool(goTransitLayer::kRoad);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bx << "," << c.bz);
    // Every stroke starts at cell (2,2). Ending at (9,4) it spans 7 cells in x and 2 in z, so the
    // run stays in row 2 and goes from x 2 to x 9; the drift in z is dropped.
    stroke(t, 2, 2, c.bx, c.bz);
    const cTW3CityBounds& a = t->getPreviewArea();
    // A cell is 256 coordinate units wide, so shifting right by 8 turns a coordinate into its
    // cell.
    EXPECT_EQ(a.min.x >> 8, c.x0);
    EXPECT_EQ(a.min.z >> 8, c.z0);
    EXPECT_EQ(a.max.x >> 8, c.x1);
    EXPECT_EQ(a.max.z >> 8, c.z1);
    // The same tool serves all the cases, so each preview is dropped before the next stroke.
    t->cancel();
  }
}

TEST_F(NetworkToolTest, TheTrialLeavesTheCityAsItWasAndTheEstimateIsPaid) {
  CityTool_PlaceNetwork* t = netTool(goTransitLayer::kRoad);
  const std::string before = snapshot();
  const int64_t money = funds();
  stroke(t, 2, 2, 9, 4);
  ASSERT_TRUE(t->isPreviewClear());
  const uint32_t cost = t->getCost();
  EXPECT_GT(cost, 0u);
  // The price is already known here, yet the snapshot must equal the one taken before the stroke:
  // working out the estimate may not leave a trace in the city.
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(netAt(5, 2), 0);
  recorder.sounds.clear();
  confirm(t);
  EXPECT_EQ(recorder.sounds, std::vector<std::string>{"kRaroUiLayRoad"});
  for (int x = 2; x <= 9; ++x) EXPECT_EQ(netAt(x, 2), goTransitLayer::kRoad) << x;
  // Row 3 lies inside the dragged rectangle but not on the run along row 2, so it stays empty.
  EXPECT_EQ(netAt(5, 3), 0);
  EXPECT_EQ(funds(), money - cost);
}

TEST_F(NetworkToolTest, FundsOneShortRefuseWithTheNoMoneySound) {
  CityTool_PlaceNetwork* t = netTool(goTransitLayer::kRoad);
  stroke(t, 2, 2, 9, 4);
  const uint32_t cost = t->getCost();
  ASSERT_GT(cost, 0u);
  // The funds drop only after the stroke has been priced, so the flag checked below cannot be left
  // over from the stroke, which was made with ample money.
  setFunds(int64_t(cost) - 1);
  const std::string before = snapshot();
  recorder.sounds.clear();
  confirm(t);
  EXPECT_TRUE(t->hasNoFunds());
  EXPECT_EQ(recorder.sounds, std::vector<std::string>{"kRaroUiErrorNoMoney"});
  EXPECT_EQ(snapshot(), before);
}

TEST_F(NetworkToolTest, HighwaysAndSubwaysPreviewAtTheirPriceAndBuild) {
  struct Case {
    goTransitLayer::e_NetworkType type;
    voCity::e_View view;  // the tool button's view
    int level;            // the occupant manager that holds the pieces
    int across;           // cells across the run
    const char* piece;    // the piece in the middle of the run
  } cases[] = {
      {goTransitLayer::kHway, voCity::VIEW_SURFACE, 0, 2, "highway_tee"},
      {goTransitLayer::kSubw, voCity::VIEW_SUBWAY, 2, 1, "subway_straight"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.type));
    // The view is switched before the tool is activated, and the assertion after it makes sure
    // that the view now works on the manager of the level this case builds in.
    view->setActiveView(c.view, true);
    CityTool_PlaceNetwork* t = netTool(c.type);
    ASSERT_EQ(view->getActiveOccMan(), city->GetOccupantManager(c.level));
    goTransitLayer* transit = static_cast<goTransitLayer*>(city->_find(&goTransitLayer::s_typeInfo, city, nullptr));
    goOccupantManager* mgr = city->GetOccupantManager(c.level);
    stroke(t, 12, 30, 12, 37);
    ASSERT_TRUE(t->isPreviewClear());
    EXPECT_EQ(t->_getCursorColor(), kToolColorValid);
    const uint32_t cost = t->getCost();
    // The stroke covers z 30 to 37, which is 8 cells. A highway two cells across therefore pays
    // for 16 cells and a subway for 8, each at the budget's price for that class.
    const uint32_t cells = 8u * uint32_t(c.across);
    EXPECT_EQ(cost, cells * city->GetBudgetLayer()->GetCost(c.type == goTransitLayer::kHway
                                                                  ? &goHighway::s_typeInfo
                                                                  : &goSubway::s_typeInfo));
    EXPECT_GT(cost, 0u);
    EXPECT_EQ(t->getColoredAreas().getCount(), int(cells));
    const int64_t money = funds();
    confirm(t);
    EXPECT_EQ(funds(), money - cost);
    for (int z = 30; z <= 37; ++z)
      for (int x = 12; x < 12 + c.across; ++x) EXPECT_EQ(transit->GetNet(mgr, uint32_t(x), uint32_t(z)), c.type) << x << "," << z;
    // The cell just beyond the width must be empty: x 14 for the highway and x 13 for the subway.
    EXPECT_EQ(transit->GetNet(mgr, 12u + uint32_t(c.across), 33u), 0);
    goOccupant* middle = nullptr;
    ASSERT_TRUE(mgr->GetOccupantAtCell(12, 33, &middle));
    // The piece is recognised by its data file's name, which shows that the middle of the run got
    // the expected shape and not merely the right network type.
    EXPECT_NE(std::string(File::getFilename(middle->getDataFile())).find(c.piece), std::string::npos)
        << File::getFilename(middle->getDataFile());
    finish();
  }
  // The count is in cells, not runs: 8 along by 2 across gives 16, and the subway built afterwards
  // adds nothing to it.
  EXPECT_EQ(static_cast<goTransitLayer*>(city->_find(&goTransitLayer::s_typeInfo, city, nullptr))->HighwayCount(), 16u);
}

TEST_F(NetworkToolTest, ARoadAlongARailIsRefusedAndAcrossItAllowed) {
  CityTool_PlaceNetwork* rail = netTool(goTransitLayer::kRail);
  stroke(rail, 10, 20, 10, 26);
  confirm(rail);
  ASSERT_EQ(netAt(10, 23), goTransitLayer::kRail);
  // Only the tool goes away here; the rail it laid stays in the city for the road to meet.
  finish();
  CityTool_PlaceNetwork* road = netTool(goTransitLayer::kRoad);
  uiButton* confirmButton = menu->find<uiButton>("Confirm_Tool");
  ASSERT_NE(confirmButton, nullptr);
  // The rail fills column 10 from z 20 to 26, so all four cells of this stroke lie on it.
  stroke(road, 10, 21, 10, 24);  // along the rail
  EXPECT_TRUE(road->isInvalid());
  EXPECT_EQ(road->_getCursorColor(), kToolColorInvalid);
  // The refused stroke's OK is answered with the refusal sound and lays
  // nothing over the rail.
  EXPECT_TRUE(confirmButton->isEnabled());
  // The button has to be enabled for this part to mean anything, because confirm() returns without
  // calling the tool when it is disabled.
  recorder.sounds.clear();
  confirm(road);
  EXPECT_EQ(recorder.sounds, std::vector<std::string>{"kRaroUiError"});
  EXPECT_EQ(netAt(10, 22), goTransitLayer::kRail);
  road->cancel();
  // This run shares just one cell with the rail, (10,23), and meets it at a right angle.
  stroke(road, 7, 23, 13, 23);  // across it
  EXPECT_FALSE(road->isInvalid());
  EXPECT_TRUE(confirmButton->isEnabled());
}

}  // namespace
}  // namespace tooltest
