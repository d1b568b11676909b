// The street simulation's attribute files through the real readers: the
// line reader, vehicle kinds, paths and the graphs of traffic blocks, their
// numbers compared exactly, and every malformed file refused with one log
// line naming file and line.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "street_sim/StreetSimTestSupport.h"

using sstest::crlf;

namespace {

// Each test writes small attribute files under the names the game uses, loads them through
// SSStrtSimLayer's getters or a block's Init, and compares what comes back with numbers worked out
// by hand or recomputed in the test. The tables run from single lines up to whole graphs, since
// blocks are built from paths and paths from lines. A refused file must leave the pointer empty,
// and most such cases also check the log for the file and line. Loaded assets are shared by name,
// so a test that rewrites a file it has already loaded must first release its pointers and then
// call ShutdownResources and InitResources.
class AttribFilesTest : public sstest::StreetSimTest {};

// The result tells whether a CR ended the line, not whether text was read: "34" at the end of a
// file comes back with false. LF is dropped wherever it stands, so the LF of a CR LF pair vanishes
// at the start of the next read.
TEST_F(AttribFilesTest, LineReaderEndsLinesAtCarriageReturnsOnly) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::pair<std::string, bool>> reads;  // each call: text, result
  };
  // In the last case two empty lines give a single empty read: the first CR is skipped as a
  // leading one, the LF is dropped and the second CR ends the line. The next read drops the other
  // LF and gives "7".
  const Case kCases[] = {
      {"CR LF lines", "12 34\r\n56\r\n", {{"12 34", true}, {"56", true}, {"", false}}},
      {"leading CR skipped", "\r12\r", {{"12", true}, {"", false}}},
      {"LF never ends a line", "12\n34\r", {{"1234", true}, {"", false}}},
      {"last line without CR", "12\r\n34", {{"12", true}, {"34", false}}},
      {"empty CR LF line reads empty", "\r\n\r\n7\r\n", {{"", true}, {"7", true}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    writeFile("line.txt", c.bytes);
    HX_FILE* f = File::open(File::registerFilename("line.txt", true), "rb", true);
    ASSERT_NE(f, nullptr);
    std::string line;
    for (const auto& [text, result] : c.reads) {
      EXPECT_EQ(SSStrtSimLayer::GetTextLine(f, line), result);
      EXPECT_EQ(line, text);
    }
    File::close(f);
  }
}

TEST_F(AttribFilesTest, VehicleFilesGiveTheirFieldsOrNoAsset) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    bool loads;
    bool emergency;
    int length;
    float speed;
  };
  const Case kCases[] = {
      {"normal", {"0", "1 2 3", "40", "0 0 7", "0 0 9", "1000000"}, true, false, 80, 1000000.0f * 2.22222e-9f},
      {"emergency, trailing text", {"3 siren", "1 2 3", "10", "0 0 7", "0 0 9", "5"}, true, true, 20, 5.0f * 2.22222e-9f},
      {"ends after line 5", {"0", "1 2 3", "40", "0 0 7", "0 0 9"}, false, false, 0, 0},
      {"short line 2", {"0", "1 2", "40", "0 0 7", "0 0 9", "1"}, false, false, 0, 0},
      {"not a number", {"x", "1 2 3", "40", "0 0 7", "0 0 9", "1"}, false, false, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    writeFile("data/game/vehicles/00000042.vcl", crlf(c.lines));
    twtest::LogCapture log;
    AssetPtr<SSVehicleAttrib> v;
    // Identifiers are written into file names as eight hexadecimal digits, so 0x42 reads the
    // 00000042.vcl written above.
    EXPECT_EQ(SSStrtSimLayer::GetVehicleAttrib(SSStrtSimLayer::MakeVehicleAttribPath(0x42), v), c.loads);
    if (!c.loads) {
      EXPECT_TRUE(v.isEmpty());
      EXPECT_TRUE(log.contains("00000042.vcl' line")) << log.text();
      continue;
    }
    EXPECT_EQ(v->IsEmergency(), c.emergency);
    EXPECT_EQ(v->Length(), c.length);
    // Compared exactly: the table computes its speeds with the same float multiplication, so no
    // rounding tolerance is needed.
    EXPECT_EQ(v->Speed(), c.speed);
    EXPECT_STREQ(File::getFilename(v->SpriteFile()), "data/game/vehicles/sprites/00000007.spr");
    EXPECT_STREQ(File::getFilename(v->ScriptFile()), "data/game/script/00000009.psc");
    // The pointer must let go before the shutdown below, or the old vehicle would still be held
    // when the next case writes the same file name.
    v.release();
    // A changed file is read again only once nothing holds the old one.
    SSStrtSimLayer::ShutdownResources();
    SSStrtSimLayer::InitResources();
  }
}

TEST_F(AttribFilesTest, GettersWithoutFactoriesAnswerFalseWithAnEmptyPointer) {
  // The path file is valid, so a false answer for it can only come from the missing factories.
  writeStraight(1, 0, 0, 0, 256, 0, 0);
  SSStrtSimLayer::ShutdownResources();
  AssetPtr<SSVehiclePathAttrib> p;
  EXPECT_FALSE(SSStrtSimLayer::GetVclPathAttrib(SSStrtSimLayer::MakeVehiclePathAttribPath(1), p));
  EXPECT_TRUE(p.isEmpty());
  AssetRef none;
  EXPECT_FALSE(SSStrtSimLayer::GetVclProducerAttrib(SSStrtSimLayer::MakeVehicleProducerAttribPath(1), none));
  EXPECT_TRUE(none.isEmpty());
  SSStrtSimLayer::InitResources();
}

TEST_F(AttribFilesTest, OneFileGivesOneSharedAsset) {
  writeStraight(1, 0, 0, 0, 256, 0, 0);
  AssetPtr<SSVehiclePathAttrib> a = path(1), b = path(1);
  // Checked first because two empty pointers would also compare equal.
  ASSERT_NE(a.get(), nullptr);
  EXPECT_EQ(a.get(), b.get());
  a.release();
  b.release();
}

TEST_F(AttribFilesTest, PathNumbersAreComputedExactly) {
  // A climb of one altitude step over a cell, then a turn.
  writePath(2, {"3", "0 0 0", "256 256 0", "256 256 100", "16", "24", "ignored", "6"});
  AssetPtr<SSVehiclePathAttrib> p = path(2);
  ASSERT_NE(p.get(), nullptr);
  // Altitude is scaled by 0.204125 before it enters a distance: a rise of 256 counts as 52.256, so
  // the first step is sqrt(256² + 52.256²) = 261.28, cut to 261. With the level step of 100 after
  // it, point 0 lies 361 from the end.
  const float fy = float(256.0 * 0.204125);
  const int first = int(std::sqrt(double(256.0f * 256.0f + fy * fy)));
  EXPECT_EQ(p->DistToEnd(2), 0);
  EXPECT_EQ(p->DistToEnd(1), 100);
  EXPECT_EQ(p->DistToEnd(0), 100 + first);
  // Orientations divide the circle into 32: 0 is toward -x, 16 toward +x and 24 toward +z. The
  // placing orientation is that of the first step, +x here.
  EXPECT_EQ(p->PlacingOrientation(), 16);
  // The sort identifier comes out one above the number in the file's last line, 6.
  EXPECT_EQ(p->SortId(), 7);
  // Pitch is the rise over the level distance between the first and last points, with the altitude
  // unscaled: 256 / 274.8, about 0.93.
  EXPECT_FLOAT_EQ(p->Pitch(), 256.0f / std::sqrt(256.0f * 256.0f + 100.0f * 100.0f));
  // Above 31 wraps to 0: straight toward -x.
  EXPECT_EQ(SSVehiclePathAttrib::OrientationOf(-256, 0), 0);
  EXPECT_EQ(SSVehiclePathAttrib::OrientationOf(0, 256), 24);
  p.release();
}

TEST_F(AttribFilesTest, MalformedPathsGiveNoAsset) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    int faultLine;
  };
  const Case kCases[] = {
      {"no points", {"0", "16", "16", "0", "0"}, 1},
      {"negative count", {"-3", "16", "16", "0", "0"}, 1},
      {"absurd count", {"5000", "0 0 0"}, 1},
      {"short point", {"2", "0 0 0", "256 0", "16", "16", "0", "0"}, 3},
      {"missing sort id", {"1", "0 0 0", "16", "16", "0"}, 6},
      {"LF only", {}, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.lines.empty()) writeFile("data/game/vehicles/paths/00000003.vpt", "1\n0 0 0\n16\n16\n0\n0\n");
    else writePath(3, c.lines);
    twtest::LogCapture log;
    EXPECT_TRUE(path(3).isEmpty());
    EXPECT_TRUE(log.contains("00000003.vpt' line " + std::to_string(c.faultLine) + "")) << log.text();
  }
}

TEST_F(AttribFilesTest, PathsWalkTheirPointsInTravelOrder) {
  // A one-point path: length 0, no placing orientation, one point.
  writePath(4, {"1", "5 0 5", "8", "8", "0", "0"});
  AssetPtr<SSVehiclePathAttrib> one = path(4);
  ASSERT_NE(one.get(), nullptr);
  SSVehiclePathWithAttrib single(256, 0, 0, one);
  int x, y, z, d;
  EXPECT_EQ(single.Length(), 0);
  // A single point has no direction, so the orientation is 0 although the file's own lines say 8.
  EXPECT_EQ(single.GetPlacingOrientation(), 0);
  EXPECT_TRUE(single.GetNextPoint(x, y, z));
  // The origin given to the constructor is added to the attribute's points: 256 + 5.
  EXPECT_EQ(x, 261);
  EXPECT_FALSE(single.GetNextPoint(x, y, z));
  // Moved along: the one point with no step and no distance before it,
  // then the end at distance 0.
  SSVehiclePathWithAttrib moved(256, 0, 0, one);
  const SSPathStep* step = nullptr;
  // A value no distance can have, to show that the first Advance leaves d untouched.
  d = -1;
  EXPECT_TRUE(moved.Advance(d, x, y, z, step, false));
  EXPECT_EQ(d, -1);
  EXPECT_EQ(step, nullptr);
  EXPECT_EQ(x, 261);
  EXPECT_FALSE(moved.Advance(d, x, y, z, step, false));
  EXPECT_EQ(d, 0);

  SSVehicleStraightPath straight(0, 0, 0, 256, 0, 0);
  EXPECT_EQ(straight.Length(), 256);
  EXPECT_EQ(straight.GetPlacingOrientation(), 16);
  EXPECT_EQ(straight.GetPitch(), 0.0f);
  // No point is current until the first GetNextPoint, so there is no distance to give yet.
  EXPECT_FALSE(straight.GetDistToEndFromCurrentPoint(d));
  ASSERT_TRUE(straight.GetNextPoint(x, y, z));
  EXPECT_EQ(x, 0);
  EXPECT_TRUE(straight.GetDistToEndFromCurrentPoint(d));
  EXPECT_EQ(d, 256);
  ASSERT_TRUE(straight.GetNextPoint(x, y, z));
  EXPECT_EQ(x, 256);
  EXPECT_TRUE(straight.GetDistToEndFromCurrentPoint(d));
  EXPECT_EQ(d, 0);
  EXPECT_FALSE(straight.GetNextPoint(x, y, z));
  one.release();
}

// A block whose one node pair is joined by an edge along path 1.
std::vector<std::string> blockLines(const std::vector<std::string>& vehicleSection) {
  std::vector<std::string> lines = {"0 0 0 0", "0", "text", "0", "1"};
  lines.insert(lines.end(), vehicleSection.begin(), vehicleSection.end());
  return lines;
}

TEST_F(AttribFilesTest, BackwardPathsTurnTheirPlacingOrientation) {
  struct Case {
    int dx, dz;
    int placing, backward;
  };
  // Travelling backward is a half turn, 16 of 32 steps, wrapped: 0 becomes 16, and 20 becomes 36 -
  // 32 = 4.
  const Case kCases[] = {{-256, 0, 0, 16}, {256, 256, 20, 4}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.placing);
    writeStraight(1, 0, 0, 0, c.dx, 0, c.dz);
    writeBlock(0x100, blockLines({"2", "1 0 0 0 0 1", "2 0 1 0", "2 0 100 0 0 0"}));
    SSStrtSimTrBlock* b = new SSStrtSimTrBlock;
    ASSERT_TRUE(b->Init(SSStrtSimLayer::MakeSSTrBlockAttribPath(0x100)));
    b->AddRef();
    tVPathGraphEdge* edge = &b->Attrib()->VehicleGraph()->Node(0).edges[0];
    {
      // The inner scope ends both paths, and with them the last references to the block, before
      // the resources are shut down below.
      SSVehicleForwardPath forward(b, 0, 0, 0, edge);
      SSVehicleBackwardPath backward(b, 0, 0, 0, edge);
      EXPECT_EQ(forward.GetPlacingOrientation(), c.placing);
      EXPECT_EQ(backward.GetPlacingOrientation(), c.backward);
      int x, y, z, d;
      EXPECT_FALSE(backward.GetDistToEndFromCurrentPoint(d));
      EXPECT_TRUE(backward.GetNextPoint(x, y, z));
      EXPECT_EQ(x, c.dx);
      EXPECT_TRUE(backward.GetDistToEndFromCurrentPoint(d));
      EXPECT_EQ(d, backward.Length());
      b->Release();
      // The paths still hold the block.
      EXPECT_EQ(b->RefCount(), 2);
    }
    // Both cases write path 1 and block 0x100, so the loaded ones must go before the second case
    // reads its own.
    SSStrtSimLayer::ShutdownResources();
    SSStrtSimLayer::InitResources();
  }
}

TEST_F(AttribFilesTest, EachMoveAlongAPathGivesTheStepFromThePointBefore) {
  // Rises, a turn and a step back: every step differs from the others.
  writePath(1, {"4", "0 0 0", "256 256 0", "256 300 -90", "200 300 -90", "16", "24", "ignored", "0"});
  writeBlock(0x100, blockLines({"2", "1 0 0 0 0 1", "2 0 1 0", "2 0 100 0 0 0"}));
  SSStrtSimTrBlock* b = new SSStrtSimTrBlock;
  ASSERT_TRUE(b->Init(SSStrtSimLayer::MakeSSTrBlockAttribPath(0x100)));
  b->AddRef();
  tVPathGraphEdge* edge = &b->Attrib()->VehicleGraph()->Node(0).edges[0];
  for (bool backward : {false, true})
    for (bool follower : {false, true}) {
      SCOPED_TRACE(std::string(backward ? "backward" : "forward") + (follower ? " follower" : " road"));
      // Three walkers cover the same edge: moved through Advance, walked through the separate
      // distance and point calls, and direct through the Direct calls. The origin differs on each
      // axis, so swapped coordinates would show.
      std::unique_ptr<SSVehicleForwardPath> moved(SSVehicleForwardPath::Make(nullptr, b, 512, 256, 768, edge)),
          walked(SSVehicleForwardPath::Make(nullptr, b, 512, 256, 768, edge));
      if (backward) {
        moved.reset(new SSVehicleBackwardPath(b, 512, 256, 768, edge));
        walked.reset(new SSVehicleBackwardPath(b, 512, 256, 768, edge));
      }
      // A copy called without the table gives what the table's calls give.
      std::unique_ptr<SSVehiclePath> direct(moved->CopyAt(nullptr));
      int ends[2][2][3];
      moved->GetStartPoint(ends[0][0][0], ends[0][0][1], ends[0][0][2]);
      moved->GetEndPoint(ends[0][1][0], ends[0][1][1], ends[0][1][2]);
      direct->DirectStartPoint(ends[1][0][0], ends[1][0][1], ends[1][0][2]);
      direct->DirectEndPoint(ends[1][1][0], ends[1][1][1], ends[1][1][2]);
      EXPECT_EQ(std::memcmp(ends[0], ends[1], sizeof ends[0]), 0);
      EXPECT_EQ(direct->DirectLength(), moved->Length());
      EXPECT_EQ(direct->DirectEdge(), moved->GetEdge());
      EXPECT_EQ(direct->DirectBlock(), moved->GetStrtSimTrBlock());
      // Length and ends agree with the attribute's own numbers.
      const SSVehiclePathAttrib* a = edge->pathData;
      const int first = backward ? a->PointCount() - 1 : 0, last = backward ? 0 : a->PointCount() - 1;
      EXPECT_EQ(moved->Length(), a->DistToEnd(0));
      const int expectedEnds[2][3] = {{512 + a->X(first), 256 + a->Y(first), 768 + a->Z(first)},
                                      {512 + a->X(last), 256 + a->Y(last), 768 + a->Z(last)}};
      EXPECT_EQ(std::memcmp(ends[0], expectedEnds, sizeof expectedEnds), 0);
      int points = 0, px = 0, py = 0, pz = 0;
      for (;;) {
        int d = -1, x = 0, y = 0, z = 0, wd = -1, wx = 0, wy = 0, wz = 0, dd = -1, dx = 0, dy = 0, dz = 0;
        const SSPathStep* step = nullptr;
        const SSPathStep* directStep = nullptr;
        const bool more = moved->Advance(d, x, y, z, step, follower);
        ASSERT_EQ(direct->DirectAdvance(dd, dx, dy, dz, directStep, follower), more);
        EXPECT_EQ(dd, d);
        // Must come before GetNextPoint: Advance reports the distance at the point being left, and
        // asking afterwards would give that of the new point.
        walked->GetDistToEndFromCurrentPoint(wd);
        ASSERT_EQ(more, walked->GetNextPoint(wx, wy, wz));
        if (!more) break;
        EXPECT_EQ(dx, x);
        EXPECT_EQ(dy, y);
        EXPECT_EQ(dz, z);
        EXPECT_EQ(directStep, step);
        EXPECT_EQ(d, points == 0 ? -1 : wd);
        EXPECT_EQ(x, wx);
        EXPECT_EQ(y, wy);
        EXPECT_EQ(z, wz);
        ASSERT_EQ(step == nullptr, points == 0);
        EXPECT_EQ(walked->CurrentStep(follower), step);
        if (step) {
          // The step is recomputed from the two points just visited. Forward, the second step runs
          // from (256, 256, 0) to (256, 300, -90), which is (0, 44, -90).
          const SSPathStep own = SSPathStep::Of(x - px, y - py, z - pz, follower);
          EXPECT_EQ(step->dx, own.dx);
          EXPECT_EQ(step->dy, own.dy);
          EXPECT_EQ(step->dz, own.dz);
          EXPECT_EQ(step->length, own.length);
          // Bytes are compared instead of values; for floating-point numbers this also tells -0.0
          // from 0.0, which == does not.
          EXPECT_EQ(std::memcmp(step->dir, own.dir, sizeof own.dir), 0);
          EXPECT_EQ(std::memcmp(&step->heading, &own.heading, sizeof own.heading), 0);
        }
        px = x, py = y, pz = z;
        ++points;
      }
      // Without this count, walkers that all ended at once would pass with nothing compared.
      EXPECT_EQ(points, 4);
    }
  b->Release();
}

TEST_F(AttribFilesTest, LinesIntersectCompareAltitudeAndXRange) {
  struct Case {
    const char* name;
    cTW3CityCoord a0, a1, b0, b1;
    bool cross;
  };
  // The third coordinate is the altitude. Lines that cross on the ground still count as crossing
  // 200 apart, but not 201 apart. In the last case the first line stops at x = 90 and never
  // reaches the other at x = 100.
  const Case kCases[] = {
      {"1,000 and 1,200", {0, 128, 1000}, {256, 128, 1000}, {128, 0, 1200}, {128, 256, 1200}, true},
      {"1,000 and 1,201", {0, 128, 1000}, {256, 128, 1000}, {128, 0, 1201}, {128, 256, 1201}, false},
      {"parallel", {0, 0, 0}, {256, 0, 0}, {0, 64, 0}, {256, 64, 0}, false},
      {"vertical x inside", {0, 128, 0}, {256, 128, 0}, {100, 0, 0}, {100, 256, 0}, true},
      {"vertical x outside", {0, 128, 0}, {90, 128, 0}, {100, 0, 0}, {100, 256, 0}, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SSStrtSimTrBlockAttrib::LinesIntersect(c.a0, c.a1, c.b0, c.b1), c.cross);
  }
}

TEST_F(AttribFilesTest, GraphNodesAreFoundByBucket) {
  writeStraight(1, 0, 0, 0, 256, 0, 0);
  // Node 1 alone in bucket (0, 0); nodes 2 and 3 share bucket (3, 3) at
  // equal distance from (250, 250); node 4 (rail) alone in bucket (1, 0).
  writeBlock(0x200, blockLines({"4", "1 0 10 0 10 1", "2 0 1 0", "2 0 240 0 260 0", "3 0 260 0 240 0",
                                "4 1 100 0 0 0"}));
  AssetPtr<SSStrtSimTrBlockAttrib> b = block(0x200);
  ASSERT_NE(b.get(), nullptr);
  SSVPathGraphAttrib* g = b->VehicleGraph();
  struct Case {
    int x, z;
    uint8_t kind;
    int node;  // -1 none
  };
  // Only the query's own bucket is searched: (100, 0) finds no node of kind 0, because bucket (1,
  // 0) holds just the rail node, although node 1 is near. At (250, 250) nodes 2 and 3 tie and the
  // earlier in the file wins, which is index 1. Queries outside -87 to 271 find nothing.
  const Case kCases[] = {{-87, 0, 0, 0}, {55, 0, 0, 0}, {272, 0, 0, -1}, {-88, 0, 0, -1},
                         {250, 250, 0, 1}, {100, 0, 0, -1}, {120, 50, 1, 3}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.z));
    tVPathGraphNode* n = g->GetNode(c.x, c.z, c.kind);
    EXPECT_EQ(n, c.node < 0 ? nullptr : &g->Node(c.node));
  }
  // Slots over internal edges in file order, exits -1.
  EXPECT_EQ(g->Node(0).edges[0].slot, 0);
  EXPECT_EQ(g->PathCount(), 1);
  tVPathGraphNode* node = nullptr;
  tVPathGraphEdge* edge = nullptr;
  g->SelectANodeAndInternalEdgeOfOrientation(node, edge, 0, 16);
  EXPECT_EQ(node, &g->Node(0));
  // The edge along path 1 heads 16, so nothing matches 24, and the failed search clears the node
  // left by the call before.
  g->SelectANodeAndInternalEdgeOfOrientation(node, edge, 0, 24);
  EXPECT_EQ(node, nullptr);
  b.release();
}

TEST_F(AttribFilesTest, MalformedGraphsGiveNoBlock) {
  // Path 1 must exist, so that edges along it do not fail for want of their file and hide the
  // fault under test.
  writeStraight(1, 0, 0, 0, 256, 0, 0);
  std::vector<std::string> many = {"128"};
  // Every node line is well formed, which leaves the count of 128 as the only fault.
  for (int i = 0; i < 128; ++i) many.push_back(std::to_string(i + 1) + " 0 0 0 0 0");
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    const char* why;
  };
  // 272 and -88 are the first coordinates outside the range on either side.
  const Case kCases[] = {
      {"node beyond 271", blockLines({"1", "1 0 272 0 0 0"}), "outside"},
      {"node before -87", blockLines({"1", "1 0 0 0 -88 0"}), "outside"},
      {"edge to node 3 of 2", blockLines({"2", "1 0 0 0 0 1", "3 0 1 0", "2 0 9 0 9 0"}), "names no node"},
      {"edge to node 0", blockLines({"1", "1 0 0 0 0 1", "0 0 1 0"}), "names no node"},
      {"128 nodes", blockLines(many), "node count"},
      {"no header", {"0 0 0 0", "0", "text", "0"}, "header"},
      {"negative pedestrians", {"0 0 0 0", "0", "text", "-1", "1", "0"}, "pedestrian"},
      {"path missing", blockLines({"2", "1 0 0 0 0 1", "2 0 77 0", "2 0 9 0 9 0"}), ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    writeBlock(0x300, c.lines);
    twtest::LogCapture log;
    AssetPtr<SSStrtSimTrBlockAttrib> b = block(0x300);
    EXPECT_TRUE(b.isEmpty());
    if (*c.why) {
      EXPECT_TRUE(log.contains("00000300.trb' line") && log.contains(c.why)) << log.text();
    }
  }
}

TEST_F(AttribFilesTest, MoreThan127InternalEdgesAreRefused) {
  writeStraight(1, 0, 0, 0, 256, 0, 0);
  // Node 1 has 127 internal edges and node 2 adds one more, 128 in all. Neither node alone goes
  // past 127, so it is the total over the graph that is refused.
  std::vector<std::string> section = {"2", "1 0 0 0 0 127"};
  for (int i = 0; i < 127; ++i) section.push_back("2 0 1 0");
  section.push_back("2 0 9 0 9 1");
  section.push_back("1 0 1 0");
  writeBlock(0x400, blockLines(section));
  EXPECT_TRUE(block(0x400).isEmpty());
}

}  // namespace

namespace {

// The hand-written files of tests/fixtures/street_sim, each showing one fault.
TEST_F(AttribFilesTest, FixtureFilesOfEachFaultGiveNoAsset) {
  struct Case {
    const char* fixture;
    const char* kind;  // "trb", "vpt" or "vcl"
    int line;          // the line the log names
  };
  const Case kCases[] = {{"vpt-no-points.vpt", "vpt", 1},         {"vpt-absurd-count.vpt", "vpt", 1},
                         {"trb-node-outside-grid.trb", "trb", 9}, {"trb-edge-to-missing-node.trb", "trb", 8},
                         {"vcl-ends-after-line-5.vcl", "vcl", 6}, {"vcl-lf-only.vcl", "vcl", 1}};
  writeStraight(1, 0, 0, 0, 256, 0, 0);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.fixture);
    std::ifstream in(fixture(std::string("street_sim/") + c.fixture), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An empty file would give no asset either, so a fixture that could not be read must stop the
    // test here.
    ASSERT_FALSE(bytes.empty());
    twtest::LogCapture log;
    bool loaded = true;
    // The kind decides the folder the bytes are copied to and the getter that reads them; the name
    // is 00000600 for each kind.
    if (!std::strcmp(c.kind, "trb")) {
      writeFile("data/game/occupants/network/sstrblk/00000600.trb", bytes);
      loaded = !block(0x600).isEmpty();
    } else if (!std::strcmp(c.kind, "vpt")) {
      writeFile("data/game/vehicles/paths/00000600.vpt", bytes);
      loaded = !path(0x600).isEmpty();
    } else {
      writeFile("data/game/vehicles/00000600.vcl", bytes);
      AssetPtr<SSVehicleAttrib> v;
      loaded = SSStrtSimLayer::GetVehicleAttrib(SSStrtSimLayer::MakeVehicleAttribPath(0x600), v);
      v.release();
    }
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(log.contains("00000600." + std::string(c.kind) + "' line " + std::to_string(c.line) + ":")) << log.text();
  }
}

}  // namespace
