// The seaport developer on the fixture city: a standing seaport building
// lives by pier service (abandoned with 4, 5 or 6 when it goes, removed when
// it cannot come back), rotations survive its state changes, an empty cell
// reports its missing service or 17, and the rules get the connection
// valve's maximum as demand.
#include <gtest/gtest.h>

#include "game/building/tarnwick_gobuilding.h"
#include "game/land/tarnwick_gobuildinglayer.h"
#include "game/sim/tarnwick_govalve.h"
#include "game/zone/SeaportFixture.h"

using namespace Tarnwick;

namespace zonetest {
namespace {

// Runs the seaport developer over a zone three rows deep (x 4 to 23, z 11 to 13) with a road right
// behind it at z = 14. The tests place buildings or rules, set the services of single cells, then
// call UpdateCell directly and compare its code with what stands on the cell afterwards.
class SeaportDeveloperTest : public SeaportFixture {
protected:
  void SetUp() override {
    SeaportFixture::SetUp();
    zone(goZoneLayer::kSeaport, 4, 11, 23, 13);
    roadRow(3, 24, 14);
  }
  // Places through the zone layer and returns whatever building then stands on the cell. A failed
  // placement is only recorded, so callers must check the result for null before using it.
  // Rotation is in degrees.
  goBuilding* dock(uint32_t x, uint32_t z, uint32_t state, uint16_t rotation = 0) {
    const sIGZPointXZUint32 cell{x, z};
    EXPECT_TRUE(zones->PlaceBuilding(portPiece(0, 0), cell, state, rotation, true));
    return buildingAt(x, z);
  }
  tDevResult visit(goSeaportDeveloper* dev, uint32_t x, uint32_t z) { return dev->UpdateCell(sIGZPointXZUint32{x, z}); }
};

TEST_F(SeaportDeveloperTest, PierServiceKeepsABuildingInUse) {
  enum { kGone = -1 };
  struct Case {
    const char* what;
    uint32_t state;
    bool pier, powered, watered;
    tDevResult result;
    int after;  // occupancy state word afterwards, or kGone
  };
  // The cases compare the whole state word, so a flag lost on the way from 1 to 2 shows up as a
  // failure.
  const uint32_t P = goZoneDeveloper::kProtectedFlag;
  // When several services are missing, power (4) is reported before water (5) and water before
  // piers (6). Removal and recovery both return 0, so only the state afterwards tells them apart.
  const Case cases[] = {
      {"occupied with piers", 1, true, true, true, 0, 1},
      {"occupied, piers gone", 1, false, true, true, 6, 2},
      {"occupied, piers gone, no water", 1, false, true, false, 5, 2},
      {"occupied, piers gone, no power", 1, false, false, true, 4, 2},
      {"abandoned, piers back", 2, true, true, true, 0, 1},
      {"abandoned without power is removed", 2, true, false, true, 0, kGone},
      {"an unwatered site is removed", 4, true, true, false, 0, kGone},
      {"a protected abandoned one stays", 2 | P, true, false, true, 0, int(2 | P)},
      {"a protected one keeps its flag", 1 | P, false, true, true, 6, int(2 | P)},
      {"destroyed is left", 8, false, false, false, 0, 8},
  };
  goSeaportDeveloper* dev = seaport("");
  ASSERT_NE(dev, nullptr);
  uint32_t x = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    goBuilding* b = dock(x, 12, c.state);
    ASSERT_NE(b, nullptr);
    port->pier.Set(x, 12, c.pier);
    power->power.Set(x, 12, c.powered);
    plumbing->water.Set(x, 12, c.watered);
    EXPECT_EQ(visit(dev, x, 12), c.result);
    goBuilding* now = buildingAt(x, 12);
    if (c.after == kGone) {
      EXPECT_EQ(now, nullptr);
    } else {
      ASSERT_NE(now, nullptr);
      EXPECT_EQ(now->GetOccupancyState(), uint32_t(c.after));
    }
    // A fresh cell for each case keeps buildings and service settings apart; ten cases end at x =
    // 22, still inside the zone.
    x += 2;
  }
}

TEST_F(SeaportDeveloperTest, RotationsSurviveStateChanges) {
  goSeaportDeveloper* dev = seaport("");
  ASSERT_NE(dev, nullptr);
  uint32_t x = 4;
  // Each angle goes through both changes, occupied to abandoned and back, with the quarter turn
  // checked after each; 270 degrees must stay 3.
  for (uint16_t degrees : {uint16_t(0), uint16_t(90), uint16_t(180), uint16_t(270)}) {
    SCOPED_TRACE(degrees);
    ASSERT_NE(dock(x, 12, goBuildingLayer::kOccupied, degrees), nullptr);
    EXPECT_EQ(quarter(x, 12), degrees / 90);
    EXPECT_EQ(visit(dev, x, 12), goZoneDeveloper::kDevResult_AbandonedNoTransport);  // no piers
    EXPECT_EQ(buildingAt(x, 12)->GetOccupancyState(), goBuildingLayer::kAbandoned);
    EXPECT_EQ(quarter(x, 12), degrees / 90);
    port->pier.Set(x, 12, true);
    EXPECT_EQ(visit(dev, x, 12), 0);
    EXPECT_EQ(buildingAt(x, 12)->GetOccupancyState(), goBuildingLayer::kOccupied);
    EXPECT_EQ(quarter(x, 12), degrees / 90);
    x += 2;
  }
}

TEST_F(SeaportDeveloperTest, EmptyCellsReportWhatTheyLack) {
  zone(goZoneLayer::kSeaport, 24, 24, 26, 26);  // far from any road
  struct Case {
    const char* what;
    uint32_t x, z;
    bool powered, watered;
    tDevResult result;
  };
  // Each case supplies what the one before it lacked, so the codes prove the order of the checks.
  // The developer has no rules, which leaves a fully served cell at the last code.
  const Case cases[] = {
      {"no power comes first", 24, 24, false, false, goZoneDeveloper::kDevResult_NoPower},
      {"then transport", 24, 24, true, false, goZoneDeveloper::kDevResult_NoTransport},
      {"then water", 6, 12, true, false, goZoneDeveloper::kDevResult_NoWater},
      {"no rule builds", 6, 12, true, true, goZoneDeveloper::kDevResult_NoSeaportSite},
  };
  goSeaportDeveloper* dev = seaport("");
  ASSERT_NE(dev, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    power->power.Set(c.x, c.z, c.powered);
    plumbing->water.Set(c.x, c.z, c.watered);
    EXPECT_EQ(visit(dev, c.x, c.z), c.result);
  }
}

TEST_F(SeaportDeveloperTest, AVisitThatBuiltPiersStillReports17) {
  waterRows(0, 9);
  goSeaportDeveloper* dev = seaport(rule("goPierDeveloperRule", {pierFamily("p.gvf")}));
  ASSERT_NE(dev, nullptr);
  EXPECT_EQ(visit(dev, 6, 12), goZoneDeveloper::kDevResult_NoSeaportSite);
  uint32_t pieces = 0;
  // Row 10 lies between the water rows and the zone's low row at z = 11; every occupied cell along
  // it counts.
  for (uint32_t x = 0; x < side(); ++x) pieces += at(x, 10) ? 1 : 0;
  EXPECT_EQ(pieces, 12u);  // the zone's low row fronts 20 good cells
}

TEST_F(SeaportDeveloperTest, TheConnectionValveMaximumStandsForTheDemand) {
  for (uint32_t x = 4; x <= 10; ++x)
    for (uint32_t z = 11; z <= 13; ++z) port->pier.Set(x, z, true);
  goSeaportDeveloper* dev = seaport(rule("goDockyardDeveloperRule", {dockFamily("d.gvf")}));
  ASSERT_NE(dev, nullptr);
  // Value and minimum are the same in both calls and only the maximum changes, so it alone
  // accounts for the different results.
  setValve(kValveIndConnection, -500, -2000, 0);  // no maximum: the dockyard sees no demand
  EXPECT_EQ(visit(dev, 4, 11), goZoneDeveloper::kDevResult_NoSeaportSite);
  // The cell must still be empty here, or the second visit would update a standing building
  // instead of asking the rule.
  EXPECT_EQ(at(4, 11), nullptr);
  setValve(kValveIndConnection, -500, -2000, 2147483647);  // the value itself does not count
  EXPECT_EQ(visit(dev, 4, 11), goZoneDeveloper::kDevResult_None);
  EXPECT_NE(buildingAt(4, 11), nullptr);
}

}  // namespace
}  // namespace zonetest
