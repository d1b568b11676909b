// A vehicle's interpreter and motion without a city: scripts run, repeat
// and fail through the stacks (whose pushes are checked), a vehicle queues
// 28 micro units behind the back of the one ahead, gives up a wait after
// 40 s, weighs its edges by density, and shows the sprite of its heading
// and pitch.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "game/core/tarnwick_random.h"
#include "game/net/tarnwick_gotrafficlayer.h"
#include "gfx/sg/sgGridSorter.h"
#include "math/Math.h"
#include "street_sim/SSDependentVehicle.h"
#include "street_sim/SSRailVehicle.h"
#include "street_sim/SSVehicle.h"
#include "street_sim/StreetSimTestSupport.h"

using sstest::crlf;

namespace {

// Opens the vehicle's stacks and class-wide city members to the tests.
class Probe : public SSVehicle {
public:
  void setBack(float b) { m_backDistance = b; }
  void setDistanceToEnd(int d) { m_distanceToPathEnd = d; }
  void setKind(uint8_t kind) { m_networkKind = kind; }
  void setPitch(int8_t p) { m_pitch = p; }
  void startWait(SSVehiclePath* path) {
    tStateWait* w = PushFrame<tStateWait>();
    ASSERT_NE(w, nullptr);
    w->path = path;
    w->waited = 0;
    ASSERT_TRUE(PushFn(kWaitForPathClearance));
  }
  uint32_t animationDuration() { return TopFrame<tStatePlayAnimation>()->duration; }
  static void setCitySize(int32_t microX, int32_t microZ) {
    sCityXMicroUnits = microX;
    sCityZMicroUnits = microZ;
  }
  static void setCity(uint32_t lastX, uint32_t lastZ, Tarnwick::goTrafficLayer* traffic) {
    sCellCountXMinus1 = lastX;
    sCellCountZMinus1 = lastZ;
    spTrafficLayer = traffic;
  }
};

// Densities by cell; 0 elsewhere.
class DensityMap : public Tarnwick::goTrafficLayer {
public:
  void GetTrafficDensity(uint32_t x, uint32_t z, uint8_t& density, uint8_t) const override {
    auto it = cells.find({x, z});
    density = it == cells.end() ? 0 : it->second;
  }
  std::map<std::pair<uint32_t, uint32_t>, uint8_t> cells;
};

// A straight path whose block refuses every vehicle.
class ClosedPath : public SSVehicleStraightPath {
public:
  ClosedPath() : SSVehicleStraightPath(0, 0, 0, 256, 0, 0) {}
  bool EnterVehicle(SSVehicle*, int) override { return false; }
};

class VehicleInterpreterTest : public sstest::StreetSimTest {
protected:
  void TearDown() override {
    for (Probe* p : probes) p->destroy();
    Probe::setCity(0, 0, nullptr);
    Probe::setCitySize(0, 0);
    StreetSimTest::TearDown();
  }
  Probe* probe() {
    probes.push_back(new Probe);
    return probes.back();
  }
  HX_FILE_REF script(uint32_t id, const std::vector<std::string>& lines) {
    char name[64];
    std::snprintf(name, sizeof name, "data/game/script/%08x.psc", id);
    writeFile(name, crlf(lines));
    return SSStrtSimLayer::MakeScriptPath(id);
  }
  // Ticks until the stack runs empty; the number of ticks (limit + 1 when it did not).
  static int ticksToEnd(Probe* v, unsigned dt, int limit) {
    for (int i = 1; i <= limit; ++i) {
      v->Tick(dt);
      if (v->UpdateFnTop() < 0) return i;
    }
    return limit + 1;
  }
  std::vector<Probe*> probes;
};

TEST_F(VehicleInterpreterTest, ScriptsRepeatAndWaitTheirDrawnDurations) {
  // One wait of duration 0: each run takes a tick to finish the wait.
  const HX_FILE_REF once = script(0x71, {"1", "1 3", "0", "0", "0", "-"});
  struct Case {
    int repeat;
    int ticks;
  };
  for (const Case& c : {Case{1, 2}, Case{3, 4}, Case{0, 2}, Case{-4, 2}}) {
    SCOPED_TRACE(c.repeat);
    Probe* v = probe();
    ASSERT_EQ(v->StartScript(once, c.repeat), SSVehicle::kRunning);
    EXPECT_EQ(ticksToEnd(v, 1, 10), c.ticks);
    EXPECT_EQ(v->ParamStackSize(), 0u);
  }
  // Duration 1,000,000: the tick that starts the wait, then just over one
  // second of frames (eleven of a tenth).
  Probe* v = probe();
  v->StartScript(script(0x72, {"1", "1 3", "0", "1000000", "0", "-"}), 1);
  EXPECT_EQ(ticksToEnd(v, 100000, 20), 12);
  // draw(5, 2) is one of 3, 4, 5, 6; draw(5, 0) is 5.
  std::set<uint32_t> drawn;
  const HX_FILE_REF spread = script(0x73, {"1", "1 3", "0", "5", "2", "-"});
  for (int i = 0; i < 200; ++i) {
    Probe* w = probe();
    w->StartScript(spread, 1);
    w->Tick(0);
    drawn.insert(w->animationDuration());
  }
  EXPECT_EQ(drawn, (std::set<uint32_t>{3, 4, 5, 6}));
  Probe* fixed = probe();
  fixed->StartScript(script(0x74, {"1", "1 3", "0", "5", "0", "-"}), 1);
  fixed->Tick(0);
  EXPECT_EQ(fixed->animationDuration(), 5u);
}

TEST_F(VehicleInterpreterTest, AScriptThatCallsItselfFailsWhenItsFrameNoLongerFitsAndFreesEverything) {
  const HX_FILE_REF self = script(0x75, {"1", "2 5", "0", "0", "117", "1", "0", "-"});
  Probe* v = probe();
  ASSERT_EQ(v->StartScript(self, 1), SSVehicle::kRunning);
  EXPECT_LE(ticksToEnd(v, 1000, 20), 12);
  EXPECT_EQ(v->ParamStackSize(), 0u);
  // A script that does not load starts nothing.
  EXPECT_EQ(v->StartScript(SSStrtSimLayer::MakeScriptPath(0x76), 1), SSVehicle::kFailed);
  EXPECT_EQ(v->UpdateFnTop(), -1);
}

TEST_F(VehicleInterpreterTest, AVehicleKeepsMoreThan28BehindTheBackOfTheVehicleAhead) {
  struct Case {
    int gap;    // from the front to the back of the vehicle ahead
    int moved;  // in one tick of 100 micro units' travel
  };
  for (const Case& c : {Case{29, 1}, Case{30, 2}, Case{28, 0}, Case{500, 100}}) {
    SCOPED_TRACE(c.gap);
    Probe* ahead = probe();
    Probe* behind = probe();
    ahead->MakeCurrentPath(new SSVehicleStraightPath(0, 0, 0, 4096, 0, 0));
    behind->MakeCurrentPath(new SSVehicleStraightPath(0, 0, 0, 4096, 0, 0));
    ahead->setBack(float(1000 - c.gap));
    behind->SetVehicleAhead(ahead);  // both links, as a block makes them
    ASSERT_TRUE(ahead->SetFollowingVehicle(behind));
    behind->SetSpeed(1.0f);
    ASSERT_EQ(behind->MoveToPoint(2000, 0, 0, 1000), SSVehicle::kRunning);
    cTW3CityCoord before;
    behind->GetLocation(before);
    behind->Tick(100);
    cTW3CityCoord after;
    behind->GetLocation(after);
    EXPECT_EQ(after.x - before.x, c.moved);
    EXPECT_EQ(behind->CarriedDistance(), 0.0f);
  }
}

// A second move (a bus after its stop) goes on from the end of the path the
// first one ran, never from its start again: that would put the vehicle back
// behind the vehicles that follow it, whose links to it then dangle.
TEST_F(VehicleInterpreterTest, ASecondMoveGoesOnFromTheEndOfThePathTheFirstRan) {
  const HX_FILE_REF twice = script(0x77, {"2", "0 2", "1", "0", "-", "0 2", "1", "0", "-"});
  Probe* v = probe();
  SSVehiclePath* path = new SSVehicleStraightPath(0, 0, 0, 256, 0, 0);
  path->SetSpeed(1.0f);
  v->MakeCurrentPath(path);
  ASSERT_EQ(v->StartScript(twice, 1), SSVehicle::kRunning);
  int least = 0;
  for (int i = 0; i < 40 && v->UpdateFnTop() >= 0; ++i) {
    v->Tick(20);
    cTW3CityCoord at;
    v->GetLocation(at);
    if (at.x >= 256) least = 256;
    if (least) {
      EXPECT_GE(at.x, least) << "tick " << i;
    }
  }
  EXPECT_EQ(least, 256);
  // No next path without a city: the second move fails and the stack empties.
  EXPECT_EQ(v->UpdateFnTop(), -1);
}

// A move of no stages after the path has run finishes at once: a script of
// it repeated many times goes on over many ticks, a bounded number of
// instructions a tick, and a short repeat still ends.
TEST_F(VehicleInterpreterTest, InstructionsThatFinishAtOnceRunABoundedNumberATick) {
  const HX_FILE_REF none = script(0x78, {"1", "0 2", "0", "0", "-"});
  struct Case {
    int repeat;
    bool ends;  // within 60 ticks of 20
  };
  for (const Case& c : {Case{2000000000, false}, Case{100, true}}) {
    SCOPED_TRACE(c.repeat);
    Probe* v = probe();
    SSVehiclePath* path = new SSVehicleStraightPath(0, 0, 0, 256, 0, 0);
    path->SetSpeed(1.0f);
    v->MakeCurrentPath(path);
    ASSERT_EQ(v->StartScript(none, c.repeat), SSVehicle::kRunning);
    EXPECT_EQ(ticksToEnd(v, 20, 60) <= 60, c.ends);
  }
}

TEST_F(VehicleInterpreterTest, AFastVehiclePassesSeveralPointsInOneTick) {
  Probe* v = probe();
  v->MakeCurrentPath(new SSVehicleStraightPath(0, 0, 0, 100, 0, 0));
  v->SetSpeed(1.0f);
  ASSERT_EQ(v->MoveToPoint(100, 0, 0, 300), SSVehicle::kRunning);
  v->Tick(250);  // reaches the point with 150 left over
  EXPECT_EQ(v->UpdateFnTop(), -1);
  EXPECT_FLOAT_EQ(v->CarriedDistance(), 150.0f);
  EXPECT_EQ(v->MoveToPoint(200, 0, 0, 200), SSVehicle::kFinished);  // spent at once
  EXPECT_EQ(v->MoveToPoint(300, 0, 0, 100), SSVehicle::kRunning);   // 50 of 100 done
  cTW3CityCoord at;
  v->GetLocation(at);
  EXPECT_EQ(at.x, 250);
  EXPECT_FLOAT_EQ(v->LastMovementDist(), 100.0f + 100.0f + 50.0f);  // every step of the tick
}

// The motions off the network on a 16-cell city without terrain or
// occupants (altitude 0 everywhere): each reaches its end and pops itself.
TEST_F(VehicleInterpreterTest, FreeMotionsReachTheirEndsAndPopThemselves) {
  Probe::setCitySize(16 * 256, 16 * 256);
  const auto at = [](Probe* v) {
    cTW3CityCoord c;
    v->GetLocation(c);
    return c;
  };
  // On the water: 512 along x at 1 a microsecond, turning toward its heading.
  Probe* boat = probe();
  boat->ChangePosition(cTW3CityCoord(256, 256, 0));
  ASSERT_EQ(boat->OnWaterMoveToPoint(768, 256, 1.0f, false), SSVehicle::kRunning);
  boat->Tick(100);
  EXPECT_EQ(at(boat).x, 356);
  EXPECT_EQ(ticksToEnd(boat, 100, 10), 5);
  EXPECT_EQ(at(boat).x, 768);
  EXPECT_EQ(boat->OnWaterMoveToPoint(768, 256, 1.0f, false), SSVehicle::kFinished);  // already there
  // Over the terrain at height 512: it climbs toward 512 while it goes and
  // ends on the target, which is clamped into the city.
  Probe* copter = probe();
  copter->ChangePosition(cTW3CityCoord(1024, 1024, 0));
  ASSERT_EQ(copter->FollowTerrainMoveToPoint(99999, 1024, 512, 0, 1.0f), SSVehicle::kRunning);
  EXPECT_LT(ticksToEnd(copter, 200, 40), 40);
  EXPECT_EQ(at(copter).x, 16 * 256 - 1);
  EXPECT_EQ(at(copter).z, 1024);
  EXPECT_GT(at(copter).altitude, 256);
  EXPECT_LE(at(copter).altitude, 1024);  // it may overshoot between two looks ahead
  // Circling a quarter turn in the city, radius 200, climbing 800 a turn:
  // it stays on the circle and ends 200 higher.
  Probe* plane = probe();
  plane->ChangePosition(cTW3CityCoord(2048 + 200, 2048, 1000));
  ASSERT_EQ(plane->CircularMotionInCity(2048, 2048, SSVehicle::kPi / 2, 1.0f, 800.0f), SSVehicle::kRunning);
  for (int i = 0; i < 20 && plane->UpdateFnTop() >= 0; ++i) {
    plane->Tick(10);
    const cTW3CityCoord c = at(plane);
    const double r = std::hypot(double(c.x - 2048), double(c.z - 2048));
    EXPECT_NEAR(r, 200.0, 2.0) << i;
  }
  EXPECT_LT(ticksToEnd(plane, 10, 40), 40);
  EXPECT_NEAR(at(plane).altitude, 1200, 12);
  EXPECT_GT(at(plane).z, 2048 + 150);  // a quarter turn on: toward +z
  // At the centre there is no circle: done at once.
  EXPECT_EQ(plane->CircularMotion(at(plane).x, at(plane).z, 1.0f, 1.0f, 0, 0), SSVehicle::kFinished);
  // A circle leaving the city hides the vehicle and keeps turning.
  Probe* outside = probe();
  outside->ChangePosition(cTW3CityCoord(100, 100, 0));
  ASSERT_EQ(outside->CircularMotion(400, 100, 2 * SSVehicle::kPi, 1.0f, 0, 0), SSVehicle::kRunning);
  for (int i = 0; i < 100 && outside->IsVisible(); ++i) outside->Tick(20);
  EXPECT_FALSE(outside->IsVisible());
  EXPECT_EQ(outside->UpdateFnTop(), 0);
}

TEST_F(VehicleInterpreterTest, AWaitGivesUpOnTheFirstUpdateAfterFortySeconds) {
  Probe* v = probe();
  ClosedPath* closed = new ClosedPath;
  v->startWait(closed);
  for (int s = 1; s <= 40; ++s) v->Tick(1000000);
  EXPECT_EQ(v->UpdateFnTop(), 0);  // exactly 40 s: still waiting
  v->Tick(1);
  EXPECT_EQ(v->UpdateFnTop(), -1);
  closed->destroy();
}

TEST_F(VehicleInterpreterTest, RoadEdgesAreWeighedByTheDensityOfTheCellTheyLeadTo) {
  DensityMap* map = new DensityMap;
  DensityMap& traffic = *map;
  Probe::setCity(63, 63, map);
  tVPathGraphNode node;
  node.edges.resize(2);
  node.edges[0].endOrientation = 0;   // leaves toward -x: cell (4, 5)
  node.edges[1].endOrientation = 16;  // toward +x: cell (6, 5)
  Probe* v = probe();
  // Both 0: uniform.
  int first = 0;
  for (int i = 0; i < 400; ++i) first += v->SelectAnEdge(&node, 5, 5) == &node.edges[0];
  EXPECT_GT(first, 140);
  EXPECT_LT(first, 260);
  // 0 and 5: the first for r = 0, the second for r = 1 to 4.
  traffic.cells[{6, 5}] = 5;
  for (int i = 0; i < 50; ++i) {
    RandomState copy = SSStrtSimLayer::Random();
    const uint32_t r = RandomUint32Uniform(5, copy);
    EXPECT_EQ(v->SelectAnEdge(&node, 5, 5), &node.edges[r == 0 ? 0 : 1]) << r;
  }
  // Rail draws uniformly whatever the densities.
  v->setKind(1);
  for (int i = 0; i < 20; ++i) {
    RandomState copy = SSStrtSimLayer::Random();
    EXPECT_EQ(v->SelectAnEdge(&node, 5, 5), &node.edges[RandomUint32Uniform(2, copy)]);
  }
  // One edge is taken without a draw; none gives none.
  node.edges.resize(1);
  RandomState before = SSStrtSimLayer::Random();
  EXPECT_EQ(v->SelectAnEdge(&node, 5, 5), &node.edges[0]);
  EXPECT_EQ(RandomUint32Uniform(before), RandomUint32Uniform(SSStrtSimLayer::Random()));
  node.edges.clear();
  EXPECT_EQ(v->SelectAnEdge(&node, 5, 5), nullptr);
  Probe::setCity(0, 0, nullptr);
  map->destroy();
}

TEST_F(VehicleInterpreterTest, PitchFollowsTheClimbOverTheBody) {
  writeFile("data/game/vehicles/00000077.vcl", crlf({"0", "0 0 0", "32", "0 0 1", "0 0 1", "1000"}));
  struct Case {
    int dy;  // over 256 micro units of length
    int pitch;
  };
  for (const Case& c : {Case{0, 2}, Case{384, 4}, Case{256, 3}, Case{-384, 1}, Case{-667, 0}}) {
    SCOPED_TRACE(c.dy);
    Probe* v = probe();
    ASSERT_TRUE(v->Init(SSStrtSimLayer::MakeVehicleAttribPath(0x77)));
    v->MakeCurrentPath(new SSVehicleStraightPath(0, 0, 0, 256, c.dy, 0));
    v->setDistanceToEnd(0);
    v->setBack(float(v->Length()));
    v->ComputePitch();
    EXPECT_EQ(v->Pitch(), c.pitch);
  }
}

TEST_F(VehicleInterpreterTest, TheSpriteShowsTheHeadingTurnedByTheViewAndThePitchRow) {
  struct Case {
    int orientation, pitch, rotation, subAnim;
  };
  const Case kCases[] = {{0, 2, 0, 0},  {8, 2, 0, 8},   {16, 2, 0, 16}, {24, 2, 0, 24}, {0, 2, 1, 24},
                         {8, 2, 3, 16}, {0, 4, 0, 32},  {4, 4, 0, 33},  {12, 0, 0, 38}, {28, 1, 0, 44},
                         {20, 3, 0, 43}, {0, 0, 2, 38}};
  Probe* v = probe();
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.orientation) + " " + std::to_string(c.pitch) + " " + std::to_string(c.rotation));
    v->SetOrientation(uint8_t(c.orientation));
    v->setPitch(int8_t(c.pitch));
    sg::mCurrentRotation = sg::e_rotation(c.rotation);
    EXPECT_EQ(v->GetSubAnimId(), c.subAnim);
  }
  sg::mCurrentRotation = sg::kRotation0;
}

}  // namespace

// Vehicles of every kind, made by new or by their class, lie on a cache
// line (the frame pass reads their fields by line) and go back whole to
// their memory category (the sanitiser checks each release), among blocks
// of other sizes that leave the heap at every offset.
// The frame pass ticks a vehicle through PassTick, whose plain point step
// stands in for the interpreter's: tick for tick, a vehicle so ticked moves,
// turns, queues and ends its motions as one the interpreter ticks.
TEST_F(VehicleInterpreterTest, ThePassTickMovesAVehicleAsTheInterpreterDoes) {
  const HX_FILE_REF twice = script(0x79, {"2", "0 2", "1", "0", "-", "0 2", "1", "0", "-"});
  struct State {
    int x, y, z;
    float heading, carried, moved, back;
    int orientation, pitch, toEnd, fnTop, pathTop;
    bool operator==(const State&) const = default;
  };
  struct Case {
    const char* name;
    int targetZ;  // the point's z (0: straight ahead along the path)
    int gap;      // to the back of a vehicle ahead (0: none)
    bool script;  // a script of two moves along the path instead of one move
    unsigned dt;
  };
  const Case cases[] = {{"straight", 0, 0, false, 37},
                        {"turning", 600, 0, false, 23},
                        {"queued", 0, 140, false, 11},
                        {"script", 0, 0, true, 20}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<State> runs[2];
    for (int pass = 0; pass < 2; ++pass) {
      Probe* v = probe();
      SSVehiclePath* path = new SSVehicleStraightPath(0, 0, 0, k.script ? 256 : 4096, 0, 0);
      path->SetSpeed(1.0f);
      v->MakeCurrentPath(path);
      if (k.gap) {
        Probe* ahead = probe();
        ahead->MakeCurrentPath(new SSVehicleStraightPath(0, 0, 0, 4096, 0, 0));
        ahead->setBack(float(1000 - k.gap));
        v->SetVehicleAhead(ahead);
        ASSERT_TRUE(ahead->SetFollowingVehicle(v));
      }
      v->SetSpeed(1.0f);
      if (k.script)
        ASSERT_EQ(v->StartScript(twice, 1), SSVehicle::kRunning);
      else
        ASSERT_EQ(v->MoveToPoint(2000, 0, k.targetZ, 2000), SSVehicle::kRunning);
      for (int t = 0; t < 120 && v->UpdateFnTop() >= 0; ++t) {
        if (pass == 0) v->Tick(k.dt);
        else v->PassTick(k.dt);
        cTW3CityCoord at;
        v->GetLocation(at);
        runs[pass].push_back(State{at.x, at.altitude, at.z, v->Heading(), v->CarriedDistance(), v->LastMovementDist(),
                                   v->BackDistance(), v->Orientation(), v->Pitch(), v->DistanceToPathEnd(),
                                   v->UpdateFnTop(), v->PathTop()});
      }
    }
    ASSERT_EQ(runs[0].size(), runs[1].size());
    ASSERT_GT(runs[0].size(), 5u);
    for (size_t t = 0; t < runs[0].size(); ++t) EXPECT_TRUE(runs[0][t] == runs[1][t]) << "tick " << t;
  }
}

TEST(VehicleMemoryTest, VehiclesLieOnACacheLineAndReleaseWhole) {
  std::vector<Base*> made;
  std::vector<char*> between;
  for (int i = 0; i < 12; ++i) {
    between.push_back(new char[size_t(16 * (i + 1))]);
    made.push_back(new SSVehicle);
    made.push_back(new SSRailVehicle);
    made.push_back(new SSDependentVehicle);
    made.push_back(SSVehicle::s_allocClass());
  }
  for (Base* b : made) {
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % alignof(SSVehicle), 0u);
  }
  for (Base* b : made) b->destroy();
  for (char* c : between) delete[] c;
}
