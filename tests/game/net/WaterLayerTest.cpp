// The water layer on small scripted cities: what a source delivers by its
// water, power and pollution, groups joined by pipes draining the consumers
// they reach, the seven-cell reach, sources removed over pipes, the saved
// wet map.
#include <cstring>

#include "PowerWaterFixture.h"
#include "game/shell/tarnwick_game.h"
#include "game/sim/GridLayerFixture.h"

namespace nettest {
namespace {

class WaterLayerTest : public PowerWaterFixture {
protected:
  void SetUp() override {
    PowerWaterFixture::SetUp();
    if (HasFatalFailure()) return;
    game = city->findAncestor<Game>();
    ASSERT_NE(game, nullptr);
    game->m_autoPowerLine = true;  // every cell powered once a plant stands
    ASSERT_NE(plant("goFusionPowerPlant", 60, 60), nullptr);
  }
  void TearDown() override {
    if (game) game->m_autoPowerLine = false;
    PowerWaterFixture::TearDown();
  }
  void pass() {
    power->UpdateLayer(kExecutionInterval_Month);
    water->do_plumbinglayer_monthly_sim();
  }
  // Fresh water at the four cells around vertex (x, z).
  void pond(uint32_t x, uint32_t z) {
    ASSERT_TRUE(terrain->SetVertexAltitude(x, z, kSea - 10));
    for (uint32_t cx = x - 1; cx <= x; ++cx)
      for (uint32_t cz = z - 1; cz <= z; ++cz) city->m_pollutionLayer->SetIsSaltWater(cx, cz, false);
  }
  void dry(uint32_t x, uint32_t z) { ASSERT_TRUE(terrain->SetVertexAltitude(x, z, kLand)); }
  void waterPollution(uint32_t x, uint32_t z, uint32_t v) {
    uint32_t& e = city->m_pollutionLayer->GetPollutionGrid().At(x, z);
    e = (e & ~0x7FFFu) | v;
  }
  // A building of 15 units a cell (a small park) consuming units.
  goBuilding* park(unsigned x, unsigned z, unsigned w, unsigned d) {
    return put("Tarnwick::goSmallPark::Data", w, d, x, z);
  }
  goPlumbingBuilding* pump(unsigned x, unsigned z) {
    return put<goPlumbingBuilding>("Tarnwick::goWaterPump::Data", 1, 1, x, z);
  }

  Game* game = nullptr;
};

// A pump at (20, 20): its capacity by the nearest fresh water (the pond's
// vertex) and the water pollution under it.
TEST_F(WaterLayerTest, PumpCapacityByWaterDistanceAndPollution) {
  const uint32_t M = goPollutionLayer::kMaxWaterPolluteForUI;
  struct Case {
    uint32_t pondX;
    uint32_t pollution;
    uint16_t capacity;
    uint16_t distance;
  } const cases[] = {{19, 0, 1500, 0}, {18, 0, 300, 1}, {17, 0, 0, 3}, {19, M / 2, 750, 0}, {19, M, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pondX << " " << c.pollution);
    pond(c.pondX, 20);
    waterPollution(20, 20, c.pollution);
    goPlumbingBuilding* p = pump(20, 20);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_fullCapacity, 1500);
    EXPECT_EQ(p->m_lifeSpan, 110u * 12u);
    pass();
    EXPECT_EQ(p->m_capacity, c.capacity);
    EXPECT_EQ(p->m_waterDistance, c.distance);
    ASSERT_TRUE(buildings->RemoveBuilding(p));
    EXPECT_TRUE(water->GetPumps().isEmpty());
    dry(c.pondX, 20);
    waterPollution(20, 20, 0);
  }
}

TEST_F(WaterLayerTest, ATowerNeedsPowerButNoWater) {
  auto* tower = put<goPlumbingBuilding>("Tarnwick::goWaterTower::Data", 1, 1, 30, 30);
  pass();
  EXPECT_EQ(tower->m_capacity, 600);
  game->m_autoPowerLine = false;
  pass();
  EXPECT_EQ(tower->m_capacity, 0);
  EXPECT_EQ(tower->m_production, 0);
}

// A desalination plant with fresh water three cells out delivers 1000 (a
// fifth); it serves buildings of 600 and 300 and keeps 100: 10 % spare. With
// water conservation it drains from 1000 / 0.9 and keeps 0.9 of what is left.
TEST_F(WaterLayerTest, GroupOf1000Serves600And300) {
  struct Case {
    bool conservation;
    int64_t usage;
    uint32_t spare;
  } const cases[] = {{false, 900, 10}, {true, 811, 18}};
  pond(17, 21);
  auto* desal = put<goPlumbingBuilding>("Tarnwick::goDesalinationPlant::Data", 3, 3, 20, 20);
  goBuilding* big = park(24, 20, 5, 8);    // 40 cells: 600
  goBuilding* small = park(20, 24, 4, 5);  // 20 cells: 300
  ASSERT_EQ(water->BuildingConsumption(25, 21), 600);
  ASSERT_EQ(water->BuildingConsumption(21, 25), 300);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.conservation);
    ASSERT_TRUE(city->m_ordinanceLayer->SetOrdinance(goOrdinanceLayer::kOrdinance_WaterConservation, c.conservation));
    pass();
    EXPECT_EQ(desal->m_capacity, 1000);
    EXPECT_EQ(desal->m_waterDistance, 2);
    unsigned month = 0, buildingsCount = 0, notWatered = 0;
    int64_t capacity = 0, usage = 0;
    water->GetWaterData(month, capacity, usage, buildingsCount, notWatered);
    EXPECT_EQ(capacity, 1000);
    EXPECT_EQ(usage, c.usage);
    EXPECT_EQ(month, c.spare);
    EXPECT_TRUE(water->IsWatered(26, 23));
    EXPECT_TRUE(water->IsWatered(21, 26));
    EXPECT_EQ(notWatered, 1u);  // the plant far away
    EXPECT_EQ(buildingsCount, 3u);  // not all watered: the count of consumers
    EXPECT_EQ(desal->m_production, uint16_t(1000 * c.usage / 1000));
  }
  (void)big;
  (void)small;
}

// A need equal to what is left is not served and empties the group.
TEST_F(WaterLayerTest, ANeedEqualToTheRemainderIsNotServed) {
  pond(17, 21);
  put<goPlumbingBuilding>("Tarnwick::goDesalinationPlant::Data", 3, 3, 20, 20);
  park(24, 20, 5, 8);  // 600
  park(20, 24, 4, 5);  // 300
  park(14, 14, 2, 2);  // 60: 40 of the 1000 left
  unsigned month = 0, count = 0, notWatered = 0;
  int64_t capacity = 0, usage = 0;
  pass();
  water->GetWaterData(month, capacity, usage, count, notWatered);
  EXPECT_EQ(usage, 960);
  EXPECT_EQ(notWatered, 1u);  // the plant far away
  // A playground of 40 reached last (nine rings out) meets exactly 40.
  put("Tarnwick::goPlayground::Data", 2, 4, 27, 28);
  ASSERT_EQ(water->BuildingConsumption(27, 28), 40);
  pass();
  water->GetWaterData(month, capacity, usage, count, notWatered);
  EXPECT_EQ(usage, 1000);
  EXPECT_EQ(notWatered, 2u);
}

TEST_F(WaterLayerTest, PumpsJoinedByAPipeFormOneGroupSeparateOnesTwo) {
  pond(10, 39);  // off the pipe's row: laying it levels the land under it
  pond(51, 39);
  goPlumbingBuilding* a = pump(10, 40);
  goPlumbingBuilding* b = pump(50, 40);
  // Three buildings of 1200 near the middle of the pipe, out of both pumps' reach.
  park(24, 42, 8, 10);
  park(34, 42, 8, 10);
  pass();
  EXPECT_FALSE(water->IsWatered(28, 46));
  auto groups = [&] {
    std::vector<uint16_t> g;
    for (const goPlumbingLayer::Pump* p : water->GetPumps()) g.push_back(p->group);
    return g;
  };
  EXPECT_EQ(groups(), (std::vector<uint16_t>{0, 1}));
  lay(goTransitLayer::kPipe, 10, 40, 50, 40);
  pass();
  EXPECT_EQ(groups(), (std::vector<uint16_t>{0, 0}));
  EXPECT_TRUE(water->IsWatered(28, 46));
  EXPECT_TRUE(water->IsWatered(38, 46));
  // 3000 for 2400: both served, 600 left; each pump produced 80 %.
  EXPECT_EQ(a->m_production, 1200);
  EXPECT_EQ(b->m_production, 1200);
}

TEST_F(WaterLayerTest, NothingBeyondSevenCellsOfThePipes) {
  auto* tower = put<goPlumbingBuilding>("Tarnwick::goWaterTower::Data", 1, 1, 20, 20);
  ASSERT_NE(tower, nullptr);
  consumer(27, 20, 0);
  consumer(20, 28, 0);
  pass();
  EXPECT_TRUE(water->IsWatered(27, 20));
  EXPECT_TRUE(water->IsWatered(27, 27));
  EXPECT_FALSE(water->IsWatered(28, 20));
  EXPECT_FALSE(water->IsWatered(20, 28));
  unsigned month = 0, count = 0, notWatered = 0;
  int64_t capacity = 0, usage = 0;
  water->GetWaterData(month, capacity, usage, count, notWatered);
  EXPECT_EQ(notWatered, 2u);  // the plant and (20, 28)
  EXPECT_EQ(count, 3u);
}

// Removing a source that stands over a pipe leaves the pipe's cells
// conducting: the network beyond it stays joined.
TEST_F(WaterLayerTest, ASourceRemovedOverAPipeKeepsTheNetworkWhole) {
  lay(goTransitLayer::kPipe, 10, 30, 45, 30);
  put<goPlumbingBuilding>("Tarnwick::goWaterTower::Data", 1, 1, 10, 30);
  auto* middle = put<goPlumbingBuilding>("Tarnwick::goWaterTower::Data", 1, 1, 28, 30);
  consumer(45, 34, 0);
  ASSERT_TRUE(water->IsConductor(28, 30));
  ASSERT_TRUE(buildings->RemoveBuilding(middle));
  EXPECT_TRUE(water->IsConductor(28, 30));
  EXPECT_EQ(water->GetPumps().getCount(), 1);
  pass();
  EXPECT_TRUE(water->IsWatered(45, 34));
  // A removed pipe piece under nothing does break it.
  cTW3CityBounds changed;
  ASSERT_TRUE(NetRun(city).Demolish(20, 30, changed));
  EXPECT_FALSE(water->IsConductor(20, 30));
  pass();
  EXPECT_FALSE(water->IsWatered(45, 34));
}

TEST_F(WaterLayerTest, ConsumersAreCentreCellsAndDestroyedOnesNothing) {
  park(10, 10, 3, 3);
  park(20, 10, 2, 2);
  EXPECT_TRUE(water->IsConsumer(11, 11));
  EXPECT_FALSE(water->IsConsumer(10, 10));
  EXPECT_TRUE(water->IsConsumer(20, 10));
  goBuilding* burnt = park(30, 10, 1, 1);
  burnt->SetOccupancyStateFlag(16);
  ASSERT_TRUE(buildings->RemoveBuilding(burnt));  // destroyed in place, then removed
  EXPECT_FALSE(water->IsConsumer(30, 10));
  EXPECT_EQ(water->BuildingConsumption(5, 5), 0);
  EXPECT_EQ(water->BuildingConsumption(20, 11), 60);
}

TEST_F(WaterLayerTest, AllWateredCountsAsOneHundred) {
  put<goPlumbingBuilding>("Tarnwick::goWaterTower::Data", 1, 1, 58, 58);
  consumer(56, 56, 0);
  pass();
  unsigned month = 0, count = 0, notWatered = 0;
  int64_t capacity = 0, usage = 0;
  water->GetWaterData(month, capacity, usage, count, notWatered);
  EXPECT_EQ(notWatered, 0u);
  EXPECT_EQ(count, 100u);
}

// The wet map goes out and comes back bit for bit; one of another size is
// refused (logged) and the city starts dry.
TEST_F(WaterLayerTest, WetMapRoundTripAndWrongSizeStartsDry) {
  put<goPlumbingBuilding>("Tarnwick::goWaterTower::Data", 1, 1, 20, 20);
  pass();
  ASSERT_TRUE(water->IsWatered(21, 21));
  const uint32_t words = 64 * 64 / 32;
  std::vector<uint32_t> before(water->GetWetMap(), water->GetWetMap() + words);
  auto reload = [&](auto&& write) {
    gvFileIter r(GV_READ);
    simtest::roundTrip(r, write);
    ASSERT_TRUE(water->_postLoadObject(&r, false));
  };
  reload([&](gvFileIter& w) { ASSERT_TRUE(water->_postSaveObject(&w, nullptr, false)); });
  ASSERT_NE(water->GetWetMap(), nullptr);
  EXPECT_EQ(std::vector<uint32_t>(water->GetWetMap(), water->GetWetMap() + words), before);
  reload([&](gvFileIter& w) {
    std::vector<uint8_t> wrong(words * 4 - 4, 0xFF);
    ASSERT_EQ(w.updateValue("WetMap", static_cast<void*>(wrong.data()), uint32_t(wrong.size())), GV_WRITE);
  });
  EXPECT_EQ(water->GetWetMap(), nullptr);
  EXPECT_FALSE(water->IsWatered(21, 21));
  pass();  // nothing to fill until the layer starts again
  ASSERT_TRUE(water->Init(false));
  ASSERT_NE(water->GetWetMap(), nullptr);
  EXPECT_FALSE(water->IsWatered(21, 21));
}

}  // namespace
}  // namespace nettest
