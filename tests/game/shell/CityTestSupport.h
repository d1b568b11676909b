// A test with the bundle's data and a new headless city of 64 cells at the
// fastest speed, seed 1, destroyed before the data goes.
#pragma once

#include <gtest/gtest.h>

#include "BundleDataSupport.h"
#include "game/shell/tarnwick_headlesscity.h"

namespace shelltest {

class CityTest : public BundleDataTest {
protected:
  void SetUp() override {
    BundleDataTest::SetUp();
    ASSERT_TRUE(sim.Create(64, Tarnwick::kAfricanSwallow, 1)) << sim.error();
  }
  void TearDown() override {
    sim.Destroy();
    BundleDataTest::TearDown();
  }
  Tarnwick::HeadlessCity sim;
};

}  // namespace shelltest
