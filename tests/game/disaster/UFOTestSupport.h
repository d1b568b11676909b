// A started 64-cell city with a global event manager (saucers report their
// beams through it) and its UFO manager; every saucer is gone at the end.
#pragma once

#include "tests/game/city/CityTestSupport.h"

#include "game/disaster/tarnwick_godisasterlayer.h"
#include "game/disaster/tarnwick_goufodisastermanager.h"
#include "game/disaster/tarnwick_goufosimulator.h"
#include "platform/event/GlobalEventManager.h"

namespace citytest {

class UFOCityTest : public CityTest {
protected:
  void SetUp() override {
    ownsEvents = GlobalEventManager::get() == nullptr;
    GlobalEventManager::Initialize();
    CityTest::SetUp();
    start();
    layer = city->GetDisasterLayer();
    ASSERT_NE(layer, nullptr);
    manager = hxCast<goUFODisasterManager>(layer->GetDisasterManager(kGZDISASTERID_UFO));
    ASSERT_NE(manager, nullptr);
  }
  void TearDown() override {
    CityTest::TearDown();
    if (ownsEvents) GlobalEventManager::Shutdown();
    EXPECT_TRUE(goUFOSimulator::allUFOsArray.isEmpty());
  }

  goDisasterLayer* layer = nullptr;
  goUFODisasterManager* manager = nullptr;
  bool ownsEvents = false;
};

}  // namespace citytest
