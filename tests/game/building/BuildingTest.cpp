// Building base: the occupancy-state word, funding, traffic slots and the age
// of mortal buildings (never negative).
#include "../occupant/OccupantTestSupport.h"
#include "game/net/tarnwick_gotrafficlayer.h"

using namespace occtest;

namespace {

class BuildingTest : public OccupantTest {};

// Counts the state-change hook and the funding fractions it was told.
class ProbeBuilding : public goBuildingBudget {
public:
  void on_occupancy_state_changed() override { ++changes; }
  void _onFundingChanged(float f) override { fractions.push_back(f); }
  int changes = 0;
  std::vector<float> fractions;
};

TEST_F(BuildingTest, OccupancyStateWord) {
  ProbeBuilding b;
  b.SetOccupancyState(0x108);
  EXPECT_EQ(b.GetOccupancyState(), 8);
  EXPECT_EQ(b.changes, 1);
  b.SetOccupancyState(8);
  EXPECT_EQ(b.changes, 1);

  b.SetOccupancyState(1);
  b.changes = 0;
  b.SetOccupancyStateFlag(0x100);  // a high-byte flag changes silently
  EXPECT_EQ(b.GetOccupancyState(), 0x101);
  EXPECT_EQ(b.changes, 0);
  EXPECT_TRUE(b.IsOccupied());
  b.SetOccupancyStateFlag(2);
  EXPECT_EQ(b.GetOccupancyState(), 0x103);
  EXPECT_EQ(b.changes, 1);
  b.SetOccupancyStateFlag(2);
  EXPECT_EQ(b.changes, 1);
  EXPECT_TRUE(b.GetOccupancyStateFlag(0x102));
  EXPECT_FALSE(b.GetOccupancyStateFlag(8));
}

TEST_F(BuildingTest, FundingPercentage) {
  struct Case {
    unsigned upkeep;
    int8_t percent;
    unsigned budget, stored;
    float fraction;
  };
  const Case cases[] = {{75, 50, 37, 50, 0.5f}, {75, 120, 90, 120, 1.2f}, {75, -5, 0, 0, 0.0f}, {0, 100, 0, 100, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.percent));
    ProbeBuilding b;
    b.m_monthlyUpkeep = c.upkeep;
    b.SetFundingPercentage(c.percent);
    EXPECT_EQ(b.GetMonthlyBudget(), c.budget);
    EXPECT_EQ(b.GetFundingPercent(), c.stored);
    ASSERT_EQ(b.fractions.size(), 1u);
    EXPECT_EQ(b.fractions[0], c.fraction);
  }
  ProbeBuilding b;
  b.m_monthlyBudget = 37;
  List<QueryInfo, 9> lines;
  b.GetQueryInfo(lines);
  ASSERT_EQ(lines.getCount(), 3);
  const QueryInfo& funding = lines.getLast()->value;
  EXPECT_STREQ(funding.label, "T( QI_LABEL_FUNDING )");
  ASSERT_EQ(funding.variableCount, 1u);
  unsigned value = 0;
  EXPECT_TRUE(funding.variables[0]->get(value));
  EXPECT_EQ(value, 37u);
  EXPECT_STREQ(funding.variables[0]->getName(), "Funding");
  EXPECT_STREQ(lines.getFirst()->value.text, "T( QI_NO_BAD )");  // no power layer: not powered
  QueryInfo::FreeList(lines);
}

TEST_F(BuildingTest, TrafficSlotsFollowTheLayerCounter) {
  goCity* city = new goCity;
  goTrafficLayer* traffic = new goTrafficLayer;
  ASSERT_TRUE(city->_addChild(traffic, nullptr));
  city->m_trafficLayer = traffic;
  std::vector<int> slots;
  for (int i = 0; i < 12; ++i) {
    goBuilding b;
    ASSERT_TRUE(b.Init(city));
    slots.push_back(b.GetTrafficSlot());
    EXPECT_EQ(b.GetAgentOwner(), &b);
  }
  EXPECT_EQ(slots[0], 1);
  EXPECT_EQ(slots[1], 2);
  EXPECT_EQ(slots[2], 3);
  EXPECT_EQ(slots[11], 0);
  city->destroy();
}

TEST_F(BuildingTest, AgeCountsMonthsAndNeverGoesNegative) {
  IBuildingMortal m;
  m.m_birthDate = cRZDate(11, 30, 1900).DayNumber();
  m.m_declineAge = 12;
  struct Case {
    unsigned month, day, year;
    int age;
  };
  const Case cases[] = {
      {1, 1, 1902, 14},   // the days of the month do not count
      {1, 31, 1902, 14},
      {11, 1, 1900, 0},
      {10, 31, 1900, 0},  // before the birth date: 0, not a wrapped age
      {1, 1, 1850, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.year * 100 + c.month);
    EXPECT_EQ(m.GetAgeAt(cRZDate(c.month, c.day, c.year)), c.age);
  }
  // Without a city the age is 0; a building born in the future is not aging.
  EXPECT_EQ(m.GetAge(), 0);
  EXPECT_FALSE(m.IsAging());
  m.m_declineAge = 0;
  EXPECT_TRUE(m.IsAging());
  m.Kill();
  EXPECT_TRUE(m.m_defunct);
}

TEST_F(BuildingTest, BaseBirthdateIsIgnored) {
  goBuilding b;
  EXPECT_FALSE(b.HasBirthdate());
  cRZDate d(1, 1, 2000);
  EXPECT_FALSE(b.GetBirthdate(d));
  EXPECT_EQ(d, cRZDate(1, 1, 2000));
  b.SetBirthdate(d);
  EXPECT_TRUE(b.IsAgentLocking());
  // Without building data both utilities are needed and no power is drawn.
  EXPECT_TRUE(b.NeedsPower());
  EXPECT_TRUE(b.NeedsWater());
  EXPECT_EQ(b.PowerRequired(), 0);
}

}  // namespace
