// Zoning and re-zoning a drawn rectangle: counts, funds and sounds; the
// refusals; the re-zone warning and its cost; the rectangle as drawn; the
// preview's price is what zoning charges.
#include <gtest/gtest.h>

#include "ToolTestSupport.h"
#include "engine/ui/uiContainer.h"
#include "game/land/tarnwick_gofloralayer.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "game/tools/tarnwick_citytool_zone.h"

namespace tooltest {
namespace {

class ZoneToolTest : public ToolTest {
protected:
  CityTool_PlaceZone* zoneTool(goZoneLayer::e_ZoneType type, bool rezone = false) {
    CityTool_PlaceZone* t = rezone ? new CityTool_ReZone : new CityTool_PlaceZone;
    t->setZoneType(type);
    activate(t);
    return t;
  }
  uint32_t zones(goZoneLayer::e_ZoneType type) const { return city->GetZoneLayer()->GetZoneCount(type); }
};

TEST_F(ZoneToolTest, AFiveByFiveResidentialZoneIsDrawnAndConfirmed) {
  CityTool_PlaceZone* t = zoneTool(goZoneLayer::kLowDensityResidential);
  ConfirmCounter counter;
  t->addListener<&ConfirmCounter::onConfirmed>(&counter);
  const uint32_t before = zones(goZoneLayer::kLowDensityResidential);
  const int64_t money = funds();
  EXPECT_TRUE(t->needsWindowInput());
  stroke(t, 20, 20, 24, 24);
  EXPECT_FALSE(t->needsWindowInput());
  ASSERT_TRUE(t->isPreviewClear());
  const uint32_t cost = t->getCost();
  EXPECT_GT(cost, 0u);
  EXPECT_EQ(t->getColoredAreas().getCount(), 1);
  recorder.sounds.clear();
  confirm(t);
  EXPECT_EQ(zones(goZoneLayer::kLowDensityResidential), before + 25);
  EXPECT_EQ(funds(), money - cost);
  EXPECT_EQ(recorder.sounds, std::vector<std::string>{"kRaroUiZoneResidential"});
  EXPECT_EQ(counter.count, 1);
  // Ready for the next area.
  EXPECT_TRUE(t->needsWindowInput());
  EXPECT_FALSE(t->isStarted());
  EXPECT_EQ(t->getCost(), 0u);
}

TEST_F(ZoneToolTest, TheAreaIsRebuiltFromTheAnchorAndTheFinger) {
  CityTool_PlaceZone* t = zoneTool(goZoneLayer::kLowDensityCommercial);
  stroke(t, 10, 10, 7, 12);
  const cTW3CityBounds& a = t->getPreviewArea();
  EXPECT_EQ(a.min.x >> 8, 7);
  EXPECT_EQ(a.max.x >> 8, 10);
  EXPECT_EQ(a.min.z >> 8, 10);
  EXPECT_EQ(a.max.z >> 8, 12);
}

TEST_F(ZoneToolTest, AStrokeFromOutsideTheMapDrawsNothing) {
  CityTool_PlaceZone* t = zoneTool(goZoneLayer::kLowDensityResidential);
  t->_downAt(cTW3CityCoord::FromCell(-1, 3));
  t->_dragAt(cTW3CityCoord::FromCell(4, 4));
  t->_upAt(nullptr);
  EXPECT_FALSE(t->isStarted());
  EXPECT_TRUE(t->needsWindowInput());
}

TEST_F(ZoneToolTest, SoundsByZoneType) {
  struct Case {
    goZoneLayer::e_ZoneType type;
    const char* sound;
  } cases[] = {
      {goZoneLayer::kHighDensityIndustrial, "kRaroUiZoneIndustrial"},
      {goZoneLayer::kMedDensityCommercial, "kRaroUiZoneCommercial"},
      {goZoneLayer::kUndefinedZone, "kRaroUiDezone"},  // de-zones the commercial cells
  };
  int row = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sound);
    CityTool_PlaceZone* t = zoneTool(c.type);
    stroke(t, 2, row, 4, row + 1);
    ASSERT_TRUE(t->isPreviewClear());
    recorder.sounds.clear();
    confirm(t);
    EXPECT_EQ(recorder.sounds, std::vector<std::string>{c.sound});
    finish();
    if (c.type != goZoneLayer::kHighDensityIndustrial) continue;
    row += 4;
  }
  EXPECT_EQ(zones(goZoneLayer::kMedDensityCommercial), 0u);
  EXPECT_EQ(zones(goZoneLayer::kHighDensityIndustrial), 6u);
}

TEST_F(ZoneToolTest, ShortFundsShowInvalidAndRefuseWithTheNoMoneySound) {
  CityTool_PlaceZone* t = zoneTool(goZoneLayer::kLowDensityResidential);
  stroke(t, 30, 30, 34, 31);
  const uint32_t cost = t->getCost();
  ASSERT_GT(cost, 0u);
  setFunds(int64_t(cost) - 1);
  t->_moveAreaTo(cTW3CityCoord::FromCell(30, 40), Vec2f{200.0f, 200.0f});  // the same size elsewhere
  ASSERT_EQ(t->getCost(), cost);
  EXPECT_TRUE(t->hasNoFunds());
  EXPECT_EQ(t->_getCursorColor(), kToolColorInvalid);
  const uint32_t before = zones(goZoneLayer::kLowDensityResidential);
  recorder.sounds.clear();
  confirm(t);
  EXPECT_EQ(zones(goZoneLayer::kLowDensityResidential), before);
  EXPECT_EQ(funds(), int64_t(cost) - 1);
  EXPECT_EQ(recorder.sounds, std::vector<std::string>{"kRaroUiErrorNoMoney"});
}

// A corner of the rectangle's edge raised by a step the zoning's levelling
// leaves alone: the two cells beside it stay unzoned when confirmed. The
// preview prices and colours only the cells that take the zone, and that
// price is what is charged.
TEST_F(ZoneToolTest, ThePreviewPricesWhatZoningCharges) {
  goTerrainLayer* terrain = city->GetTerrainLayer();
  ASSERT_TRUE(terrain->SetVertexAltitude(26, 22, 34));
  CityTool_PlaceZone* t = zoneTool(goZoneLayer::kLowDensityResidential);
  const uint32_t before = zones(goZoneLayer::kLowDensityResidential);
  stroke(t, 20, 20, 25, 25);
  ASSERT_TRUE(t->isPreviewClear());
  const uint32_t cost = t->getCost();
  EXPECT_EQ(t->getColoredAreas().getCount(), 3);  // the rectangle, then the two cells as invalid
  const int64_t money = funds();
  confirm(t);
  const uint32_t zoned = zones(goZoneLayer::kLowDensityResidential) - before;
  EXPECT_EQ(zoned, 34u);
  EXPECT_EQ(funds(), money - cost);
  EXPECT_EQ(cost % zoned, 0u);
  EXPECT_EQ(cost / zoned * 34u, cost);
  uint8_t zone = 0;
  city->GetZoneLayer()->GetValue(25, 22, zone);
  EXPECT_EQ(zone, goZoneLayer::kUndefinedZone);
}

// Re-zoning prices on trial too: over a raised corner the zoning leaves two
// cells unzoned, and over a tree it clears, the preview's price is the charge.
TEST_F(ZoneToolTest, TheReZonePreviewPricesWhatReZoningCharges) {
  CityTool_PlaceZone* z = zoneTool(goZoneLayer::kLowDensityResidential);
  stroke(z, 50, 50, 55, 55);
  confirm(z);
  finish();
  goTerrainLayer* terrain = city->GetTerrainLayer();
  ASSERT_TRUE(terrain->SetVertexAltitude(56, 52, 34));
  ASSERT_TRUE(city->GetFloraLayer()->PlaceFlora(cTW3CityCoord::FromCell(51, 51)));
  CityTool_ReZone* t = static_cast<CityTool_ReZone*>(zoneTool(goZoneLayer::kLowDensityCommercial, true));
  const uint32_t before = zones(goZoneLayer::kLowDensityCommercial);
  stroke(t, 50, 50, 55, 55);
  ASSERT_TRUE(t->isPreviewClear());
  const uint32_t cost = t->getCost();
  const int64_t money = funds();
  confirm(t);
  EXPECT_EQ(zones(goZoneLayer::kLowDensityCommercial) - before, 34u);
  EXPECT_EQ(funds(), money - cost);
}

TEST_F(ZoneToolTest, ReZoningChargesTheDemolitionAndWarnsOnlyWhenSomethingGoes) {
  // A residential block, a tree on one of its cells, then re-zoned to commercial.
  CityTool_PlaceZone* z = zoneTool(goZoneLayer::kLowDensityResidential);
  stroke(z, 40, 40, 42, 42);
  confirm(z);
  finish();
  CityTool_ReZone* t = static_cast<CityTool_ReZone*>(zoneTool(goZoneLayer::kLowDensityCommercial, true));
  stroke(t, 40, 40, 42, 42);  // nothing stands there yet
  ASSERT_TRUE(t->isPreviewClear());
  ASSERT_NE(t->getWarning(), nullptr);
  EXPECT_FALSE(t->getWarning()->getRender());
  const uint32_t bare = t->getCost();
  t->cancel();
  ASSERT_TRUE(city->GetFloraLayer()->PlaceFlora(cTW3CityCoord::FromCell(41, 41)));
  stroke(t, 40, 40, 42, 42);
  ASSERT_TRUE(t->isPreviewClear());
  EXPECT_GT(t->getCost(), bare);  // zoning plus the demolition
  EXPECT_TRUE(t->getWarning()->getRender());
  const int64_t money = funds();
  const uint32_t cost = t->getCost();
  recorder.sounds.clear();
  confirm(t);
  EXPECT_EQ(recorder.sounds, std::vector<std::string>{"kRaroUiDezone"});
  EXPECT_EQ(zones(goZoneLayer::kLowDensityCommercial), 9u);
  EXPECT_EQ(funds(), money - cost);
  goOccupant* occ = nullptr;
  EXPECT_FALSE(city->GetOccupantManager(0)->GetOccupantAtCell(41, 41, &occ));
  EXPECT_FALSE(t->getWarning()->getRender());
}

}  // namespace
}  // namespace tooltest
