// The bulldozer: priced and tinted when the finger lifts, removes only
// what the player may remove, refused silently without an area.
#include <gtest/gtest.h>

#include "ToolTestSupport.h"
#include "game/land/tarnwick_gofloralayer.h"
#include "game/occupant/tarnwick_gooccupant.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "game/tools/tarnwick_citytool_demolish.h"
#include "game/view/tarnwick_visualoccupant.h"
#include "game/view/tarnwick_vooccupantmanager.h"

namespace tooltest {
namespace {

// Runs the demolish tool through whole strokes against a real city and checks what is removed,
// charged, tinted and played. Each test plants what it needs, hands a new tool to activate(),
// strokes an area and then confirms or cancels it, reading the results from the city, the view and
// the sound recorder. The lookup goes to the occupant manager of level 0 and gives null for an
// empty cell, so a removed occupant shows up as null.
class DemolishToolTest : public ToolTest {
protected:
  goOccupant* at(int x, int z) const {
    goOccupant* occ = nullptr;
    return city->GetOccupantManager(0)->GetOccupantAtCell(uint32_t(x), uint32_t(z), &occ) ? occ : nullptr;
  }
};

TEST_F(DemolishToolTest, RemovesOnlyWhatThePlayerMayRemoveAndChargesIt) {
  ASSERT_TRUE(city->GetFloraLayer()->PlaceFlora(cTW3CityCoord::FromCell(12, 12)));
  ASSERT_TRUE(city->GetFloraLayer()->PlaceFlora(cTW3CityCoord::FromCell(13, 12)));
  goOccupant* kept = at(13, 12);
  ASSERT_NE(kept, nullptr);
  // Both trees lie inside the stroke from (11,11) to (14,13), so this flag is the only difference
  // set up between them.
  kept->SetUserRemove(false);  // a protected occupant
  CityTool_Demolish* t = new CityTool_Demolish;
  activate(t);
  stroke(t, 11, 11, 14, 13);
  ASSERT_TRUE(t->isPreviewClear());
  // Cost and funds are read before the confirmation, since that is the step that takes the money.
  const uint32_t cost = t->getCost();
  const int64_t money = funds();
  recorder.sounds.clear();
  confirm(t);
  EXPECT_EQ(recorder.sounds, std::vector<std::string>{"kRaroUiBulldoze"});
  EXPECT_EQ(at(12, 12), nullptr);
  EXPECT_EQ(at(13, 12), kept);
  EXPECT_EQ(funds(), money - cost);
}

TEST_F(DemolishToolTest, TintsGroundAndOccupantsOnlyWhenTheFingerLifts) {
  ASSERT_TRUE(city->GetFloraLayer()->PlaceFlora(cTW3CityCoord::FromCell(21, 21)));
  OccupantSprite* tree = nullptr;
  ASSERT_TRUE(view->getActiveOccupantView()->getOccupantSprite(at(21, 21), &tree));
  const RGBAf untinted = tree->getColor();
  CityTool_Demolish* t = new CityTool_Demolish;
  activate(t);
  // The touches are sent one by one instead of through stroke(), so the state between the last
  // drag and the lift can be checked.
  t->_downAt(cTW3CityCoord::FromCell(20, 20));
  t->_dragAt(cTW3CityCoord::FromCell(23, 22));
  EXPECT_EQ(t->getColoredAreas().getCount(), 0);
  t->_upAt(nullptr);
  EXPECT_EQ(t->getColoredAreas().getCount(), 1);
  EXPECT_EQ(t->_getCursorColor(), kToolColorDemolish);
  EXPECT_NE(tree->getColor().r, untinted.r);  // the tree under the area is tinted
  t->deactivate();
  EXPECT_EQ(tree->getColor().r, untinted.r);  // and cleared again
  // The sprite pointer is not used from here on, because the confirmation below bulldozes the area
  // the tree stands in.
  activate(t = new CityTool_Demolish);
  stroke(t, 20, 20, 23, 22);
  recorder.sounds.clear();
  confirm(t);
  EXPECT_EQ(recorder.sounds, std::vector<std::string>{"kRaroUiBulldoze"});
}

TEST_F(DemolishToolTest, AConfirmationWithoutAnAreaIsRefusedSilently) {
  CityTool_Demolish* t = new CityTool_Demolish;
  activate(t);
  stroke(t, 5, 5, 6, 6);
  t->cancel();
  EXPECT_TRUE(t->needsWindowInput());
  // Clearing the list after the cancel leaves only the confirmation's own sounds to be checked.
  recorder.sounds.clear();
  confirm(t);
  EXPECT_TRUE(recorder.sounds.empty());
}

}  // namespace
}  // namespace tooltest
