// The flammability layer: the value formula, the lazy read, the scan, and a
// loaded city scanning its saved grid anew.
#include "game/sim/GridLayerFixture.h"
#include "game/sim/tarnwick_goordinancelayer.h"

namespace simtest {
namespace {

class FlammabilityTest : public GridCity {};

TEST_F(FlammabilityTest, ValueFromDataOrdinancesAndWater) {
  startAt(32);
  goBuilding* b = put("Tarnwick::FixtureHome", 1, 1, 4, 4, 1, "Flammability = 200;");
  ASSERT_NE(b, nullptr);
  ASSERT_NE(b->GetAttribData(), nullptr);
  ASSERT_EQ(b->GetAttribData()->m_flammability, 200);
  ASSERT_NE(put("Tarnwick::FixtureHome", 1, 1, 6, 6, 1, "Flammability = 240;"), nullptr);
  ASSERT_NE(put("Tarnwick::FixtureHome", 1, 1, 8, 8, 1, "Flammability = 0;"), nullptr);
  struct {
    uint32_t x, z;
    bool watered, ordinances;
    uint8_t expect;
  } cases[] = {
      {4, 4, true, false, 200}, {4, 4, false, false, 250}, {4, 4, true, true, 130}, {4, 4, false, true, 180},
      {6, 6, false, false, 255}, {8, 8, false, true, 0},    {10, 10, false, false, 0},
  };
  goOrdinanceLayer* ord = city->m_ordinanceLayer;
  for (const auto& c : cases) {
    plumbing->water.SetAll(c.watered);
    ord->SetOrdinance(goOrdinanceLayer::kOrdinance_LeafBurningBan, c.ordinances);
    ord->SetOrdinance(goOrdinanceLayer::kOrdinance_SmokeDetectors, c.ordinances);
    EXPECT_EQ(flammability()->calculateValue(c.x, c.z), c.expect)
        << c.x << "," << c.z << " water " << c.watered << " ordinances " << c.ordinances;
  }
}

TEST_F(FlammabilityTest, LazyReadOnlyAheadOfTheScan) {
  startAt(32);
  EXPECT_EQ(flammability()->GetCellsPerDay(), 34u);  // a scan ends after 31 days
  flammability()->mNextCellX = 4;
  flammability()->mNextCellZ = 9;
  // Cells placed without the layer hearing of it: only reads compute them.
  surface()->removeListeners(flammability());
  put("Tarnwick::FixtureHome", 1, 1, 5, 3, 1, "Flammability = 100;");
  put("Tarnwick::FixtureHome", 1, 1, 3, 9, 1, "Flammability = 100;");
  uint8_t v = 0;
  ASSERT_TRUE(flammability()->GetValue(5, 3, v));
  EXPECT_EQ(v, 100);
  ASSERT_TRUE(flammability()->GetValue(3, 9, v));
  EXPECT_EQ(v, 0);
  EXPECT_FALSE(flammability()->GetValue(32, 0, v));
}

TEST_F(FlammabilityTest, ScanAveragesTheBurnableCells) {
  startAt(32);
  put("Tarnwick::FixtureHome", 1, 1, 4, 4, 1, "Flammability = 100;");
  put("Tarnwick::FixtureHome", 1, 1, 9, 9, 1, "Flammability = 50;");
  days(32);
  EXPECT_EQ(flammability()->mAverageFlam, 75);
}

TEST_F(FlammabilityTest, ALoadedCityKeepsItsGridAndScansItAnew) {
  startAt(32);
  put("Tarnwick::FixtureHome", 1, 1, 20, 2, 1, "Flammability = 100;");
  days(40);  // one scan over, the next part-way (past row 2)
  goFlammabilityLayer* f = flammability();
  ASSERT_EQ(f->mAverageFlam, 100);
  ASSERT_GT(f->mNextCellZ, 5u);
  ASSERT_GT(f->mCellCount, 0u);
  // A cell behind the saved scan that holds 0 while its occupant burns: the
  // layer did not hear of the occupant (as when it came with the save).
  // The house at (20, 2) goes unheard too, so its cell keeps the saved 100.
  surface()->removeListeners(f);
  put("Tarnwick::FixtureHome", 1, 1, 2, 2, 1, "Flammability = 200;");
  ASSERT_TRUE(surface()->RemoveOccupantAtCell(20, 2));
  gvFileIter r(GV_READ);
  roundTrip(r, [&](gvFileIter& w) { ASSERT_TRUE(f->_postSaveObject(&w, nullptr, false)); });
  // The registered values stay as saved; the loaded city's layer starts.
  ASSERT_TRUE(f->_postLoadObject(&r, false));
  ASSERT_TRUE(f->_Init(false));
  EXPECT_EQ(f->mNextCellX, 0u);
  EXPECT_EQ(f->mNextCellZ, 0u);
  EXPECT_EQ(f->mTotalFlam, 0u);
  EXPECT_EQ(f->mCellCount, 0u);
  EXPECT_EQ(f->mAverageFlam, 0);
  uint8_t v = 0;
  ASSERT_TRUE(f->GetValue(20, 2, v));
  EXPECT_EQ(v, 100) << "the saved grid is kept till the scan renews it";
  ASSERT_TRUE(f->GetValue(2, 2, v));
  EXPECT_EQ(v, 200) << "a 0 is computed on its first read, not left for the next scan";
}

}  // namespace
}  // namespace simtest
