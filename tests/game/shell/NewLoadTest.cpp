// A new city started through the game root's state functions (settings,
// terrain generation polled until ready, simulation start), run, saved and
// read back: the two game trees are the same bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "BundleDataSupport.h"
#include "game/city/tarnwick_gocity.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/shell/tarnwick_game.h"
#include "game/shell/tarnwick_headlesscity.h"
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
  ASSERT_TRUE(sim.RunDays(40)) << sim.error();
  const std::string file = (std::filesystem::current_path() / "s.sav").string();
  ASSERT_TRUE(sim.Save(file.c_str())) << sim.error();
  // At the speed it was saved with: the speed is part of the saved city.
  ASSERT_TRUE(again.Load(file.c_str(), kAfricanSwallow)) << again.error();
  std::string a, b;
  ASSERT_TRUE(sim.Snapshot(a));
  ASSERT_TRUE(again.Snapshot(b));
  EXPECT_EQ(a.size(), b.size());
  EXPECT_TRUE(a == b);
}

TEST_F(NewLoadTest, SidesOutsideTheCitySizesAreRefused) {
  EXPECT_FALSE(sim.CreateThroughStates(80, kAfricanSwallow, 1));
  EXPECT_NE(std::string(sim.error()).find("80"), std::string::npos);
  EXPECT_EQ(sim.GetGame(), nullptr);
}

}  // namespace
