// Network refresh: the frame of cells collected around a rectangle and the
// networks the mask re-solves.
#include <string>
#include <vector>

#include "game/net/NetFixture.h"
#include "game/net/tarnwick_netrun.h"

namespace nettest {
namespace {

class RefreshTest : public NetFixture {
protected:
  void edit(int type, int x0, int z0, int x1, int z1) {
    std::vector<cTW3CityCoord> cells;
    NetRun::DragCells(x0, z0, x1, z1, nullptr, cells);
    cTW3CityBounds changed;
    NetRun(city).Edit(type, cells, changed);
  }
  int collect(int type, goOccupantTest* test, const cTW3CityBounds& b) {
    goTransitLayer::tCellList out;
    transit->AddRefreshTilesToTileList(surface, test, uint32_t(type), b, out);
    return out.getCount();
  }
};

TEST_F(RefreshTest, FrameBandsCountCornersOncePerBand) {
  // A filled 9 x 9 block of road cells: every cell of the frame holds a piece.
  for (int z = 10; z <= 18; ++z) edit(goTransitLayer::kRoad, 10, z, 18, z);
  const cTW3CityBounds b(cell(13, 13), cell(15, 15));
  // Road margin 1: the rectangle 12..16, bands of 2 rows / columns.
  // Band 1: 5 x 2, band 2 and 3: 2 x 3 (z 13..15), band 4: 5 x 2.
  EXPECT_EQ(collect(goTransitLayer::kRoad, goTransitLayer::mpRoadTest, b), 10 + 6 + 6 + 10);
  // Empty rectangles collect nothing.
  const cTW3CityBounds empty(cTW3CityCoord(0x7FFFFFFF, 0, 0), cTW3CityCoord(0x7FFFFFFF, 0, 0));
  EXPECT_EQ(collect(goTransitLayer::kRoad, goTransitLayer::mpRoadTest, empty), 0);
  // At the map's edge the frame is clipped.
  EXPECT_EQ(collect(goTransitLayer::kRail, goTransitLayer::mpRoadTest, cTW3CityBounds(cell(62, 62), cell(70, 70))), 0);
}

TEST_F(RefreshTest, MaskChoosesTheNetworks) {
  edit(goTransitLayer::kRoad, 20, 20, 26, 20);
  edit(goTransitLayer::kPowr, 20, 25, 26, 25);
  // Take the middle pieces out behind the layer's back: the ends stay stale.
  surface->RemoveOccupantAtCell(23, 20);
  surface->RemoveOccupantAtCell(23, 25);
  const cTW3CityBounds gap(cell(23, 20), cell(23, 25));
  transit->RefreshNetwork(cTW3CityBounds(cTW3CityCoord(0x7FFFFFFF, 0, 0), cell(23, 25)), 0x3F);
  EXPECT_EQ(tileAt(surface, 22, 25), "power/power_straight.gvf");
  transit->RefreshNetwork(gap, 0x20);
  EXPECT_EQ(tileAt(surface, 22, 25), "power/power_end.gvf");
  EXPECT_EQ(tileAt(surface, 24, 25), "power/power_end.gvf");
  EXPECT_EQ(tileAt(surface, 22, 20), "roads/road_straight.gvf");
  transit->RefreshNetwork(gap, 0x1);
  EXPECT_EQ(tileAt(surface, 22, 20), "roads/road_end.gvf");
  EXPECT_EQ(tileAt(surface, 24, 20), "roads/road_end.gvf");
}

}  // namespace
}  // namespace nettest
