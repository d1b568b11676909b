// The pier and dockyard rules on a shore of the fixture city: the side scan
// and its ties, the row of at most 12 pieces with piers kept apart and
// turned by side, family refusals, and the dockyard's 7 by 7 served block.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "game/core/tarnwick_random.h"
#include "game/land/tarnwick_gobuildinglayer.h"
#include "game/zone/SeaportFixture.h"

using namespace Tarnwick;

namespace zonetest {
namespace {

// Runs the pier and dockyard rules on small shores and checks what they put on the map. Each rule
// test shapes the ground, loads a developer whose data text names family files, and calls the
// rule's methods directly, so no simulation day has to pass. Results are read back by cell as
// occupant, port type and quarter turn. The cases of a test share one city, so whatever would
// disturb the next case is undone first.
class SeaportRulesTest : public SeaportFixture {
protected:
  goPierDeveloperRule* pierRule(goSeaportDeveloper* dev) { return dev ? dev->findChild<goPierDeveloperRule>() : nullptr; }
  static sIGZRectUint32 rect(uint32_t x0, uint32_t z0, uint32_t x1, uint32_t z1) {
    sIGZRectUint32 r;
    r.x0 = x0, r.z0 = z0, r.x1 = x1, r.z1 = z1;
    return r;
  }
};

// A pier reaches five rows outward from the rectangle, one for the base and four for its
// extensions. With z0 = 3 just rows 0 to 2 lie beyond side A, so no run is found; with z0 = 5 rows
// 0 to 4 are enough.
TEST_F(SeaportRulesTest, TheLongestRunWinsAndTiesGoToTheSideScannedFirst) {
  struct Case {
    const char* what;
    uint32_t waterFrom, waterTo;  // water rows (second band: rows 20..31 when set)
    bool farShore;
    sIGZRectUint32 r;
    // A road at x = 4 splits side A's six cells, 2 to 7, into runs of two and three, so side B's
    // unbroken six wins.
    int blockX;  // an occupant in the first outward row of side A (-1: none)
    int side;
    uint32_t start, length;
  };
  const Case cases[] = {
      {"z0 = 3 cannot use side A", 0, 2, false, rect(2, 3, 9, 5), -1, -1, 0, 0},
      {"z0 = 5 uses side A", 0, 4, false, rect(2, 5, 9, 7), -1, goPierDeveloperRule::kSideA, 0, 8},
      {"equal runs: A before B", 0, 9, true, rect(2, 10, 7, 19), -1, goPierDeveloperRule::kSideA, 0, 6},
      {"a broken A loses to B", 0, 9, true, rect(2, 10, 7, 19), 4, goPierDeveloperRule::kSideB, 0, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Back to dry land first, or the water of the previous case would stay and could give this one
    // a second shore.
    terrain->SetVertexAltitude(0, 0, side(), side(), 22);
    waterRows(c.waterFrom, c.waterTo);
    if (c.farShore) waterRows(20, side() - 1);
    goSeaportDeveloper* dev = seaport(rule("goPierDeveloperRule", {pierFamily("p.gvf")}));
    ASSERT_NE(pierRule(dev), nullptr);
    goOccupant* block = c.blockX >= 0 ? put("Tarnwick::goRoad::Data", unsigned(c.blockX), c.r.z0 - 1) : nullptr;
    const goPierDeveloperRule::tRun run = pierRule(dev)->FindBestRun(c.r);
    EXPECT_EQ(run.side, c.side);
    EXPECT_EQ(run.start, c.start);
    EXPECT_EQ(run.length, c.length);
    if (block) surface->RemoveOccupant(block);
  }
}

TEST_F(SeaportRulesTest, TwentyGoodCellsGiveTwelvePiecesWithPiersFiveApart) {
  waterRows(0, 9);
  goSeaportDeveloper* dev = seaport(rule("goPierDeveloperRule", {pierFamily("p.gvf")}));
  goPierDeveloperRule* pier = pierRule(dev);
  ASSERT_NE(pier, nullptr);
  uint32_t totalPiers = 0;
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    for (uint32_t x = 0; x < side(); ++x)
      for (uint32_t z = 0; z < 10; ++z)
        if (goOccupant* o = at(x, z)) surface->RemoveOccupant(o);
    mt_srand(seed, Math::mtState);
    EXPECT_EQ(pier->Apply(rect(2, 10, 21, 12), &Seaport::s_typeInfo, 1, 1), 0);  // built, yet 0
    std::vector<uint32_t> bases;
    for (uint32_t x = 2; x < 22; ++x) {
      const int t = portType(x, 9);
      if (x < 14) {
        ASSERT_TRUE(t == Port::kSeaportTile || t == Port::kPierBase) << x;
        EXPECT_EQ(quarter(x, 9), 2) << x;  // side A turns everything 180
      } else {
        EXPECT_EQ(at(x, 9), nullptr) << x;
      }
      if (t != Port::kPierBase) continue;
      bases.push_back(x);
      // A pier runs from its base at z = 9 through four extensions at z = 8 down to 5, and z = 4
      // must stay empty.
      for (uint32_t z = 5; z < 9; ++z) {
        EXPECT_EQ(portType(x, z), Port::kPierExtension) << x << "," << z;
        EXPECT_EQ(quarter(x, z), 2);
      }
      EXPECT_EQ(at(x, 4), nullptr);
    }
    // At least five tiles lie between two bases, so bases at 2 and 8 pass while 2 and 7 do not. A
    // row with fewer than two piers skips the loop.
    for (size_t i = 1; i < bases.size(); ++i) EXPECT_GE(bases[i] - bases[i - 1], 6u);
    totalPiers += uint32_t(bases.size());
  }
  // At this spacing twelve cells hold at most two piers, so more than 12 over 12 seeds means at
  // least one row got a second.
  EXPECT_GT(totalPiers, 12u);  // piers are laid, mostly more than one a row
}

TEST_F(SeaportRulesTest, NorthEastTilesOnlyAreTurnedBySide) {
  struct Case {
    bool rows;  // water along the low-z rows, else along the high-x columns
    sIGZRectUint32 r;
    uint32_t tx, tz;  // the first tile cell
    // Side A expects 3 here, where the full family's pieces in the test above stand at 2: a
    // north-east tile is turned one quarter further.
    int quarter;
  };
  const Case cases[] = {{true, rect(2, 10, 9, 12), 2, 9, 3},     // side A: 270
                        {false, rect(10, 2, 20, 9), 21, 2, 0}};  // side C: 0
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows ? "side A" : "side C");
    terrain->SetVertexAltitude(0, 0, side(), side(), 22);
    if (c.rows) waterRows(0, 9); else waterColumns(21, side() - 1);
    goSeaportDeveloper* dev = seaport(rule("goPierDeveloperRule",
        {pierFamily("ne.gvf", {{7, kNE}, {8, kNW}, {8, kNE}, {9, kNW}, {9, kNE}})}));
    ASSERT_NE(pierRule(dev), nullptr);
    ASSERT_EQ(pierRule(dev)->FamilyCount(), 1u);
    mt_srand(3, Math::mtState);
    // A null class and two zeros do not make the pier rule decline; tiles are still expected
    // below.
    pierRule(dev)->Apply(c.r, nullptr, 0, 0);
    uint32_t tiles = 0;
    for (uint32_t i = 0; i < 8; ++i) {
      const uint32_t x = c.rows ? c.tx + i : c.tx, z = c.rows ? c.tz : c.tz + i;
      if (portType(x, z) != Port::kSeaportTile) continue;
      ++tiles;
      EXPECT_EQ(quarter(x, z), c.quarter);
    }
    EXPECT_GT(tiles, 0u);
  }
}

TEST_F(SeaportRulesTest, FamiliesLackingARoleAreRefusedAndTheRuleDeclinesWithoutDrawing) {
  struct Case {
    const char* what;
    // Pairs of PortType and PlacementInfo bits: 7 is a tile, 8 a base, 9 an extension. A family
    // needs a tile in at least one direction, but a base and an extension in both.
    std::vector<std::pair<int, uint32_t>> kinds;
    bool accepted;
  };
  const Case cases[] = {
      {"all six", {{7, kNW}, {7, kNE}, {8, kNW}, {8, kNE}, {9, kNW}, {9, kNE}}, true},
      {"north-west tiles only", {{7, kNW}, {8, kNW}, {8, kNE}, {9, kNW}, {9, kNE}}, true},
      {"no tiles", {{8, kNW}, {8, kNE}, {9, kNW}, {9, kNE}}, false},
      {"no north-east extension", {{7, kNW}, {8, kNW}, {8, kNE}, {9, kNW}}, false},
      {"a base of port type 12 counts as 0", {{7, kNW}, {12, kNW}, {8, kNE}, {9, kNW}, {9, kNE}}, false},
      {"a base of port type -8 counts as 0", {{7, kNW}, {-8, kNW}, {8, kNE}, {9, kNW}, {9, kNE}}, false},
      {"a base that does not flip", {{7, kNW}, {8, goZoneBuilding::kTilesNorthWest}, {8, kNE}, {9, kNW}, {9, kNE}},
       false},
  };
  waterRows(0, 9);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    twtest::LogCapture log;
    // Each case writes its own file, f0.gvf to f6.gvf, so none overwrites a family loaded earlier.
    // A refusal does not fail the start: bind still expects SimulationBegin to succeed.
    goSeaportDeveloper* dev = seaport(rule("goPierDeveloperRule", {pierFamily("f" + std::to_string(n++) + ".gvf", c.kinds)}));
    ASSERT_NE(pierRule(dev), nullptr);
    EXPECT_EQ(pierRule(dev)->FamilyCount(), c.accepted ? 1u : 0u);
    EXPECT_EQ(log.contains("Building family must have a bunch of "
                           "different types of stuff."), !c.accepted);
    if (c.accepted) continue;
    // Nothing to draw from: no draw, nothing laid on a good shore.
    mt_srand(77, Math::mtState);
    EXPECT_EQ(pierRule(dev)->Apply(rect(2, 10, 21, 12), &Seaport::s_typeInfo, 1, 1), 0);
    // The first number after Apply is compared with the first one from the same seed without
    // Apply; a draw inside Apply would shift the sequence.
    const uint32_t next = RandomUint32Uniform(1000000, Math::mtState);
    mt_srand(77, Math::mtState);
    EXPECT_EQ(next, RandomUint32Uniform(1000000, Math::mtState));
    EXPECT_EQ(at(2, 9), nullptr);
  }
  // A piece two cells wide is no pier piece either.
  twtest::LogCapture log;
  goSeaportDeveloper* dev = seaport(rule("goPierDeveloperRule", {family("wide.gvf", "Seaport",
      {{portPieceName(7, kNW), 1}, {portPieceName(8, kNW, 2), 1}, {portPieceName(8, kNE), 1},
       {portPieceName(9, kNW), 1}, {portPieceName(9, kNE), 1}})}));
  ASSERT_NE(pierRule(dev), nullptr);
  EXPECT_EQ(pierRule(dev)->FamilyCount(), 0u);
}

TEST_F(SeaportRulesTest, DockyardCutsToSevenBySevenAndBuildsOnlyOnServedCells) {
  zone(goZoneLayer::kSeaport, 4, 4, 13, 13);
  roadRow(3, 14, 14);
  roadColumn(14, 3, 13);
  goSeaportDeveloper* dev = seaport(rule("goDockyardDeveloperRule", {dockFamily("d.gvf")}));
  auto* dock = dev ? dev->findChild<goDockyardDeveloperRule>() : nullptr;
  ASSERT_NE(dock, nullptr);
  const sIGZRectUint32 r = rect(4, 4, 13, 13);
  // Declines: no demand, another class, no served cell.
  EXPECT_EQ(dock->Apply(r, &Seaport::s_typeInfo, 0, 100), 0);
  // With a served cell and both numbers at 100, the class is the remaining reason to decline. The
  // cell is cleared afterwards so it cannot serve the next check.
  port->pier.Set(5, 5, true);
  EXPECT_EQ(dock->Apply(r, &Airport::s_typeInfo, 100, 100), 0);
  port->pier.Set(5, 5, false);
  // The block starts at (4, 4) and is seven cells a side, so it ends at 10; (12, 12) is zoned and
  // inside r but beyond the cut.
  port->pier.Set(12, 12, true);  // outside the 7 by 7 block
  EXPECT_EQ(dock->Apply(r, &Seaport::s_typeInfo, 100, 100), 0);
  EXPECT_EQ(at(12, 12), nullptr);
  // Served: the first two columns of the block.
  for (uint32_t x = 4; x <= 5; ++x)
    for (uint32_t z = 4; z <= 10; ++z) port->pier.Set(x, z, true);
  EXPECT_EQ(dock->Apply(r, &Seaport::s_typeInfo, 100, 100), 1);
  uint32_t built = 0;
  for (uint32_t x = 4; x <= 13; ++x)
    for (uint32_t z = 4; z <= 13; ++z) {
      goBuilding* b = buildingAt(x, z);
      if (!b) continue;
      uint32_t ax = 0, az = 0;
      // A 2 by 2 dock is found at each of its four cells, some of which may be unserved, so its
      // own location is checked instead of x and z.
      b->GetLocationInCellCoords(ax, az);
      EXPECT_TRUE(ax <= 5 && az <= 10) << x << "," << z;  // anchors only on served cells, inside the block
      // Read straight after Apply: docks stand occupied at once, with no time under construction.
      // The mask keeps the low byte, which holds the state.
      EXPECT_EQ(b->GetOccupancyState() & 0xFF, goBuildingLayer::kOccupied);
      // Counts cells, not buildings: one 2 by 2 dock adds four.
      ++built;
    }
  EXPECT_GT(built, 0u);
  // A family without filler is refused with its message.
  twtest::LogCapture log;
  goSeaportDeveloper* bare = seaport(rule("goDockyardDeveloperRule", {dockFamily("bare.gvf", false)}));
  ASSERT_NE(bare, nullptr);
  EXPECT_TRUE(log.contains(
      "Building family must have filler and houses."));
  EXPECT_EQ(bare->findChild<goDockyardDeveloperRule>()->FindFamily(&Seaport::s_typeInfo), nullptr);
}

}  // namespace
}  // namespace zonetest

namespace zonetest {
namespace {

TEST_F(SeaportFixture, TheShippedSeaportFamiliesRegister) {
  // The data folder the test run names, linked into the scratch folder.
  const char* named = std::getenv("TARNWICK_DATA");
  if (!named || !*named) GTEST_SKIP() << "TARNWICK_DATA names no data folder";
  std::error_code ec;
  // The target is made absolute because a relative one would be resolved from the link's own
  // folder. The error_code overload reports a failure through the assertion below instead of an
  // exception.
  std::filesystem::create_directory_symlink(std::filesystem::absolute(named), std::filesystem::path(m_dir) / "data",
                                            ec);
  ASSERT_FALSE(ec) << ec.message();
  twtest::LogCapture log;
  goSeaportDeveloper* dev = seaport(rule("goPierDeveloperRule", {"data/game/seaport/families/seaport_piers.gvf"}) +
                                    rule("goDockyardDeveloperRule", {"data/game/seaport/families/seaport_docks.gvf"}));
  ASSERT_NE(dev, nullptr);
  EXPECT_EQ(dev->findChild<goPierDeveloperRule>()->FamilyCount(), 1u);
  EXPECT_NE(dev->findChild<goDockyardDeveloperRule>()->FindFamily(&Seaport::s_typeInfo), nullptr);
  EXPECT_EQ(log.text(), "");
}

}  // namespace
}  // namespace zonetest
