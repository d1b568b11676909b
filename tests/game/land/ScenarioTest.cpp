// The land scenario end to end on a headless 64-cell city: zoning with a
// slope, a building grown over a tree and a power line, the bulldozer, a
// demolished road and 300 days of development passes.
#include <gtest/gtest.h>

#include "game/city/tarnwick_gocity.h"
#include "game/building/tarnwick_gozonebuilding.h"
#include "game/land/tarnwick_gobuildinglayer.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/shell/BundleDataSupport.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "game/shell/tarnwick_landscenario.h"
#include "game/sim/tarnwick_gobudgetlayer.h"

using namespace Tarnwick;

namespace {

class ScenarioTest : public shelltest::BundleDataTest {};

TEST_F(ScenarioTest, DefaultScriptRunsEndToEnd) {
  HeadlessCity sim;
  ASSERT_TRUE(sim.Create(64, kAfricanSwallow, 1)) << sim.error();
  LandScenario s(sim);
  ASSERT_TRUE(s.AttachRecorder(1)) << s.error();
  goCity* city = sim.GetCity();
  goZoneLayer* zones = city->GetZoneLayer();
  goOccupantManager* surface = city->GetOccupantManager(0);
  std::string script = LandScenario::s_defaultScript;
  const size_t place = script.find("place ");
  const size_t bulldoze = script.find("bulldoze ");
  const size_t run = script.find("run ");
  const size_t powerLine = script.find("put data/game/occupants/network/power");
  ASSERT_TRUE(s.Run(script.substr(0, powerLine))) << s.error();
  EXPECT_EQ(zones->GetZoneCount(1), 98u);  // two sloped cells de-zoned
  EXPECT_GT(s.LastCost(), 0u);             // zoning and clearing are paid for
  EXPECT_EQ(city->GetBudgetLayer()->GetTotalFunds(), 100000 - int64_t(s.LastCost()));
  ASSERT_TRUE(s.Run(script.substr(powerLine, place - powerLine))) << s.error();
  EXPECT_TRUE(surface->DoesOccupantExistAtLocation(12, 16));  // the tree stays zoned over

  ASSERT_TRUE(s.Run(script.substr(place, bulldoze - place))) << s.error();
  EXPECT_EQ(s.LastRefreshMask(), 0x20u);  // the power line went
  goOccupant* house = nullptr;
  ASSERT_TRUE(surface->GetOccupantAtCell(13, 17, &house));
  EXPECT_EQ(house->SizeInCellsX(), 3u);

  ASSERT_TRUE(s.Run(script.substr(bulldoze, run - bulldoze))) << s.error();
  EXPECT_FALSE(surface->DoesOccupantExistAtLocation(13, 17));
  uint8_t zone = 0;
  zones->GetValue(13, 17, zone);
  EXPECT_EQ(zone, 1);  // back to zoned
  EXPECT_EQ(s.LastRefreshMask(), 1u);  // the road

  ASSERT_TRUE(s.Run(script.substr(run))) << s.error();
  uint32_t passes = 0;
  EXPECT_TRUE(s.CheckPasses(1, passes)) << s.error();
  EXPECT_EQ(passes, 2u);  // 300 days × 34 cells over 4096 cells
  EXPECT_EQ(s.Recorder()->visits.size() >= 2 * 98u, true);
}

TEST_F(ScenarioTest, BadLinesAreRefusedWithTheirReason) {
  HeadlessCity sim;
  ASSERT_TRUE(sim.Create(64, kAfricanSwallow, 1)) << sim.error();
  LandScenario s(sim);
  for (const char* line : {"zone 1 2", "fly 1 2", "put data/none.gvf 1 1", "bulldoze 5 5 5 5", "slope 99 99 1"}) {
    SCOPED_TRACE(line);
    gvtest::LogCapture log;
    EXPECT_FALSE(s.Execute(line));
    EXPECT_FALSE(s.error().empty());
  }
}

}  // namespace

namespace {

// The bundle's default building map gives rubble, fire-damaged, abandoned and
// construction looks per lot size; the nearest class wins.
TEST_F(ScenarioTest, DefaultLooksComeFromTheBundleMap) {
  HeadlessCity sim;
  ASSERT_TRUE(sim.Create(64, kAfricanSwallow, 1)) << sim.error();
  goBuildingLayer* layer = sim.GetCity()->GetBuildingLayer();
  ASSERT_NE(layer->GetDefaultBuildingMap(), nullptr);
  struct Case {
    uint16_t state;
    unsigned size;
    bool zoneBuilding;
    bool found;
  };
  const Case cases[] = {{8, 3, false, true}, {16, 1, false, true}, {2, 4, true, true}, {4, 2, true, true},
                        {2, 2, false, false}, {8, 5, false, false}, {1, 3, false, false}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "state " << c.state << " size " << c.size);
    const std::string name = "look_" + std::to_string(n++) + ".gvf";
    goBuilding* b = c.zoneBuilding ? new goZoneBuilding : new goBuilding;
    writeFile(name, std::string(c.zoneBuilding ? "Tarnwick::goZoneBuilding::Data" : "Tarnwick::goBuilding::Data") +
                              " K { CellBoundsX = " + std::to_string(c.size) + "; CellBoundsZ = " +
                              std::to_string(c.size) + "; }\n");
    EXPECT_TRUE(b->Init(File::registerFilename(name.c_str(), true), nullptr));
    b->m_occupancyState = c.state;
    const goOccupant::Data* d = layer->GetDefaultData(b);
    EXPECT_EQ(d != nullptr, c.found);
    if (d) {
      EXPECT_EQ(d->m_cellBoundsX, c.size);
    }
    b->destroy();
    IInstanceObject::CollectGarbage();
  }
}

}  // namespace
