// The UFO visit on a started 64-cell city: the start from the menu through
// the attack to the all-clear, the monthly chance, the choice of targets and
// a building beamed twice.
#include "tests/game/disaster/UFOTestSupport.h"

#include "game/building/tarnwick_gopowerplant.h"
#include "game/building/tarnwick_gorewardbuilding.h"

namespace citytest {

namespace {

class UFODisasterTest : public UFOCityTest {
protected:
  void TearDown() override {
    goUFODisasterManager::mPercentageChanceOfUFOAttackEachMonthTimes100 = 33;
    UFOCityTest::TearDown();
  }
  // A building of class T, w by w cells, placed at (x, z); the city owns it.
  template <class T>
  T* place(unsigned w, unsigned x, unsigned z) {
    const Class* cls = &T::s_typeInfo;
    const std::string file = "ufo_" + std::to_string(cls->getId()) + "_" + std::to_string(w) + ".gvf";
    writeFile(file, std::string(cls->getScopedName()) + "::Data Piece { CellBoundsX = " + std::to_string(w) +
                        "; CellBoundsZ = " + std::to_string(w) + "; CellHeight = 2; }\n");
    T* b = hxCast<T>(cls->getAllocator()());
    EXPECT_NE(b, nullptr);
    m_owned.push_back(b);
    EXPECT_TRUE(b->Init(File::registerFilename(file.c_str(), true), city));
    b->SetLocationInCellCoords(x, z);
    b->SetOccupancyState(1);
    EXPECT_TRUE(city->GetOccupantManager(0)->InsertOccupant(b));
    disown(b);
    return b;
  }
  // A visit that only warns (a deferred start), for its target choice.
  goUFODisasterInstance* warningVisit() {
    goUFODisasterInstance* v = new goUFODisasterInstance;
    EXPECT_TRUE(v->Init(manager, kUFOVisitation_Attack, 0, true));
    return v;
  }
  std::vector<goUFODisasterInstance::cRZPoint> targets(goUFODisasterInstance* v) {
    goUFODisasterInstance::cRZPoint out[256];
    uint32_t count = 256;
    v->GetBuildingTargetList(out, count);
    return std::vector<goUFODisasterInstance::cRZPoint>(out, out + count);
  }
};

TEST_F(UFODisasterTest, MenuStartAttacksAtOnceAndEndsWithinSixHundredTicks) {
  const uint32_t today = city->GetSimDate().DayNumber();
  ASSERT_TRUE(layer->AttemptDisasterStart(kGZDISASTERID_UFO));
  EXPECT_EQ(manager->mDateOfLastAttack, today);
  EXPECT_EQ(layer->GetActiveCount(), 1);
  EXPECT_EQ(goUFOSimulator::allUFOsArray.getCount(), 6);  // max(3 x 0 + 6, 64 / 16 + 1)
  // A second start while the visit runs changes nothing.
  manager->mDateOfLastAttack = 7;
  EXPECT_FALSE(layer->AttemptDisasterStart(kGZDISASTERID_UFO));
  EXPECT_EQ(manager->mDateOfLastAttack, 7u);

  int seconds = 0;
  while ((layer->GetActiveCount() || layer->GetPendingCount()) && seconds < 700) {
    layer->_updateHost(DeltaTime(1.01f));  // one instance tick, a second of flight
    ++seconds;
  }
  EXPECT_LE(seconds, 602);
  EXPECT_EQ(layer->GetActiveCount() + layer->GetPendingCount(), 0);
  EXPECT_EQ(manager->mNumInstances, 0);
  // Saucers sent away before the end finish on their own or vanish soon after.
  for (int i = 0; i < 200 && !goUFOSimulator::allUFOsArray.isEmpty(); ++i) layer->_updateHost(DeltaTime(0.1f));
  EXPECT_TRUE(goUFOSimulator::allUFOsArray.isEmpty());
}

TEST_F(UFODisasterTest, MonthlyChanceWaitsNineThousandDaysAndIgnoresAFutureDate) {
  goUFODisasterManager::mPercentageChanceOfUFOAttackEachMonthTimes100 = 10000;
  const uint32_t today = city->GetSimDate().DayNumber();
  struct Case {
    uint32_t last;
    bool starts;
  } cases[] = {{today + 1, false}, {today - 9000, false}, {today - 9001, true}};
  for (const Case& c : cases) {
    manager->mDateOfLastAttack = c.last;
    manager->Tick();
    EXPECT_EQ(layer->GetPendingCount() == 1, c.starts) << c.last;
  }
  // The monthly start is deferred: warnings first, no saucer yet.
  EXPECT_EQ(layer->GetActiveCount(), 0);
  EXPECT_TRUE(goUFOSimulator::allUFOsArray.isEmpty());
}

TEST_F(UFODisasterTest, TargetsAreCappedPerCategory) {
  for (unsigned i = 0; i < 8; ++i) place<goCoalPowerPlant>(1, 2 + 3 * i, 2);
  goUFODisasterInstance* v = warningVisit();
  EXPECT_EQ(targets(v).size(), 2u);
}

TEST_F(UFODisasterTest, OrdinaryBuildingsAndLandmarksGiveNineAimedAtTheMiddle) {
  for (unsigned i = 0; i < 11; ++i) place<goBuilding>(1, 2 + 3 * i, 2);
  for (unsigned i = 0; i < 10; ++i) place<goLandmark>(2, 2 + 4 * i, 20);
  goUFODisasterInstance* v = warningVisit();
  const auto t = targets(v);
  ASSERT_EQ(t.size(), 9u);
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(t[i].z, 2);
  for (size_t i = 6; i < 9; ++i) {
    EXPECT_EQ(t[i].z, 21);  // anchor 20 plus half of 2
    EXPECT_EQ((t[i].x - 3) % 4, 0);
  }
}

TEST_F(UFODisasterTest, ABuildingBeamedTwiceIsDestroyedOnce) {
  place<goBuilding>(2, 30, 30);
  goUFODisasterInstance* v = warningVisit();
  EXPECT_TRUE(v->DestroyCell(31, 31));
  const int cost = v->Cost();
  EXPECT_FALSE(v->DestroyCell(31, 31));  // a ruin now
  EXPECT_EQ(v->NumberOfOccupantsDamaged(), 1);
  EXPECT_EQ(v->Cost(), cost);
  EXPECT_FALSE(v->DestroyCell(50, 50));  // nothing there
}

TEST_F(UFODisasterTest, AffectedCellsOnlyOnceAttacking) {
  goUFODisasterInstance* v = warningVisit();
  sIGZRectUint32 r;
  r.x1 = 9;
  EXPECT_FALSE(v->GetDirectlyAffectedCells(r));
  EXPECT_EQ(r.x1, 0u);
  uint32_t x = 0, z = 0;
  EXPECT_FALSE(v->GetLocation(x, z));
  EXPECT_EQ(x, 0xFFFFFFFFu);
}

}  // namespace
}  // namespace citytest
