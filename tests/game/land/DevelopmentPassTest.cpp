// The daily development pass: batch size, a pass boundary inside a day, the
// tallies of the developers' results, and growing a building that checks its
// whole plot before it clears anything.
#include <gtest/gtest.h>

#include <map>

#include "game/city/CityTestSupport.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/land/tarnwick_gozonelayer.h"

using namespace Tarnwick;

namespace {

// Answers a fixed result and counts the cells it was handed.
class FixedDeveloper : public goZoneDeveloper {
public:
  explicit FixedDeveloper(tDevResult r) : result(r) {}
  tDevResult UpdateCell(const sIGZPointXZUint32& c) override {
    ++seen[c.x << 16 | c.z];
    return result;
  }
  tDevResult result;
  std::map<uint32_t, int> seen;
};

class DevelopmentPassTest : public citytest::CityTest {
protected:
  void SetUp() override {
    CityTest::SetUp();
    city->m_cellCountX = city->m_cellCountZ = 32;
    start();
    giveFunds();
    city->GetTerrainLayer()->SetGlobalSeaLevel(0);
    zones = city->GetZoneLayer();
  }
  goZoneLayer* zones = nullptr;
};

TEST_F(DevelopmentPassTest, ThirtyFirstDayEndsThePassAndStartsTheNextOne) {
  EXPECT_EQ(zones->GetDailyBatchSize(), 34u);
  FixedDeveloper* dev = new FixedDeveloper(12);
  dev->_setName("ResLow");
  ASSERT_TRUE(zones->_addChild(dev, zones->getLastChild()));
  zones->BindDevelopers(false);
  uint32_t cost = 0;
  ASSERT_TRUE(zones->PlaceZone(1, cTW3CityBounds(cTW3CityCoord(0, 0, 0), cTW3CityCoord(31 * 256, 31 * 256, 0)), cost));
  for (int d = 0; d < 30; ++d) zones->doDailySim();
  EXPECT_EQ(zones->GetPassCount(), 0u);
  EXPECT_EQ(dev->seen.size(), 1020u);
  zones->doDailySim();
  EXPECT_EQ(zones->GetPassCount(), 1u);
  // The finished pass saw all 1024 cells once; its tallies moved to the last-pass counts.
  EXPECT_EQ(zones->GetDevelopmentFailureCount(1, 12), 1024u);
  EXPECT_EQ(zones->GetUndevelopedTileCount(1), 1024u);
  EXPECT_EQ(zones->mNumUndevCells, 1024u);
  uint32_t twice = 0;
  for (const auto& [cell, n] : dev->seen) twice += n == 2;
  EXPECT_EQ(twice, 30u);  // the same day's other 30 visits open the next pass
  EXPECT_EQ(zones->GetDevelopmentFailureCount(1, 3), 0u);
  EXPECT_EQ(zones->GetDevelopmentFailureCount(1, 19), 0u);
}

TEST_F(DevelopmentPassTest, GrowingChecksTheWholePlotBeforeClearingIt) {
  goOccupantManager* surface = city->GetOccupantManager(0);
  // A tree-like occupant the simulation may remove, and a building it may not.
  goBuilding* first = building(1, 1, 5, 5);
  goBuilding* blocker = building(1, 1, 6, 6);
  blocker->SetSimRemove(false);
  ASSERT_TRUE(surface->InsertOccupant(first));
  ASSERT_TRUE(surface->InsertOccupant(blocker));
  disown(first);  // the map holds them now
  disown(blocker);
  const HX_FILE_REF plot = dataFile(2, 2);
  EXPECT_FALSE(zones->PlaceBuilding(plot, sIGZPointXZUint32{5, 5}, 1, 0, true));
  EXPECT_TRUE(surface->DoesOccupantExistAtLocation(5, 5));  // nothing was removed
  // Off the map: refused as well.
  EXPECT_FALSE(zones->PlaceBuilding(plot, sIGZPointXZUint32{31, 31}, 1, 0, true));
  // A clear plot grows, with rotation 90 kept as step 1.
  ASSERT_TRUE(zones->PlaceBuilding(plot, sIGZPointXZUint32{10, 10}, 1, 90, true));
  goOccupant* grown = nullptr;
  ASSERT_TRUE(surface->GetOccupantAtCell(11, 11, &grown));
  uint32_t rotation = 0;
  grown->GetRotationFlag(rotation);
  EXPECT_EQ(rotation, 1u);
}

}  // namespace
