// Network scenarios through the tool's door: a preview in the city's
// temporary mode leaves the city byte-identical, and the bulldozer's removal
// of a piece re-solves its neighbours.
#include <string>
#include <vector>

#include "game/net/NetFixture.h"
#include "game/net/tarnwick_netrun.h"

namespace nettest {
namespace {

class NetScenarioTest : public NetFixture {};

TEST_F(NetScenarioTest, EditInsideAPreviewLeavesTheCityAsItWas) {
  NetRun run(city);
  std::vector<cTW3CityCoord> cells;
  NetRun::DragCells(10, 10, 20, 16, nullptr, cells);
  cTW3CityBounds changed;
  run.Edit(goTransitLayer::kRoad, cells, changed);
  // The baseline is taken after the first road is laid, so the later comparison covers a city that
  // already holds network pieces.
  std::string before;
  ASSERT_TRUE(sim.Snapshot(before));
  const uint32_t roads = transit->RoadCount();

  city->BeginTemporaryMode();
  NetRun::DragCells(15, 5, 15, 20, nullptr, cells);
  run.Edit(goTransitLayer::kRoad, cells, changed);
  // Row 10 of the old road meets the previewed column at x = 15. Checking pieces inside the
  // preview proves the edits took hold; otherwise equal snapshots could just mean nothing was
  // built.
  EXPECT_EQ(tileAt(surface, 15, 10), "roads/road_cross.gvf");
  NetRun::DragCells(5, 12, 25, 12, nullptr, cells);
  run.Edit(goTransitLayer::kRail, cells, changed);
  // The road under this crossing exists only in the preview, so the second edit builds on the
  // first one's temporary result.
  EXPECT_EQ(tileAt(surface, 15, 12), "combined/road_rail.gvf");
  city->EndTemporaryMode();

  std::string after;
  ASSERT_TRUE(sim.Snapshot(after));
  // Comparing with == inside EXPECT_TRUE keeps a failure from printing two whole snapshots.
  EXPECT_TRUE(before == after);
  EXPECT_EQ(transit->RoadCount(), roads);
  EXPECT_EQ(tileAt(surface, 15, 10), "roads/road_straight.gvf");
  EXPECT_EQ(tileAt(surface, 15, 12), "");
}

TEST_F(NetScenarioTest, DemolishingAPieceResolvesItsNeighbours) {
  NetRun run(city);
  std::vector<cTW3CityCoord> cells;
  NetRun::DragCells(10, 30, 20, 30, nullptr, cells);
  cTW3CityBounds changed;
  run.Edit(goTransitLayer::kRoad, cells, changed);
  // An empty cell and one outside the 64 by 64 map are both refused, and the count of 10 below
  // confirms that neither took a piece.
  EXPECT_FALSE(run.Demolish(40, 40, changed));
  EXPECT_FALSE(run.Demolish(-1, 70, changed));
  ASSERT_TRUE(run.Demolish(15, 30, changed));
  EXPECT_EQ(run.CellText(0, 15, 30), "");
  // The gap turns both neighbours into ends facing opposite ways, hence rotations 0 and 2.
  EXPECT_EQ(run.CellText(0, 14, 30), "road_end/0");
  EXPECT_EQ(run.CellText(0, 16, 30), "road_end/2");
  EXPECT_EQ(transit->RoadCount(), 10u);
  // Cell 15,30 gets no line, as it is now empty.
  const std::string map = run.Show(14, 30, 16, 30);
  EXPECT_EQ(map, "surface 14,30 road_end/0\nsurface 16,30 road_end/2\n");
}

TEST_F(NetScenarioTest, ArgumentsAreChecked) {
  struct Case {
    const char* text;
    bool ok;
  };
  // The limit is 255 per coordinate, whatever the size of the loaded city.
  const Case cells[] = {{"3,4", true}, {"255,0", true}, {"256,0", false}, {"-1,2", false}, {"3", false},
                        {"3,", false}, {",3", false},   {"1,2,3", false}, {"a,b", false}, {"1234,1", false}};
  for (const Case& c : cells) {
    SCOPED_TRACE(c.text);
    int32_t x = -7, z = -7;
    EXPECT_EQ(NetRun::ParseCell(c.text, x, z), c.ok);
  }
  // Starting from kNone shows that ParseType itself wrote kPowr.
  goTransitLayer::e_NetworkType t = goTransitLayer::kNone;
  EXPECT_TRUE(NetRun::ParseType("power", t));
  EXPECT_EQ(t, goTransitLayer::kPowr);
  EXPECT_FALSE(NetRun::ParseType("Road", t));
  EXPECT_FALSE(NetRun::ParseType(nullptr, t));
}

}  // namespace
}  // namespace nettest
