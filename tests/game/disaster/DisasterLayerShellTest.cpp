// What the city window asks of the disaster layer: disaster ids by name, the
// weather managers by id, no disaster started, and the warning system's
// event turning emergency mode on.
#include <gtest/gtest.h>

#include "game/disaster/tarnwick_godisasterlayer.h"
#include "game/disaster/tarnwick_gofiredisaster.h"
#include "game/disaster/tarnwick_goelectricalstormdisaster.h"
#include "platform/event/GlobalEventManager.h"

namespace {

using namespace Tarnwick;

TEST(DisasterLayerShell, IdsManagersAndTheWarningSystem) {
  ASSERT_TRUE(Namespace::initialize());
  int id = 0;
  ASSERT_TRUE(s_cvt_e_DisasterType_.find("kGZDISASTERID_ElectricalStorm", &id));
  EXPECT_EQ(static_cast<unsigned>(id), 0x22963803u);
  EXPECT_FALSE(s_cvt_e_DisasterType_.find("kGZDISASTERID_Nothing", &id));
  const unsigned big = kGZDISASTERID_Parade, small = kGZDISASTERID_Fire;
  EXPECT_GT(s_cvt_e_DisasterType_.compare(&big, &small), 0);  // unsigned order

  GlobalEventManager::Initialize();
  goDisasterLayer* layer = new goDisasterLayer;
  ASSERT_TRUE(layer->_Init(true));  // makes the managers the data did not give
  struct {
    e_DisasterType type;
    const Class* cls;
  } cases[] = {{kGZDISASTERID_Blizzard, &goBlizzardDisasterManager::s_typeInfo},
               {kGZDISASTERID_HeatWave, &goHeatWaveDisasterManager::s_typeInfo},
               {kGZDISASTERID_ElectricalStorm, &goElectricalStormDisasterManager::s_typeInfo},
               {kGZDISASTERID_InsectPlague, &goInsectPlagueDisasterManager::s_typeInfo},
               {kGZDISASTERID_Fire, &goFireDisasterManager::s_typeInfo},
               {kGZDISASTERID_Riot, nullptr}};
  for (const auto& c : cases) {
    goDisasterManager* m = layer->GetDisasterManager(c.type);
    EXPECT_EQ(m ? m->getClass() : nullptr, c.cls) << std::hex << c.type;
    EXPECT_FALSE(layer->AttemptDisasterStart(c.type));
  }
  ASSERT_TRUE(layer->_Init(false));  // a second set-up adds no second listener
  EXPECT_FALSE(layer->IsEmergencyMode());
  evEmergencyWarningSystem ews;
  EXPECT_EQ(GlobalEventManager::Dispatch(&ews), EV_RESULT_HANDLED);
  EXPECT_TRUE(layer->IsEmergencyMode());
  EXPECT_EQ(GlobalEventManager::get()->getListenerCount(), 1);
  layer->destroy();
  EXPECT_EQ(GlobalEventManager::Dispatch(&ews), EV_RESULT_NONE);
  GlobalEventManager::Shutdown();
}

}  // namespace
