// Grid runs on a headless city from the game data: a scripted city (coal
// plant, park, station, casino, a hot spot, litter) draws the expected
// shapes, the same seed gives the same lines and pictures, bad scripts are
// refused, and the grids survive a save and reload.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game/city/tarnwick_gocity.h"
#include "game/shell/BundleDataSupport.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "game/sim/tarnwick_gridsrun.h"
#include "game/sim/tarnwick_golandvaluelayer.h"
#include "game/sim/tarnwick_gopollutionlayer.h"
#include "platform/profile/Profile.h"

using namespace Tarnwick;

namespace {

constexpr const char* kCity =
    "# a coal plant, a park, a station, a casino; a hot spot and litter\n"
    "0 place goCoalPowerPlant 8 8 4 4\n"
    "0 place goPoliceStation 40 40 2 2\n"
    "0 place goCasino 30 10 3 3\n"
    "0 place goSmallPark 20 40 1 1\n"
    "0 radioactive 50 50\n"
    "5 litter 10 50 2000\n";

class GridsTest : public shelltest::BundleDataTest {
protected:
  void SetUp() override {
    BundleDataTest::SetUp();
    Profile::s_saveGameMinTime = 0;
  }
  void TearDown() override {
    sim.Destroy();
    BundleDataTest::TearDown();
  }
  std::string run(unsigned days, unsigned seed = 1) {
    sim.Destroy();
    EXPECT_TRUE(sim.Create(64, kAfricanSwallow, seed)) << sim.error();
    GridsRun r(sim);
    EXPECT_TRUE(r.Load(kCity)) << r.error();
    std::string out;
    EXPECT_TRUE(r.Run(days, out)) << r.error();
    return out;
  }
  std::vector<uint8_t> pixels(const char* layer) {
    GridsRun r(sim);
    std::vector<uint8_t> rgb;
    uint32_t side = 0;
    EXPECT_TRUE(r.Pixels(layer, rgb, side)) << r.error();
    EXPECT_EQ(side, 64u);
    return rgb;
  }
  std::string path(const char* name) const { return (std::filesystem::current_path() / name).string(); }
  HeadlessCity sim;
};

TEST_F(GridsTest, ScriptedCityDrawsItsShapesAndRepeats) {
  const std::string first = run(70, 3);
  EXPECT_NE(first.find("1900-02 air "), std::string::npos) << first;
  const std::vector<uint8_t> air = pixels("air"), hot = pixels("radioactive");
  // Smoke is thickest by the coal plant and thins with distance.
  auto red = [&](uint32_t x, uint32_t z) { return air[(size_t(z) * 64 + x) * 3]; };
  EXPECT_GT(red(9, 9), red(30, 30));
  EXPECT_GT(red(9, 9), 0);
  EXPECT_EQ(red(60, 60), 0);
  // The hot spot marks its 2 by 2 square only.
  EXPECT_EQ(hot[(size_t(50) * 64 + 50) * 3], 255);
  EXPECT_EQ(hot[(size_t(51) * 64 + 51) * 3], 255);
  EXPECT_EQ(hot[(size_t(52) * 64 + 52) * 3], 0);
  // The same seed: the same lines and the same pictures.
  const std::string again = run(70, 3);
  EXPECT_EQ(first, again);
  EXPECT_EQ(pixels("air"), air);
}

TEST_F(GridsTest, BadScriptsAndLayersAreRefused) {
  ASSERT_TRUE(sim.Create(64, kAfricanSwallow, 1)) << sim.error();
  GridsRun r(sim);
  for (const char* bad : {"place goCoalPowerPlant 1 1 4 4\n", "-1 litter 1 1 5\n"}) EXPECT_FALSE(r.Load(bad)) << bad;
  std::string out;
  for (const char* bad : {"0 place NoSuchClass 1 1 1 1\n", "0 litter 64 0 5\n", "0 melt 1 1\n"}) {
    SCOPED_TRACE(bad);
    ASSERT_TRUE(r.Load(bad));
    EXPECT_FALSE(r.Run(1, out));
    EXPECT_NE(r.error().find("line 1"), std::string::npos) << r.error();
  }
  std::vector<uint8_t> rgb;
  uint32_t side = 0;
  EXPECT_FALSE(r.Pixels("smog", rgb, side));
}

TEST_F(GridsTest, GridsSurviveSaveAndReload) {
  run(40, 5);
  ASSERT_TRUE(sim.Save(path("grids.sav").c_str())) << sim.error();
  HeadlessCity other;
  ASSERT_TRUE(other.Load(path("grids.sav").c_str(), kAfricanSwallow)) << other.error();
  goPollutionLayer* a = sim.GetCity()->m_pollutionLayer;
  goPollutionLayer* b = other.GetCity()->m_pollutionLayer;
  ASSERT_EQ(a->GetPollutionGrid().ByteSize(), b->GetPollutionGrid().ByteSize());
  EXPECT_EQ(std::memcmp(a->GetPollutionGrid().Data(), b->GetPollutionGrid().Data(), a->GetPollutionGrid().ByteSize()), 0);
  EXPECT_EQ(std::memcmp(a->GetAirModGrid().Data(), b->GetAirModGrid().Data(), a->GetAirModGrid().ByteSize()), 0);
  EXPECT_EQ(std::memcmp(a->GetGarbageGrid().Column(0), b->GetGarbageGrid().Column(0), a->GetGarbageGrid().ByteSize()),
            0);
  goLandValueLayer* la = sim.GetCity()->m_landValueLayer;
  goLandValueLayer* lb = other.GetCity()->m_landValueLayer;
  EXPECT_EQ(std::memcmp(la->GetValueGrid().Data(), lb->GetValueGrid().Data(), la->GetValueGrid().ByteSize()), 0);
  EXPECT_EQ(a->mTotalGarbageUncollected, b->mTotalGarbageUncollected);
  other.Destroy();
}

}  // namespace
