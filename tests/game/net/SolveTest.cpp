// Tile solving and network editing on the shared 64 city: the tiles and
// rotations an edit leaves, crossings, neighbourhood keys, the changed
// rectangle and the types that have no tools.
#include <string>
#include <vector>

#include "game/net/NetFixture.h"
#include "game/net/tarnwick_netrun.h"

namespace nettest {
namespace {

struct CellCase {
  int x, z;
  const char* tile;  // relative to the network folder, "" for none
  uint32_t rot;
};

class SolveTest : public NetFixture {
protected:
  // Edits the cells of an L drag (x first, then z) with EditNetwork alone.
  cTW3CityBounds edit(int type, int x0, int z0, int x1, int z1) {
    std::vector<cTW3CityCoord> cells;
    NetRun::DragCells(x0, z0, x1, z1, nullptr, cells);
    cTW3CityBounds changed;
    NetRun(city).Edit(type, cells, changed);
    return changed;
  }
  void expectCells(const std::vector<CellCase>& cases) {
    for (const CellCase& c : cases) {
      SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.z));
      uint32_t rot = 99;
      EXPECT_EQ(tileAt(surface, c.x, c.z, &rot), c.tile);
      if (*c.tile) {
        EXPECT_EQ(rot, c.rot);
      }
    }
  }
};

TEST_F(SolveTest, LRoadGivesEndsStraightsAndCorner) {
  const cTW3CityBounds changed = edit(goTransitLayer::kRoad, 10, 10, 14, 13);
  expectCells({{10, 10, "roads/road_end.gvf", 2},      {11, 10, "roads/road_straight.gvf", 0},
               {13, 10, "roads/road_straight.gvf", 0}, {14, 10, "roads/road_corner.gvf", 3},
               {14, 11, "roads/road_straight.gvf", 1}, {14, 13, "roads/road_end.gvf", 1},
               {9, 10, "", 0},                         {13, 11, "", 0}});
  EXPECT_EQ(changed, cTW3CityBounds(cTW3CityCoord(10 * 256, 10 * 256, 0x7FFFFFFF),
                                    cTW3CityCoord(14 * 256, 13 * 256, 0x7FFFFFFF)));
  EXPECT_EQ(transit->RoadCount(), 8u);
}

TEST_F(SolveTest, DragIntoTheMiddleMakesATee) {
  edit(goTransitLayer::kRoad, 20, 10, 20, 16);
  edit(goTransitLayer::kRoad, 17, 13, 19, 13);
  expectCells({{20, 13, "roads/road_tee.gvf", 3},     {19, 13, "roads/road_straight.gvf", 0},
               {17, 13, "roads/road_end.gvf", 2},     {20, 12, "roads/road_straight.gvf", 1},
               {20, 14, "roads/road_straight.gvf", 1}, {20, 10, "roads/road_end.gvf", 3}});
}

TEST_F(SolveTest, CrossingsGetIntersectionPiecesThatLaterEditsKeep) {
  edit(goTransitLayer::kRoad, 30, 30, 36, 30);
  edit(goTransitLayer::kRail, 32, 27, 32, 34);
  edit(goTransitLayer::kPowr, 34, 27, 34, 34);
  expectCells({{32, 30, "combined/road_rail.gvf", 0},    {32, 29, "rail/rail_straight.gvf", 1},
               {32, 31, "rail/rail_straight.gvf", 1},    {34, 30, "combined/power_road.gvf", 0},
               {34, 29, "power/power_straight.gvf", 1},  {33, 30, "roads/road_straight.gvf", 0}});
  EXPECT_EQ(transit->RailCount(), 8u);
  EXPECT_EQ(transit->RoadCount(), 7u);
}

TEST_F(SolveTest, RoadOrRailCrossingOnWaterIsRefused) {
  edit(goTransitLayer::kRoad, 40, 40, 44, 40);
  terrain->SetWaterTable(42, 40, 43, 41, kLand + 2);
  goOccupant* before = nullptr;
  surface->GetOccupantAtCell(42, 40, &before);
  EXPECT_FALSE(transit->InsertNetworkIntersection(surface, cell(42, 40), goTransitLayer::mpRailTest,
                                                  goTransitLayer::mpRailEditTest, true, false,
                                                  goTransitLayer::kRail, 0, 0, true));
  goOccupant* after = nullptr;
  surface->GetOccupantAtCell(42, 40, &after);
  EXPECT_EQ(after, before);
}

TEST_F(SolveTest, SizeFourIgnoresAStraightRunningPastWhileSizeEightCountsIt) {
  // A road along x at row z = 20; the cell (25, 21) lies beside its straight piece (25, 20).
  edit(goTransitLayer::kRoad, 22, 20, 28, 20);
  goTransitLayer::tCellList none;
  for (int size : {4, 8}) {
    SCOPED_TRACE(size);
    cTileNeighborhood* n = nullptr;
    transit->CreateNeighborhood(&n, none, none, goTransitLayer::mpRoadEval, surface, goTransitLayer::mpRoadTest,
                                goTransitLayer::mpNotRoadTest, cell(25, 21), size, goTransitLayer::kRoad);
    ASSERT_NE(n, nullptr);
    // kW (position 1, z - 1) holds the straight piece; the corners kNW and kNE hold straights too.
    EXPECT_EQ(n->key.Test(cTilePos::kW), size == 8);
    EXPECT_EQ(n->key.Test(cTilePos::kNW), size == 8);
    delete n;
  }
  // Straights that open towards the cell set their bits with size 4.
  edit(goTransitLayer::kRoad, 30, 15, 30, 25);
  surface->RemoveOccupantAtCell(30, 21);
  cTileNeighborhood* n = nullptr;
  transit->CreateNeighborhood(&n, none, none, goTransitLayer::mpRoadEval, surface, goTransitLayer::mpRoadTest,
                              goTransitLayer::mpNotRoadTest, cell(30, 21), 4, goTransitLayer::kRoad);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->key.bits, (1u << cTilePos::kW) | (1u << cTilePos::kE));
  delete n;
}

TEST_F(SolveTest, EmptyListsAndTypesWithoutToolsChangeNothing) {
  goTransitLayer::tCellList cells;
  cTW3CityBounds changed(cell(1, 1), cell(2, 2));
  transit->EditNetwork(cells, goTransitLayer::kRoad, changed);
  EXPECT_EQ(changed, cTW3CityBounds());
  cells.append(cell(5, 5));
  for (int type : {int(goTransitLayer::kNone), int(goTransitLayer::kTunn), int(goTransitLayer::kRamp), 42}) {
    SCOPED_TRACE(type);
    changed = cTW3CityBounds(cell(1, 1), cell(2, 2));
    transit->EditNetwork(cells, type, changed);
    EXPECT_EQ(changed, cTW3CityBounds());
    EXPECT_EQ(tileAt(surface, 5, 5), "");
  }
}

// Cells off the map get no piece, but count as network for their neighbours:
// a road dragged over the edge leaves the map as a straight.
TEST_F(SolveTest, CellsOutsideTheMapGetNoPiece) {
  goTransitLayer::tCellList cells;
  for (int x = -3; x <= 2; ++x) cells.append(cTW3CityCoord(x * 256, 5 * 256, 0));
  cells.append(cTW3CityCoord(63 * 256, 70 * 256, 0));
  cTW3CityBounds changed;
  transit->EditNetwork(cells, goTransitLayer::kRoad, changed);
  EXPECT_EQ(tileAt(surface, 0, 5), "roads/road_straight.gvf");
  EXPECT_EQ(tileAt(surface, 2, 5), "roads/road_end.gvf");
  EXPECT_EQ(transit->RoadCount(), 3u);
}

TEST_F(SolveTest, PipeGoesUnderTheSurface) {
  edit(goTransitLayer::kPipe, 10, 40, 14, 40);
  EXPECT_EQ(tileAt(under1, 12, 40), "pipe/pipe_straight.gvf");
  EXPECT_EQ(tileAt(surface, 12, 40), "");
  EXPECT_EQ(transit->PipeCount(), 5u);
}

}  // namespace
}  // namespace nettest
