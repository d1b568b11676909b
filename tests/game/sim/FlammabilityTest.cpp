// The flammability layer: the value formula, the lazy read, the scan, and a
// loaded city resuming its saved scan (a new scan when the grid is missing).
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

TEST_F(FlammabilityTest, ASavedGridResumesItsScanAMissingOneScansAnew) {
  startAt(32);
  put("Tarnwick::FixtureHome", 1, 1, 20, 2, 1, "Flammability = 100;");
  days(40);  // one scan over, the next part-way (past row 2)
  goFlammabilityLayer* f = flammability();
  ASSERT_EQ(f->mAverageFlam, 100);
  ASSERT_GT(f->mNextCellZ, 5u);
  ASSERT_GT(f->mCellCount, 0u);
  const uint32_t x = f->mNextCellX, z = f->mNextCellZ, total = f->mTotalFlam, count = f->mCellCount;
  // A cell behind the scan that holds 0 while its occupant burns: the layer
  // did not hear of the occupant.
  surface()->removeListeners(f);
  put("Tarnwick::FixtureHome", 1, 1, 2, 2, 1, "Flammability = 200;");
  uint8_t v = 0;
  {
    // The saved grid: the scan goes on where it stood, with its sums and
    // average, as in the live city.
    gvFileIter r(GV_READ);
    roundTrip(r, [&](gvFileIter& w) { ASSERT_TRUE(f->_postSaveObject(&w, nullptr, false)); });
    ASSERT_TRUE(f->_postLoadObject(&r, false));
    ASSERT_TRUE(f->_Init(false));
    EXPECT_EQ(f->mNextCellX, x);
    EXPECT_EQ(f->mNextCellZ, z);
    EXPECT_EQ(f->mTotalFlam, total);
    EXPECT_EQ(f->mCellCount, count);
    EXPECT_EQ(f->mAverageFlam, 100);
    ASSERT_TRUE(f->GetValue(20, 2, v));
    EXPECT_EQ(v, 100);
  }
  {
    // A save without the grid: a new grid, scanned anew from the corner, so
    // the saved scan position cannot leave its cells at 0 for a whole scan.
    gvFileIter r(GV_READ);
    roundTrip(r, [&](gvFileIter&) {});
    ASSERT_TRUE(f->_postLoadObject(&r, false));
    ASSERT_TRUE(f->_Init(false));
    EXPECT_EQ(f->mNextCellX + f->mNextCellZ + f->mTotalFlam + f->mCellCount + f->mAverageFlam, 0u);
    ASSERT_TRUE(f->GetValue(2, 2, v));
    EXPECT_EQ(v, 200);
  }
}

}  // namespace
}  // namespace simtest
