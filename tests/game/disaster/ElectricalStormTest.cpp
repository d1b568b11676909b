// The electrical storm: one strike per plant up to three, many plants
// gathered without a limit, a plant gone before its strike skipped, the
// lightning's frames, and the disc of fires around a struck cell.
#include "game/disaster/DisasterTestSupport.h"

#include <set>
#include <utility>

#include "game/disaster/tarnwick_goelectricalstormdisaster.h"
#include "game/disaster/tarnwick_gofiredisaster.h"
#include "game/land/tarnwick_gozonelayer.h"

namespace disastertest {
namespace {

// Checks electrical storms in a small test city, either by running a whole storm or by driving
// single strikes by hand. The first two tests place power plants, start the storm through the
// disaster layer and advance it with tick(), reading the instance's plant and simulator lists as
// they change. The last two call StartElectricalStorm directly and attach their own simulators, so
// the struck cell is known in advance. An instance from start() carries an extra reference that
// the test must release, while one started directly is ended with StopInstance.
class StormTest : public DisasterCity {
protected:
  void SetUp() override {
    DisasterCity::SetUp();
    storm = hxCast<goElectricalStormDisasterManager>(layer->GetDisasterManager(kGZDISASTERID_ElectricalStorm));
    fire = hxCast<goFireDisasterManager>(layer->GetDisasterManager(kGZDISASTERID_Fire));
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so the tests can use
    // both managers without checking them.
    ASSERT_NE(storm, nullptr);
    ASSERT_NE(fire, nullptr);
  }
  goBuilding* plant(unsigned x, unsigned z) { return put("Tarnwick::goCoalPowerPlant", 1, 1, x, z); }
  // A menu start, kept past its end to look at it.
  goElectricalStormDisasterInstance* start() {
    EXPECT_TRUE(layer->AttemptDisasterStart(kGZDISASTERID_ElectricalStorm));
    auto* inst = hxCast<goElectricalStormDisasterInstance>(log->created().back());
    // The added reference keeps the instance readable after the storm has ended; each caller pairs
    // it with a Release.
    if (inst) inst->AddRef();
    return inst;
  }
  goElectricalStormDisasterManager* storm = nullptr;
  goFireDisasterManager* fire = nullptr;
};

TEST_F(StormTest, EachPlantIsStruckOnceAndAtMostThree) {
  const struct {
    int plants, strikes;
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {15, 3}};
  for (const auto& c : cases) {
    // All five cases share one city and one log. Without this, the end entry of the previous storm
    // would satisfy the count(4) checks below at once.
    log->entries.clear();
    for (int i = 0; i < c.plants; ++i) ASSERT_NE(plant(2 * i, 20), nullptr);
    goElectricalStormDisasterInstance* inst = start();
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->mPowerPlants.size(), size_t(c.plants)) << "gathered as the storm shows";
    // Strikes fall on the first, third and fifth ticks of the striking stage.
    const int expected[5] = {1, 1, 2, 2, 3};
    for (int t = 0; t < 5; ++t) {
      tick();
      // The smaller of the two figures caps the schedule: two plants give 1, 1, 2, 2, 2 and
      // fifteen give 1, 1, 2, 2, 3.
      EXPECT_EQ(int(inst->mSimulators.size()), std::min(expected[t], c.strikes)) << c.plants << " tick " << t + 1;
    }
    // A set drops repeated cells, so its size equals the number of strikes only if no plant was
    // hit twice.
    std::set<std::pair<uint32_t, uint32_t>> cells;
    for (goDisasterSimulator* s : inst->mSimulators) {
      auto* strike = hxCast<goElectricalStormSimulator>(s);
      cells.insert({strike->mCellX, strike->mCellZ});
    }
    EXPECT_EQ(int(cells.size()), c.strikes) << "a different plant each time";
    for (int f = 0; f < 40 && log->count(4) == 0; ++f) tick();
    EXPECT_EQ(log->count(4), 1);
    EXPECT_EQ(int(inst->mNumDamaged) >= c.strikes, true);
    inst->Release();
    // Clears the row by what stands there now, not by the pointers plant() returned, so the next
    // case starts on free cells and gathers only its own plants.
    for (uint32_t x = 0; x < 32; ++x)
      if (goOccupant* o = at(x, 20)) surface()->RemoveOccupant(o);
  }
}

TEST_F(StormTest, APlantGoneBeforeItsStrikeIsSkipped) {
  goBuilding* a = plant(4, 4);
  goBuilding* b = plant(20, 20);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  goElectricalStormDisasterInstance* inst = start();
  ASSERT_NE(inst, nullptr);
  tick();
  ASSERT_EQ(inst->mSimulators.size(), 1u);
  // The test does not assume which plant is struck first; it reads the cell and removes the other
  // one.
  auto* first = hxCast<goElectricalStormSimulator>(inst->mSimulators[0]);
  // Bulldoze the plant that was not struck.
  remove(first->mCellX == 4 ? b : a);
  // These are the second and third ticks, and the third is when the next strike would fall.
  tick();
  tick();
  EXPECT_EQ(inst->mSimulators.size(), 1u) << "no strike on a plant no longer there";
  EXPECT_TRUE(inst->mPowerPlants.empty());
  inst->Release();
}

// Lightning shown on the first frame, 24 frames of flicker, the damage on
// the 25th.
TEST_F(StormTest, TheLightningShowsFor24FramesThenStrikes) {
  ASSERT_NE(plant(10, 10), nullptr);
  goElectricalStormDisasterInstance* inst = storm->StartElectricalStorm(5, 0, 0, true);
  ASSERT_NE(inst, nullptr);
  auto* sim = new goElectricalStormSimulator;
  sim->Events().addUniqueListener<&goElectricalStormDisasterInstance::ElectricalStormRemoved>(inst);
  inst->mSimulators.push_back(sim);
  // Raised by hand for the hand-made simulator, so the 0 expected after the 25th frame shows that
  // its end was counted.
  ++inst->mNumLiveSimulators;
  ASSERT_TRUE(sim->Init(inst, 10, 10));
  // Three cells each way from (10, 10), with both ends included.
  EXPECT_EQ(sim->mSurroundRect, sIGZRectUint32(7, 7, 13, 13));
  EXPECT_EQ(sim->mStrikeCoord[0], 2560);
  for (int f = 0; f < 24; ++f) sim->Tick(0);
  EXPECT_EQ(sim->mFrame, 24u);
  ASSERT_NE(sim->mLightning, nullptr);
  EXPECT_TRUE(sim->mbRegistered);
  EXPECT_EQ(inst->mNumDamaged, 0u);
  sim->Tick(0);
  EXPECT_EQ(sim->mLightning, nullptr);
  EXPECT_FALSE(sim->mbRegistered);
  EXPECT_EQ(inst->mNumLiveSimulators, 0);
  EXPECT_GE(inst->mNumDamaged, 1u) << "the struck plant";
  storm->StopInstance(inst);
}

// Fires within dx² + dz² < 9 of the struck cell, zone buildings only, never
// on a plopped-building cell; a strike by the map's low edge keeps to the map.
TEST_F(StormTest, FiresTakeTheDiscAroundTheStrike) {
  goElectricalStormDisasterInstance* inst = storm->StartElectricalStorm(5, 0, 0, true);
  ASSERT_NE(inst, nullptr);
  // The offsets are from (10, 10). The last row is at (1, -1), a sum of 2 and well inside the
  // disc, so only its zone can keep it from burning.
  const struct {
    unsigned x, z;
    uint8_t zone;
    bool burns;
  } cells[] = {{12, 12, goZoneLayer::kLowDensityResidential, true},   // (2, 2): 8
               {10, 11, goZoneLayer::kLowDensityCommercial, true},    // (0, 1)
               {13, 10, goZoneLayer::kLowDensityResidential, false},  // (3, 0): 9
               {11, 9, goZoneLayer::kPloppedBuilding, false}};
  std::vector<goBuilding*> homes;
  for (const auto& c : cells) {
    homes.push_back(put(c.zone == goZoneLayer::kLowDensityCommercial ? "Tarnwick::ComLowDLowMedLV"
                                                                       : "Tarnwick::ResLowDLowLV",
                        1, 1, c.x, c.z, 1, "Flammability = 200;"));
    ASSERT_NE(homes.back(), nullptr);
    ASSERT_TRUE(city->GetZoneLayer()->SetValue(c.x, c.z, c.x, c.z, c.zone));
  }
  // Offset (-1, -1) from the second strike at (1, 1), a sum of 2, so it should burn although the
  // disc runs off the map.
  goBuilding* corner = put("Tarnwick::ResLowDLowLV", 1, 1, 0, 0, 1, "Flammability = 200;");
  ASSERT_NE(corner, nullptr);
  ASSERT_TRUE(city->GetZoneLayer()->SetValue(0, 0, 0, 0, goZoneLayer::kLowDensityResidential));
  auto* sim = new goElectricalStormSimulator;
  inst->mSimulators.push_back(sim);
  ASSERT_TRUE(sim->Init(inst, 10, 10));
  auto* edge = new goElectricalStormSimulator;
  inst->mSimulators.push_back(edge);
  ASSERT_TRUE(edge->Init(inst, 1, 1));
  // The low side would be 1 - 3, which wraps to a huge value in unsigned arithmetic, so it has to
  // be clamped to 0; the high side is 1 + 3 = 4.
  EXPECT_EQ(edge->mSurroundRect, sIGZRectUint32(0, 0, 4, 4));
  // The damage step is called directly and no tick runs, so the checks below see the fires the
  // strikes set, not ones that spread later. Forty calls also give a cell outside the disc many
  // chances to burn wrongly.
  for (int i = 0; i < 40; ++i) {
    sim->AbandonOrDestroyBuildings();
    edge->AbandonOrDestroyBuildings();
  }
  for (size_t i = 0; i < homes.size(); ++i) EXPECT_EQ(fire->IsBurning(homes[i]), cells[i].burns) << i;
  EXPECT_TRUE(fire->IsBurning(corner));
  storm->StopInstance(inst);
}

}  // namespace
}  // namespace disastertest
