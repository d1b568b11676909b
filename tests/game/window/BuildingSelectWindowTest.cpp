// The building catalogue on a headless city: rows arrive one a frame in set
// order, buildings the city withholds when the row is built are left out
// (asked on the frame thread, however late), prices come from the kinds'
// data through the budget layer, an empty result shows "NoBuildings", and
// closing or opening another set leaves no row of the first.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/ui/uiScrollGroup.h"
#include "engine/ui/uiSprite.h"
#include "engine/ui/uiValueText.h"
#include "WindowTestSupport.h"
#include "game/advisor/tarnwick_buildingrecord.h"
#include "game/advisor/tarnwick_goadvisor.h"
#include "game/building/tarnwick_gopowerplant.h"
#include "game/city/tarnwick_gocity.h"
#include "game/shell/BundleDataSupport.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "game/window/tarnwick_buildingselectwindow.h"
#include "support/TestEnv.h"

using namespace Tarnwick;
using wintest::add;

namespace {

// Withholds the buildings of the listed classes.
class WithholdingAdvisor : public goAdvisor {
  HX_CLASS(WithholdingAdvisor)
public:
  std::vector<const Class*> withheld;
  bool DoAdvisorSimulation() override { return true; }
  e_AdvisorId GetAdvisorID() const override { return kAdvisor_Unknown; }
  bool PreventBuildingPlacement(const Class* cls, const HX_FILE_REF&) const override {
    for (const Class* c : withheld)
      if (c == cls) return true;
    return false;
  }
};

}  // namespace

HX_CLASS_IMPL(WithholdingAdvisor, goAdvisor) {}

namespace {

class BuildingSelectWindowTest : public shelltest::BundleDataTest {
protected:
  void SetUp() override {
    std::ifstream in(std::filesystem::absolute(twtest::fixturesDir() + "/game/window/catalogue.gvf"));
    std::stringstream all;
    all << in.rdbuf();
    BundleDataTest::SetUp();
    ASSERT_FALSE(all.str().empty());
    writeFile("catalogue.gvf", all.str());
    ASSERT_TRUE(sim.Create(64, kAfricanSwallow, 1)) << sim.error();
    // The plants of the fixture set are all due: only the test's advisor withholds.
    for (objNode* n = sim.GetCity()->getAdvisor(kAdvisor_Utilities)->getChildren(); n; n = n->getNext())
      if (YearBuildingRecord* r = hxCast<YearBuildingRecord>(n)) r->mAvailable = true;
    advisor = new WithholdingAdvisor;
    ASSERT_TRUE(sim.GetCity()->_addChild(advisor, nullptr));

    window = new BuildingSelectWindow;
    setFrame = add<uiFrame>(window, "Building_Set");
    loading = add<uiFrame>(window, "Loading");
    information = add<uiFrame>(window, "Information");
    none = add<uiFrame>(window, "NoBuildings");
    add<uiValueText>(window, "Building_Name");
    for (uiFrame* f : {loading, information, none}) f->setRender(false, false);
  }
  void TearDown() override {
    if (window) window->destroy();
    if (advisor) advisor->destroy();
    for (State::Function::Step* s : steps) s->destroy();
    sim.Destroy();
    BundleDataTest::TearDown();
  }
  // Runs "SetupBuildings" for the set file.
  void setup(const char* file) {
    State::Function::Step* step = wintest::newFileStep("buildingset", file);
    steps.push_back(step);
    StateEvent ev;
    ev.step = step;
    EXPECT_EQ(window->SetupBuildings(&ev), EV_RESULT_HANDLED);
  }
  std::vector<BuildingSelectWindow::Building*> rows() const {
    std::vector<BuildingSelectWindow::Building*> out;
    for (objNode* c = setFrame->getChildren(); c; c = c->getNext())
      if (auto* b = hxCast<BuildingSelectWindow::Building>(c)) out.push_back(b);
    return out;
  }
  // Frames until the walk is collected; each frame attaches at most one row.
  void runUntilLoaded() {
    size_t before = rows().size();
    for (int i = 0; i < 2000 && window->isLoading(); ++i) {
      window->_update(1.0f / 30.0f);
      const size_t now = rows().size();
      ASSERT_LE(now, before + 1);
      before = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_FALSE(window->isLoading());
  }

  HeadlessCity sim;
  WithholdingAdvisor* advisor = nullptr;
  BuildingSelectWindow* window = nullptr;
  uiFrame *setFrame = nullptr, *loading = nullptr, *information = nullptr, *none = nullptr;
  std::vector<State::Function::Step*> steps;
};

TEST_F(BuildingSelectWindowTest, RowsInSetOrderWithoutWithheldOrUnloadableBuildings) {
  setup("catalogue.gvf");
  EXPECT_TRUE(loading->isRenderOn());
  // Withheld once the walk is over but before any row is built: still left
  // out, because the city is asked on the frame thread when the row is built.
  for (int i = 0; i < 5000 && window->isWalking(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_FALSE(window->isWalking());
  EXPECT_TRUE(rows().empty());
  advisor->withheld.push_back(&goSolarPowerPlant::s_typeInfo);
  runUntilLoaded();
  const std::vector<BuildingSelectWindow::Building*> got = rows();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0]->m_occupantClass, &goCoalPowerPlant::s_typeInfo);
  EXPECT_EQ(got[1]->m_occupantClass, &goWindPowerPlant::s_typeInfo);
  // The prices are the kinds' data's "Price".
  EXPECT_EQ(got[0]->m_buildingCost, 1000u);
  EXPECT_EQ(got[1]->m_buildingCost, 100u);
  for (BuildingSelectWindow::Building* b : got) {
    ASSERT_NE(b->m_buildingName, nullptr);
    EXPECT_NE(b->m_buildingName[0], 0);
    EXPECT_NE(b->findChild<uiSprite>(), nullptr);
  }
  EXPECT_FALSE(loading->isRenderOn());
  EXPECT_TRUE(information->isRenderOn());
  EXPECT_FALSE(none->isRenderOn());

  // Opening again with everything withheld: the first set's rows are gone
  // and the empty catalogue says so.
  advisor->withheld = {&goCoalPowerPlant::s_typeInfo, &goWindPowerPlant::s_typeInfo, &goSolarPowerPlant::s_typeInfo};
  setup("catalogue.gvf");
  EXPECT_TRUE(rows().empty());
  runUntilLoaded();
  EXPECT_TRUE(rows().empty());
  EXPECT_TRUE(none->isRenderOn());
}

TEST_F(BuildingSelectWindowTest, ClosingWhileLoadingStopsTheWalkAndAttachesNothingMore) {
  setup("catalogue.gvf");
  window->CloseWindow();
  EXPECT_EQ(window->getBuildingSet(), nullptr);
  for (int i = 0; i < 5; ++i) window->_update(1.0f / 30.0f);
  EXPECT_TRUE(rows().empty());
  // A set that does not load: logged, nothing started.
  setup("no_such_set.gvf");
  EXPECT_FALSE(window->isLoading());
}

}  // namespace
