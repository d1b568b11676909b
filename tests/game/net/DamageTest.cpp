// Road damage and repair towards a level from the seeded shared random
// state, single-tile damage, and the collapse of a structure whose piece was
// demolished.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "game/net/NetFixture.h"
#include "game/net/tarnwick_netrun.h"
#include "math/Math.h"
#include "math/RandomState.h"

namespace nettest {
namespace {

class DamageTest : public NetFixture {
protected:
  // Parallel straight roads along x: rows z = 10, 13, 16, ... (no junctions).
  void roads(int rows) {
    NetRun run(city);
    for (int i = 0; i < rows; ++i) {
      std::vector<cTW3CityCoord> cells;
      NetRun::DragCells(5, 10 + 3 * i, 50, 10 + 3 * i, nullptr, cells);
      cTW3CityBounds changed;
      run.Edit(goTransitLayer::kRoad, cells, changed);
    }
  }
  // Every damaged piece's tile, and whether any non-straight piece changed.
  int damagedPieces(bool& onlyStraights) {
    int n = 0;
    onlyStraights = true;
    for (int x = 0; x < 64; ++x)
      for (int z = 0; z < 64; ++z) {
        const std::string t = tileAt(surface, x, z);
        if (t.rfind("roads_damaged/", 0) != 0) continue;
        ++n;
        if (x == 5 || x == 50) onlyStraights = false;  // the ends
        goOccupant* occ = nullptr;
        surface->GetOccupantAtCell(uint32_t(x), uint32_t(z), &occ);
        goNetworkOccupant* net = hxCast<goNetworkOccupant>(occ);
        EXPECT_TRUE(net && net->NeedsRepair());
      }
    return n;
  }
};

// The damage walk stops once it has chosen more tiles than it needs: with a
// stride of 1 there are no gaps, so a level of 0.6 over 46 pieces (need 27)
// damages 28 of the 44 straights.
TEST_F(DamageTest, TheDamageWalkChoosesOneTileBeyondTheNeed) {
  roads(1);
  ASSERT_EQ(transit->RoadCount(), 46u);
  mt_srand(3, Math::mtState);
  transit->SetTransitDamage(0.6f);
  bool onlyStraights = false;
  EXPECT_EQ(damagedPieces(onlyStraights), 28);
  EXPECT_TRUE(onlyStraights);
}

TEST_F(DamageTest, SeededCallsMoveTheShareTowardsTheLevelAndZeroRepairs) {
  roads(8);  // 8 x 46 = 368 road pieces, 352 of them plain straights
  ASSERT_EQ(transit->RoadCount(), 368u);
  EXPECT_EQ(transit->GetTransitDamage(), 0.0f);
  mt_srand(7, Math::mtState);
  float share = 0.0f;
  for (int i = 0; i < 6; ++i) {
    transit->SetTransitDamage(0.3f);
    const float next = transit->GetTransitDamage();
    // A tile or more below the level each call damages more; the walk may
    // take one tile beyond the level, never two.
    if (share + 1.0f / 368 <= 0.3f) {
      EXPECT_GT(next, share);
    }
    EXPECT_LE(next, 0.3f + 1.0f / 368 + 1e-6f);
    share = next;
  }
  EXPECT_GT(share, 0.2f);
  bool onlyStraights = false;
  EXPECT_EQ(damagedPieces(onlyStraights), int(std::lround(share * 368)));
  EXPECT_TRUE(onlyStraights);
  EXPECT_EQ(transit->RoadCount(), 368u);

  // The current share again changes nothing.
  const float now = transit->GetTransitDamage();
  transit->SetTransitDamage(now);
  EXPECT_EQ(transit->GetTransitDamage(), now);

  // Level 0 repairs; every call brings the share down until none is left.
  for (int i = 0; i < 12 && transit->GetTransitDamage() > 0.0f; ++i) {
    const float before = transit->GetTransitDamage();
    transit->SetTransitDamage(0.0f);
    EXPECT_LT(transit->GetTransitDamage(), before);
  }
  EXPECT_EQ(transit->GetTransitDamage(), 0.0f);
  EXPECT_EQ(tileAt(surface, 20, 10), "roads/road_straight.gvf");
}

TEST_F(DamageTest, TheSameSeedDamagesTheSameTiles) {
  roads(3);
  std::vector<std::string> first;
  for (int pass = 0; pass < 2; ++pass) {
    mt_srand(11, Math::mtState);
    transit->SetTransitDamage(0.5f);
    std::vector<std::string> seen;
    for (int x = 0; x < 64; ++x)
      for (int z = 0; z < 64; ++z) seen.push_back(tileAt(surface, x, z));
    if (pass == 0) first = seen;
    else EXPECT_EQ(seen, first);
    transit->SetTransitDamage(0.0f);
    for (int i = 0; i < 20 && transit->GetTransitDamage() > 0.0f; ++i) transit->SetTransitDamage(0.0f);
  }
}

TEST_F(DamageTest, LevelsOutsideTheShareAreHeldToIt) {
  // No roads: the share is 0, not 0 / 0.
  EXPECT_EQ(transit->GetTransitDamage(), 0.0f);
  transit->SetTransitDamage(std::numeric_limits<float>::quiet_NaN());
  roads(2);
  mt_srand(3, Math::mtState);
  transit->SetTransitDamage(-4.0f);
  EXPECT_EQ(transit->GetTransitDamage(), 0.0f);
  transit->SetTransitDamage(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(transit->GetTransitDamage(), 0.0f);
  for (int i = 0; i < 30; ++i) transit->SetTransitDamage(7.5f);
  // Only plain straights can be damaged: the four ends stay.
  EXPECT_NEAR(transit->GetTransitDamage(), 88.0f / 92.0f, 1e-4f);
}

TEST_F(DamageTest, SingleTileDamageTouchesOnlyThePlainRoad) {
  roads(1);
  NetRun run(city);
  std::vector<cTW3CityCoord> cells;
  NetRun::DragCells(30, 40, 30, 44, nullptr, cells);
  cTW3CityBounds changed;
  run.Edit(goTransitLayer::kRail, cells, changed);
  struct Case {
    int x, z;
    bool damaged;
  };
  const Case cases[] = {{20, 10, true}, {5, 10, false}, {30, 42, false}, {40, 40, false}, {63, 63, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.z));
    const std::string before = tileAt(surface, c.x, c.z);
    transit->SetTransitDamageToTile(uint32_t(c.x), uint32_t(c.z));
    const std::string after = tileAt(surface, c.x, c.z);
    EXPECT_EQ(after.rfind("roads_damaged/", 0) == 0, c.damaged);
    if (!c.damaged) {
      EXPECT_EQ(after, before);
    }
  }
  transit->SetTransitDamageToTile(300, 300);  // outside the map
}

// Collapse: a straight bridge of 20 pieces over water, one of them demolished.
TEST_F(DamageTest, DemolishingOneBridgePieceBringsDownTheWholeLine) {
  const HX_FILE_REF span = file("roads/bridge.gvf");
  terrain->SetWaterTable(10, 30, 31, 31, kLand + 5);
  for (int x = 10; x < 30; ++x) {
    transit->ForcePlaceTile(surface, cell(x, 30), span, 0, kLand + 2, 8, 0);
    terrain->BlockCell(uint32_t(x), 30, true);
  }
  ASSERT_EQ(tileAt(surface, 29, 30), "roads/bridge.gvf");
  ASSERT_TRUE(terrain->IsCellBlocked(15, 30));
  // A road beside the bridge is no part of it.
  std::vector<cTW3CityCoord> cells;
  NetRun::DragCells(10, 33, 20, 33, nullptr, cells);
  cTW3CityBounds changed;
  NetRun run(city);
  run.Edit(goTransitLayer::kRoad, cells, changed);

  ASSERT_TRUE(run.Demolish(12, 30, changed));
  for (int x = 10; x < 30; ++x) {
    SCOPED_TRACE(x);
    EXPECT_EQ(tileAt(surface, x, 30), "");
    EXPECT_FALSE(terrain->IsCellBlocked(uint32_t(x), 30));
  }
  EXPECT_EQ(tileAt(surface, 15, 33), "roads/road_straight.gvf");
  EXPECT_LE(changed.min.x, 10 * 256);
  EXPECT_GE(changed.max.x, 29 * 256);
}

TEST_F(DamageTest, CollapseOfATileInNoStructureRemovesNothing) {
  std::vector<cTW3CityCoord> cells;
  NetRun::DragCells(10, 10, 20, 10, nullptr, cells);
  cTW3CityBounds changed;
  NetRun(city).Edit(goTransitLayer::kRoad, cells, changed);
  transit->CollapseSupport(surface, cell(15, 10), file("roads/road_straight.gvf"), 0, changed, true);
  EXPECT_EQ(changed, cTW3CityBounds(cell(15, 10), cell(15, 10)));
  EXPECT_EQ(transit->RoadCount(), 11u);
  transit->CollapseSupport(surface, cTW3CityCoord(-5 * 256, 70 * 256, 0), file("roads/bridge.gvf"), 0, changed, true);
  EXPECT_EQ(transit->RoadCount(), 11u);
}

}  // namespace
}  // namespace nettest
