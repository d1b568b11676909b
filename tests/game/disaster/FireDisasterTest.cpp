// Fire: the spiral search and the surround strips against brute force, the
// single-precision spread and wait figures at the program's and a city's
// pace, a pace outside its ranges, coverage deciding the levels,
// the limit of 20 fires, the shared sound's volume, a burning occupant
// that disappears, and a ruin that does not catch fire again.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include "game/disaster/DisasterTestSupport.h"

#include <array>
#include <cstdlib>
#include <set>
#include <string>

#include "game/disaster/tarnwick_goexplosionsimulator.h"
#include "game/disaster/tarnwick_gofiredisaster.h"
#include "snd/sndHandle.h"
#include "snd_audx/sndHeadless.h"
#include "support/TestEnv.h"

namespace disastertest {
namespace {

// The square spiral from (sx, sz) walked cell by cell far enough to cover
// the bounds, keeping the cells inside them.
std::vector<std::pair<int, int>> bruteSpiral(int sx, int sz, int x0, int z0, int x1, int z1) {
  std::vector<std::pair<int, int>> out;
  auto keep = [&](int x, int z) {
    if (x >= x0 && x <= x1 && z >= z0 && z <= z1) out.push_back({x, z});
  };
  if (sx < x0 || sx > x1 || sz < z0 || sz > z1) return out;
  keep(sx, sz);
  int x = sx, z = sz;
  const int dirs[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
  const int reach = 2 * ((x1 - x0) + (z1 - z0)) + 4;
  for (int run = 0; run < 4 * reach; ++run) {
    const int len = run / 2 + 1;
    for (int i = 0; i < len; ++i) {
      x += dirs[run % 4][0];
      z += dirs[run % 4][1];
      keep(x, z);
    }
  }
  return out;
}

TEST(FireSearch, SpiralYieldsTheBruteForceSpiralInsideTheBounds) {
  const struct {
    int sx, sz, x0, z0, x1, z1;
  } cases[] = {{5, 5, 0, 0, 9, 9},   {0, 0, 0, 0, 9, 9},   {9, 9, 0, 0, 9, 9},    {0, 9, 0, 0, 9, 9},
               {9, 0, 0, 0, 9, 9},   {3, 0, 0, 0, 31, 0},  {0, 7, 0, 0, 0, 20},   {0, 0, 0, 0, 0, 0},
               {4, 2, 3, 1, 12, 4},  {12, 1, 3, 1, 12, 4}, {2, 2, 3, 3, 8, 8},    {62, 1, 0, 0, 63, 63}};
  for (const auto& c : cases) {
    SpiralIterator it;
    it.SetBounds(c.x0, c.z0, c.x1, c.z1);
    it.Start(c.sx, c.sz);
    std::vector<std::pair<int, int>> got;
    int x = 0, z = 0;
    while (it.Next(x, z)) got.push_back({x, z});
    EXPECT_TRUE(it.IsFinished());
    EXPECT_EQ(got, bruteSpiral(c.sx, c.sz, c.x0, c.z0, c.x1, c.z1))
        << "start " << c.sx << "," << c.sz << " bounds " << c.x0 << "," << c.z0 << "-" << c.x1 << "," << c.z1;
    // The same cells a straight piece of a run at a time, each piece one step apart.
    SpiralIterator runs;
    runs.SetBounds(c.x0, c.z0, c.x1, c.z1);
    runs.Start(c.sx, c.sz);
    std::vector<std::pair<int, int>> pieces;
    int dx = 0, dz = 0;
    uint32_t count = 0;
    while (runs.NextRun(x, z, dx, dz, count)) {
      ASSERT_GE(count, 1u);
      EXPECT_EQ(std::abs(dx) + std::abs(dz), count > 1 ? 1 : 0);
      for (uint32_t i = 0; i < count; ++i) pieces.push_back({x + int(i) * dx, z + int(i) * dz});
    }
    EXPECT_EQ(pieces, got) << "runs from " << c.sx << "," << c.sz;
  }
}

TEST(FireSearch, SurroundStripsCoverTheClippedRingOnce) {
  const struct {
    sIGZRectUint32 rect;
    uint32_t n;
  } cases[] = {{{10, 10, 12, 11}, 2}, {{0, 0, 1, 1}, 2}, {{1, 5, 1, 5}, 2}, {{30, 30, 31, 31}, 2}, {{0, 0, 31, 31}, 2}};
  for (const auto& c : cases) {
    sIGZRectUint32 strips[4];
    uint32_t count = 9;
    goFireDisasterManager::ComputeSurroundStrips(c.rect, c.n, 31, 31, strips, count);
    std::multiset<std::pair<uint32_t, uint32_t>> got;
    for (uint32_t s = 0; s < count; ++s)
      for (uint32_t x = strips[s].x0; x <= strips[s].x1; ++x)
        for (uint32_t z = strips[s].z0; z <= strips[s].z1; ++z) got.insert({x, z});
    // The ring's cells: on the map, at Chebyshev distance n, on a side that is not clipped.
    std::multiset<std::pair<uint32_t, uint32_t>> want;
    const bool right = c.rect.x1 + c.n <= 31, left = c.n <= c.rect.x0, bottom = c.rect.z1 + c.n <= 31,
               top = c.n <= c.rect.z0;
    const uint32_t X0 = left ? c.rect.x0 - c.n : 0, Z0 = top ? c.rect.z0 - c.n : 0;
    const uint32_t X1 = std::min(c.rect.x1 + c.n, 31u), Z1 = std::min(c.rect.z1 + c.n, 31u);
    for (uint32_t x = X0; x <= X1; ++x)
      for (uint32_t z = Z0; z <= Z1; ++z)
        if ((right && x == X1) || (left && x == X0) || (bottom && z == Z1) || (top && z == Z0)) want.insert({x, z});
    EXPECT_EQ(got, want) << c.rect.x0 << "," << c.rect.z0;
  }
}

// A city's pace as the game's data sets it.
void setPace(goFireDisasterManager& m, int minWait, int maxWait, std::array<int, 3> most, std::array<int, 3> least) {
  m.m_minTimePerLevelChange = minWait;
  m.m_maxTimePerLevelChange = maxWait;
  for (int i = 0; i < 3; ++i) {
    m.m_maxSpreadPercentage[i] = most[size_t(i)];
    m.m_minSpreadPercentage[i] = least[size_t(i)];
  }
}

TEST(FireFigures, SpreadAndWaitsInSinglePrecisionAtTheProgramsAndTheDatasPace) {
  goFireDisasterManager m;
  ASSERT_TRUE(m.StaticInit());
  const struct {
    bool data;
    int level;
    uint8_t coverage;
    int percent;
  } spread[] = {{false, 2, 0, 95}, {false, 2, 255, 15}, {false, 0, 255, 0}, {false, 0, 128, 9}, {false, 1, 128, 27},
                {false, 2, 128, 54}, {false, 0, 0, 20},  {true, 0, 0, 0},    {true, 1, 0, 1},     {true, 1, 128, 0},
                {true, 2, 0, 3},     {true, 2, 128, 1},  {true, 2, 255, 1}};
  const struct {
    bool data, grows;
    uint8_t flammability;
    int wait;
  } waits[] = {{false, true, 0, 40}, {false, false, 0, 10}, {false, true, 255, 9}, {false, false, 255, 40},
               {true, true, 0, 12},  {true, false, 0, 4},   {true, true, 200, 5},  {true, false, 255, 12}};
  for (const bool data : {false, true}) {
    if (data) setPace(m, 4, 12, {0, 1, 3}, {0, 0, 1});
    for (const auto& s : spread) {
      if (s.data != data) continue;
      EXPECT_EQ(m.SpreadPercentage(s.level, s.coverage), s.percent) << data << " " << s.level << " " << int(s.coverage);
    }
    for (const auto& w : waits) {
      if (w.data != data) continue;
      EXPECT_EQ(m.LevelWait(w.grows, w.flammability), w.wait) << data << " " << w.grows << " " << int(w.flammability);
    }
  }
}

TEST(FireFigures, APaceOutsideItsRangesIsNamedAndInitReplacesIt) {
  const struct {
    int minWait, maxWait;
    std::array<int, 3> most, least;
    const char* faults;  // empty: within the ranges
  } cases[] = {
      {10, 40, {20, 50, 95}, {0, 5, 15}, ""},
      {4, 12, {0, 1, 3}, {0, 0, 1}, ""},
      {1, 255, {100, 100, 100}, {100, 0, 100}, ""},
      {0, 12, {0, 1, 3}, {0, 0, 1}, "MinTimePerLevelChange 0 and MaxTimePerLevelChange 12 must lie in 1 to 255 ticks"},
      {4, 256, {0, 1, 3}, {0, 0, 1}, "MinTimePerLevelChange 4 and MaxTimePerLevelChange 256 must lie in 1 to 255 ticks"},
      {13, 12, {0, 1, 3}, {0, 0, 1}, "MinTimePerLevelChange 13 is above MaxTimePerLevelChange 12"},
      {4, 12, {0, 101, 3}, {-1, 0, 4},
       "MaxSpreadPercentage 0 and MinSpreadPercentage -1 at level 0 must lie in 0 to 100; MaxSpreadPercentage 101 and "
       "MinSpreadPercentage 0 at level 1 must lie in 0 to 100; MinSpreadPercentage 4 is above MaxSpreadPercentage 3 "
       "at level 2"},
  };
  for (const auto& c : cases) {
    goFireDisasterManager m;
    setPace(m, c.minWait, c.maxWait, c.most, c.least);
    EXPECT_EQ(m.PaceFaults(), c.faults);
    // Without a city: _Init only takes the pace in.
    ASSERT_TRUE(m._Init(true));
    if (*c.faults) {
      EXPECT_EQ(m.m_minTimePerLevelChange, goFireDisasterManager::sMinTimePerLevelChange) << c.faults;
      EXPECT_EQ(m.m_maxTimePerLevelChange, goFireDisasterManager::sMaxTimePerLevelChange);
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m.m_maxSpreadPercentage[i], goFireDisasterManager::sMaxSpreadPercentage[i]);
        EXPECT_EQ(m.m_minSpreadPercentage[i], goFireDisasterManager::minSpreadPercentage[i]);
      }
    } else {
      EXPECT_EQ(m.m_minTimePerLevelChange, c.minWait) << "a pace within the ranges is kept";
      EXPECT_EQ(m.m_maxSpreadPercentage[2], c.most[2]);
    }
    ASSERT_TRUE(m._Shutdown());
  }
}

class FireDisasterTest : public DisasterCity {
protected:
  void SetUp() override {
    DisasterCity::SetUp();
    fire = hxCast<goFireDisasterManager>(layer->GetDisasterManager(kGZDISASTERID_Fire));
    ASSERT_NE(fire, nullptr);
  }
  goFireDisasterManager* fire = nullptr;
};

TEST_F(FireDisasterTest, FullCoveragePutsAFireOutNoneBurnsItDown) {
  for (const bool covered : {true, false}) {
    SCOPED_TRACE(covered);
    if (covered) {
      ASSERT_TRUE(city->m_fireLayer->updateMaps(sIGZRectUint32(4, 8, 4, 8), 6, 32000, 32000));
    }
    const uint32_t x = covered ? 4 : 24;
    goBuilding* b = home(x, 8);
    ASSERT_NE(b, nullptr);
    uint8_t c = 0;
    city->m_fireLayer->GetValue(x, 8, c);
    ASSERT_EQ(c, covered ? 255 : 0);
    log->entries.clear();
    ASSERT_TRUE(fire->SetFire(b, 0));
    EXPECT_FALSE(fire->SetFire(b, 0)) << "already burning";
    ASSERT_EQ(log->count(0), 1);
    ASSERT_EQ(log->count(1), 1);
    auto* inst = hxCast<goFireDisasterInstance>(log->created()[0]);
    const int first = inst->GetNext();
    EXPECT_GE(first, 10);
    EXPECT_LT(first, 40);
    int ticks = 0;
    while (log->count(4) == 0 && ticks < 300) {
      tick();
      ++ticks;
    }
    ASSERT_EQ(log->count(4), 1);
    if (covered) {
      EXPECT_EQ(ticks, first + 1) << "out at its first change: weakening from level 0";
      EXPECT_EQ(at(x, 8), b);
      EXPECT_EQ(b->GetOccupancyState(), 1u);
      EXPECT_EQ(log->entries.back().cost, 0);
    } else {
      goBuilding* ruin = hxCast<goBuilding>(at(x, 8));
      ASSERT_NE(ruin, nullptr);
      EXPECT_NE(ruin, b);
      EXPECT_EQ(ruin->GetOccupancyState(), 16u) << "fire-damaged";
      EXPECT_GT(log->entries.back().cost, 0);
      // Nothing is left to burn in a ruin, burnt down or destroyed: no fire
      // (and no cost towards the relief) again and again on the same shell.
      EXPECT_FALSE(fire->SetFire(ruin, 0)) << "a burnt-down shell";
      ruin->SetOccupancyState(8);
      EXPECT_FALSE(fire->SetFire(ruin, 0)) << "a destroyed building";
      EXPECT_EQ(log->count(0), 1);
    }
  }
  EXPECT_EQ(fire->GetFireCount(), 0);
}

// At the city's pace a fire nobody fights changes its level after the
// pace's waits: a building burns down within three of them, and at level 0
// (no spread chance) it sets nothing around it alight.
TEST_F(FireDisasterTest, AFireKeepsTheCitysPace) {
  setPace(*fire, 4, 12, {0, 1, 3}, {0, 0, 1});
  goBuilding* b = home(24, 8);
  ASSERT_NE(home(25, 8), nullptr);
  ASSERT_TRUE(fire->SetFire(b, 0));
  auto* inst = hxCast<goFireDisasterInstance>(log->created()[0]);
  const int first = inst->GetNext();
  EXPECT_GE(first, 4);
  EXPECT_LT(first, 12);
  for (int t = 0; t <= first; ++t) tick();
  EXPECT_EQ(inst->GetLevel(), 1);
  EXPECT_EQ(fire->GetFireCount(), 1) << "no spread from level 0";
  const int wait = fire->LevelWait(true, fire->Flammability(24, 8));
  EXPECT_EQ(inst->GetNext(), wait);
  int ticks = 0;
  while (log->count(4) == 0 && ticks < 100) {
    tick();
    ++ticks;
  }
  EXPECT_EQ(ticks, 2 * (wait + 1)) << "level 2, then burnt down";
  EXPECT_EQ(hxCast<goBuilding>(at(24, 8))->GetOccupancyState(), 16u);
}

TEST_F(FireDisasterTest, AStartLooksOnlyAtCellsTheRecordKeepsBurnable) {
  // The record after changes equals a fresh look at every cell.
  auto recordMatches = [&] {
    for (uint32_t x = 0; x < 32; ++x)
      for (uint32_t z = 0; z < 32; ++z)
        if (fire->CellMayBurn(x, z) != fire->MayBurn(at(x, z))) return ::testing::AssertionFailure() << x << "," << z;
    return ::testing::AssertionSuccess();
  };
  ASSERT_NE(home(3, 3, 0), nullptr);
  ASSERT_NE(home(9, 4, 0, 2, 2), nullptr);
  EXPECT_FALSE(fire->AttemptDisasterStart()) << "nothing on the map can burn";
  EXPECT_TRUE(recordMatches());
  // Placed after the record was built: the insertion renews its cells.
  goBuilding* big = home(20, 20, 150, 2, 2);
  ASSERT_NE(big, nullptr);
  for (uint32_t x = 20; x <= 21; ++x)
    for (uint32_t z = 20; z <= 21; ++z) EXPECT_TRUE(fire->CellMayBurn(x, z)) << x << "," << z;
  EXPECT_TRUE(fire->AttemptDisasterStart());
  EXPECT_TRUE(fire->IsBurning(big));
  for (goDisasterInstance* i : log->created()) fire->StopInstance(i);
  // Replaced by a kind that cannot burn: the removal and insertion renew the cells.
  ASSERT_TRUE(surface()->RemoveOccupant(big));
  ASSERT_NE(home(20, 20, 0), nullptr);
  EXPECT_FALSE(fire->CellMayBurn(20, 20));
  EXPECT_FALSE(fire->CellMayBurn(21, 21));
  EXPECT_TRUE(recordMatches());
  EXPECT_FALSE(fire->AttemptDisasterStart());
}

TEST_F(FireDisasterTest, MoreThanTwentyFiresBlockStartsAndSpreads) {
  std::vector<goBuilding*> homes;
  for (unsigned i = 0; i < 21; ++i) homes.push_back(home(2 * (i % 11), 2 + 4 * (i / 11)));
  goBuilding* left = home(23, 20);
  goBuilding* right = home(25, 20);
  goBuilding* middle = home(24, 20);
  ASSERT_NE(middle, nullptr);
  for (goBuilding* b : homes) ASSERT_TRUE(fire->SetFire(b, 0));
  ASSERT_EQ(fire->GetFireCount(), 21);
  EXPECT_FALSE(fire->AttemptDisasterStart());
  EXPECT_FALSE(fire->Spread(homes[0], 100));
  fire->StopInstance(log->created()[0]);
  ASSERT_EQ(fire->GetFireCount(), 20);
  ASSERT_TRUE(fire->SetFire(middle, 0));  // 21 again: spreading refused
  EXPECT_FALSE(fire->Spread(middle, 100));
  fire->StopInstance(log->created()[1]);
  ASSERT_EQ(fire->GetFireCount(), 20);
  EXPECT_TRUE(fire->Spread(middle, 100)) << "exactly 20 may spread";
  EXPECT_TRUE(fire->IsBurning(left));
  EXPECT_TRUE(fire->IsBurning(right));
  EXPECT_EQ(fire->GetFireCount(), 22) << "one call sets several";
}

TEST_F(FireDisasterTest, OneSoundWhoseVolumeFollowsTheFiresOnScreen) {
  snd::HeadlessSound module;
  ASSERT_TRUE(module.running());
  const std::string fireSound = twtest::dataDir() + "/sound/sfx/disasters/disaster_fire.caf";
  city->m_sounds[kRaroDisasterFire] = File::registerFilename(fireSound.c_str(), false);
  view(0, 0, 4, 4);
  std::vector<goBuilding*> homes;
  for (unsigned i = 0; i < 10; ++i) homes.push_back(home(i == 0 ? 1 : 6 + 2 * i, i == 0 ? 1 : 20));
  for (goBuilding* b : homes) ASSERT_TRUE(fire->SetFire(b, 0));
  ASSERT_NE(fire->GetSound(), nullptr);
  EXPECT_EQ(module->getManagedCount(), 1) << "one sound for every fire";
  EXPECT_FLOAT_EQ(fire->GetSound()->getTargetVolume(), 0.0f) << "nothing on screen yet";
  EXPECT_TRUE(fire->GetSound()->isLooping());
  tick();  // the first visibility check
  EXPECT_EQ(fire->GetOnScreenCount(), 1);
  EXPECT_FLOAT_EQ(fire->GetSound()->getTargetVolume(), 0.5f);
  EXPECT_FLOAT_EQ(fire->GetSound()->getVolumeRate(), (0.5f - fire->GetSound()->getVolume()) / 0.5f)
      << "to 0.5 over half a second";
  // The last fire's end lets the sound fade out and go.
  for (goDisasterInstance* i : log->created()) fire->StopInstance(i);
  EXPECT_EQ(fire->GetSound(), nullptr);
  // It plays out its last pass silently, then the module lets it go.
  for (int frame = 0; frame < 3000 && module->getManagedCount(); ++frame) module->_execute(0.6f);
  EXPECT_EQ(module->getManagedCount(), 0);
}

TEST_F(FireDisasterTest, AFireWhoseOccupantWentEndsWithoutDamage) {
  goBuilding* b = home(10, 10);
  ASSERT_TRUE(fire->SetFire(b, 0));
  ASSERT_TRUE(surface()->RemoveOccupantAtCell(10, 10));
  goOccupant::ClearDestroyList();  // the occupant is freed: the fire's reference must not dangle
  tick();
  ASSERT_EQ(log->count(4), 1);
  EXPECT_EQ(log->entries.back().cost, 0);
  EXPECT_EQ(fire->GetFireCount(), 0);
  EXPECT_EQ(layer->GetActiveCount(), 0);
}

}  // namespace
}  // namespace disastertest
