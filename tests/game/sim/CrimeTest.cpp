// The crime layer: class effects and building kinds' own in reach, police
// and ordinances, the shuffled pass, undoing exactly what an occupant
// applied, and its grids in the saved game.
#include "game/sim/GridLayerFixture.h"
#include "game/sim/tarnwick_goordinancelayer.h"

namespace simtest {
namespace {

class CrimeTest : public GridCity {
protected:
  // Runs whole passes so every square is recomputed.
  void pass() { days(45); }
  // Every modifier element of the map.
  std::vector<int16_t> modifiers() const {
    std::vector<int16_t> out;
    for (uint32_t x = 0; x < city->CellCountX(); x += 2)
      for (uint32_t z = 0; z < city->CellCountZ(); z += 2) out.push_back(crime()->GetModifier(x, z));
    return out;
  }
  uint8_t crimeAt(uint32_t x, uint32_t z) const {
    uint8_t v = 0;
    crime()->GetValue(x, z, v);
    return v;
  }
};

TEST_F(CrimeTest, CasinoReachAndCourthouseCancel) {
  startAt(128);
  put("Tarnwick::goCasino", 1, 1, 50, 50);
  // 25 for every cell of (33..67, 33..67): a square fully inside holds 100.
  EXPECT_EQ(crime()->GetModifier(40, 40), 100);
  EXPECT_EQ(crime()->GetModifier(66, 66), 100);
  EXPECT_EQ(crime()->GetModifier(32, 32), 25);  // only (33, 33) of its square
  EXPECT_EQ(crime()->GetModifier(68, 68), 0);
  pass();
  EXPECT_EQ(crimeAt(40, 40), 25);
  EXPECT_EQ(crimeAt(10, 10), 0);
  // 17 x 17 squares of 25, 34 edge squares of 12, a corner of 6.
  EXPECT_EQ(crime()->mAverageCrime, 23);
  // A courthouse reaching the same squares: -20 per square, crime 0.
  put("Tarnwick::goCourthouse", 1, 1, 52, 52);
  EXPECT_EQ(crime()->GetModifier(50, 50), -20);
  pass();
  EXPECT_EQ(crimeAt(50, 50), 0);
}

TEST_F(CrimeTest, ABuildingsDataGivesItsCrime) {
  startAt(64);
  // Its data's "Crime" over (18..22, 18..22); the square of (20, 20) lies
  // inside, that of (22, 22) has one cell in, that of (24, 24) none.
  put("Tarnwick::goBuilding", 1, 1, 20, 20, 1, "Crime = [7, 2];");
  EXPECT_EQ(crime()->GetModifier(20, 20), 28);
  EXPECT_EQ(crime()->GetModifier(22, 22), 7);
  EXPECT_EQ(crime()->GetModifier(24, 24), 0);
  // Data without it: the class table, which has no building kinds.
  put("Tarnwick::goBuilding", 1, 1, 50, 50);
  EXPECT_EQ(crime()->GetModifier(50, 50), 0);
}

TEST_F(CrimeTest, GamblingRaisesCrimeWithoutCountingAndPoliceLowersIt) {
  startAt(32);
  ASSERT_TRUE(city->m_ordinanceLayer->SetOrdinance(goOrdinanceLayer::kOrdinance_Gambling, true));
  pass();
  EXPECT_EQ(crimeAt(8, 8), 20);  // (0 + 80) / 4
  EXPECT_EQ(crime()->mAverageCrime, 0);
  ASSERT_TRUE(city->m_ordinanceLayer->SetOrdinance(goOrdinanceLayer::kOrdinance_Gambling, false));
  // Police coverage is subtracted per cell and clamps at 0.
  put("Tarnwick::goCasino", 1, 1, 16, 16);
  ASSERT_TRUE(police()->DispatchCrew(15, 16));
  days(31);  // the police sweep shows the dispatch everywhere near it
  pass();
  EXPECT_EQ(crimeAt(16, 16), 0);
}

TEST_F(CrimeTest, PassLengthOnASmallMap) {
  startAt(32);
  EXPECT_EQ(crime()->GetSquaresPerDay(), 6u);  // 256 squares: 43 days a pass
}

TEST_F(CrimeTest, InsertionAndRemovalLeaveTheGridAsBefore) {
  startAt(64);
  const std::vector<int16_t> empty = modifiers();
  // Not occupied when inserted: nothing either way.
  goBuilding* building = put("Tarnwick::goCasino", 2, 2, 20, 20, 4);
  EXPECT_EQ(modifiers(), empty);
  remove(building);
  // Occupied, then burnt or abandoned in place, then removed.
  for (uint32_t after : {1u, 2u, 16u, 8u}) {
    SCOPED_TRACE(after);
    goBuilding* b = put("Tarnwick::goCasino", 2, 2, 20, 20);
    EXPECT_NE(modifiers(), empty);
    b->SetOccupancyState(after);
    remove(b);
    EXPECT_EQ(modifiers(), empty);
  }
}

TEST_F(CrimeTest, SimulationStartRebuildsTheModifiers) {
  startAt(64);
  put("Tarnwick::goCasino", 1, 1, 30, 30);
  const std::vector<int16_t> before = modifiers();
  ASSERT_TRUE(crime()->SimulationEnd());
  ASSERT_TRUE(crime()->SimulationBegin());
  EXPECT_EQ(modifiers(), before);
}

TEST_F(CrimeTest, GridsRoundTripMisfitsAreRefusedAbsentOnesRebuilt) {
  startAt(64);
  put("Tarnwick::goCasino", 1, 1, 30, 30);
  pass();
  const std::vector<int16_t> mods = modifiers();
  const uint8_t before = crimeAt(30, 30);
  ASSERT_GT(before, 0);
  {
    gvFileIter r(GV_READ);
    roundTrip(r, [&](gvFileIter& w) { ASSERT_TRUE(crime()->_postSaveObject(&w, nullptr, false)); });
    ASSERT_TRUE(crime()->_postLoadObject(&r, false));
    EXPECT_EQ(modifiers(), mods);
    EXPECT_EQ(crimeAt(30, 30), before);
  }
  {
    // A grid of a 128 map in a 64 city: a corrupt save.
    CellMapSized<uint8_t> wrong;
    ASSERT_TRUE(wrong.Create(128, 128, 1));
    gvFileIter r(GV_READ);
    roundTrip(r, [&](gvFileIter& w) { ASSERT_TRUE(CellGrid::Save(&w, "CellMap", wrong)); });
    EXPECT_FALSE(crime()->_postLoadObject(&r, false));
  }
  {
    // Nothing saved: the layer starts again with fresh grids and the
    // modifiers of the occupants present.
    gvFileIter r(GV_READ);
    roundTrip(r, [&](gvFileIter&) {});
    ASSERT_TRUE(crime()->_postLoadObject(&r, false));
    ASSERT_TRUE(crime()->Init(false));
    ASSERT_TRUE(crime()->SimulationBegin());
    EXPECT_EQ(modifiers(), mods);
  }
}

}  // namespace
}  // namespace simtest
