// The landfill developer on the fixture city with the real trip search: which
// cells work, decay, dumping around heaps ring by ring, the shared room ledger
// with the garbage valve, and unusable tile data.
#include <gtest/gtest.h>

#include <string>

#include "game/zone/ZoneFixture.h"
#include "game/core/tarnwick_random.h"
#include "game/net/tarnwick_gotrafficlayer.h"
#include "game/zone/tarnwick_golandfilldeveloper.h"

namespace zonetest {
namespace {

class LandfillTest : public ZoneFixture {
protected:
  void SetUp() override {
    ZoneFixture::SetUp();
    pollution = city->m_pollutionLayer;
    tileFile = dataFile("Tarnwick::Landfill::Data", 1, 1);
    tileName = File::getFilename(tileFile);
    // Keeps a plain tile; the start evaluator tiles an empty visited cell.
    writeFile("lf_tiling.gvf", evaluator("Condition { Tile = ~" + tileName + "; Rot = 0; Pos = kFocusTile; }"));
    writeFile("lf_start.gvf", evaluator("Condition { Tile = ~; Rot = 0; Pos = kFocusTile; }"));
    File::registerFilename("lf_tiling.gvf", true);
    File::registerFilename("lf_start.gvf", true);
    reach(true);
  }

  std::string evaluator(const std::string& condition) const {
    return "TileEvaluator { TilingFamily { TilingSet { Bits = [0, 0, 0, 0, 0, 0, 0, 0, 0]; Rule { " + condition +
           " Solution { Tile = ~" + tileName + "; Rot = 0; Pos = kFocusTile; } } } } }\n";
  }
  std::string values(const std::string& tile, const std::string& tiling) const {
    return "DefaultTile = ~" + tile + "; TileEvaluators = [~" + tiling +
           ", ~, ~, ~, ~, ~]; StartTileEvaluator = ~lf_start.gvf;\n";
  }
  goLandfillDeveloper* start() {
    dev = bind(loadDeveloper<goLandfillDeveloper>("goLandfillDeveloper", values(tileName, "lf_tiling.gvf")),
               "Landfill");
    EXPECT_NE(dev, nullptr);
    return dev;
  }
  // Every cell lies in reach of a destination (or none does): the real
  // search then arrives at once (or never).
  void reach(bool on) {
    for (uint32_t x = 0; x < side(); ++x)
      for (uint32_t z = 0; z < side(); ++z) traffic->mCommercialReach.At(x, z) = on;
  }
  tDevResult visit(uint32_t x, uint32_t z) { return dev->UpdateCell(sIGZPointXZUint32{x, z}); }
  uint32_t garbage(uint32_t x, uint32_t z) {
    uint32_t g = 0;
    pollution->GetGarbageValue(x, z, g);
    return g;
  }
  goGarbageValve* valve() { return pollution->GetGarbageValve(); }
  // The room of every active cell, which the valve's demand must equal.
  int64_t activeRoom() {
    int64_t room = 0;
    for (uint32_t x = 0; x < side(); ++x)
      for (uint32_t z = 0; z < side(); ++z)
        if (pollution->IsActiveLandfill(x, z)) room += 32767 - int64_t(garbage(x, z));
    return room;
  }
  // A landfill block [x0, x1] by [z0, z1] with a road along z1 + 1.
  void block(uint32_t x0, uint32_t z0, uint32_t x1, uint32_t z1) {
    zone(goZoneLayer::kLandfill, x0, z0, x1, z1);
    roadRow(x0, x1, z1 + 1);
  }
  void activate(uint32_t x0, uint32_t z0, uint32_t x1, uint32_t z1) {
    for (uint32_t x = x0; x <= x1; ++x)
      for (uint32_t z = z0; z <= z1; ++z) ASSERT_EQ(visit(x, z), 0) << x << "," << z;
  }

  goPollutionLayer* pollution = nullptr;
  goLandfillDeveloper* dev = nullptr;
  HX_FILE_REF tileFile = -1;
  std::string tileName;
};

TEST_F(LandfillTest, OnlyCellsOfAReachable2x2BlockWork) {
  // Zones (x0, z0)-(x1, z1), each with a road column beside it unless far
  // from transport; the last one lies where no trip arrives.
  struct Case {
    const char* what;
    uint32_t x0, z0, x1, z1;
    bool road;
    tDevResult expected;
  } cases[] = {
      {"2x2 block by a road", 2, 2, 3, 3, true, 0},
      {"one row", 2, 10, 8, 10, true, goZoneDeveloper::kDevResult_NoSite},
      {"one column", 12, 2, 12, 8, true, goZoneDeveloper::kDevResult_NoSite},
      {"no transport near", 25, 25, 26, 26, false, goZoneDeveloper::kDevResult_NoTransport},
      {"the trip fails", 2, 20, 3, 21, true, goZoneDeveloper::kDevResult_NoTransport},
  };
  for (const Case& c : cases) {
    zone(goZoneLayer::kLandfill, c.x0, c.z0, c.x1, c.z1);
    if (c.road) roadColumn(c.x1 + 1, c.z0, c.z1);
  }
  for (uint32_t x = 0; x <= 8; ++x)
    for (uint32_t z = 16; z <= 25; ++z) traffic->mCommercialReach.At(x, z) = false;
  start();
  ASSERT_TRUE(valve()->AddToSupplyValue(1000));
  pollution->SetGarbageValue(2, 2, 100);  // decays to 96 on the visit
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (uint32_t x = c.x0; x <= c.x1; ++x)
      for (uint32_t z = c.z0; z <= c.z1; ++z) {
        EXPECT_EQ(visit(x, z), c.expected) << x << "," << z;
        EXPECT_EQ(pollution->IsActiveLandfill(x, z), c.expected == 0) << x << "," << z;
      }
  }
  // Each active cell added its room; the 1000 waiting went onto the block.
  EXPECT_EQ(valve()->GetTotalDemand(), 3 * 32767 + (32767 - 96) - 1000);
  EXPECT_EQ(valve()->GetTotalSupply(), 0);
  EXPECT_EQ(valve()->GetTotalDemand(), activeRoom());
  EXPECT_EQ(garbage(2, 2), 96u + 1000u);  // the heap: the centre of the 2x2 rectangle
}

TEST_F(LandfillTest, DecayTruncatesTakesAtLeastOneAndRemovesOnlyLandfillTiles) {
  block(4, 4, 5, 5);
  start();
  activate(4, 4, 5, 5);
  goOccupant* road = put("Tarnwick::goRoad::Data", 10, 10);
  zone(goZoneLayer::kLandfill, 10, 10, 10, 10);
  struct Case {
    uint32_t x, z, before, after;
    bool tileLeft;
  } cases[] = {{4, 4, 100, 96, true}, {4, 5, 10, 9, true}, {5, 4, 1, 0, false}, {5, 5, 32767, 31162, true}};
  for (const Case& c : cases) {
    pollution->SetGarbageValue(c.x, c.z, c.before);
    const int32_t demand = valve()->GetTotalDemand();
    dev->decay(sIGZPointXZUint32{c.x, c.z});
    EXPECT_EQ(garbage(c.x, c.z), c.after) << c.before;
    EXPECT_EQ(valve()->GetTotalDemand(), demand + int32_t(c.before - c.after)) << "the room comes back";
    EXPECT_EQ(at(c.x, c.z) != nullptr, c.tileLeft) << c.before;
  }
  // A road on landfill-zoned land whose garbage decays away stays.
  pollution->SetGarbageValue(10, 10, 1);
  dev->decay(sIGZPointXZUint32{10, 10});
  EXPECT_EQ(garbage(10, 10), 0u);
  EXPECT_EQ(at(10, 10), road);
}

TEST_F(LandfillTest, GarbageFillsTheHeapThenTheNextRingInOrder) {
  block(4, 4, 6, 6);
  start();
  activate(4, 4, 6, 6);
  EXPECT_EQ(valve()->GetTotalDemand(), 9 * 32767);
  ASSERT_TRUE(valve()->AddToSupplyValue(40000));
  const int64_t landfilled = pollution->mTotalGarbageLandfilledCurrMonth;
  EXPECT_EQ(visit(4, 4), 0);
  ASSERT_EQ(dev->GetHeaps().getCount(), 1);
  EXPECT_EQ(dev->GetHeaps().getFirst()->value, (goLandfillDeveloper::tGarbageHeap{5, 5}));
  EXPECT_EQ(garbage(5, 5), 32767u);
  EXPECT_EQ(garbage(4, 5), 7233u);  // the ring's first cell: (hx - 1, hz)
  EXPECT_EQ(valve()->GetTotalSupply(), 0);
  EXPECT_EQ(valve()->GetTotalDemand(), 9 * 32767 - 40000);
  EXPECT_EQ(pollution->mTotalGarbageLandfilledCurrMonth - landfilled, 40000);
  for (auto [x, z] : {std::pair{5u, 5u}, std::pair{4u, 5u}}) {
    goOccupant* tile = at(x, z);
    ASSERT_NE(tile, nullptr);
    EXPECT_NE(hxCast<Landfill>(tile), nullptr);
    EXPECT_FALSE(tile->CanUserRemove());
  }
}

TEST_F(LandfillTest, AFullLandfillMakesGarbageWait) {
  block(4, 4, 5, 5);
  start();
  activate(4, 4, 5, 5);
  for (uint32_t x = 4; x <= 5; ++x)
    for (uint32_t z = 4; z <= 5; ++z) pollution->SetGarbageValue(x, z, 32767);
  ASSERT_TRUE(valve()->AddToDemandValue(-4 * 32767));
  ASSERT_TRUE(valve()->AddToSupplyValue(5000));
  EXPECT_EQ(visit(4, 4), 0);  // decay frees 1605 on the visited cell, which the heap there takes back
  EXPECT_EQ(garbage(4, 4), 32767u);
  EXPECT_EQ(valve()->GetTotalSupply(), 5000 - 1605);
  EXPECT_EQ(valve()->GetTotalDemand(), 0);
  EXPECT_EQ(valve()->QueryValveValue(), -(5000 - 1605));
  // The next visit's decay room is found in the heap's first ring; the rest waits.
  EXPECT_EQ(visit(5, 5), 0);
  EXPECT_EQ(valve()->GetTotalSupply(), 5000 - 2 * 1605);
  EXPECT_EQ(valve()->GetTotalDemand(), activeRoom());
}

// After any mix of visits, dumps, decays and rezonings the valve's demand is
// the room of the active cells.
TEST_F(LandfillTest, TheLedgerHoldsUnderRandomVisitsDumpsAndRezonings) {
  // One city throughout: each seed goes on from where the last left off.
  block(2, 2, 9, 9);
  roadColumn(10, 2, 9);
  start();
  for (uint32_t seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(seed);
    mt_srand(seed, Math::mtState);
    auto draw = [](uint32_t n) { return RandomUint32Uniform(n, Math::mtState); };
    for (int step = 0; step < 400; ++step) {
      const uint32_t x = 2 + draw(8), z = 2 + draw(8);
      switch (draw(5)) {
        case 0:
          ASSERT_TRUE(valve()->AddToSupplyValue(int32_t(draw(60000))));
          break;
        case 1:
          zone(draw(2) ? uint8_t(goZoneLayer::kLandfill) : uint8_t(0), x, z, x, z);
          break;
        case 2:
          reach(draw(4) != 0);
          break;
        default: {
          uint8_t type = 0;
          ASSERT_TRUE(zones->GetValue(x, z, type));
          if (type == goZoneLayer::kLandfill) visit(x, z);
          break;
        }
      }
      ASSERT_EQ(valve()->GetTotalDemand(), activeRoom()) << "step " << step;
      ASSERT_GE(valve()->GetTotalSupply(), 0);
    }
  }
}

// The fill spreads over sides only, covers a zone as large as the map, and a
// second fill after a clear forgets the first.
TEST_F(LandfillTest, TheConnectionMapFollowsSidesOverTheWholeMap) {
  zone(goZoneLayer::kLandfill, 0, 0, side() - 1, side() - 1);
  zone(0, 10, 0, 10, side() - 1);  // a wall along z
  zone(0, 20, 5, 20, 5);           // one hole
  start();
  auto connected = [&] {
    uint32_t n = 0;
    for (uint32_t x = 0; x < side(); ++x)
      for (uint32_t z = 0; z < side(); ++z) n += dev->IsConnected(x, z);
    return n;
  };
  dev->fillConnectionMap(0, 0);
  EXPECT_EQ(connected(), 10 * side());
  dev->clearConnectionMap();
  dev->fillConnectionMap(31, 31);
  EXPECT_EQ(connected(), 21 * side() - 1);
  EXPECT_FALSE(dev->IsConnected(0, 0));
  dev->fillConnectionMap(10, 3);  // not landfill: nothing more
  EXPECT_EQ(connected(), 21 * side() - 1);
}

TEST_F(LandfillTest, UnusableTileDataFailsTheStartNamingTheFile) {
  // A rule without its "Rot": the family keeps nothing.
  writeFile("lf_broken.gvf", "TileEvaluator { TilingFamily { TilingSet { Bits = [0, 0, 0, 0, 0, 0, 0, 0, 0]; "
                             "Rule { Solution { Tile = ~" + tileName + "; Pos = kFocusTile; } } } } }\n");
  File::registerFilename("lf_broken.gvf", true);
  const std::string roadTile = File::getFilename(dataFile("Tarnwick::goRoad::Data", 1, 1));
  struct Case {
    std::string tile, tiling, named;
  } cases[] = {
      {roadTile, "lf_tiling.gvf", roadTile},
      {"lf_missing_tile.gvf", "lf_tiling.gvf", "lf_missing_tile.gvf"},
      {tileName, "lf_broken.gvf", "lf_broken.gvf"},
      {tileName, "lf_missing_eval.gvf", "lf_missing_eval.gvf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    goLandfillDeveloper* d = loadDeveloper<goLandfillDeveloper>("goLandfillDeveloper", values(c.tile, c.tiling));
    ASSERT_NE(d, nullptr);
    twtest::LogCapture log;
    EXPECT_FALSE(d->Init(city, false));
    EXPECT_TRUE(log.contains(c.named)) << log.text();
    EXPECT_EQ(d->UpdateCell(sIGZPointXZUint32{4, 4}), 0);  // unusable, and harmless
    d->destroy();
  }
}

}  // namespace
}  // namespace zonetest
