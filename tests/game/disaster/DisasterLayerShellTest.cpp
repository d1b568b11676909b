// What the city window asks of the disaster layer: disaster ids by name, the
// weather managers by id, no disaster started, and the warning system's
// event turning emergency mode on.
#include <gtest/gtest.h>

#include <cstdio>

#include "game/disaster/tarnwick_godisasterlayer.h"
#include "game/disaster/tarnwick_gofiredisaster.h"
#include "game/disaster/tarnwick_goelectricalstormdisaster.h"
#include "platform/event/GlobalEventManager.h"
#include "support/LogCapture.h"

namespace {

using namespace Tarnwick;

// Takes a disaster layer through its life without creating a city: set-up, manager lookup, refused
// starts, a warning event and destruction. The order matters: the event manager has to exist
// before the layer registers its listener, and the layer is destroyed before the event manager
// shuts down.
TEST(DisasterLayerShell, IdsManagersAndTheWarningSystem) {
  ASSERT_TRUE(Namespace::initialize());
  int id = 0;
  ASSERT_TRUE(s_cvt_e_DisasterType_.find("kGZDISASTERID_ElectricalStorm", &id));
  EXPECT_EQ(static_cast<unsigned>(id), 0x22963803u);
  EXPECT_FALSE(s_cvt_e_DisasterType_.find("kGZDISASTERID_Nothing", &id));
  // As a signed int, an id with its top bit set would be negative and sort below the small one.
  const unsigned big = kGZDISASTERID_Parade, small = kGZDISASTERID_Fire;
  EXPECT_GT(s_cvt_e_DisasterType_.compare(&big, &small), 0);  // unsigned order

  GlobalEventManager::Initialize();
  goDisasterLayer* layer = new goDisasterLayer;
  // Has to exist before the set-up below, whose messages it collects.
  twtest::LogCapture log;
  ASSERT_TRUE(layer->_Init(true));  // makes the managers the data did not give
  for (const char* name : {"goFireDisasterManager", "goEarthquakeDisasterManager", "goTornadoDisasterManager"})
    EXPECT_TRUE(log.contains(name)) << "the data's missing " << name << " is logged";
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
    // Riot has an id but no manager; the null is mapped to a null class so that its row compares
    // like the others.
    EXPECT_EQ(m ? m->getClass() : nullptr, c.cls) << std::hex << c.type;
    // Drops what earlier calls logged, so an id found below comes from this start attempt.
    log.clear();
    EXPECT_FALSE(layer->AttemptDisasterStart(c.type));
    char id[16];
    std::snprintf(id, sizeof id, "0x%08X", unsigned(c.type));
    EXPECT_EQ(log.contains(id), c.cls == nullptr) << "a type without a manager is logged by its id";
  }
  ASSERT_TRUE(layer->_Init(false));  // a second set-up adds no second listener
  EXPECT_FALSE(layer->IsEmergencyMode());
  evEmergencyWarningSystem ews;
  EXPECT_EQ(GlobalEventManager::Dispatch(&ews), EV_RESULT_HANDLED);
  EXPECT_TRUE(layer->IsEmergencyMode());
  // Still one after two set-ups; a second listener would handle each warning twice.
  EXPECT_EQ(GlobalEventManager::get()->getListenerCount(), 1);
  layer->destroy();
  // With the layer gone nothing handles the event, which shows that its listener went with it.
  EXPECT_EQ(GlobalEventManager::Dispatch(&ews), EV_RESULT_NONE);
  GlobalEventManager::Shutdown();
}

}  // namespace
