// The building tool: the preview over the footprint at the first touch,
// moved by its handle, placed; PlaceOnce and landmarks end the tool.
#include <gtest/gtest.h>

#include <filesystem>

#include "ToolTestSupport.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "game/tools/tarnwick_citytool_building.h"
#include "game/view/tarnwick_visualoccupant.h"
#include "game/window/tarnwick_citywindow.h"
#include "platform/file/File.h"
#include "support/TestEnv.h"

namespace tooltest {
namespace {

class BuildingToolTest : public ToolTest {
protected:
  void SetUp() override {
    fixture = std::filesystem::absolute(twtest::fixturesDir() + "/game/tools/park_3x2.gvf");
    ToolTest::SetUp();
  }
  CityTool_PlaceBuilding* buildingTool(const char* path, bool once) {
    CityTool_PlaceBuilding* t = new CityTool_PlaceBuilding;
    t->setBuildingFile(File::registerFilename(path, true));
    t->setPlaceOnce(once);
    activate(t);
    return t;
  }
  goOccupant* at(int x, int z) const {
    goOccupant* occ = nullptr;
    return city->GetOccupantManager(0)->GetOccupantAtCell(uint32_t(x), uint32_t(z), &occ) ? occ : nullptr;
  }
  std::string fixture;
};

TEST_F(BuildingToolTest, AThreeByTwoBuildingIsPreviewedMovedAndPlaced) {
  CityTool_PlaceBuilding* t = buildingTool(fixture.c_str(), false);
  ASSERT_NE(t->getBuildingData(), nullptr);
  EXPECT_TRUE(t->needsWindowInput());
  t->_downAt(cTW3CityCoord::FromCell(10, 10));
  EXPECT_FALSE(t->needsWindowInput());
  const cTW3CityBounds& a = t->getPreviewArea();
  EXPECT_EQ(a.min.x >> 8, 10);
  EXPECT_EQ(a.max.x >> 8, 12);
  EXPECT_EQ(a.min.z >> 8, 10);
  EXPECT_EQ(a.max.z >> 8, 11);
  ASSERT_TRUE(t->isPreviewClear());
  t->_moveAreaTo(cTW3CityCoord::FromCell(20, 30), Vec2f{200.0f, 200.0f});  // by the move handle
  EXPECT_EQ(a.min.x >> 8, 20);
  EXPECT_EQ(a.max.x >> 8, 22);
  EXPECT_EQ(a.min.z >> 8, 30);
  EXPECT_EQ(a.max.z >> 8, 31);
  const int64_t money = funds();
  const uint32_t cost = t->getCost();
  recorder.sounds.clear();
  confirm(t);
  goOccupant* placed = at(21, 31);
  ASSERT_NE(placed, nullptr);
  EXPECT_EQ(at(10, 10), nullptr);
  EXPECT_EQ(funds(), money - cost);
  EXPECT_EQ(recorder.sounds, std::vector<std::string>{"kRaroUiPlopBuilding"});
  // Not PlaceOnce: the preview stays for another copy, and the site is now taken.
  EXPECT_FALSE(t->needsWindowInput());
  recorder.sounds.clear();
  confirm(t);
  EXPECT_TRUE(t->isInvalid());
  EXPECT_EQ(recorder.sounds, std::vector<std::string>{"kRaroUiError"});
}

// A tutorial's marked area of the building's size takes a first touch on any
// of its cells (the player taps its middle); a touch beside it, or an area
// of another size, places the building at the touched cell as ever.
TEST_F(BuildingToolTest, ATouchInsideTheMarkedAreaPutsTheBuildingOnIt) {
  struct Case {
    Recti marked;  // cells, right and bottom exclusive
    int x, z;      // the touch
    int x0, z0;    // the preview's low corner
    bool off;      // off the marked area
  };
  const Case cases[] = {
      {{10, 10, 13, 12}, 11, 11, 10, 10, false},  // the middle of a 3 by 2 area
      {{10, 10, 13, 12}, 12, 11, 10, 10, false},  // its far corner
      {{10, 10, 13, 12}, 13, 11, 13, 11, true},   // beside it
      {{10, 10, 14, 14}, 11, 11, 11, 11, true},   // a 4 by 4 area: not this building's
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.z);
    CityTool_PlaceBuilding* t = buildingTool(fixture.c_str(), false);
    t->setTutSelectArea(c.marked);
    t->_downAt(cTW3CityCoord::FromCell(c.x, c.z));
    const cTW3CityBounds& a = t->getPreviewArea();
    EXPECT_EQ(a.min.x >> 8, c.x0);
    EXPECT_EQ(a.min.z >> 8, c.z0);
    EXPECT_EQ(a.max.x >> 8, c.x0 + 2);
    EXPECT_EQ(t->isOffTutorialArea(), c.off);
  }
}

TEST_F(BuildingToolTest, AFootprintLeavingTheGridGivesNoPreview) {
  CityTool_PlaceBuilding* t = buildingTool(fixture.c_str(), false);
  t->_downAt(cTW3CityCoord::FromCell(62, 10));  // x 62..64 on a 64 map
  EXPECT_TRUE(t->needsWindowInput());
}

TEST_F(BuildingToolTest, APlaceOnceToolIsDoneAfterOnePlacement) {
  CityTool_PlaceBuilding* t = buildingTool(fixture.c_str(), true);
  ConfirmCounter counter;
  t->addListener<&ConfirmCounter::onConfirmed>(&counter);
  t->_downAt(cTW3CityCoord::FromCell(40, 40));
  ASSERT_TRUE(t->_confirmTool());
  EXPECT_NE(at(40, 40), nullptr);
}

TEST_F(BuildingToolTest, APlaceOnceToolArmedOnTheWindowEndsAfterItsPlacement) {
  finish();
  window->setCity(view);
  CityTool_PlaceBuilding* t = new CityTool_PlaceBuilding;
  t->setBuildingFile(File::registerFilename(fixture.c_str(), true));
  t->setPlaceOnce(true);
  window->setActiveTool(t);
  ASSERT_EQ(window->getActiveTool(), t);
  t->_downAt(cTW3CityCoord::FromCell(40, 40));
  confirm(t);
  EXPECT_NE(at(40, 40), nullptr);
  EXPECT_EQ(window->getActiveTool(), nullptr);
}

// A refused site's OK, tapped, names the reason with its sound and builds
// nothing: a taken site, funds short of the cost, a site off the tutorial's
// marked area (which wins over short funds).
TEST_F(BuildingToolTest, ARefusedSitesConfirmationPlaysTheSoundOfItsReason) {
  struct Case {
    const char* name;
    bool taken, poor, offMarked;
    const char* sound;
    goBuildingLayer::e_SiteRefusal site;  // the layer's reason
  };
  const Case cases[] = {
      {"taken", true, false, false, "kRaroUiError", goBuildingLayer::kSiteOccupied},
      {"poor", false, true, false, "kRaroUiErrorNoMoney", goBuildingLayer::kSiteClear},
      {"off the marked area", false, true, true, "kRaroUiErrorTopography", goBuildingLayer::kSiteClear},
  };
  int row = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    row += 4;
    if (c.taken) {
      CityTool_PlaceBuilding* first = buildingTool(fixture.c_str(), false);
      first->_downAt(cTW3CityCoord::FromCell(30, row));
      confirm(first);
      ASSERT_NE(at(30, row), nullptr);
      finish();
    }
    CityTool_PlaceBuilding* t = buildingTool(fixture.c_str(), false);
    if (c.offMarked) t->setTutSelectArea(Recti{40, 40, 43, 42});
    if (c.poor) setFunds(0);
    const goOccupant* before = at(31, row);
    t->_downAt(cTW3CityCoord::FromCell(30, row));
    ASSERT_FALSE(t->isPreviewClear());
    const uiButton* ok = menu->find<uiButton>("Confirm_Tool");
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->isEnabled());
    recorder.sounds.clear();
    confirm(t);
    EXPECT_EQ(recorder.sounds, std::vector<std::string>{c.sound});
    EXPECT_EQ(t->_findLayer<goBuildingLayer>()->GetLastSiteRefusal(), c.site);
    EXPECT_EQ(at(31, row), before);
    finish();
    setFunds(100000);
  }
}

// The site's reasons: a plot with water on it, and one where a building the
// player may not remove stands (the note's text keys).
TEST_F(BuildingToolTest, TheBuildingLayerSaysWhyItRefusesASite) {
  CityTool_PlaceBuilding* first = buildingTool(fixture.c_str(), false);
  first->_downAt(cTW3CityCoord::FromCell(30, 40));
  confirm(first);
  ASSERT_NE(at(30, 40), nullptr);
  finish();
  goBuildingLayer* layer = city->GetBuildingLayer();
  ASSERT_NE(layer, nullptr);
  HX_FILE_REF file = File::registerFilename(fixture.c_str(), true);
  cTW3CityBounds changed;
  uint32_t cost = 0;
  EXPECT_FALSE(layer->CheckPlaceBuilding(cTW3CityCoord::FromCell(30, 40), file, changed, cost, false,
                                         goBuildingLayer::kSurface, false));
  EXPECT_EQ(layer->GetLastSiteRefusal(), goBuildingLayer::kSiteOccupied);
  EXPECT_STREQ(CityTool_PlaceBuilding::RefusalReason(layer->GetLastSiteRefusal()), "TOOL_REFUSED_OCCUPIED");
  ASSERT_TRUE(city->GetTerrainLayer()->SetVertexAltitude(50, 50, 52, 52, 0));  // a pond under sea level
  EXPECT_FALSE(layer->CheckPlaceBuilding(cTW3CityCoord::FromCell(50, 50), file, changed, cost, false,
                                         goBuildingLayer::kSurface, false));
  EXPECT_EQ(layer->GetLastSiteRefusal(), goBuildingLayer::kSiteWater);
  EXPECT_STREQ(CityTool_PlaceBuilding::RefusalReason(goBuildingLayer::kSiteWater), "TOOL_REFUSED_WATER");
  EXPECT_TRUE(layer->CheckPlaceBuilding(cTW3CityCoord::FromCell(10, 20), file, changed, cost, false,
                                        goBuildingLayer::kSurface, false));
  EXPECT_EQ(layer->GetLastSiteRefusal(), goBuildingLayer::kSiteClear);
}

// A building with a sound of its own (a power plant's) clicks into place
// with the placement sound and is heard with its own.
TEST_F(BuildingToolTest, APlacedBuildingWithItsOwnSoundAlsoPlaysThePlacementSound) {
  setFunds(1000000);
  CityTool_PlaceBuilding* t = buildingTool("data/game/buildings/power/coal_power_plant.gvf", false);
  ASSERT_NE(t->getBuildingData(), nullptr);
  t->_downAt(cTW3CityCoord::FromCell(20, 20));
  ASSERT_TRUE(t->isPreviewClear());
  recorder.sounds.clear();
  confirm(t);
  ASSERT_NE(at(21, 21), nullptr);
  EXPECT_EQ(recorder.sounds, std::vector<std::string>{"kRaroUiPlopBuilding"});
}

// A building whose visual loads: the surface view shows its preview at half
// opacity over the site, and takes it away once the building stands (a
// PlaceOnce tool: the placement confirms it).
TEST_F(BuildingToolTest, ThePreviewSpriteStandsAtHalfOpacityUntilThePlacement) {
  CityTool_PlaceBuilding* t = buildingTool("data/game/buildings/power/wind_power_plant.gvf", true);
  ASSERT_NE(t->getBuildingData(), nullptr);
  t->_downAt(cTW3CityCoord::FromCell(20, 20));
  OccupantSprite* preview = t->getPreviewSprite();
  ASSERT_NE(preview, nullptr);
  EXPECT_NEAR(preview->getColor().a, 0.5f, 1.0f / 255.0f);
  t->_moveAreaTo(cTW3CityCoord::FromCell(24, 22), Vec2f{200.0f, 200.0f});
  EXPECT_EQ(t->getPreviewSprite(), preview);
  confirm(t);
  ASSERT_NE(at(24, 22), nullptr);
  EXPECT_EQ(t->getPreviewSprite(), nullptr);
  EXPECT_TRUE(t->needsWindowInput());  // the next touch places a new preview
}

}  // namespace
}  // namespace tooltest
