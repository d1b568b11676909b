// The network city scenario on a 128 city: laid, run for two months, its
// plants power the zoned blocks their lines reach and its pumps water the
// cells around the pipes; a save, load and save again keeps the network
// layer blocks byte for byte and the loaded city runs on. (tw-sim netcity
// runs the five-year form.)
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include <string>


#include "game/city/tarnwick_gocity.h"
#include "game/net/tarnwick_goplumbinglayer.h"
#include "game/net/tarnwick_gopowerlayer.h"
#include "game/net/tarnwick_netcityrun.h"
#include "game/shell/BundleDataSupport.h"
#include "game/shell/tarnwick_headlesscity.h"

namespace nettest {
namespace {

using namespace Tarnwick;

class NetCityScenarioTest : public shelltest::BundleDataTest {
protected:
  void TearDown() override {
    sim.Destroy();
    BundleDataTest::TearDown();
  }
  HeadlessCity sim;
};

TEST_F(NetCityScenarioTest, LaidRunSavedLoadedAndRunOn) {
  ASSERT_TRUE(sim.Create(128, kAfricanSwallow, 1)) << sim.error();
  NetCityRun run(sim);
  std::string why;
  ASSERT_TRUE(run.Lay(why)) << why;
  ASSERT_TRUE(run.RunMonths(2)) << sim.error();
  goCity* city = sim.GetCity();
  goPowerLayer* power = city->m_powerLayer;
  goPlumbingLayer* water = city->m_plumbingLayer;
  EXPECT_EQ(power->GetPowerPlantCount(), 3u) << run.PowerReport();
  EXPECT_GT(power->mTotalCapacity, 0u);
  bool lit = false;
  power->GetValue(30, 40, lit);  // the residential block the coal plant's line reaches
  EXPECT_TRUE(lit) << run.PowerReport();
  power->GetValue(40, 80, lit);  // no line or zone joins the second residential block
  EXPECT_FALSE(lit);
  EXPECT_EQ(water->GetPumps().getCount(), 3);
  EXPECT_TRUE(water->IsWatered(40, 64)) << run.WaterReport();  // beside the pipe between the pumps
  EXPECT_FALSE(water->IsWatered(120, 20));

  std::string before, after;
  ASSERT_TRUE(NetCityRun::LayerBlocks(city, before));
  const std::string path = std::string(m_dir) + "/netcity.sav";
  ASSERT_TRUE(sim.Save(path.c_str())) << sim.error();
  ASSERT_TRUE(sim.Load(path.c_str(), kAfricanSwallow)) << sim.error();
  ASSERT_TRUE(NetCityRun::LayerBlocks(sim.GetCity(), after));
  EXPECT_EQ(before.size(), after.size());
  EXPECT_TRUE(before == after);
  ASSERT_TRUE(run.RunMonths(1)) << sim.error();
  city = sim.GetCity();
  EXPECT_EQ(city->m_powerLayer->GetPowerPlantCount(), 3u);
  EXPECT_TRUE(city->m_plumbingLayer->IsWatered(40, 64));
}

}  // namespace
}  // namespace nettest
