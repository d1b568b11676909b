// The fixture city: stand-ins answer what the tests set, and months run.
#include "game/sim/FixtureCity.h"

using namespace simtest;

TEST_F(FixtureCity, StandInsAnswerWhatIsSetAndMonthsRun) {
  startCity();
  EXPECT_EQ(city->CellCountX(), 32u);
  bool powered = false;
  goPowerLayer* p = city->m_powerLayer;
  power->power.Set(3, 4, false);
  EXPECT_TRUE(p->GetValue(1, 1, powered) && powered);
  // The return value only says the cell was read; powered carries the answer, so an unpowered cell
  // still returns true.
  EXPECT_TRUE(p->GetValue(3, 4, powered) && !powered);
  plumbing->water.SetAll(false);
  EXPECT_FALSE(static_cast<goPlumbingLayer*>(plumbing)->IsWatered(0, 0));
  uint8_t density = 0;
  traffic->density.Set(2, 2, 77);
  static_cast<goTrafficLayer*>(traffic)->GetTrafficDensity(2, 2, density, 1);
  EXPECT_EQ(density, 77);
  port->runway.Set(5, 5, true);
  EXPECT_TRUE(static_cast<goPortLayer*>(port)->HasRunwayService(5, 5));
  EXPECT_FALSE(static_cast<goPortLayer*>(port)->HasPierService(5, 5));
  ASSERT_NE(place(&FixtureHome::s_typeInfo, 2, 3, 4, 4), nullptr);
  unsigned m = 0, d = 0, y = 0;
  runMonths(2);
  city->GetDate(m, d, y);
  EXPECT_EQ(m, 3u);
  EXPECT_EQ(d, 1u);
}
