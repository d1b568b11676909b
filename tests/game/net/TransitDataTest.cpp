// The transit layer's data and life cycle on the generated network data: the
// tile sets a new city reads (intersections, slopes, bridges, collapse),
// the piece counters kept from the managers' events, the network queries,
// a second initialisation, and a refused intersection tile.
#include "NetFixture.h"

using namespace nettest;

namespace {

class TransitDataTest : public NetFixture {
protected:
  goOccupant* place(goOccupantManager* mgr, const char* rel, int x, int z, uint8_t rot = 0) {
    transit->ForcePlaceTile(mgr, cell(x, z), file(rel), rot, -1, 8, 0);
    goOccupant* occ = nullptr;
    mgr->GetOccupantAtCell(uint32_t(x), uint32_t(z), &occ);
    return occ;
  }
};

TEST_F(TransitDataTest, NewCityReadsEverySetOfTheShippedData) {
  // Crossings in both orders; row 0 the straight rail, row 1 the plain road.
  EXPECT_EQ(goTransitLayer::sIntersectBaseIDs[0], file("rail/rail_straight.gvf"));
  EXPECT_EQ(goTransitLayer::sIntersectBaseIDs[1], file("roads/road_straight.gvf"));
  const goTransitLayer::tTileRot& roadOverRail = goTransitLayer::sIntersectionIDs[goTransitLayer::kIntRail * 6 +
                                                                                   goTransitLayer::kIntRoad];
  const goTransitLayer::tTileRot& railOverRoad = goTransitLayer::sIntersectionIDs[goTransitLayer::kIntRoad * 6 +
                                                                                   goTransitLayer::kIntRail];
  EXPECT_EQ(roadOverRail.tile, file("combined/road_rail.gvf"));
  EXPECT_EQ(roadOverRail.rot, 1);
  EXPECT_EQ(railOverRoad.tile, file("combined/road_rail.gvf"));
  EXPECT_EQ(railOverRoad.rot, 0);
  // Slopes in corner-pattern order, rotation by axis.
  for (uint32_t i = 0; i < goTransitLayer::kSlopeCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(goTransitLayer::sRoadSlopeIDs[i].tile, file("roads/road_slope_" + std::to_string(i) + ".gvf"));
    EXPECT_EQ(goTransitLayer::sRoadSlopeIDs[i].rot, i % 2);
    EXPECT_EQ(goTransitLayer::sPowerTowerSlopeIDs[i].tile,
              file("power/power_tower_slope_" + std::to_string(i) + ".gvf"));
  }
  // Bridges: complete structures, both directions, centres within the limit
  // and all in the water-block table.
  for (BridgeList* list : {goTransitLayer::mpRoadBridge, goTransitLayer::mpRailBridge, goTransitLayer::mpPowrBridge}) {
    ASSERT_NE(list, nullptr);
    int directions = 0;
    for (BridgeData* d = list->findChild<BridgeData>(); d; d = list->findChild<BridgeData>(d)) {
      SCOPED_TRACE(d->getName());
      EXPECT_TRUE(d->IsComplete());
      const BridgeData::Piece* centres[BridgeData::kMaxCenters];
      uint32_t total = 0;
      const uint32_t n = d->GetCenters(centres, BridgeData::kMaxCenters, total);
      EXPECT_GE(n, 1u);
      EXPECT_LE(total, BridgeData::kMaxCenters);
      for (uint32_t i = 0; i < n; ++i) EXPECT_TRUE(goTransitLayer::BlocksWater(centres[i]->m_tile));
      directions |= 1 << d->m_direction;
    }
    EXPECT_EQ(directions, 3);
  }
  // The collapse set is named by the data, so a new city has it at once.
  ASSERT_NE(goTransitLayer::mpCollapse, nullptr);
  EXPECT_NE(goTransitLayer::mpCollapse->FindByTile(file("roads/bridge.gvf")), nullptr);
  EXPECT_TRUE(goTransitLayer::isProtected(goTransitLayer::kRoad, file("roads/bridge.gvf")));
  EXPECT_FALSE(goTransitLayer::isProtected(goTransitLayer::kRail, file("roads/bridge.gvf")));
  EXPECT_FALSE(goTransitLayer::isProtected(goTransitLayer::kTunn, file("roads/bridge.gvf")));
  // No conversions: every size answers its input.
  for (int size : {4, 8, 24, 5}) {
    HX_FILE_REF t = -1;
    uint8_t r = 9;
    goTransitLayer::convert(size, goTransitLayer::kRoad, file("roads/road_end.gvf"), 3, t, r);
    EXPECT_EQ(t, file("roads/road_end.gvf"));
    EXPECT_EQ(r, 3);
  }
  EXPECT_EQ(transit->MapBounds().max.x, 63 * 256);
}

TEST_F(TransitDataTest, CountersFollowInsertAndRemove) {
  goOccupant* powerRoad = place(surface, "combined/power_road.gvf", 10, 10);
  ASSERT_NE(powerRoad, nullptr);
  place(surface, "rail/rail_straight.gvf", 12, 10);
  place(under1, "pipe/pipe_straight.gvf", 10, 10);
  EXPECT_EQ(transit->RoadCount(), 1u);
  EXPECT_EQ(transit->PowerCount(), 1u);
  EXPECT_EQ(transit->RailCount(), 1u);
  EXPECT_EQ(transit->PipeCount(), 1u);
  // A road with a power line answers road, and counts twice.
  EXPECT_EQ(transit->GetNet(surface, 10, 10), goTransitLayer::kRoad);
  EXPECT_EQ(transit->GetNet(surface, 11, 10), goTransitLayer::kNone);
  EXPECT_TRUE(transit->HasTransit(cell(10, 10)));
  EXPECT_FALSE(goTransitLayer::SameNet(goTransitLayer::kRamp, powerRoad));
  ASSERT_TRUE(surface->RemoveOccupant(powerRoad));
  EXPECT_EQ(transit->RoadCount(), 0u);
  EXPECT_EQ(transit->PowerCount(), 0u);
  // Power and pipes alone are no transit.
  place(surface, "power/power_straight.gvf", 20, 20);
  EXPECT_FALSE(transit->HasTransit(cell(20, 20)));
  EXPECT_FALSE(transit->HasTransit(cell(12, 11)));
  EXPECT_EQ(transit->GetOccMan(goTransitLayer::kPipe), under1);
  EXPECT_EQ(transit->GetOccMan(goTransitLayer::kTunn), nullptr);
}

TEST_F(TransitDataTest, SecondInitRegistersTheCountersOnce) {
  ASSERT_TRUE(transit->Init(false));
  place(surface, "roads/road_straight.gvf", 5, 5);
  EXPECT_EQ(transit->RoadCount(), 1u);
}

TEST_F(TransitDataTest, IntersectionTileOutsideTheTableIsRefusedAndNamed) {
  writeFile("bad_intersections.gvf",
            "Tarnwick::IntersectionTileGroup bad\n{\n"
            "\tTarnwick::IntersectionTileGroup::Tile { Id = ~data/game/occupants/network/combined/road_rail.gvf; "
            "Rot = 1; TypeA = kIntRoad; TypeB = kIntRail; }\n"
            "\tTarnwick::IntersectionTileGroup::Tile { Id = ~data/game/occupants/network/combined/power_rail.gvf; "
            "Rot = 0; TypeA = 7; TypeB = kIntRail; }\n}\n");
  transit->mIntersectionSet = File::registerFilename("bad_intersections.gvf", true);
  gvtest::LogCapture log;
  EXPECT_TRUE(transit->ReadConvertAndProtectedSets());
  EXPECT_NE(log.text().find("bad_intersections.gvf"), std::string::npos) << log.text();
  EXPECT_EQ(goTransitLayer::sIntersectionIDs[goTransitLayer::kIntRail * 6 + goTransitLayer::kIntRoad].tile,
            file("combined/road_rail.gvf"));
  // Fewer than eight existing pieces: the rest of the table is none.
  for (HX_FILE_REF f : goTransitLayer::sIntersectBaseIDs) EXPECT_EQ(f, -1);
}

// A piece that fits no manager is left out with a warning naming it; the
// restore goes on.
TEST_F(TransitDataTest, RestoreLeavesOutAPieceThatFitsNoManager) {
  auto pieces = [this] {
    int n = 0;
    for (goNetworkOccupant* p = transit->findChild<goNetworkOccupant>(); p; p = transit->findChild<goNetworkOccupant>(p))
      ++n;
    return n;
  };
  goOccupant* occ = nullptr;
  ASSERT_TRUE(transit->CreateOccupant(&occ, file("roads/road_straight.gvf"), 0));
  occ->SetLocationInCellCoords(3, 3);
  const int before = pieces();
  gvtest::LogCapture log;
  EXPECT_TRUE(transit->RestoreOccupants());
  EXPECT_NE(log.text().find("road_straight.gvf"), std::string::npos) << log.text();
  EXPECT_EQ(pieces(), before - 1);
}

}  // namespace
