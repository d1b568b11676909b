// The aura layer: the cell terms, the class effects' reach and the record
// that undoes them, and the mayor rating's history.
#include <algorithm>

#include "game/core/tarnwick_gographinfo.h"
#include "game/sim/tarnwick_goresidentiallayer.h"
#include "game/sim/GridLayerFixture.h"

namespace simtest {
namespace {

class AuraTest : public GridCity {
protected:
  int64_t modifierSum() const {
    int64_t sum = 0;
    for (uint32_t x = 0; x < city->CellCountX(); x += 4)
      for (uint32_t z = 0; z < city->CellCountZ(); z += 4) sum += aura()->GetModifier(x, z);
    return sum;
  }
};

TEST(AuraTerms, TermsFollowTheirFactors) {
  EXPECT_EQ(goAuraLayer::PoliceTerm(0), 0);
  EXPECT_EQ(goAuraLayer::PoliceTerm(50), 10);
  EXPECT_EQ(goAuraLayer::PoliceTerm(100), 20);
  EXPECT_EQ(goAuraLayer::PoliceTerm(177), 5);
  EXPECT_EQ(goAuraLayer::PoliceTerm(255), -10);
  EXPECT_EQ(255 / goAuraLayer::mCrimeFactor, -63);
  EXPECT_EQ(32767 / goAuraLayer::mAirPollutionFactor, -109);
  EXPECT_EQ(goAuraLayer::EducationTerm(150), 40);
  EXPECT_EQ(goAuraLayer::EducationTerm(0), -80);
  EXPECT_EQ(goAuraLayer::EducationTerm(100), 0);
  EXPECT_EQ(goAuraLayer::LifeExpectancyTerm(89), 60);
  EXPECT_EQ(goAuraLayer::LifeExpectancyTerm(30), -60);
}

TEST_F(AuraTest, ReachFromTheCornerTouches441CellsAndRemovalUndoesIt) {
  startAt(64);
  goBuilding* hall = put("Tarnwick::goCityHall", 1, 1, 0, 0);
  EXPECT_EQ(modifierSum(), 441 * 3);
  EXPECT_EQ(aura()->GetModifier(4, 4), 48);  // a block wholly in reach: 16 x 3
  hall->SetOccupancyState(16);               // burnt in place
  remove(hall);
  EXPECT_EQ(modifierSum(), 0);
  // A class without an entry changes nothing.
  put("Tarnwick::goPoliceStation", 1, 1, 10, 10);
  EXPECT_EQ(modifierSum(), 0);
}

TEST_F(AuraTest, BlockAverageCountsBuildingCellsOnly) {
  startAt(64);
  put("Tarnwick::goCityHall", 1, 1, 20, 20);
  days(14);  // a full sweep of the blocks
  int8_t a = 0;
  aura()->GetValue(20, 20, a);
  // One building cell: the block's 48 plus that cell's terms, not divided.
  const goResidentialLayer* r = city->GetResidentialLayer();
  const int32_t terms = aura()->CellTerms(20, 20, goAuraLayer::EducationTerm(r->GetAgeCohortEQ(0, 89)),
                                          goAuraLayer::LifeExpectancyTerm(r->GetAgeCohortLE(0, 89)));
  EXPECT_EQ(a, std::clamp(48 + terms, -127, 127));
  aura()->GetValue(40, 40, a);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(aura()->GetHistory()->GetMaxValue(), 260u);
}

TEST_F(AuraTest, ALoadedCityRebuildsTheRecordNotTheGrid) {
  startAt(64);
  goBuilding* hall = put("Tarnwick::goCityHall", 1, 1, 10, 10);
  const int64_t with = modifierSum();
  {
    gvFileIter r(GV_READ);
    roundTrip(r, [&](gvFileIter& w) { ASSERT_TRUE(aura()->_postSaveObject(&w, nullptr, false)); });
    ASSERT_TRUE(aura()->_postLoadObject(&r, false));
    ASSERT_TRUE(aura()->Init(false));
    ASSERT_TRUE(aura()->SimulationBegin());
    EXPECT_EQ(modifierSum(), with);  // kept, not stamped twice
  }
  {
    // A save without its modifier grid: rebuilt from the occupants.
    gvFileIter r(GV_READ);
    roundTrip(r, [&](gvFileIter&) {});
    ASSERT_TRUE(aura()->_postLoadObject(&r, false));
    ASSERT_TRUE(aura()->Init(false));
    ASSERT_TRUE(aura()->SimulationBegin());
    EXPECT_EQ(modifierSum(), with);
  }
  remove(hall);  // the rebuilt record undoes the hall
  EXPECT_EQ(modifierSum(), 0);
}

TEST_F(AuraTest, HistoryOfANewCityStartsAt127) {
  startAt(32);
  uint32_t v = 0;
  ASSERT_NE(aura()->GetHistory(), nullptr);
  aura()->GetHistory()->GetMonthData(v);
  EXPECT_EQ(v, 127u);
}

}  // namespace
}  // namespace simtest
