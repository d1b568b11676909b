// Water buildings: the treatment plant's capacity by age and its weekly
// conditions, the pipe-layer look, utility needs, the water pollution scale
// of the query, and the end of life on the surface and in the pipe layer.
#include "WaterWasteTestSupport.h"
#include "game/building/tarnwick_gowaterbuilding.h"
#include "game/building/tarnwick_utilityservices.h"

using namespace utiltest;

namespace {

// Power and plumbing answer true for each cell until a test clears `powered` or `watered`, so a
// test that changes one must restore it before relying on working utilities again.
class WaterBuildingTest : public UtilityCityTest {};

TEST(WaterPollutionScale, ReadsAgainstTheDisplayMaximum) {
  struct Case {
    uint32_t w;
    const char* text;
  };
  // With a maximum of 11000 the bands end at its quarters, 2750, 5500 and 8250, and each bound
  // still belongs to the lower band. Zero and 1 both read as none; low begins at 2.
  const Case cases[] = {{0, "T( QI_POLL_NONE )"},     {1, "T( QI_POLL_NONE )"},    {2, "T( QI_POLL_LOW )"},
                        {2750, "T( QI_POLL_LOW )"},   {2751, "T( QI_POLL_MEDIUM )"}, {5500, "T( QI_POLL_MEDIUM )"},
                        {5501, "T( QI_POLL_HIGH )"},  {8250, "T( QI_POLL_HIGH )"},   {8251, "T( QI_POLL_UNUSABLE )"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    EXPECT_STREQ(bldg::WaterPollutionText(c.w, 11000), c.text);
  }
  EXPECT_STREQ(bldg::WaterPollutionText(5, 0), "T( QI_POLL_UNUSABLE )");  // no scale: no division by zero
}

TEST(TreatmentCapacity, FallsLinearlyAfterTheDeclineAge) {
  EXPECT_EQ(goWaterTreatmentBuilding::CapacityAt(0), 60000u);
  EXPECT_EQ(goWaterTreatmentBuilding::CapacityAt(768), 60000u);
  // Decline runs from 768 to 840, a span of 72 months. At 804 half of it is left, 36 / 72, so
  // 60000 falls to 30000.
  EXPECT_EQ(goWaterTreatmentBuilding::CapacityAt(804), 30000u);
  EXPECT_EQ(goWaterTreatmentBuilding::CapacityAt(840), 0u);
}

TEST_F(WaterBuildingTest, TreatmentPlantNeedsPowerAndWaterAndDiesAt840) {
  // The date must be set before make(), because the building is born on the city's current day and
  // later ages count from it.
  monthsAfter1900(0);
  auto* plant = make<goWaterTreatmentBuilding>("Tarnwick::goWaterTreatmentBuilding::Data", 10, 10, "SurfaceLayer = true; PipeLayer = true;");
  ASSERT_NE(plant, nullptr);
  EXPECT_EQ(plant->MinimumExecutionInterval(), kExecutionInterval_Week);
  EXPECT_EQ(plant->m_lifeSpan, 840u);
  EXPECT_EQ(plant->m_declineAge, 768u);
  ASSERT_EQ(at(pipes, 10, 10), plant);
  monthsAfter1900(804);
  plant->Simulate(kExecutionInterval_Week);
  EXPECT_EQ(plant->mDailyPollutionCap, 30000u);
  plumbing.watered = false;  // powered but dry: nothing
  plant->Simulate(kExecutionInterval_Week);
  EXPECT_EQ(plant->mDailyPollutionCap, 0u);
  plumbing.watered = true;
  // The month step moves this figure to last month's use, which the query below then shows.
  plant->mCapUsedThisMonth = 90;
  plant->Simulate(kExecutionInterval_Month);
  EXPECT_EQ(plant->mCapUsedLastMonth, 90u);

  List<QueryInfo, 9> lines;
  plant->GetQueryInfo(lines);
  ASSERT_EQ(lines.getCount(), 6);
  EXPECT_STREQ(line(lines, 2).label, "T( QI_LABEL_WATERED )");
  EXPECT_STREQ(line(lines, 2).text, "T( QI_YES )");
  // The query gives the undiminished 60000 here, although at age 804 the plant can treat only
  // 30000.
  EXPECT_EQ(var(line(lines, 3)), 60000);
  // The 90 used last month is spread over 30 days: 90 / 30 = 3. Dividing by 31 would give 2.
  EXPECT_EQ(var(line(lines, 5)), 3);  // a daily average
  // line() returns references into this list, so they must be read before it is freed.
  QueryInfo::FreeList(lines);

  monthsAfter1900(840);
  plant->Simulate(kExecutionInterval_Week);
  // The old plant is read after its replacement, so it has to outlive the step that takes it out
  // of the city.
  EXPECT_EQ(plant->mDailyPollutionCap, 0u);
  goBuilding* rubble = at(surface, 10, 10);
  ASSERT_NE(rubble, nullptr);
  EXPECT_NE(rubble, plant);
  EXPECT_EQ(at(pipes, 10, 10), rubble);  // replaced on both levels
  EXPECT_EQ(rubble->GetOccupancyState(), goBuildingLayer::kDestroyed);
  // The rubble is made in January 1970, 840 months on, yet must carry the first plant's birth date
  // of 1900.
  EXPECT_EQ(static_cast<goWaterTreatmentBuilding*>(rubble)->m_birthDate, cRZDate(1, 1, 1900).DayNumber());
}

TEST_F(WaterBuildingTest, SourceLooksNeedsAndEndOfLife) {
  monthsAfter1900(0);
  auto* pump = make<goWaterPump>("Tarnwick::goWaterPump::Data", 10, 10, "SurfaceLayer = true; PipeLayer = true; UnderOneVisual = ~vis/under.vis;");
  ASSERT_NE(pump, nullptr);
  EXPECT_EQ(pump->GetGeomFlag(), 0x800104u);
  const HX_FILE_REF under = File::registerFilename("vis/under.vis", true);
  // The under look applies to the pipe layer alone, and only while the pump is occupied:
  // abandoning it below brings back another visual.
  EXPECT_EQ(pump->GetVisualFile(goOccupant::kOccLayerPipe), under);
  EXPECT_NE(pump->GetVisualFile(goOccupant::kOccLayerSurface), under);
  pump->SetOccupancyState(goBuildingLayer::kAbandoned);
  EXPECT_NE(pump->GetVisualFile(goOccupant::kOccLayerPipe), under);
  EXPECT_FALSE(pump->IsAging());
  pump->SetOccupancyState(goBuildingLayer::kOccupied);

  // Needs: a source never needs water; power unless "IgnoreUtils" or defunct.
  EXPECT_TRUE(pump->NeedsPower());
  EXPECT_FALSE(pump->NeedsWater());
  auto* tower = make<goWaterTower>("Tarnwick::goWaterTower::Data", 20, 20, "SurfaceLayer = true; PipeLayer = true; IgnoreUtils = true;");
  ASSERT_NE(tower, nullptr);
  EXPECT_FALSE(tower->NeedsPower());
  auto* plant = make<goWaterTreatmentBuilding>("Tarnwick::goWaterTreatmentBuilding::Data", 30, 30);
  ASSERT_NE(plant, nullptr);
  EXPECT_TRUE(plant->NeedsWater());
  plant->Kill();
  EXPECT_FALSE(plant->NeedsPower());
  EXPECT_FALSE(plant->NeedsWater());

  // The plumbing layer's figures and the end of life it asks for.
  pump->m_lifeSpan = 1320;
  pump->m_declineAge = 660;
  pump->m_fullCapacity = 1500;
  pump->m_capacity = 1200;
  pump->m_production = 800;
  monthsAfter1900(660);
  // Age 660 equals the decline age, so the bound itself already counts as aging.
  EXPECT_TRUE(pump->IsAging());
  List<QueryInfo, 9> lines;
  pump->GetQueryInfo(lines);
  ASSERT_EQ(lines.getCount(), 6);
  // Ages are shown in whole years: 660 / 12 = 55 lived out of 1320 / 12 = 110.
  EXPECT_EQ(var(line(lines, 0), 0), 55);
  EXPECT_EQ(var(line(lines, 0), 1), 110);
  EXPECT_EQ(var(line(lines, 2)), 1500);
  EXPECT_EQ(var(line(lines, 3)), 1200);
  EXPECT_EQ(var(line(lines, 4)), 800);
  EXPECT_STREQ(line(lines, 5).text, "T( QI_POLL_NONE )");
  QueryInfo::FreeList(lines);
  // The pump is only halfway through its life span; the call replaces it without checking the age
  // itself.
  pump->BecomeDefunctDueToAge();
  auto* rubble = hxCast<goWaterPump>(at(pipes, 10, 10));
  ASSERT_NE(rubble, nullptr);
  EXPECT_NE(rubble, pump);
  EXPECT_EQ(at(surface, 10, 10), rubble);
  EXPECT_TRUE(rubble->m_defunct);
  // Both figures were set on the old pump, and the rubble must show the same values.
  EXPECT_EQ(rubble->m_lifeSpan, 1320u);
  EXPECT_EQ(rubble->m_declineAge, 660u);
  EXPECT_FALSE(rubble->NeedsPower());
}

}  // namespace
