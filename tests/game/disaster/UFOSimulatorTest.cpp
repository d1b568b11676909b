// Saucers and their group on a started 64-cell city: the instruction queue,
// legs and clearance, hover and beam, arrival, wandering off, the group's
// ownership and size.
#include "tests/game/disaster/UFOTestSupport.h"

#include <cmath>

#include "game/land/tarnwick_goterrainlayer.h"

namespace citytest {

namespace {

using Instr = goUFOSimulator::InstructionData;

class VaporizedLog : public Object {
public:
  VaporizedLog() { GlobalEventManager::get()->addListener<&VaporizedLog::on>(this); }
  ~VaporizedLog() override { GlobalEventManager::get()->removeListeners(this); }
  e_evResult on(const evUFOBuildingVaporized* e) {
    cells.push_back({e->x, e->z});
    return EV_RESULT_NONE;
  }
  std::vector<std::pair<int, int>> cells;
};

class UFOSimulatorTest : public UFOCityTest {
protected:
  void TearDown() override {
    for (goUFOSimulator* u : loose) {
      u->Shutdown();
      u->destroy();
    }
    UFOCityTest::TearDown();
  }
  // A saucer of the test's own at p (unarmed: it draws no shots).
  goUFOSimulator* saucer(Vec3f p) {
    goUFOSimulator* u = new goUFOSimulator;
    EXPECT_TRUE(u->Init(p, false, 0, 0));
    loose.push_back(u);
    return u;
  }
  static Instr instr(int32_t type, Vec3f p = {0, 0, 0}) {
    Instr i;
    i.type = type;
    i.position = p;
    return i;
  }
  // The terrain's height under a world point, in world units.
  float ground(float x, float z) const {
    uint8_t a = 0;
    city->GetTerrainLayer()->GetVertexAltitude(uint32_t(x) / 256, uint32_t(z) / 256, a);
    return float(a) * 256.0f;
  }
  static float horizontal(const Vec3f& a, const Vec3f& b) { return std::hypot(a.x - b.x, a.z - b.z); }

  std::vector<goUFOSimulator*> loose;
};

TEST_F(UFOSimulatorTest, AttackFromIdleFliesLegsHoversBeamsAndClimbs) {
  goBuilding* b = building(2, 2, 40, 40);
  ASSERT_TRUE(city->GetOccupantManager(0)->InsertOccupant(b));
  disown(b);
  VaporizedLog log;
  const float g = ground(41 * 256.0f, 41 * 256.0f);
  goUFOSimulator* u = saucer({1000.0f, g + 30000.0f, 1000.0f});
  ASSERT_FALSE(u->HasInstruction());
  ASSERT_TRUE(u->AddInstruction(instr(goUFOSimulator::kInstrAttack, {41 * 256.0f, 0.0f, 41 * 256.0f})));

  // [leg of the approach, the rest of the approach 2,560 above the point, the attack]
  const auto& q = u->GetInstructions();
  ASSERT_EQ(q.size(), 3u);
  EXPECT_EQ(q[0].type, goUFOSimulator::kInstrMove);
  EXPECT_NEAR(horizontal(q[0].position, u->GetPosition()), 1200.0f, 0.5f);
  EXPECT_GE(q[0].position.y, ground(q[0].position.x, q[0].position.z) + 7680.0f);
  EXPECT_EQ(q[1].type, goUFOSimulator::kInstrMove);
  EXPECT_EQ(q[1].position, (Vec3f{41 * 256.0f, 2560.0f, 41 * 256.0f}));
  EXPECT_EQ(q[2].type, goUFOSimulator::kInstrAttack);

  // Every leg is at most 1,200 long and at least 7,680 above the terrain.
  int legs = 0, ms = 0, arrivedAt = -1;
  Vec3f legStart = u->GetPosition();
  while (log.cells.empty() && ms < 120000) {
    const Instr cur = q.front();
    u->Tick(20000);
    ms += 20;
    if (cur.type == goUFOSimulator::kInstrMove && (q.empty() || q.front().position != cur.position)) {
      ++legs;
      EXPECT_LE(horizontal(cur.position, legStart), 1200.5f);
      EXPECT_GE(cur.position.y, ground(cur.position.x, cur.position.z) + 7680.0f);
      legStart = u->GetPosition();
    }
    if (cur.type == goUFOSimulator::kInstrAttack && !cur.arrived && q.front().arrived) {
      arrivedAt = ms;
      // Hovering 4,096 above the roof, over the middle of the building.
      EXPECT_EQ(u->GetPosition(), (Vec3f{41 * 256.0f, g + 4096.0f + float(b->SizeInAnimCellsY()), 41 * 256.0f}));
      ASSERT_GE(q.size(), 2u);
      EXPECT_EQ(q[1].position, (Vec3f{41 * 256.0f, g + 4096.0f + float(b->SizeInAnimCellsY()) + 5120.0f, 41 * 256.0f}));
    }
  }
  EXPECT_GE(legs, 8);  // about 9,700 units of flight
  ASSERT_GE(arrivedAt, 0);
  ASSERT_EQ(log.cells.size(), 1u);
  EXPECT_EQ(log.cells[0], (std::pair<int, int>{41, 41}));
  EXPECT_NEAR(ms - arrivedAt, 5000, 40);
  // Then it climbs 5,120 before anything else.
  ASSERT_FALSE(q.empty());
  EXPECT_EQ(q.front().type, goUFOSimulator::kInstrMove);
  EXPECT_EQ(q.front().position.y, g + 4096.0f + float(b->SizeInAnimCellsY()) + 5120.0f);
}

TEST_F(UFOSimulatorTest, ArrivalCountsReachingOvershootingAndNoLongerNearing) {
  struct Case {
    Vec3f o, n, d;
    bool arrived;
  } cases[] = {
      {{0, 0, 0}, {10, 10, 10}, {10, 10, 10}, true},     // reached
      {{0, 0, 0}, {50, 50, 50}, {10, 10, 10}, true},     // overshot on every axis
      {{0, 0, 0}, {5, 5, 5}, {10, 10, 10}, false},       // on the way
      {{0, 0, 0}, {50, 5, 50}, {10, 10, 10}, false},     // overshot on two axes only
      {{0, 0, 0}, {-10, -10, -10}, {10, 10, 10}, true},  // moving away: no nearer
  };
  for (const Case& c : cases) EXPECT_EQ(goUFOSimulator::HasArrived(c.o, c.n, c.d), c.arrived);

  // One long frame carries the saucer far past a short move: it arrives on it.
  const float y = ground(5600.0f, 5600.0f) + 20000.0f;
  goUFOSimulator* u = saucer({5000.0f, y, 5000.0f});
  ASSERT_TRUE(u->AddInstruction(instr(goUFOSimulator::kInstrMove, {5600.0f, y, 5600.0f})));
  ASSERT_EQ(u->GetInstructionCount(), 1);
  u->Tick(2000000);
  EXPECT_EQ(u->GetPosition(), (Vec3f{5600.0f, y, 5600.0f}));
  EXPECT_FALSE(u->HasInstruction());
}

TEST_F(UFOSimulatorTest, QueueHoldsAtMost256) {
  goUFOSimulator* u = saucer({5000.0f, 20000.0f, 5000.0f});
  for (int i = 0; i < 256; ++i) ASSERT_TRUE(u->AddInstruction(instr(goUFOSimulator::kInstrHold)));
  EXPECT_FALSE(u->AddInstruction(instr(goUFOSimulator::kInstrHold)));
  EXPECT_EQ(u->GetInstructionCount(), 256);
}

TEST_F(UFOSimulatorTest, SixIdleLegsThenItFadesAndDeletesItself) {
  goUFOSimulator* u = new goUFOSimulator;  // detached: it owns itself
  ASSERT_TRUE(u->Init({5000.0f, 20000.0f, 5000.0f}, false, 0, 0));
  ASSERT_TRUE(layer->HasDisasterSimulator(u));
  int frames = 0;
  while (!u->HasInstruction() && frames < 10000) {
    u->Tick(100000);
    ++frames;
  }
  EXPECT_EQ(u->GetWanderCount(), 6);
  ASSERT_EQ(u->GetInstructionCount(), 1);
  EXPECT_EQ(u->GetInstructions().front().type, goUFOSimulator::kInstrLeave);
  const Vec3f at = u->GetPosition();
  int ms = 0;
  while (goUFOSimulator::allUFOsArray.contains(u) && ms < 10000) {
    EXPECT_EQ(u->GetPosition(), at);
    u->Tick(50000);
    ms += 50;
  }
  EXPECT_NEAR(ms, 3000, 60);
  EXPECT_FALSE(layer->HasDisasterSimulator(u));  // and ASan sees it freed exactly once
}

TEST_F(UFOSimulatorTest, OffMapPlacementAndUnknownInstructions) {
  goUFOSimulator* u = saucer({70000.0f, 20000.0f, 70000.0f});
  EXPECT_EQ(u->GetPosition().x, 0.0f);
  EXPECT_EQ(u->GetPosition().z, 0.0f);
  EXPECT_EQ(u->GetDestination().x, 256.0f);
  ASSERT_TRUE(u->AddInstruction(instr(42)));
  ASSERT_TRUE(u->AddInstruction(instr(goUFOSimulator::kInstrHold)));
  u->Tick(1000);
  ASSERT_EQ(u->GetInstructionCount(), 1);
  EXPECT_EQ(u->GetInstructions().front().type, goUFOSimulator::kInstrHold);
}

TEST_F(UFOSimulatorTest, DestroySoonLetsABeamFinish) {
  VaporizedLog log;
  goUFOSimulator* u = new goUFOSimulator;
  ASSERT_TRUE(u->Init({20 * 256.0f + 128.0f, ground(5120.0f, 5120.0f) + 4096.0f, 20 * 256.0f + 128.0f}, false, 0, 0));
  // Already over the point: the approach and the attack finish in a few frames.
  ASSERT_TRUE(u->AddInstruction(instr(goUFOSimulator::kInstrAttack, {20 * 256.0f + 128.0f, 0.0f, 20 * 256.0f + 128.0f})));
  for (int i = 0; i < 2000 && !(u->GetInstructions().front().type == goUFOSimulator::kInstrAttack &&
                                u->GetInstructions().front().arrived);
       ++i)
    u->Tick(20000);
  u->Tick(20000);  // the beam is on
  u->DestroySelfAsSoonAsPossible();
  ASSERT_EQ(u->GetInstructionCount(), 2);
  for (int i = 0; i < 400 && goUFOSimulator::allUFOsArray.contains(u); ++i) u->Tick(20000);
  EXPECT_FALSE(goUFOSimulator::allUFOsArray.contains(u));
  EXPECT_EQ(log.cells.size(), 1u);
}

TEST_F(UFOSimulatorTest, GroupSizeOwnershipAndLeastBusyOrders) {
  {
    goUFOGroupSimulator group;
    group.SetArmed(true);
    ASSERT_TRUE(group.SetCount(300));
    EXPECT_EQ(group.GetCount(), 256);
    EXPECT_EQ(goUFOSimulator::allUFOsArray.getCount(), 256);
  }
  EXPECT_TRUE(goUFOSimulator::allUFOsArray.isEmpty());

  goUFOGroupSimulator group;
  ASSERT_TRUE(group.SetCount(5));
  goUFOSimulator* first = group.GetUFO(0);
  goUFOSimulator* second = group.GetUFO(1);
  ASSERT_TRUE(group.SetCount(2));
  EXPECT_EQ(group.GetCount(), 2);
  EXPECT_EQ(group.GetUFO(0), first);
  EXPECT_EQ(group.GetUFO(1), second);
  EXPECT_EQ(goUFOSimulator::allUFOsArray.getCount(), 2);

  // The least busy saucer gets the order, the first on a tie.
  ASSERT_TRUE(first->AddInstruction(instr(goUFOSimulator::kInstrHold)));
  EXPECT_EQ(group.GetLeastBusyUFO(), second);
  const cRZRect map{0, 0, 64 * 256 - 1, 64 * 256 - 1};
  ASSERT_TRUE(group.AddInstructionMigrateToArea(map, -1, true));
  EXPECT_GE(second->GetInstructionCount(), 1);
  EXPECT_EQ(first->GetInstructionCount(), 1);

  // Taken out without destruction, a saucer belongs to itself.
  EXPECT_FALSE(group.AddUFOToGroup(second, false, false));
  EXPECT_EQ(group.GetCount(), 1);
  EXPECT_EQ(second->GetGroup(), nullptr);
  second->DestroySelfAsSoonAsPossible();
  second->Tick(1000);
  EXPECT_EQ(goUFOSimulator::allUFOsArray.getCount(), 1);
}

}  // namespace
}  // namespace citytest
