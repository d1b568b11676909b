// A city window layout opened in the headless UI harness over a new 64 city:
// the layout written into the test's folder, the window and its city view
// found and bound, torn down with the city.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "game/shell/BundleDataSupport.h"
#include "game/shell/tarnwick_game.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "game/view/tarnwick_vocity.h"
#include "game/window/tarnwick_citywindow.h"
#include "platform/event/GlobalEventManager.h"
#include "support/UiHarness.h"

namespace wintest {

class CityScreenTest : public shelltest::BundleDataTest {
protected:
  // Writes the layout (a hierarchy holding the window "City" with its city
  // view "...View") as `file` and opens it; fails the test when it cannot.
  void openCityScreen(const char* file, const std::string& layout) {
    ASSERT_FALSE(layout.empty());
    writeFile(file, layout);
    ASSERT_TRUE(sim.Create(64, Tarnwick::kAfricanSwallow, 1)) << sim.error();
    city = sim.GetCity();
    GlobalEventManager::Initialize();
    harness = new twui::Harness;
    std::string error;
    ASSERT_TRUE(harness->load(file, error)) << error;
    harness->listenToControls();
    window = harness->find<Tarnwick::CityWindow>("...City");
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(harness->frames(1));
    view = harness->find<Tarnwick::voCity>("...View");
    ASSERT_NE(view, nullptr);
    // The view hands itself over once its visual is set up; without a
    // device here it is bound to the game and given to the window directly.
    if (!view->getCity()) {
      ASSERT_TRUE(view->_bindGameObject(sim.GetGame()));
    }
    if (!window->getCityView()) window->setCity(view);
    ASSERT_EQ(window->getCityView(), view);
  }
  void TearDown() override {
    if (window) window->setActiveTool(nullptr);
    delete harness;
    GlobalEventManager::Shutdown();
    sim.Destroy();
    BundleDataTest::TearDown();
  }

  Tarnwick::HeadlessCity sim;
  Tarnwick::goCity* city = nullptr;
  twui::Harness* harness = nullptr;
  Tarnwick::CityWindow* window = nullptr;
  Tarnwick::voCity* view = nullptr;
};

}  // namespace wintest
