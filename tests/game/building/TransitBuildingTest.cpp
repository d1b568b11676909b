// Transit buildings: starting budgets, service quality by funding and
// strike, passengers a day, the query lines in order, flags and water.
#include "../occupant/OccupantTestSupport.h"
#include "game/building/tarnwick_gotransitbuilding.h"
#include "game/net/tarnwick_gotrafficlayer.h"

using namespace occtest;

namespace {

TEST(TransitBuilding, QualityAndPassengerTables) {
  struct Quality { uint32_t p; bool strike; const char* text; };
  // The rows take the last percentage of one text and the first of the next: 39 and 40, 79 and 80,
  // 99 and 100. The final row shows that a strike overrides even full funding.
  static const Quality kQuality[] = {
      {0, false, "T( QI_SERVICE_QUALITY_POOR )"},      {39, false, "T( QI_SERVICE_QUALITY_POOR )"},
      {40, false, "T( QI_SERVICE_QUALITY_FAIR )"},     {79, false, "T( QI_SERVICE_QUALITY_FAIR )"},
      {80, false, "T( QI_SERVICE_QUALITY_GOOD )"},     {99, false, "T( QI_SERVICE_QUALITY_GOOD )"},
      {100, false, "T( QI_SERVICE_QUALITY_EXCELLENT )"}, {150, false, "T( QI_SERVICE_QUALITY_EXCELLENT )"},
      {100, true, "T( QI_SERVICE_QUALITY_POOR )"},
  };
  for (const Quality& q : kQuality)
    EXPECT_STREQ(goTransitBuilding::ServiceQualityText(q.p, q.strike), q.text) << q.p << " " << q.strike;

  struct Passengers { uint8_t d; bool strike; uint32_t n; };
  // Both nonzero results fit 4.3 passengers per unit, truncated: 10 gives 43, and 255 gives 1096
  // from 1096.5. A strike brings even the largest input to 0.
  static const Passengers kPassengers[] = {{0, false, 0}, {10, false, 43}, {255, false, 1096}, {255, true, 0}};
  for (const Passengers& c : kPassengers)
    EXPECT_EQ(goTransitBuilding::PassengersPerDay(c.d, c.strike), c.n) << int(c.d) << " " << c.strike;
}

TEST(TransitBuilding, NewBuildingsKindsAndNeeds) {
  goRailStation station;
  goBusStop stop;
  EXPECT_EQ(station.GetMonthlyUpkeep(), 10u);
  EXPECT_EQ(station.GetMonthlyBudget(), 10u);
  // The percentage starts at 0 although the budget already equals the upkeep.
  EXPECT_EQ(station.GetFundingPercent(), 0u);
  EXPECT_EQ(stop.GetMonthlyUpkeep(), 5u);
  EXPECT_EQ(stop.GetMonthlyBudget(), 5u);
  // The casts give both pointers one type, which the braced list needs.
  for (const goTransitBuilding* b : {static_cast<goTransitBuilding*>(&station), static_cast<goTransitBuilding*>(&stop)}) {
    EXPECT_EQ(b->GetGeomFlag(), 0x4104u);
    EXPECT_FALSE(b->NeedsWater());
    EXPECT_TRUE(b->NeedsPower());
  }
  EXPECT_EQ(goRailStation::Data().getInstanceClass(), &goRailStation::s_typeInfo);
  EXPECT_EQ(goBusStop::Data().getInstanceClass(), &goBusStop::s_typeInfo);
  EXPECT_EQ(station._getDataClass(), &goRailStation::Data::s_typeInfo);
}

class TransitBuildingTest : public OccupantTest {};

TEST_F(TransitBuildingTest, QueryLinesInOrderAndDuringAStrike) {
  goCity* city = new goCity;
  goTrafficLayer* traffic = new goTrafficLayer;
  ASSERT_TRUE(city->_addChild(traffic, nullptr));
  city->m_trafficLayer = traffic;
  // The query reaches the city through this global, so the old value is kept and put back at the
  // end.
  goCity* const previous = g_city;
  g_city = city;

  goBusStop stop;
  stop.m_monthlyUpkeep = 100;
  // 90% falls in the good range of 80 to 99, so the strike below has a visible effect.
  stop.SetFundingPercentage(90);
  struct Want { const char* label; const char* text; };
  // Empties the list into a vector, so the caller takes over the entries and must release each
  // one. It holds the stop by reference and builds new lines on each call.
  const auto lines = [&stop] {
    List<QueryInfo, 9> list;
    stop.GetQueryInfo(list);
    std::vector<QueryInfo> out;
    QueryInfo q;
    while (list.removeFirst(&q)) out.push_back(q);
    return out;
  };
  std::vector<QueryInfo> got = lines();
  static const Want kWant[] = {
      {"T( QI_LABEL_POWERED )", "T( QI_NO_BAD )"},
      {"T( QI_LABEL_WATERED )", "T( QI_NO_BAD )"},
      {"T( QI_LABEL_FUNDING )", "T( QI_FUNDING_PER_MONTH )"},
      {"T( QI_LABEL_SERVICE_QUALITY )", "T( QI_SERVICE_QUALITY_GOOD )"},
      {"T( QI_LABEL_PASSENGERS )", "T( QI_VALUE_PER_DAY )"},
  };
  // Guards the indexing of both tables in the loop.
  ASSERT_EQ(got.size(), std::size(kWant));
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_STREQ(got[i].label, kWant[i].label) << i;
    EXPECT_STREQ(got[i].text, kWant[i].text) << i;
  }
  ASSERT_EQ(got[4].variableCount, 1u);
  EXPECT_STREQ(got[4].variables[0]->getName(), "Value");
  EXPECT_EQ(got[4].variables[0]->value().type.type, VAL_INT32);
  EXPECT_EQ(got[4].variables[0]->value().data.data.i32, 0);
  // Must happen before the vector is filled again below, or the first set of entries would be
  // overwritten unreleased.
  for (QueryInfo& q : got) q.Release();

  // Just the strike changes; the funding stays at 90%, yet the quality falls from good to poor.
  traffic->mTransitStrikeQuery = 1;
  got = lines();
  ASSERT_EQ(got.size(), std::size(kWant));
  EXPECT_STREQ(got[3].text, "T( QI_SERVICE_QUALITY_POOR )");
  for (QueryInfo& q : got) q.Release();

  // Restored before the city is destroyed, so the global does not point at a dead object. The
  // traffic layer was added as a child of the city and is not destroyed separately.
  g_city = previous;
  city->destroy();
}

}  // namespace
