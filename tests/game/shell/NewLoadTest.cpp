// A new city started through the game root's state functions (settings,
// terrain generation polled until ready, simulation start), run, saved and
// read back: the two game trees are the same bytes.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BundleDataSupport.h"
#include "game/city/tarnwick_gocity.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/net/tarnwick_goplumbinglayer.h"
#include "game/shell/tarnwick_citycompare.h"
#include "game/shell/tarnwick_game.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/sim/tarnwick_gopollutionlayer.h"
#include "game/sim/tarnwick_goresidentiallayer.h"
#include "math/RGBAf.h"
#include "platform/profile/Profile.h"

using namespace Tarnwick;

namespace {

class NewLoadTest : public shelltest::BundleDataTest {
protected:
  void SetUp() override {
    BundleDataTest::SetUp();
    Profile::s_saveGameMinTime = 0;
  }
  void TearDown() override {
    sim.Destroy();
    again.Destroy();
    BundleDataTest::TearDown();
  }
  HeadlessCity sim, again;
};

TEST_F(NewLoadTest, NewCityThroughTheStatesSavesAndReloadsByteForByte) {
  ASSERT_TRUE(sim.CreateThroughStates(64, kAfricanSwallow, 7)) << sim.error();
  Game* game = sim.GetGame();
  EXPECT_TRUE(game->isStarted());
  EXPECT_EQ(game->m_editMode, EM_TERRAIN_GEN);
  EXPECT_EQ(game->m_cityDims[0], 64);
  EXPECT_EQ(game->m_cityDims[2], 64);
  EXPECT_EQ(sim.GetCity()->GetTerrainLayer()->CellCountX(), 64u);
  // The new city's funds are its funds of 1 January, recorded (not derived).
  const goBudgetLayer* budget = sim.GetCity()->GetBudgetLayer();
  EXPECT_EQ(budget->mYearStartFunds, budget->GetTotalFunds());
  ASSERT_TRUE(sim.RunDays(40)) << sim.error();
  const std::string file = (std::filesystem::current_path() / "s.sav").string();
  ASSERT_TRUE(sim.Save(file.c_str())) << sim.error();
  // At the speed it was saved with: the speed is part of the saved city.
  ASSERT_TRUE(again.Load(file.c_str(), kAfricanSwallow)) << again.error();
  std::string a, b;
  ASSERT_TRUE(sim.Snapshot(a));
  ASSERT_TRUE(again.Snapshot(b));
  // Equal but for what a load rebuilds on purpose (the advisors' advice).
  std::vector<CityDifference> diffs;
  std::string error;
  ASSERT_TRUE(CompareCityData(a, b, diffs, error)) << error;
  EXPECT_EQ(DescribeDifferences(diffs, true), "");
}

// A save read over the city a headless city runs becomes the running game,
// as a city it creates does.
TEST_F(NewLoadTest, ASaveLoadedOverALiveCityIsTheRunningGame) {
  ASSERT_TRUE(sim.CreateThroughStates(64, kAfricanSwallow, 7)) << sim.error();
  EXPECT_EQ(g_game, sim.GetGame());
  const std::string file = (std::filesystem::current_path() / "over.sav").string();
  ASSERT_TRUE(sim.Save(file.c_str())) << sim.error();
  ASSERT_TRUE(sim.Load(file.c_str(), kAfricanSwallow)) << sim.error();
  ASSERT_NE(sim.GetGame(), nullptr);
  EXPECT_EQ(g_game, sim.GetGame());
}

// The generated shores are salt: the marks sit in the pollution layer, where
// the desalination plants look for them, and come back with a saved city.
TEST_F(NewLoadTest, GeneratedSaltWaterSurvivesASaveAndLoad) {
  ASSERT_TRUE(sim.CreateThroughStates(64, kAfricanSwallow, 7)) << sim.error();
  const std::string file = (std::filesystem::current_path() / "salt.sav").string();
  ASSERT_TRUE(sim.Save(file.c_str())) << sim.error();
  ASSERT_TRUE(again.Load(file.c_str(), kAfricanSwallow)) << again.error();
  const goPollutionLayer* live = sim.GetCity()->m_pollutionLayer;
  const goPollutionLayer* loaded = again.GetCity()->m_pollutionLayer;
  const goTerrainLayer* terrain = sim.GetCity()->GetTerrainLayer();
  uint32_t salt = 0, saltWater = 0;
  for (uint32_t x = 0; x < 64; ++x)
    for (uint32_t z = 0; z < 64; ++z) {
      ASSERT_EQ(live->IsSaltWater(x, z), loaded->IsSaltWater(x, z)) << x << "," << z;
      salt += live->IsSaltWater(x, z);
      saltWater += live->IsSaltWater(x, z) && terrain->IsWater(x, z);
    }
  EXPECT_GT(saltWater, 50u);
  EXPECT_LT(salt, 64u * 64u / 2);
  const goPlumbingLayer* plumbing = sim.GetCity()->m_plumbingLayer;
  ASSERT_NE(plumbing, nullptr);
  uint32_t x = 1, z = 1;
  while (x < 64 && !(live->IsSaltWater(x - 1, z - 1) && terrain->IsRealWater(x - 1, z - 1)))
    if (++z == 64) z = 1, ++x;
  ASSERT_LT(x, 64u);
  EXPECT_TRUE(plumbing->IsThereWater(int16_t(x - 1), int16_t(z - 1), int16_t(x), int16_t(z), true));

  // The sea is drawn 32 palette rows deeper where it is salt (at most 255);
  // a shore's water keeps the plain depth.
  uint8_t dirt = 0, water = 0;
  terrain->GetVertexAltitudeDirt(x, z, dirt);
  terrain->GetVertexAltitudeWater(x, z, water);
  const int depth = water > dirt ? water - dirt : 0;
  auto colour = [&](int row) {
    RGBAf c{};
    sim.GetCity()->getColorFromPalette(9, uint16_t(row), 0, c);
    return c;
  };
  auto same = [](const RGBAf& a, const RGBAf& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; };
  RGBAf drawn{};
  terrain->getWaterColor(x, z, 4, drawn);
  EXPECT_TRUE(same(drawn, colour(depth > 0 ? std::min(depth + 32, 255) : 0))) << x << "," << z << " depth " << depth;
  if (depth > 0) {
    EXPECT_FALSE(same(colour(depth), colour(std::min(depth + 32, 255))));
  }
  terrain->getShoreColor(x, z, 4, drawn);
  if (dirt <= water) {
    EXPECT_TRUE(same(drawn, colour(depth)));
  }
}

// A saved city's header describes it: the lists of saved and starter cities
// show its population and date without reading the city. The shipped
// starter was saved this way, and so is a save of it.
TEST_F(NewLoadTest, TheHeaderCarriesThePopulationAndDate) {
  const std::string starter = (std::filesystem::current_path() / "data/scenarios/riverside.sav").string();
  ASSERT_TRUE(sim.Load(starter.c_str(), kPaused)) << sim.error();
  const uint32_t population = sim.GetCity()->GetResidentialLayer()->GetPopulation();
  EXPECT_GT(population, 0u);
  EXPECT_EQ(sim.headerPopulation(), int32_t(population));
  EXPECT_NE(sim.headerDate().find("1900"), std::string::npos) << sim.headerDate();
  const std::string file = (std::filesystem::current_path() / "header.sav").string();
  ASSERT_TRUE(sim.Save(file.c_str())) << sim.error();
  ASSERT_TRUE(again.Load(file.c_str(), kPaused)) << again.error();
  EXPECT_EQ(again.headerPopulation(), int32_t(population));
  EXPECT_EQ(again.headerDate(), sim.headerDate());
}

TEST_F(NewLoadTest, SidesOutsideTheCitySizesAreRefused) {
  EXPECT_FALSE(sim.CreateThroughStates(80, kAfricanSwallow, 1));
  EXPECT_NE(std::string(sim.error()).find("80"), std::string::npos);
  EXPECT_EQ(sim.GetGame(), nullptr);
}

// A city whose data makes one layer fail to start is refused, started
// directly or through the new-city states, with the layer named; the
// shipped data still starts.
TEST_F(NewLoadTest, ACityWhoseLayerCannotStartIsRefusedNamingTheLayer) {
  std::ifstream in("data/game/tarnwick_game.gvf");
  std::stringstream text;
  text << in.rdbuf();
  std::string game = text.str();
  const size_t at = game.find("RailFinal = ");
  ASSERT_NE(at, std::string::npos);
  game.erase(at, game.find(';', at) + 1 - at);  // the transit layer cannot read its rail tiling
  const std::string broken = (std::filesystem::current_path() / "no_rail.gvf").string();
  std::ofstream(broken) << game;
  for (bool throughStates : {false, true}) {
    SCOPED_TRACE(throughStates ? "through the states" : "directly");
    EXPECT_FALSE(throughStates ? sim.CreateThroughStates(64, kAfricanSwallow, 1, broken.c_str())
                               : sim.Create(64, kAfricanSwallow, 1, broken.c_str()));
    EXPECT_NE(std::string(sim.error()).find("the layer Tarnwick::goTransitLayer cannot start"), std::string::npos)
        << sim.error();
    EXPECT_EQ(sim.GetGame(), nullptr);
    EXPECT_TRUE(throughStates ? sim.CreateThroughStates(64, kAfricanSwallow, 1) : sim.Create(64, kAfricanSwallow, 1))
        << sim.error();
    EXPECT_TRUE(sim.RunDays(1)) << sim.error();
  }
}

}  // namespace
