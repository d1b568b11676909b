// Shared set-up of the city tests: a city of 64 by 64 cells built with all
// its members (no data tree, no session), started, with its step and event
// trace collected line by line.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/city/tarnwick_gocity.h"
#include "game/city/tarnwick_gocitysimulator.h"
#include "game/core/tarnwick_constants.h"
#include "game/occupant/OccupantTestSupport.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/net/tarnwick_gotransitlayer.h"
#include "game/net/tarnwick_gotransportdeptbudget.h"
#include "game/sim/tarnwick_godepartmentbudget.h"

namespace citytest {

using namespace Tarnwick;

// An agent of the occupant simulator that counts its steps.
class CountingAgent : public Object, public ICityAgent {
public:
  explicit CountingAgent(tExecutionInterval interval = kExecutionInterval_Day) : interval(interval) { m_owner = this; }
  bool Simulate(tExecutionInterval k) override {
    steps.push_back((int)k);
    return true;
  }
  tExecutionInterval MinimumExecutionInterval() const override { return interval; }
  bool IsAgentLocking() const override { return false; }
  void DoTicker(tExecutionInterval) override { ++ticks; }

  tExecutionInterval interval;
  std::vector<int> steps;
  int ticks = 0;
};

class CityTest : public occtest::OccupantTest {
protected:
  void SetUp() override {
    OccupantTest::SetUp();
    city = new goCity;
    city->m_cellCountX = city->m_cellCountZ = 64;
    ASSERT_TRUE(city->CreateMembers());
    addStartData(city);
    city->SetTrace(&CityTest::collect, this);
  }
  // What the game data gives the layers that do not start without it: the
  // budget layer's departments (the layers that pay for services need them)
  // and the transit layer's rail tiling (here one empty family).
  void addStartData(goCity* c) {
    ASSERT_NE(c->m_budgetLayer, nullptr);
    for (const Class* cls : {&goFireDeptBudget::s_typeInfo, &goPoliceDeptBudget::s_typeInfo,
                             &goEducationDeptBudget::s_typeInfo, &goHealthDeptBudget::s_typeInfo,
                             &goRoadDeptBudget::s_typeInfo, &goRailDeptBudget::s_typeInfo}) {
      objNode* dept = hxCast<objNode>(cls->getAllocator()());
      ASSERT_NE(dept, nullptr);
      ASSERT_TRUE(c->m_budgetLayer->_addChild(dept, nullptr));
    }
    ASSERT_NE(c->m_transitLayer, nullptr);
    writeFile("rail_final.gvf", "TileEvaluator { tilingfamily { } }\n");
    c->m_transitLayer->mRailFinal = File::registerFilename("rail_final.gvf", true);
  }
  void TearDown() override {
    city->destroy();
    OccupantTest::TearDown();
  }
  // A new, started city at the given speed.
  void start(tGameSpeed speed = kAfricanSwallow) {
    ASSERT_TRUE(city->InitNewCity()) << city->StartError();
    ASSERT_TRUE(city->StartCitySimulation());
    city->m_simSpeed = speed;
    trace.clear();
  }
  // Money for the tools that charge their prices (zoning, clearing, terrain).
  void giveFunds(int64_t amount = 1000000) {
    ASSERT_NE(city->GetBudgetLayer(), nullptr);
    city->GetBudgetLayer()->SetFunds(amount);
  }
  // One frame of dt seconds.
  void frame(float dt) { city->_updateHost(DeltaTime(dt)); }
  // Frames until the date has moved on by one day.
  void day() { frame(Constants::fSimIntervalDelay[kAfricanSwallow]); }
  static void collect(void* self, const char* line) { static_cast<CityTest*>(self)->trace.push_back(line); }
  // The trace lines that contain text.
  std::vector<std::string> grep(const char* text) const {
    std::vector<std::string> out;
    for (const std::string& l : trace)
      if (l.find(text) != std::string::npos) out.push_back(l);
    return out;
  }

  goCity* city = nullptr;
  std::vector<std::string> trace;
};

}  // namespace citytest
