// Parks, marina and zoo: the benches, little leaguers, boats, attendance and
// manure formulas with their limits, the acreage that counts ball parks, and
// which lines each kind shows.
#include "WaterWasteTestSupport.h"
#include "game/building/tarnwick_gopark.h"

using namespace utiltest;

namespace {

class ParkBuildingTest : public UtilityCityTest {};

TEST(ParkFormulas, Benches) {
  struct Case {
    uint32_t supply;
    float workforce;
    uint32_t jobs, acres, area;
    bool shelters;
    int32_t benches;
  };
  const Case cases[] = {
      {0, 0.5f, 0, 10, 9, false, 0},      // no residential supply: 0, not 1
      {1000, 0.5f, 500, 10, 9, false, 1}, // workers not above jobs
      {1000, 0.5f, 900, 10, 1, true, 1},  // 0.5 rounds up to 1
      {1000, 0.5f, 400, 10, 9, false, 45},  // (500 - 400) / 10 = 10, capped at 5 per acre
      {1000, 0.5f, 400, 10, 9, true, 23},   // 22.5 under shelters
      {1000, 0.5f, 480, 10, 4, false, 8},   // 4 x 2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.benches);
    EXPECT_EQ(goPark::Benches(c.supply, c.workforce, c.jobs, c.acres, c.area, c.shelters), c.benches);
  }
}

TEST(ParkFormulas, LeaguersBoatsAttendanceManure) {
  EXPECT_EQ(goBallPark::Kids(100000, 0.1f, 127, 1), 210u);  // capped
  EXPECT_EQ(goBallPark::Kids(10000, 0.1f, 0, 2), 62u);
  EXPECT_EQ(goBallPark::Kids(100000, 0.1f, -128, 1), 0u);
  EXPECT_EQ(goMarina::Boats(1000000, 127, 4, 1), 400u);
  EXPECT_EQ(goMarina::Boats(10000, 0, 2, 2), 37u);
  EXPECT_EQ(goMarina::Boats(10000, -128, 2, 1), 0u);
  EXPECT_EQ(goZoo::Attendance(10000000, 127, 127, 1), 994140u);  // no limit
  EXPECT_EQ(goZoo::Attendance(10000, -128, 0, 1), 248u);          // the city-wide average still counts
  EXPECT_EQ(goZoo::Manure(127, false, 0), 63u);
  EXPECT_EQ(goZoo::Manure(127, true, 2), 143u);
  EXPECT_EQ(goZoo::Manure(-128, true, 2), 0u);
}

TEST_F(ParkBuildingTest, LinesPerKind) {
  auto* ball = make<goBallPark>("Tarnwick::goBallPark::Data", 10, 10);
  auto* pond = make<goPond>("Tarnwick::goPond::Data", 20, 20);
  ASSERT_NE(ball, nullptr);
  ASSERT_NE(pond, nullptr);
  EXPECT_TRUE(hxIsA<goPark>(pond));
  List<QueryInfo, 9> lines;
  pond->GetQueryInfo(lines);
  ASSERT_EQ(lines.getCount(), 2);
  EXPECT_STREQ(line(lines, 0).label, "T( QI_LABEL_SYSTEM_ACRES )");
  EXPECT_EQ(var(line(lines, 0)), 20);  // the ball park's 16 and the pond's 4
  EXPECT_STREQ(line(lines, 1).text, "<Benches>");
  EXPECT_EQ(var(line(lines, 1)), 0);  // no valves yet: no supply
  QueryInfo::FreeList(lines);
  ball->GetQueryInfo(lines);
  ASSERT_EQ(lines.getCount(), 1);
  EXPECT_STREQ(line(lines, 0).label, "T( QI_LABEL_LITTLE_LEAGUERS )");
  QueryInfo::FreeList(lines);

  // A marina is not a park, never needs water and shows boats.
  auto* marina = make<goMarina>("Tarnwick::goMarina::Data", 30, 30);
  ASSERT_NE(marina, nullptr);
  EXPECT_FALSE(hxIsA<goPark>(marina));
  EXPECT_FALSE(marina->NeedsWater());
  EXPECT_TRUE(marina->NeedsPower());
  marina->GetQueryInfo(lines);
  ASSERT_EQ(lines.getCount(), 1);
  EXPECT_STREQ(line(lines, 0).text, "<Boats>");
  QueryInfo::FreeList(lines);
  // Not counted while abandoned: no zoo, no lines.
  auto* zoo = make<goZoo>("Tarnwick::goZoo::Data", 40, 40, "", false);
  ASSERT_NE(zoo, nullptr);
  zoo->SetOccupancyState(goBuildingLayer::kAbandoned);
  ASSERT_TRUE(layer->InsertBuilding(zoo));
  zoo->GetQueryInfo(lines);
  EXPECT_EQ(lines.getCount(), 0);
}

}  // namespace
