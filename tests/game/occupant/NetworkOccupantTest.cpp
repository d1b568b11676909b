// Network pieces: the connectivity rotation table with its non-negative
// modulo, connectivity through a piece's rotation, teleport marks, the pipe's
// second visual, the traffic-block path, geometry flags and query lines.
#include <gtest/gtest.h>

#include <string>

#include "game/occupant/OccupantTestSupport.h"
#include "game/occupant/tarnwick_gonetworkoccupant.h"

using namespace Tarnwick;

namespace {

using NetData = goNetworkOccupant::Data;

// A connectivity bit is entry * 4 + exit in the unturned piece, so each entry side owns four
// neighbouring bits. A rotation r moves both sides back by r, modulo 4, before the bit is formed.
TEST(NetworkConnectivity, RotationTable) {
  // Rotation 0 is the identity.
  for (int entry = 0; entry < 4; ++entry)
    for (int exit = 0; exit < 4; ++exit) EXPECT_EQ(NetData::ConnectivityBit(entry, exit, 0, true), uint32_t(entry * 4 + exit));
  // Rotation 1, entries 0 to 3 by exits 0 to 3.
  static const uint32_t kRotation1[16] = {15, 12, 13, 14, 3, 0, 1, 2, 7, 4, 5, 6, 11, 8, 9, 10};
  // For entry 0 and exit 1 under rotation 1, the sides become 3 and 0, which gives bit 3 * 4 + 0 =
  // 12, the second number of the table.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(NetData::ConnectivityBit(i / 4, i % 4, 1, true), kRotation1[i]) << i;
  // Every rotation is a permutation of the 16 bits; the upper half adds 16;
  // sides and rotations out of 0-3 wrap without going negative.
  for (int r = 0; r < 4; ++r) {
    // Sixteen calls can fill all sixteen bits only if no two share a result. A duplicate would
    // leave a hole in the mask, and two connections would then be read from the same bit.
    uint32_t seen = 0;
    for (int i = 0; i < 16; ++i) seen |= 1u << NetData::ConnectivityBit(i / 4, i % 4, r, true);
    EXPECT_EQ(seen, 0xFFFFu) << r;
  }
  // 0 - 3 wraps to 1 for both sides, so the lower-half bit is 5 and the upper-half one 21.
  EXPECT_EQ(NetData::ConnectivityBit(0, 0, 3, false), 16u + 1 * 4 + 1);
  // In C++ -5 % 4 is -1, which would give a negative bit number; the wrap has to bring both -1 and
  // -5 to side 3, hence bit 15.
  EXPECT_EQ(NetData::ConnectivityBit(-1, -5, 0, true), 3u * 4 + 3);
  EXPECT_EQ(NetData::ConnectivityBit(1, 2, 5, true), NetData::ConnectivityBit(1, 2, 1, true));
  EXPECT_EQ(NetData::ConnectivityBit(0, 0, -1, true), NetData::ConnectivityBit(0, 0, 3, true));
}

TEST(NetworkConnectivity, StraightRoadInBothRotations) {
  NetData d;
  // Sides count north 0, west 1, south 2, east 3, so bit 2 is 0 * 4 + 2 and bit 8 is 2 * 4 + 0.
  // Turned once, entry west (1) reads unturned entry 0, and exit east (3) reads exit 2: bit 2
  // again, so the road now runs west to east.
  d.m_roadConnectivity = (1u << 2) | (1u << 8);  // north to south, south to north
  struct Case { int network; int entry; int8_t rot; bool n, w, s, e; };
  static const Case kCases[] = {
      {0, 0, 0, false, false, true, false},  // enters north, leaves south
      {0, 2, 0, true, false, false, false},
      {0, 1, 1, false, false, false, true},  // rotated: west to east
      {0, 3, 1, false, true, false, false},
      {0, 0, 1, false, false, false, false},
      {1, 0, 0, false, false, false, false},  // no rail
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "network " << c.network << " entry " << c.entry << " rot " << int(c.rot));
    // All outputs start true, so each expected false proves that the call wrote it.
    bool n = true, w = true, s = true, e = true;
    d.GetConnectivity(c.network, true, c.entry, c.rot, n, w, s, e);
    EXPECT_EQ(n, c.n);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(s, c.s);
    EXPECT_EQ(e, c.e);
  }
  // The subway runs on the rail mask (none here); another network leaves the
  // outputs as they were; the upper half is empty.
  bool n = true, w = true, s = true, e = true;
  d.GetConnectivity(goNetworkOccupant::kNetworkSubway, true, 0, 0, n, w, s, e);
  EXPECT_FALSE(n || w || s || e);
  // A mixed pattern shows that an unknown network really writes nothing; four equal values could
  // hide a call that sets them all alike.
  n = true, w = false, s = true, e = false;
  d.GetConnectivity(3, true, 0, 0, n, w, s, e);
  EXPECT_TRUE(n && !w && s && !e);
  d.GetConnectivity(0, false, 0, 0, n, w, s, e);
  EXPECT_FALSE(n || w || s || e);
}

// The direction keeps two bits and the span eight, so values out of range are cut and do not spill
// into neighbouring marks: 5 & 3 is 1, and 300 & 255 is 44. Setting a teleport must leave the
// repair and diagonal marks of a fresh road clear.
TEST(NetworkMarks, TeleportKeepsRepairAndMasksItsFields) {
  goRoad road;
  int dir = -1, span = -1;
  EXPECT_FALSE(road.GetTeleport(dir, span));
  road.SetTeleport(5, 300);
  EXPECT_TRUE(road.GetTeleport(dir, span));
  EXPECT_EQ(dir, 1);
  EXPECT_EQ(span, 44);
  EXPECT_TRUE(road.IsTeleport());
  EXPECT_FALSE(road.NeedsRepair());
  EXPECT_FALSE(road.IsDiagonal());
  EXPECT_EQ(road.GetNetMarks() & 0xF000, 0);
  // -1 has every bit set, so each field comes back at its largest value, 3 and 255.
  road.SetTeleport(-1, -1);  // every field masked
  road.GetTeleport(dir, span);
  EXPECT_EQ(dir, 3);
  EXPECT_EQ(span, 255);
}

TEST(NetworkKinds, GeometryFlagsAndTrafficTexts) {
  struct Case { const goOccupant* occ; uint32_t flags; };
  goRoad road;
  goRoadBridge roadBridge;
  goDamagedRoad damaged;
  goRail rail;
  goRailEndcap endcap;
  goPowerRoad powerRoad;
  goPowerRail powerRail;
  goRoadRail roadRail;
  goPowerLine line;
  goPowerTower tower;
  goPipe pipe;
  const Case kCases[] = {
      {&road, 0xC804},      {&roadBridge, 0xC804}, {&damaged, 0xC804},   {&rail, 0x24804},
      {&endcap, 0x24804},   {&powerRoad, 0x40C804}, {&powerRail, 0x424804}, {&roadRail, 0x2C804},
      {&line, 0x400804},    {&tower, 0x400804},    {&pipe, 0x800804},
  };
  for (const Case& c : kCases) EXPECT_EQ(c.occ->GetGeomFlag(), c.flags) << c.occ->getClass()->getScopedName();

  struct Text { uint8_t d; const char* text; };
  // The rows sit on both sides of each step: 0 alone is none, 1 to 64 light, 65 to 129 medium, 130
  // to 179 heavy and 180 to 255 congested.
  static const Text kTexts[] = {
      {0, "T( QI_TRAFFIC_NONE )"},    {1, "T( QI_TRAFFIC_LIGHT )"},   {64, "T( QI_TRAFFIC_LIGHT )"},
      {65, "T( QI_TRAFFIC_MEDIUM )"}, {129, "T( QI_TRAFFIC_MEDIUM )"}, {130, "T( QI_TRAFFIC_HEAVY )"},
      {179, "T( QI_TRAFFIC_HEAVY )"}, {180, "T( QI_TRAFFIC_CONGESTED )"}, {255, "T( QI_TRAFFIC_CONGESTED )"},
  };
  for (const Text& t : kTexts) EXPECT_STREQ(TrafficDensityText(t.d), t.text) << int(t.d);
}

// Pieces made from tile files written by the test.
class NetworkOccupantTest : public occtest::OccupantTest {
protected:
  // The body is written before the name is registered, so the file is there when a piece's Init
  // loads its data.
  HX_FILE_REF tileFile(const std::string& name, const std::string& body) {
    writeFile(name, body);
    return File::registerFilename(name.c_str(), true);
  }
  // Builds a piece from a tile file and then turns it. The piece goes into m_owned, so tests must
  // not delete what they get. A failed Init is reported but does not stop the test, and the piece
  // is returned all the same.
  template <class T>
  T* piece(const HX_FILE_REF& file, uint32_t rotation = 0) {
    T* p = new T;
    EXPECT_TRUE(p->Init(file, nullptr));
    p->SetRotationFlag(rotation);
    m_owned.push_back(p);
    return p;
  }
};

TEST_F(NetworkOccupantTest, PieceConnectivityFollowsItsRotation) {
  const HX_FILE_REF file = tileFile("corner.gvf",
                                    "Tarnwick::goRoad::Data corner { CellBoundsX = 1; CellBoundsZ = 1; "
                                    "RoadConnectivity = 18; }\n");  // north->west (bit 1), west->north (bit 4)
  goRoad* r0 = piece<goRoad>(file, 0);
  goRoad* r2 = piece<goRoad>(file, 2);  // now joins south and east
  bool n, w, s, e;
  r0->GetConnectivity(0, true, 0, n, w, s, e);
  EXPECT_TRUE(!n && w && !s && !e);
  // Rotation 2 takes entry south (2) back to 0 and exit east (3) back to 1, which is bit 1 of the
  // mask 18. Entry east with exit south lands on bit 4 in the same way.
  r2->GetConnectivity(0, true, 2, n, w, s, e);
  EXPECT_TRUE(!n && !w && !s && e);
  r2->GetConnectivity(0, true, 3, n, w, s, e);
  EXPECT_TRUE(!n && !w && s && !e);

  // A piece whose data is not network data answers four false.
  goRoad bare;
  // Preset to true because missing data must clear the outputs, unlike an unknown network, which
  // leaves them alone.
  n = w = s = e = true;
  bare.GetConnectivity(0, true, 0, n, w, s, e);
  EXPECT_FALSE(n || w || s || e);
}

TEST_F(NetworkOccupantTest, PipeVisualsAndTrafficBlockPath) {
  const HX_FILE_REF withUnder = tileFile("pipe.gvf",
                                         "Tarnwick::goPipe::Data p { CellBoundsX = 1; CellBoundsZ = 1; "
                                         "Visual = ~vis/pipe.vis; UnderOneVisual = ~vis/pipe_under.vis; }\n");
  const HX_FILE_REF without = tileFile("pipe2.gvf", "Tarnwick::goPipe::Data p { CellBoundsX = 1; CellBoundsZ = 1; "
                                                    "Visual = ~vis/pipe.vis; }\n");
  goPipe* a = piece<goPipe>(withUnder);
  goPipe* b = piece<goPipe>(without);
  EXPECT_EQ(a->GetVisualFile(goOccupant::kOccLayerSurface), File::registerFilename("vis/pipe.vis", true));
  EXPECT_EQ(a->GetVisualFile(goOccupant::kOccLayerPipe), File::registerFilename("vis/pipe_under.vis", true));
  // A pipe without an UnderOneVisual answers -1 for the pipe layer and does not fall back to its
  // surface visual.
  EXPECT_EQ(b->GetVisualFile(goOccupant::kOccLayerPipe), HX_FILE_REF(-1));

  const HX_FILE_REF road = tileFile("road.gvf", "Tarnwick::goRoad::Data r { CellBoundsX = 1; CellBoundsZ = 1; "
                                                "TW3Id = 18; }\n");
  const HX_FILE_REF plain = tileFile("plain.gvf", "Tarnwick::goRoad::Data r { CellBoundsX = 1; CellBoundsZ = 1; }\n");
  goRoad* r = piece<goRoad>(road, 3);
  // The block file is named by the tile's TW3Id and the piece's rotation in hexadecimal: 18 is
  // 0x12 and the rotation is 3, giving 00001203. Each rotation thus asks for a file of its own.
  EXPECT_STREQ(File::getFilename(r->GetStreetSimPath()), File::getFilename(File::registerFilename(
                                                             "data/game/occupants/network/sstrblk/00001203.trb", true)));
  EXPECT_EQ(r->TileId(), road);
  // No block file can be read yet: no block, each time.
  EXPECT_EQ(r->GetStreetSimPart(), nullptr);
  // Asked twice because a failed first load must not leave behind something that a later call
  // would return.
  EXPECT_EQ(r->GetStreetSimPart(), nullptr);
  // Without a TW3Id there is no name to build, so the path is -1.
  EXPECT_EQ(piece<goRoad>(plain)->GetStreetSimPath(), HX_FILE_REF(-1));
}

TEST_F(NetworkOccupantTest, QueryLinesWithoutACity) {
  struct Case { goOccupant* occ; const char* label; const char* text; };
  goRoad road;
  goRail rail;
  goPowerPole pole;
  goPipe pipe;
  // The pieces stand in no city, so there is no traffic, power or water to look up; each must
  // still give its one line, with the "none" or "no" text.
  const Case kCases[] = {
      {&road, "T( QI_LABEL_TRAFFIC )", "T( QI_TRAFFIC_NONE )"},
      {&rail, "T( QI_LABEL_RAIL_USAGE )", "T( QI_TRAFFIC_NONE )"},
      {&pole, "T( QI_LABEL_POWERED )", "T( QI_NO_BAD )"},
      {&pipe, "T( QI_LABEL_WATERED )", "T( QI_NO_BAD )"},
  };
  for (const Case& c : kCases) {
    // A new list for each piece, so the count of 1 covers that piece's lines alone.
    List<QueryInfo, 9> lines;
    c.occ->GetQueryInfo(lines);
    ASSERT_EQ(lines.getCount(), 1) << c.label;
    QueryInfo line;
    lines.removeFirst(&line);
    EXPECT_STREQ(line.label, c.label);
    EXPECT_STREQ(line.text, c.text);
    EXPECT_EQ(line.variableCount, 0u);
  }
}

}  // namespace
