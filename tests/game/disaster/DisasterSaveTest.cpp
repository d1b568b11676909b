// A headless city on the bundle's data saved while disasters run: the
// layer's five values and the earthquake's date come back, the fire and
// tornado managers keep their data, and the loaded city runs no disaster
// and can start new ones.
#include <filesystem>

#include "game/disaster/tarnwick_godisasterlayer.h"
#include "game/disaster/tarnwick_goearthquakedisaster.h"
#include "game/disaster/tarnwick_gofiredisaster.h"
#include "game/disaster/tarnwick_gotornadodisaster.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/shell/BundleDataSupport.h"
#include "game/shell/tarnwick_headlesscity.h"

namespace {

using namespace Tarnwick;

class DisasterSaveTest : public shelltest::BundleDataTest {
protected:
  void TearDown() override {
    sim.Destroy();
    BundleDataTest::TearDown();
  }
  HeadlessCity sim;
};

TEST_F(DisasterSaveTest, TheLayerValuesComeBackAndNoDisasterRunsAfterALoad) {
  ASSERT_TRUE(sim.Create(64, kAfricanSwallow, 1)) << sim.error();
  goCity* city = sim.GetCity();
  city->GetTerrainLayer()->SetGlobalSeaLevel(10);
  city->GetTerrainLayer()->SetVertexAltitude(0, 0, 64, 64, 20);
  goDisasterLayer* layer = city->GetDisasterLayer();
  auto* fire = hxCast<goFireDisasterManager>(layer->GetDisasterManager(kGZDISASTERID_Fire));
  auto* quake = hxCast<goEarthquakeDisasterManager>(layer->GetDisasterManager(kGZDISASTERID_Earthquake));
  auto* tornado = hxCast<goTornadoDisasterManager>(layer->GetDisasterManager(kGZDISASTERID_Tornado));
  ASSERT_TRUE(fire && quake && tornado);
  EXPECT_TRUE(File::valid(fire->m_fireSprite)) << "from the city's data";
  EXPECT_TRUE(File::valid(tornado->TornadoSprite));
  // Mid-disaster: a tornado on its path and a warned quake, with values set.
  ASSERT_TRUE(layer->AttemptDisasterStart(kGZDISASTERID_Tornado));
  ASSERT_TRUE(quake->StartEarthquake(0.9f, true));
  for (int f = 0; f < 45; ++f) layer->_updateHost(DeltaTime(1.0f / 30.0f));
  layer->mTotalDisasterCost = 123456789;
  layer->mNumFalseWarnings = 2;
  layer->mbSavedCityHadEWS = true;
  layer->mNumDaysSpentInEmergencyInSavedCity = 7;
  layer->mbEmergencyWarningEffectivelyUsed = true;
  quake->mLastDisasterDate = 4000000000u;
  const std::string saved = (std::filesystem::path(m_dir) / "disasters.sav").string();
  ASSERT_TRUE(sim.Save(saved.c_str())) << sim.error();

  HeadlessCity other;
  ASSERT_TRUE(other.Load(saved.c_str(), kAfricanSwallow)) << other.error();
  goDisasterLayer* again = other.GetCity()->GetDisasterLayer();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->mTotalDisasterCost, 0u) << "cleared by the set-up";
  EXPECT_EQ(again->mNumFalseWarnings, 2u);
  EXPECT_TRUE(again->mbSavedCityHadEWS);
  EXPECT_EQ(again->mNumDaysSpentInEmergencyInSavedCity, 7u);
  EXPECT_TRUE(again->mbEmergencyWarningEffectivelyUsed);
  EXPECT_EQ(again->GetActiveCount() + again->GetPendingCount(), 0);
  auto* quake2 = hxCast<goEarthquakeDisasterManager>(again->GetDisasterManager(kGZDISASTERID_Earthquake));
  ASSERT_NE(quake2, nullptr);
  EXPECT_EQ(quake2->mLastDisasterDate, 4000000000u);
  EXPECT_EQ(quake2->mNumInstances, 0u);
  auto* fire2 = hxCast<goFireDisasterManager>(again->GetDisasterManager(kGZDISASTERID_Fire));
  ASSERT_NE(fire2, nullptr);
  EXPECT_EQ(fire2->m_fireSprite, fire->m_fireSprite);
  int managers = 0;
  for (objNode* c = again->getChildren(); c; c = c->getNext()) managers += hxCast<goDisasterManager>(c) != nullptr;
  EXPECT_EQ(managers, 10) << "none made twice";
  // A future saved date keeps natural quakes away; the menu still starts one.
  EXPECT_TRUE(again->AttemptDisasterStart(kGZDISASTERID_Earthquake));
  EXPECT_TRUE(again->AttemptDisasterStart(kGZDISASTERID_Tornado));
  other.Destroy();
}

}  // namespace
