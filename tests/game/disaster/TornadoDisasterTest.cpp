// Tornadoes: six at most, a menu start showing its funnel at once, the end
// after exactly its cells (a diagonal step counting once), a wide building
// hit once, and the funnel leaving the map.
#include "game/disaster/DisasterTestSupport.h"

#include <cmath>

#include "game/disaster/tarnwick_gotornadodisaster.h"

namespace disastertest {
namespace {

// Runs tornadoes on a test city and checks how many may exist, how they start and what ends them.
// start() builds an instance directly instead of going through AttemptDisasterStart, so a test
// picks its cell, direction and length; runToEnd() then steps the layer until the shared log holds
// an entry of kind 4. Results are read from the instance, the manager's counters and the log.
class TornadoTest : public DisasterCity {
protected:
  void SetUp() override {
    DisasterCity::SetUp();
    tornado = hxCast<goTornadoDisasterManager>(layer->GetDisasterManager(kGZDISASTERID_Tornado));
    ASSERT_NE(tornado, nullptr);
  }
  // A tornado without warnings from a cell in a direction; the test holds a reference.
  goTornadoDisasterInstance* start(uint32_t x, uint32_t z, Vec3f dir, int cells, signed char intensity = 2) {
    auto* t = new goTornadoDisasterInstance;
    // Keeps the instance readable after its tornado has ended; the caller must Release it.
    t->AddRef();
    // Only x and z count, and they must not both be zero, or the division below has no valid
    // result.
    const float len = std::sqrt(dir.x * dir.x + dir.z * dir.z);
    t->Init(tornado, x, z, Vec3f{dir.x / len, 0, dir.z / len}, intensity, 0.512f, cells, 0, 0, false);
    return t;
  }
  // Frames of 1/30 s until the instance reported its end (or a limit).
  int runToEnd() {
    int frames = 0;
    // The count covers the whole log, so an end left over from an earlier run would stop this at 0
    // frames. The limit is 100 simulated seconds.
    while (log->count(4) == 0 && frames < 3000) {
      layer->_updateHost(DeltaTime(1.0f / 30.0f));
      ++frames;
    }
    return frames;
  }
  goTornadoDisasterManager* tornado = nullptr;
};

TEST_F(TornadoTest, SixRunAtOnceTheSeventhIsRefused) {
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(tornado->AttemptDisasterStart(true)) << i;
  EXPECT_EQ(tornado->mNumInstances, 6u);
  EXPECT_FALSE(tornado->AttemptDisasterStart(true));
  EXPECT_EQ(layer->GetPendingCount(), 6) << "warned, no funnel yet";
  for (goDisasterInstance* i : log->created()) EXPECT_FALSE(i->IsActive());
}

TEST_F(TornadoTest, AMenuStartShowsItsFunnelAtOnce) {
  ASSERT_TRUE(layer->AttemptDisasterStart(kGZDISASTERID_Tornado));
  auto* t = hxCast<goTornadoDisasterInstance>(log->created().back());
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(t->IsActive());
  EXPECT_EQ(t->mStage, 5u);
  for (uint32_t id : t->mTickerIds) EXPECT_EQ(id, 0u) << "no warning";
  ASSERT_NE(t->mSimulator.get(), nullptr);
  EXPECT_GE(t->mSimulator->GetPosition().z, float(t->mCellZ * 256)) << "never toward smaller z";
  EXPECT_EQ(tornado->mNumActive, 1u);
}

TEST_F(TornadoTest, ItEndsAfterExactlyItsCellsADiagonalStepCountingOnce) {
  const struct {
    Vec3f dir;
    int cells;
  } cases[] = {{{0, 0, 1}, 10}, {{1, 0, 1}, 8}};
  for (const auto& c : cases) {
    // Drops the previous case's end entry, without which runToEnd would return at once.
    log->entries.clear();
    goTornadoDisasterInstance* t = start(2, 2, c.dir, c.cells);
    ASSERT_TRUE(t->IsActive());
    runToEnd();
    EXPECT_EQ(log->count(4), 1);
    EXPECT_EQ(log->count(2), c.cells);
    EXPECT_EQ(t->mCellsTravelled, c.cells);
    EXPECT_EQ(t->mCellZ, uint32_t(2 + c.cells));
    // The diagonal case goes from (2, 2) to (10, 10) in 8 cells, not 16.
    EXPECT_EQ(t->mCellX, c.dir.x > 0 ? uint32_t(2 + c.cells) : 2u);
    t->Release();
  }
  EXPECT_EQ(tornado->mNumInstances, 0u);
  EXPECT_EQ(tornado->mNumActive, 0u);
}

TEST_F(TornadoTest, AWideBuildingInThePathIsHitOnce) {
  goBuilding* wide = home(5, 10, 200, 3, 3);
  ASSERT_NE(wide, nullptr);
  goTornadoDisasterInstance* t = start(6, 6, {0, 0, 1}, 12);
  runToEnd();
  EXPECT_EQ(t->mNumDamaged, 1u);
  EXPECT_GT(t->mCost, 0u);
  goBuilding* ruin = hxCast<goBuilding>(at(6, 11));
  ASSERT_NE(ruin, nullptr);
  // The old pointer is only compared, never followed, as the building may be gone.
  EXPECT_NE(ruin, wide);
  EXPECT_EQ(ruin->GetOccupancyState(), 8u);
  t->Release();
}

TEST_F(TornadoTest, AFunnelLeavingTheMapEndsTheTornado) {
  // From row 29 of 32, 50 cells cannot fit, so the edge must end it.
  goTornadoDisasterInstance* t = start(3, 29, {0, 0, 1}, 50);
  runToEnd();
  EXPECT_TRUE(t->mbRemoved);
  EXPECT_LT(t->mCellsTravelled, 50);
  EXPECT_EQ(t->mSimulator.get(), nullptr) << "the funnel ended itself";
  t->Release();
}

}  // namespace
}  // namespace disastertest
