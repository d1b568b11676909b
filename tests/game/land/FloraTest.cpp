// Trees and the flora layer on a city made from the game data: planting,
// thickening, the kind the land calls for, refusals that change nothing, the
// generator's forests written on the main thread, and trees after a reload.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "game/city/tarnwick_gocity.h"
#include "game/land/tarnwick_gofloralayer.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/land/tarnwick_terraingenerator.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "game/shell/BundleDataSupport.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "platform/profile/Profile.h"
#include "support/LogCapture.h"

using namespace Tarnwick;

namespace {

constexpr uint8_t kSea = 20;

class FloraTest : public shelltest::BundleDataTest {
protected:
  void SetUp() override {
    BundleDataTest::SetUp();
    Profile::s_saveGameMinTime = 0;
    ASSERT_TRUE(sim.Create(64, kAfricanSwallow, 1)) << sim.error();
    city = sim.GetCity();
    terrain = city->GetTerrainLayer();
    flora = city->GetFloraLayer();
    ASSERT_TRUE(terrain && flora && flora->GetFloraSet());
    // Flat land two units above the sea: palm country.
    terrain->SetGlobalSeaLevel(kSea);
    terrain->SetVertexAltitude(0, 0, 64, 64, kSea + 2);
  }
  void TearDown() override {
    sim.Destroy();
    BundleDataTest::TearDown();
  }
  static cTW3CityCoord cell(int x, int z) { return cTW3CityCoord::FromCell(x, z); }
  goFlora* treeAt(int x, int z) const {
    goOccupant* occ = nullptr;
    city->GetOccupantManager(0)->GetOccupant(cell(x, z), &occ);
    return hxCast<goFlora>(occ);
  }
  unsigned treeChildren() const {
    unsigned n = 0;
    for (objNode* c = flora->getChildren(); c; c = c->getNext()) n += hxIsA<goFlora>(c);
    return n;
  }

  HeadlessCity sim;
  goCity* city = nullptr;
  goTerrainLayer* terrain = nullptr;
  goFloraLayer* flora = nullptr;
};

TEST_F(FloraTest, PlantingStartsSparseAndThickensToMediumHeavy) {
  const int64_t funds = city->GetBudgetLayer()->GetTotalFunds();
  ASSERT_TRUE(flora->PlaceFlora(cell(10, 10)));
  goFlora* tree = treeAt(10, 10);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->GetFloraDensity(), goFlora::kSparse);
  EXPECT_EQ(tree->GetFloraType(), goFlora::kPalm);
  EXPECT_EQ(tree->getParent(), flora);  // saved with the layer
  uint32_t x = 0, z = 0;
  tree->GetLocationInCellCoords(x, z);
  EXPECT_EQ(x, 10u);
  EXPECT_EQ(tree->GetAlt(), kSea + 2);

  for (int i = 0; i < 5; ++i) ASSERT_TRUE(flora->PlaceFlora(cell(10, 10))) << i;
  EXPECT_EQ(treeAt(10, 10)->GetFloraDensity(), goFlora::kMediumHeavy);
  EXPECT_FALSE(flora->PlaceFlora(cell(10, 10)));  // the seventh is refused
  EXPECT_EQ(treeAt(10, 10)->GetFloraDensity(), goFlora::kMediumHeavy);
  EXPECT_EQ(city->GetBudgetLayer()->GetTotalFunds(), funds - 6 * 1);  // six plantings at a tree's price of 1
}

TEST_F(FloraTest, TheLandChoosesTheKind) {
  struct Case {
    uint8_t dirt;
    goFlora::e_Type a, b;  // the kinds the draw may give
  };
  const Case kCases[] = {
      {kSea + 1, goFlora::kPalm, goFlora::kPalm},          {kSea + 2, goFlora::kPalm, goFlora::kPalm},
      {kSea + 3, goFlora::kPalm, goFlora::kDeciduous},     {kSea + 6, goFlora::kDeciduous, goFlora::kDeciduous},
      {kSea + 40, goFlora::kDeciduous, goFlora::kPine},    {kSea + 200, goFlora::kDeciduous, goFlora::kDeciduous},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(int(c.dirt));
    terrain->SetVertexAltitude(30, 30, c.dirt);
    for (int i = 0; i < 8; ++i) {
      const goFlora::e_Type t = flora->SelectFloraType(cell(30, 30));
      EXPECT_TRUE(t == c.a || t == c.b) << t;
    }
  }
  // A corner with water equal to its dirt (at the sea level) is a shoreline: wetlands.
  terrain->SetVertexAltitude(31, 30, kSea);
  EXPECT_EQ(flora->SelectFloraType(cell(30, 30)), goFlora::kWetlands);
}

TEST_F(FloraTest, RefusalsChangeNothing) {
  // A flooded cell with land near is estimated plantable, but planting fails.
  terrain->SetVertexAltitude(40, 40, 41, 41, kSea - 5);
  uint32_t cost = 1;
  EXPECT_TRUE(flora->EstimateFloraCost(cell(40, 40), cost));
  EXPECT_EQ(cost, 1u);  // a tree's price
  EXPECT_FALSE(flora->PlaceFlora(cell(40, 40)));
  EXPECT_EQ(treeAt(40, 40), nullptr);
  EXPECT_EQ(treeChildren(), 0u);

  // A tree whose cell turned to water keeps standing when a new density is refused.
  ASSERT_TRUE(flora->SetFloraDensity(cell(20, 20), goFlora::kMedium));
  goFlora* old = treeAt(20, 20);
  terrain->SetVertexAltitude(21, 21, kSea - 1);
  EXPECT_FALSE(flora->SetFloraDensity(cell(20, 20), goFlora::kDense));
  EXPECT_EQ(treeAt(20, 20), old);
  EXPECT_EQ(old->GetFloraDensity(), goFlora::kMedium);

  // A tree the user may not remove is not replaced.
  ASSERT_TRUE(flora->SetFloraDensity(cell(5, 5), goFlora::kLight));
  treeAt(5, 5)->SetUserRemove(false);
  EXPECT_FALSE(flora->IncreaseFlora(cell(5, 5)));
  EXPECT_EQ(treeAt(5, 5)->GetFloraDensity(), goFlora::kLight);

  // Off the map.
  EXPECT_FALSE(flora->PlaceFlora(cell(64, 3)));
  EXPECT_FALSE(flora->PlaceFlora(cTW3CityCoord(-256, 0, 0)));

  // Out-of-range kinds and densities are refused; burnt trees exist for the disasters.
  goFlora* made = nullptr;
  EXPECT_FALSE(flora->CreateOccupant(goFlora::kPalm, 9, made));
  EXPECT_FALSE(flora->CreateOccupant(5, goFlora::kSparse, made));
  EXPECT_EQ(made, nullptr);
  const unsigned before = treeChildren();
  ASSERT_TRUE(flora->CreateOccupant(goFlora::kPine, goFlora::kBurnt, made));
  EXPECT_EQ(made->GetFloraDensity(), goFlora::kBurnt);
  EXPECT_EQ(made->GetFloraType(), goFlora::kPine);
  EXPECT_EQ(treeChildren(), before + 1);
}

TEST_F(FloraTest, TheGeneratorWritesOnThePollAndTreesSurviveAReload) {
  TerrainGenerator* g = new TerrainGenerator;
  ASSERT_TRUE(terrain->_addDisposableChild(g, nullptr));
  g->SetSeed(77);
  g->m_floraLevel = 127;
  ASSERT_TRUE(g->startThread());
  bool failed = true;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!g->isThreadReady(failed) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_FALSE(failed);

  // The layer holds the generated land, capped at W + 2, and the forests stand.
  const uint8_t W = g->GetWaterLevel();
  EXPECT_EQ(terrain->GetGlobalSeaLevel(), W);
  for (uint32_t x = 0; x <= 64; x += 7)
    for (uint32_t z = 0; z <= 64; z += 5) {
      uint8_t dirt = 0;
      terrain->GetVertexAltitudeDirt(x, z, dirt);
      EXPECT_EQ(dirt, std::min<int>(g->DirtMap().At(x, z), W + 2));
    }
  unsigned palms = 0, trees = 0;
  for (objNode* c = flora->getChildren(); c; c = c->getNext())
    if (goFlora* t = hxCast<goFlora>(c)) ++trees, palms += t->GetFloraType() == goFlora::kPalm;
  EXPECT_GT(trees, 0u);
  EXPECT_EQ(palms, trees);  // generated land sits one or two units above the sea

  // The trees come back after a save and a reload.
  const std::string path = (std::filesystem::current_path() / "forest.sav").string();
  ASSERT_TRUE(sim.Save(path.c_str())) << sim.error();
  ASSERT_TRUE(sim.Load(path.c_str(), kAfricanSwallow)) << sim.error();
  // Every tree is a child of the layer again and stands in the surface manager.
  goOccupantManager* surface = sim.GetCity()->GetOccupantManager(0);
  unsigned restored = 0;
  for (objNode* c = sim.GetCity()->GetFloraLayer()->getChildren(); c; c = c->getNext()) {
    goFlora* t = hxCast<goFlora>(c);
    if (!t) continue;
    cTW3CityCoord at;
    t->GetLocation(at);
    goOccupant* there = nullptr;
    restored += surface->GetOccupant(at, &there) && there == t;
  }
  EXPECT_EQ(restored, trees);
}

}  // namespace
