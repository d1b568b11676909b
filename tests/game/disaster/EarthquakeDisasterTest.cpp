// Earthquakes: magnitude levels, the fault line against its construction,
// the drawn line's ends, Preparedness, the warning timetable with the
// foreshock, a menu start striking at once, the view returning to rest, and
// damage only through anchor cells.
#include "game/disaster/DisasterTestSupport.h"

#include <cmath>

#include "game/disaster/tarnwick_goearthquakedisaster.h"
#include "math/Math.h"

namespace disastertest {
namespace {

// Sums the offsets the city posts to its view.
class ShakeSum : public Object {
public:
  // The running sum tells whether the view is back at rest: offsets that cancel out leave {0, 0}.
  // The sum alone can't tell a finished shake from none at all, so the count is kept beside it.
  e_evResult on(const goCity::geShakeCity* e) {
    sum = sum + e->offset;
    ++count;
    return EV_RESULT_HANDLED;
  }
  Vec2i sum{0, 0};
  int count = 0;
};

// The city reports to a member of this fixture, so the listener goes on after the base set-up has
// made the city and comes off before the base tear-down. Tests make an instance with make() and
// end it with drop(), or start one through the manager or layer and find it in the log.
class EarthquakeTest : public DisasterCity {
protected:
  void SetUp() override {
    DisasterCity::SetUp();
    quake = hxCast<goEarthquakeDisasterManager>(layer->GetDisasterManager(kGZDISASTERID_Earthquake));
    ASSERT_NE(quake, nullptr);
    city->addListener<&ShakeSum::on>(&shakes);
  }
  void TearDown() override {
    city->removeListeners(&shakes);
    DisasterCity::TearDown();
  }
  // An instance set up by hand (with warnings: it waits in stage 1); the
  // test holds one reference.
  goEarthquakeDisasterInstance* make(float magnitude, Vec3i start = {0, 0, 0}, Vec3i end = {31 * 256, 0, 20 * 256}) {
    auto* q = new goEarthquakeDisasterInstance;
    // The test's own reference is taken before Init and given back in drop(), so the fields can be
    // read for the whole test.
    q->AddRef();
    q->Init(quake, magnitude, start, end, start, true);
    return q;
  }
  void drop(goEarthquakeDisasterInstance* q) {
    // Stopping comes first because it still needs the instance; after Release the pointer must not
    // be used.
    quake->StopInstance(q);
    q->Release();
  }
  goEarthquakeDisasterManager* quake = nullptr;
  ShakeSum shakes;
};

TEST_F(EarthquakeTest, MagnitudeSetsTheLevel) {
  // The cases sit on both sides of each limit. Tenths are cut off, not rounded: 4.06 gives 40 and
  // stays at level 1, while 4.1 gives 41 and is level 2. In the same way 60 is still level 2 and
  // 61 is level 3.
  const struct {
    float magnitude;
    uint32_t times10;
    int level, demolition, radius;
  } cases[] = {{2.5f, 25, 1, 5000, 2}, {4.0f, 40, 1, 5000, 2}, {4.06f, 40, 1, 5000, 2}, {4.1f, 41, 2, 6000, 4},
               {6.0f, 60, 2, 6000, 4}, {6.1f, 61, 3, 7000, 6}, {8.5f, 85, 3, 7000, 6}};
  for (const auto& c : cases) {
    goEarthquakeDisasterInstance* q = make(c.magnitude);
    EXPECT_EQ(q->mMagnitudeTimes10, c.times10) << c.magnitude;
    EXPECT_EQ(q->mLevel, c.level) << c.magnitude;
    EXPECT_EQ(q->mEffectiveLevel, c.level) << c.magnitude;
    EXPECT_EQ(q->mDemolitionChanceTimes100, uint32_t(c.demolition)) << c.magnitude;
    EXPECT_EQ(q->mFireChanceTimes100, 3000u);
    drop(q);
  }
  ASSERT_TRUE(quake->StartEarthquake(0.0f, true));
  goEarthquakeDisasterInstance* q = hxCast<goEarthquakeDisasterInstance>(log->created().back());
  EXPECT_EQ(q->mMagnitudeTimes10, 25u) << "intensity 0";
  EXPECT_FALSE(quake->StartEarthquake(0.5f, false)) << "one earthquake at a time";
  EXPECT_FALSE(quake->AttemptDisasterStart());
}

// The construction written out: the line walked in double from the cell
// centres, a cumulative jitter of -1, 0 or +1 on x clamped to the map, then
// +k, -k across the line for each line cell.
std::vector<std::pair<int, int>> construct(int sx, int sz, int ex, int ez, int level, bool alongX, int side,
                                           RandomState rs) {
  // Both end cells count, so a line from (0, 5) to (31, 12) has max(31, 7) + 1 = 32 cells.
  const int dx = std::abs(ex - sx), dz = std::abs(ez - sz), n = std::max(dx, dz) + 1;
  // The longer axis moves a whole cell per step and the other by the ratio: for 31 by 7 cells,
  // stepX is 1 and stepZ is 7/31, about 0.23. Flat and upright lines are picked out first, and the
  // signs follow below because dx and dz are absolute.
  double stepX = sz == ez ? 1 : sx == ex ? 0 : dz < dx ? 1 : double(dx) / dz;
  double stepZ = sz == ez ? 0 : sx == ex ? 1 : dz < dx ? double(dz) / dx : 1;
  if (ex < sx) stepX = -stepX;
  if (ez < sz) stepZ = -stepZ;
  std::vector<std::pair<int, int>> cells;
  int jitter = 0;
  for (int i = 0; i < n; ++i) {
    // Exactly one draw per line cell, in line order; another number or order of draws would no
    // longer match the instance's. The state is a by-value copy, so replaying it leaves the global
    // generator alone.
    jitter += int(mt_rand(rs) % 3) - 1;
    const int x = int(std::floor(sx + 0.5 + i * stepX)) + jitter;
    // Only the stored x is clamped, not the jitter. At sx = 0 a first jitter of -1 gives x = -1,
    // stored as 0, and the -1 still carries into the next cell.
    cells.push_back({std::clamp(x, 0, side - 1), int(std::floor(sz + 0.5 + i * stepZ))});
  }
  // The bound is n and not cells.size(), because the loop appends to the vector and only line
  // cells may be widened. Level 3 adds offsets +1, -1, +2, -2 to each; level 1 adds none.
  for (int i = 0; i < n; ++i)
    for (int k = 1; k < level; ++k)
      for (int off : {k, -k}) {
        const int x = cells[i].first + (alongX ? 0 : off), z = cells[i].second + (alongX ? off : 0);
        // Widened cells off the map are dropped, whereas line cells are clamped onto it.
        if (x >= 0 && x < side && z >= 0 && z < side) cells.push_back({x, z});
      }
  return cells;
}

TEST_F(EarthquakeTest, FaultCellsFollowTheConstruction) {
  const struct {
    Vec3i start, end;
    float magnitude;
  } cases[] = {{{0, 0, 5 * 256}, {31 * 256 + 255, 0, 12 * 256}, 7.0f},   // mostly along x, widened along z
               {{0, 0, 2 * 256}, {9 * 256, 0, 31 * 256 + 255}, 5.0f},    // mostly along z, widened along x
               {{0, 0, 30 * 256}, {31 * 256, 0, 0}, 8.0f},                // toward smaller z, edge cells dropped
               {{0, 0, 31 * 256}, {31 * 256, 0, 31 * 256}, 3.0f}};        // flat, level 1: no widening
  for (const auto& c : cases) {
    goEarthquakeDisasterInstance* q = make(c.magnitude, c.start, c.end);
    // Copied after make() and right before the call, so that construct() replays the very draws
    // GetFaultLineCells makes.
    const RandomState before = Math::mtState;
    ASSERT_TRUE(q->GetFaultLineCells());
    const auto want = construct(c.start.x / 256, c.start.z / 256, c.end.x / 256, c.end.z / 256, q->mEffectiveLevel,
                                q->mbAlongX, 32, before);
    std::vector<std::pair<int, int>> got;
    for (uint32_t i = 0; i < q->mNumFaultCells; ++i) got.push_back({q->mFaultCells[i][0], q->mFaultCells[i][1]});
    // The order counts too: line cells first, then the widening.
    EXPECT_EQ(got, want) << c.magnitude;
    EXPECT_EQ(q->mNumLineCells, uint32_t(std::max(std::abs(c.end.x - c.start.x), std::abs(c.end.z - c.start.z)) / 256 + 1));
    drop(q);
  }
}

// A line of more cells than the array holds fills it; the widening then
// finds no room and writes nothing past it.
TEST_F(EarthquakeTest, AFaultLongerThanTheArrayFillsItAndStops) {
  constexpr uint32_t kRoom = goEarthquakeDisasterInstance::kMaxFaultCells;
  // The line is 3001 cells long on a 32-cell map, at level 3.
  goEarthquakeDisasterInstance* q = make(8.0f, {0, 0, 10 * 256}, {3000 * 256, 0, 10 * 256});
  ASSERT_GT(q->mEffectiveLevel, 1) << "a widened line";
  ASSERT_TRUE(q->GetFaultLineCells());
  EXPECT_EQ(q->mNumLineCells, kRoom);
  EXPECT_EQ(q->mNumFaultCells, kRoom);
  for (uint32_t i = 0; i < kRoom; ++i) {
    EXPECT_TRUE(q->mFaultCells[i][0] >= 0 && q->mFaultCells[i][0] < 32) << i;
    // The line is flat, so a cell widened along z would show up here as a z other than 10.
    EXPECT_EQ(q->mFaultCells[i][1], 10) << i;
  }
  drop(q);
}

TEST_F(EarthquakeTest, DrawnFaultLinesRunFromTheLeftEdgeAndEndOnTheMap) {
  const int W = 32 * 256, D = 32 * 256;
  // The lines are random, so the test checks what must hold for each draw instead of exact cells.
  for (int i = 0; i < 300; ++i) {
    Vec3i s{}, e{}, epi{};
    ASSERT_TRUE(quake->MakeRandomEarthquakePosition(s, e, epi));
    ASSERT_EQ(s.x, 0);
    ASSERT_TRUE(e.z >= 0 && e.z < D && e.x >= 0 && e.x < W) << e.x << "," << e.z;
    ASSERT_TRUE(e.x == W - 1 || e.z == 0 || e.z == D - 1) << "ends on the right, top or bottom edge";
    if (e.z < s.z) {
      EXPECT_EQ(epi.z, s.z) << "a line toward smaller z has its epicentre at its start";
      EXPECT_EQ(epi.x, 0);
    } else {
      EXPECT_TRUE(epi.z >= s.z && epi.z < e.z);
    }
  }
}

TEST_F(EarthquakeTest, PreparednessLowersTheLevelByOne) {
  // It must be set before make(), since the effective level is already fixed when Init returns.
  quake->mbEarthquakePrepOn = true;  // as StartEarthquake reads the ordinance
  goEarthquakeDisasterInstance* low = make(3.0f);
  EXPECT_EQ(low->mEffectiveLevel, 0);
  goBuilding* b = home(0, 5);
  // The fault is written by hand as the one cell under the home, so a miss can't come from where
  // the line runs.
  low->mFaultCells[0][0] = 0;
  low->mFaultCells[0][1] = 5;
  low->mNumFaultCells = low->mNumLineCells = 1;
  // Damage is a matter of chance, so one round would prove little. At 50 percent a round, 20
  // misses in a row would come up about once in a million.
  for (int i = 0; i < 20; ++i) low->DoPostEarthquakeDamage();
  EXPECT_EQ(at(0, 5), b) << "effective level 0 damages nothing";
  drop(low);
  goEarthquakeDisasterInstance* medium = make(5.0f);
  EXPECT_EQ(medium->mEffectiveLevel, 1);
  EXPECT_EQ(medium->mDemolitionChanceTimes100, 6000u) << "the medium chances stay";
  ASSERT_TRUE(medium->GetFaultLineCells());
  EXPECT_EQ(medium->mNumFaultCells, medium->mNumLineCells) << "no widening";
  drop(medium);
}

TEST_F(EarthquakeTest, WarningsComeOnTicks1To180AndTheForeshockLastsASecond) {
  goEarthquakeDisasterInstance* q = make(5.0f);  // medium: a foreshock of 1 pixel
  // Each stage is checked on its first tick and on the last tick before the next: 59 is still
  // stage 2, 60 is stage 3. The tick count n runs on from step to step.
  const struct {
    int tick;
    uint32_t stage;
  } steps[] = {{1, 2}, {59, 2}, {60, 3}, {119, 3}, {120, 4}, {179, 4}, {180, 5}};
  int n = 0;
  for (const auto& s : steps) {
    while (n < s.tick) {
      q->Tick();
      ++n;
      if (n == 60) {
        ASSERT_NE(q->mSimulator, nullptr);
        EXPECT_TRUE(q->mSimulator->IsRegistered());
        EXPECT_EQ(q->mSimulator->GetDurationMs(), 1000u) << "at least a second, not 500 ms";
        EXPECT_EQ(q->mSimulator->GetPixelDelta(), 1);
        // 40 frames of 33333 us are about 1.33 s, enough to outlast the 1000 ms foreshock.
        for (int f = 0; f < 40; ++f) q->mSimulator->Tick(33333);  // the foreshock ends; its event is ignored
        EXPECT_FALSE(q->mSimulator->IsRegistered());
      }
    }
    EXPECT_EQ(q->mStage, s.stage) << "tick " << s.tick;
  }
  EXPECT_TRUE(q->IsActive());
  EXPECT_EQ(shakes.sum, (Vec2i{0, 0}));
  drop(q);
  EXPECT_EQ(shakes.sum, (Vec2i{0, 0})) << "stopped mid-shake, the offset is taken back";
}

TEST_F(EarthquakeTest, AMenuStartStrikesAtOnceAndEndsAfterTheShake) {
  // 256 homes on every other cell both ways, so that a fault line drawn anywhere finds something
  // to wreck.
  for (unsigned x = 0; x < 32; x += 2)
    for (unsigned z = 0; z < 32; z += 2) home(x, z);
  ASSERT_TRUE(layer->AttemptDisasterStart(kGZDISASTERID_Earthquake));
  auto* q = hxCast<goEarthquakeDisasterInstance>(log->created().back());
  ASSERT_NE(q, nullptr);
  EXPECT_TRUE(q->IsActive()) << "struck inside Init";
  EXPECT_EQ(q->mTickerIds[0], uint32_t(-1)) << "no warning";
  EXPECT_EQ(layer->GetActiveCount(), 1);
  EXPECT_EQ(quake->mLastDisasterDate, city->GetSimDate().DayNumber());
  int frames = 0;
  // The frame limit, about 33 s, makes a shake that never ends fail the test instead of hanging
  // it.
  while (q->mStage == 5 && frames < 1000) {
    frame(33333);
    ++frames;
  }
  EXPECT_EQ(q->mStage, 6u);
  EXPECT_GT(shakes.count, 10);
  EXPECT_EQ(shakes.sum, (Vec2i{0, 0}));
  tick();  // the aftermath: the band along the fault line is wrecked, some of it set on fire
  ASSERT_EQ(log->count(4), 1);
  // The test holds no reference to this instance, so after the tick q is only compared, never
  // read. The cost comes from the log, which copied it when the change was reported.
  int quakeCost = 0;
  for (const auto& e : log->entries)
    if (e.inst == q && e.change == 4) quakeCost = e.cost;
  EXPECT_GT(quakeCost, 0);
  // The log's created instances include the quake itself, hence the minus one.
  EXPECT_EQ(layer->GetActiveCount(), int(log->created().size()) - 1) << "only the fires it set are left";
}

TEST_F(EarthquakeTest, AWideBuildingIsHitOnlyThroughItsAnchor) {
  goBuilding* wide = home(10, 10, 200, 3, 3);
  ASSERT_NE(wide, nullptr);
  goEarthquakeDisasterInstance* q = make(7.0f);
  // Both cells belong to the building, which covers 10 to 12 each way, but neither is its anchor
  // (10, 10). Both values of the flag are tried.
  for (int i = 0; i < 50; ++i) {
    q->DestoryOrBurnOccupantWithPossibleVisualEffects(11, 11, true);
    q->DestoryOrBurnOccupantWithPossibleVisualEffects(12, 10, false);
  }
  EXPECT_EQ(at(11, 11), wide);
  EXPECT_EQ(q->mNumDamaged, 0u);
  q->DestoryOrBurnOccupantWithPossibleVisualEffects(10, 10, true);
  EXPECT_NE(at(11, 11), wide);
  EXPECT_EQ(q->mNumDamaged, 1u);
  EXPECT_GT(q->mCost, 0u);
  drop(q);
}

TEST_F(EarthquakeTest, NoNaturalQuakeInTheFirst2880DaysNorAfterAFutureDate) {
  const uint32_t founded = quake->mLastDisasterDate;
  EXPECT_EQ(founded, city->GetSimDate().DayNumber());
  // The chance is static and outlives this test, so it is put back at the end. The checks in
  // between are EXPECTs, which let a failing run still reach that line.
  const uint32_t chance = goEarthquakeDisasterManager::mPercentageChanceOfEarthquakeEachMonthTimes100;
  goEarthquakeDisasterManager::mPercentageChanceOfEarthquakeEachMonthTimes100 = 10000;  // every monthly draw
  // Exactly 2880 days is still too early; the last case shows that 2881 is enough.
  city->m_simDate = founded + 2880;
  quake->Tick();
  EXPECT_EQ(log->count(0), 0);
  // The city's day is 1000 before the saved one. Subtracted as unsigned numbers that would wrap to
  // 4294966296 days, far over the limit, and a quake would start.
  quake->mLastDisasterDate = founded + 5000;  // a saved date in the future
  city->m_simDate = founded + 4000;
  quake->Tick();
  EXPECT_EQ(log->count(0), 0);
  quake->mLastDisasterDate = founded;
  city->m_simDate = founded + 2881;
  quake->Tick();
  EXPECT_EQ(log->count(0), 1);
  goEarthquakeDisasterManager::mPercentageChanceOfEarthquakeEachMonthTimes100 = chance;
}

}  // namespace
}  // namespace disastertest
