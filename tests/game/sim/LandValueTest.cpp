// Land value layer and its tables on the fixture city: the centre-effect
// curve, the block value from its terms, the water closeness, the modifier
// record with its exact undo, the smoothing, the sweep's pace and the save form.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "game/building/tarnwick_gopark.h"
#include "game/building/tarnwick_goeqbuilding.h"
#include "game/building/tarnwick_gopolicestation.h"
#include "game/building/tarnwick_gopowerplant.h"
#include "game/city/tarnwick_gocity.h"
#include "game/land/tarnwick_gobuildinglayer.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/occupant/tarnwick_gooccupant.h"
#include "game/sim/FixtureCity.h"
#include "game/sim/tarnwick_golandvaluelayer.h"
#include "game/sim/tarnwick_gopollutionlayer.h"
#include "platform/memory/MemoryManager.h"

namespace simtest {
namespace {

class LandValueTest : public FixtureCity {
protected:
  goLandValueLayer* layer() { return city->m_landValueLayer; }
  void started() {
    startCity();
    ASSERT_NE(layer(), nullptr);
    ASSERT_TRUE(layer()->GetValueGrid().IsValid());
  }
  // Lifts every vertex 20 above a dry water table, then restarts the layer
  // so it reads the new land (no water, no hill anywhere).
  void dryLand() {
    goTerrainLayer* t = city->GetTerrainLayer();
    ASSERT_TRUE(t->SetWaterTable(0, 0, 32, 32, 0));
    ASSERT_TRUE(t->SetVertexAltitude(0, 0, 32, 32, 20));
    ASSERT_TRUE(layer()->SimulationEnd());
    ASSERT_TRUE(layer()->SimulationBegin());
  }
  // The four modifier grids, one after another.
  std::vector<int16_t> modGrids() {
    std::vector<int16_t> out;
    for (int c = 0; c < 4; ++c) {
      CellMapSized<int16_t>& g = layer()->GetModGrid(goLandValueLayer::tCategory(c));
      out.insert(out.end(), g.Data(), g.Data() + g.Count());
    }
    return out;
  }
};

TEST_F(LandValueTest, CentreEffectCurve) {
  started();
  struct Case {
    uint32_t population;
    uint8_t res, com, ind;
  };
  static const Case kCases[] = {
      {0, 45, 45, 10}, {57500, 55, 62, 31}, {1500000, 160, 210, 115}, {2600000, 166, 217, 122}, {3000000, 166, 217, 122},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.population);
    EXPECT_EQ(goLandValueLayer::doCCMaxCalc(goLandValueLayer::mResCCEffectList, c.population), c.res);
    EXPECT_EQ(goLandValueLayer::doCCMaxCalc(goLandValueLayer::mComCCEffectList, c.population), c.com);
    EXPECT_EQ(goLandValueLayer::doCCMaxCalc(goLandValueLayer::mIndCCEffectList, c.population), c.ind);
  }
  // Filled again, the tables are the same.
  layer()->StaticInit();
  EXPECT_EQ(goLandValueLayer::mResCCEffectList.getCount(), 22);
  EXPECT_EQ(goLandValueLayer::doCCMaxCalc(goLandValueLayer::mResCCEffectList, 57500), 55);
}

TEST_F(LandValueTest, BlockValueFromItsTerms) {
  started();
  dryLand();
  goBuildingLayer* b = city->GetBuildingLayer();
  const uint32_t x = b->GetCentreX() & ~1u, z = b->GetCentreZ() & ~1u;
  ASSERT_TRUE(city->GetZoneLayer()->SetValue(x, z, x + 1, z + 1, goZoneLayer::kLowDensityResidential));
  ASSERT_EQ(layer()->GetWaterCloseness(x, z), 0);
  layer()->SetCCMax(61, 61, 61);
  goPollutionLayer* p = city->m_pollutionLayer;
  struct Case {
    const char* what;
    uint32_t element;  // the pollution grid element of the block
    uint8_t value;
  };
  static const Case kCases[] = {
      {"no pollution, no crime", 0, 96},                            // trunc(62 x 1.55)
      {"neutral air and water, no crime", (400u << 15) | 100, 74},  // trunc(62 x 1.2)
      {"radioactive", 0x80000000u | (400u << 15) | 100, 12},        // trunc(62 x 0.2)
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    p->GetPollutionGrid().At(x, z) = c.element;
    layer()->ComputeBlock(x, z);
    EXPECT_EQ(layer()->GetValue(x + 1, z + 1), c.value);
  }
  // Unzoned land takes the other category: E = 0, B = 1, stored at least 1.
  const uint32_t ox = (x + 8) % 32, oz = z;
  p->GetPollutionGrid().At(ox, oz) = 0xFFFFFFFFu;  // fouled and radioactive
  layer()->ComputeBlock(ox, oz);
  EXPECT_EQ(layer()->GetValue(ox, oz), 1);
}

TEST_F(LandValueTest, WaterClosenessFallsByOneABlock) {
  started();
  dryLand();
  goTerrainLayer* t = city->GetTerrainLayer();
  ASSERT_TRUE(t->SetWaterTable(16, 16, 30, false));
  layer()->generateDistanceMap();
  // Each block: 4 - its distance in blocks (8 directions) to a wet block, 0 beyond 3.
  std::vector<std::pair<int, int>> wet;
  for (uint32_t bx = 0; bx < 16; ++bx)
    for (uint32_t bz = 0; bz < 16; ++bz)
      for (uint32_t k = 0; k < 4; ++k)
        if (t->IsWater(bx * 2 + (k & 1), bz * 2 + (k >> 1))) {
          wet.push_back({int(bx), int(bz)});
          break;
        }
  ASSERT_FALSE(wet.empty());
  for (int bx = 0; bx < 16; ++bx)
    for (int bz = 0; bz < 16; ++bz) {
      int r = 99;
      for (const auto& w : wet) r = std::min(r, std::max(std::abs(w.first - bx), std::abs(w.second - bz)));
      EXPECT_EQ(layer()->GetWaterCloseness(bx * 2, bz * 2), r <= 3 ? 4 - r : 0) << bx << "," << bz;
    }
}

TEST_F(LandValueTest, ModifierRecordUndoesExactlyAndSmoothingStaysBounded) {
  started();
  const std::vector<int16_t> before = modGrids();
  // The fixture park has no entry: nothing recorded either way.
  goBuilding* park = place(&FixturePark::s_typeInfo, 3, 3, 4, 4);
  ASSERT_NE(park, nullptr);
  EXPECT_TRUE(modGrids() == before);
  park->SetOccupancyState(16);
  ASSERT_TRUE(city->GetOccupantManager(0)->RemoveOccupant(park));
  EXPECT_TRUE(modGrids() == before);
  // A hand-made block of 450 smooths to at most its mean with neighbours.
  layer()->GetModGrid(goLandValueLayer::kResidential).At(4, 4) = 450;
  layer()->recalcModMaps();  // rebuilt from the occupants: the stray value goes
  EXPECT_TRUE(modGrids() == before);
}

// The day's step taken in slices stops inside the rebuild of the grids at
// the sweep's end (its walk of the occupants reads the clock every 256);
// every occupant, the one the walk goes on with among them, is bulldozed
// and destroyed before the next slice, which then finishes the rebuild
// without them.
TEST_F(LandValueTest, OccupantsRemovedBetweenTheSlicesOfARebuildArePassedOver) {
  started();
  const std::vector<int16_t> before = modGrids();
  std::vector<goBuilding*> parks;
  for (unsigned x = 0; x < 32; ++x)
    for (unsigned z = 0; z < 10; ++z)
      if (goBuilding* b = place(&FixturePark::s_typeInfo, 1, 1, x, z)) parks.push_back(b);
  ASSERT_GT(parks.size(), 300u);
  const auto never = [] { return false; };
  bool stopped = false;
  for (int day = 0; day < 100 && !stopped; ++day) stopped = !layer()->SimulateSlice(kExecutionInterval_Day, never);
  ASSERT_TRUE(stopped) << "no day stopped inside the rebuild";
  for (goBuilding* b : parks) {
    b->SetOccupancyState(16);
    ASSERT_TRUE(city->GetOccupantManager(0)->RemoveOccupant(b));
  }
  goOccupant::ClearDestroyList();  // as the city's frame does after a bulldozer
  EXPECT_TRUE(layer()->SimulateSlice(kExecutionInterval_Day, [] { return true; }));
  EXPECT_TRUE(modGrids() == before);
}

TEST_F(LandValueTest, SweepPaceAndAverage) {
  started();
  EXPECT_EQ(layer()->GetCellsPerDay(), 4u);  // 32 x 32 / 240
  // One pass on a 32 city: 16 phases of 16 blocks, 64 days.
  int days = 0, wraps = 0;
  uint8_t lastPhase = layer()->GetSweep().Phase();
  while (wraps == 0 && days < 100) {
    layer()->doDailySim();
    ++days;
    if (layer()->GetSweep().Phase() < lastPhase) ++wraps;
    lastPhase = layer()->GetSweep().Phase();
  }
  EXPECT_EQ(days, 64);
  EXPECT_EQ(layer()->mCellCount, 0u);  // counts restart with the sweep
  EXPECT_EQ(layer()->mAverageValue, 0);  // nothing zoned: nothing counted
}

// A district of homes under heavy air (8000, beyond what its terms make up
// for): every block holds the least value, 1, and the city's average is 1,
// the value its cells hold, not 0 from their raw sums below it. Parks and a
// school laid in the district lift its blocks and the average with them.
TEST_F(LandValueTest, AveragedDistrictRisesWithParksAndAServiceUnderPollution) {
  started();
  dryLand();
  constexpr uint32_t kX0 = 8, kZ0 = 8, kSide = 8;
  ASSERT_TRUE(city->GetZoneLayer()->SetValue(kX0, kZ0, kX0 + kSide - 1, kZ0 + kSide - 1,
                                             goZoneLayer::kLowDensityResidential));
  goPollutionLayer* p = city->m_pollutionLayer;
  for (uint32_t x = kX0; x < kX0 + kSide; x += 2)
    for (uint32_t z = kZ0; z < kZ0 + kSide; z += 2) p->GetPollutionGrid().At(x, z) = 8000u << 15;
  const auto sweep = [&] {
    uint8_t last = layer()->GetSweep().Phase();
    for (int day = 0; day < 100; ++day) {
      layer()->doDailySim();
      if (layer()->GetSweep().Phase() < last) return;
      last = layer()->GetSweep().Phase();
    }
    ADD_FAILURE() << "no sweep ended";
  };
  const auto districtSum = [&] {
    uint32_t sum = 0;
    for (uint32_t x = kX0; x < kX0 + kSide; ++x)
      for (uint32_t z = kZ0; z < kZ0 + kSide; ++z) sum += layer()->GetValue(x, z);
    return sum;
  };
  sweep();
  EXPECT_EQ(districtSum(), kSide * kSide);  // every block at 1
  EXPECT_EQ(layer()->mTotalValueLastCycle, int32_t(kSide * kSide));
  EXPECT_EQ(layer()->mAverageValue, 1);

  for (uint32_t x = kX0; x < kX0 + kSide; x += 4)
    for (uint32_t z = kZ0; z < kZ0 + kSide; z += 4)
      ASSERT_NE(place(&goSmallPark::s_typeInfo, 2, 2, x, z, 1, "Tarnwick::goSmallPark::Data"), nullptr);
  ASSERT_NE(place(&goSchool::s_typeInfo, 2, 2, kX0 + 2, kZ0 + 2, 1, "Tarnwick::goSchool::Data"), nullptr);
  sweep();
  const uint32_t lifted = districtSum();
  EXPECT_GT(lifted, 40 * kSide * kSide);  // 53 on the average cell
  EXPECT_EQ(layer()->mTotalValueLastCycle, int32_t(lifted));
  EXPECT_EQ(layer()->mAverageValue, lifted / (kSide * kSide));
}


// The whole chain through the city's days: a district of homes loses most of
// its value once a coal plant stands beside it and the pollution layer has
// spread its smoke over it; parks, a police station and a school laid in the
// smoky district lift its value again.
TEST_F(LandValueTest, ADistrictUnderSmokeRisesWhenParksAndServicesCome) {
  started();
  dryLand();
  constexpr uint32_t kX0 = 12, kZ0 = 12, kSide = 8;
  ASSERT_TRUE(city->GetZoneLayer()->SetValue(kX0, kZ0, kX0 + kSide - 1, kZ0 + kSide - 1,
                                             goZoneLayer::kLowDensityResidential));
  const auto districtSum = [&] {
    uint32_t sum = 0;
    for (uint32_t x = kX0; x < kX0 + kSide; ++x)
      for (uint32_t z = kZ0; z < kZ0 + kSide; ++z) sum += layer()->GetValue(x, z);
    return sum;
  };
  runMonths(4);  // two sweeps of the land value, four passes of the air
  const uint32_t open = districtSum();
  goBuilding* plant = place(&goCoalPowerPlant::s_typeInfo, 4, 4, 4, 4, 1, "Tarnwick::goCoalPowerPlant::Data");
  ASSERT_NE(plant, nullptr);
  runMonths(4);
  const uint32_t smoky = districtSum();
  EXPECT_LT(smoky, open / 2) << "open land " << open;  // 71 on the average cell, 30 beside the plant
  for (uint32_t x = kX0; x < kX0 + kSide; x += 6)
    for (uint32_t z = kZ0; z < kZ0 + kSide; z += 6)
      ASSERT_NE(place(&goSmallPark::s_typeInfo, 2, 2, x, z, 1, "Tarnwick::goSmallPark::Data"), nullptr);
  ASSERT_NE(place(&goPoliceStation::s_typeInfo, 2, 2, kX0 + 3, kZ0, 1, "Tarnwick::goPoliceStation::Data"), nullptr);
  ASSERT_NE(place(&goSchool::s_typeInfo, 2, 2, kX0 + 3, kZ0 + 6, 1, "Tarnwick::goSchool::Data"), nullptr);
  runMonths(4);
  const uint32_t served = districtSum();
  EXPECT_GT(served, smoky + kSide * kSide * 10) << "beside the plant " << smoky;  // 50 on the average cell
}

}  // namespace
}  // namespace simtest
