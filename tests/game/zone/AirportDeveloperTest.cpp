// The airport developer on the fixture city: the codes of an empty cell,
// standing pieces switched back to occupied (with their quarter turn) and
// never abandoned, the five-rule limit, and an airport growing with both
// rules and the port layer's bookkeeping.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/core/tarnwick_random.h"
#include "game/land/tarnwick_gobuildinglayer.h"
#include "game/sim/tarnwick_gopollutionlayer.h"
#include "game/zone/AirportFixture.h"

namespace {

using namespace Tarnwick;
using namespace zonetest;

// Stands in for a rule that never builds. Apply counts the call, records its arguments and returns
// 0, which the developer takes as declined, so it goes on to another rule. The family overrides
// are empty because a test adds these rules by hand, without family files.
class AskedRule : public goDeveloperRule {
public:
  void RegisterBuildingFamily(BuildingFamily*) override {}
  void ResetBuildingFamilyData() override {}
  int Apply(const sIGZRectUint32&, const Class* cls, int demand, int valveMax) override {
    ++calls;
    lastClass = cls;
    lastDemand = demand;
    lastValveMax = valveMax;
    return 0;
  }
  int calls = 0, lastDemand = 0, lastValveMax = 0;
  const Class* lastClass = nullptr;
};

class AirportDeveloperTest : public AirportFixture {
protected:
  // Airport zone over x 2..13, z 4..9 with a road row at z 10.
  void site() {
    // zone takes x0, z0, x1, z1, whereas roadRow takes x0, x1 and then the row, so the road runs
    // along the zone's high-z edge.
    zone(goZoneLayer::kAirport, 2, 4, 13, 9);
    roadRow(2, 13, 10);
  }
  // Puts a one-cell airport piece down, then sets its state and quarter turn. Null comes back when
  // no goBuilding results, so callers assert on it before use.
  goBuilding* piece(unsigned x, unsigned z, uint32_t state, uint32_t rotation = 0) {
    goBuilding* b = hxCast<goBuilding>(put("Tarnwick::Airport::Data", x, z, 1, 1, "PortType = 2;"));
    if (!b) return nullptr;
    b->SetOccupancyState(state);
    b->SetRotationFlag(rotation);
    return b;
  }
};

// Each case before the last also fails conditions that come later in the order, so the returned
// code shows which check runs first. With power, transport and water all missing the answer is 14,
// and with transport and water missing it is 16. The codes themselves do not rise in the order of
// the checks.
TEST_F(AirportDeveloperTest, EmptyCellCodesComeInTheirOrder) {
  goAirportDeveloper* dev = developer("");
  ASSERT_NE(dev, nullptr);
  site();
  struct Case {
    const char* name;
    bool radioactive, powered, transport, watered;
    tDevResult expected;
  };
  const Case cases[] = {
      {"radiation before everything", true, false, false, false, 10},
      {"no power", false, false, false, false, 14},
      {"no transport", false, true, false, false, 16},
      {"no water", false, true, true, false, 15},
      {"no rule builds", false, true, true, true, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // (5, 8) lies by the road, (20, 25) far from it.
    const uint32_t x = c.transport ? 5 : 20, z = c.transport ? 8 : 25;
    // The far cell lies outside the zone made by site(), so it gets a one-cell airport zone of its
    // own.
    if (!c.transport) zone(goZoneLayer::kAirport, x, z, x, z);
    // All three values are set in every case because the cells are shared: the first three cases
    // use (20, 25), and the radiation of the first must be gone for the second.
    city->m_pollutionLayer->SetIsRadioactive(x, z, c.radioactive);
    power->power.Set(x, z, c.powered);
    plumbing->water.Set(x, z, c.watered);
    EXPECT_EQ(dev->UpdateCell({x, z}), c.expected);
  }
}

TEST_F(AirportDeveloperTest, RulesGetTheAirportClassFixedDemandAndAtMostFiveTries) {
  // developer() would bind at once. Loading and binding are separate here so that the six rules
  // are children before the developer is bound.
  goAirportDeveloper* dev = loadDeveloper<goAirportDeveloper>("goAirportDeveloper", "");
  ASSERT_NE(dev, nullptr);
  std::vector<AskedRule*> rules;
  for (int i = 0; i < 6; ++i) {
    rules.push_back(new AskedRule);
    ASSERT_TRUE(dev->_addChild(rules.back(), dev->getLastChild()));
  }
  bind(dev, "Airport");
  site();
  for (AskedRule* r : rules) EXPECT_EQ(r->mMaxDistFromTransport, 6);
  EXPECT_EQ(dev->UpdateCell({5, 8}), 9);
  int asked = 0;
  // Which rule is left out is not fixed. At most one call each and five calls in total mean that
  // exactly one of the six goes unasked.
  for (AskedRule* r : rules) {
    EXPECT_LE(r->calls, 1);
    asked += r->calls;
    if (r->calls) {
      EXPECT_EQ(r->lastClass, &Airport::s_typeInfo);
      EXPECT_EQ(r->lastDemand, 2000);
      EXPECT_EQ(r->lastValveMax, 2000);
    }
  }
  EXPECT_EQ(asked, 5);
}

// A visit to a standing piece returns 0 whether or not its state changes. Lacking water or power
// only holds back the change to occupied; it does not turn an occupied piece into an abandoned
// one.
TEST_F(AirportDeveloperTest, StandingPiecesAreOccupiedWhenServedAndNeverAbandoned) {
  goAirportDeveloper* dev = developer("");
  site();
  struct Case {
    const char* name;
    uint32_t state;
    bool watered, powered;
    uint32_t expected;
  };
  const Case cases[] = {
      {"abandoned without water stays", goBuildingLayer::kAbandoned, false, true, goBuildingLayer::kAbandoned},
      {"construction without power stays", goBuildingLayer::kUnderConstruction, true, false,
       goBuildingLayer::kUnderConstruction},
      {"abandoned and served is occupied", goBuildingLayer::kAbandoned, true, true, goBuildingLayer::kOccupied},
      {"construction and served is occupied", goBuildingLayer::kUnderConstruction, true, true,
       goBuildingLayer::kOccupied},
      {"occupied without power stays occupied", goBuildingLayer::kOccupied, true, false, goBuildingLayer::kOccupied},
  };
  // Each case has its own cell, x 3 to 7 in row 8, so no piece meets one left by an earlier case.
  uint32_t x = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(piece(x, 8, c.state), nullptr);
    plumbing->water.Set(x, 8, c.watered);
    power->power.Set(x, 8, c.powered);
    EXPECT_EQ(dev->UpdateCell({x, 8}), 0);
    // The building is looked up by cell instead of through piece()'s result, so the check holds
    // even if the visit put another object there.
    ASSERT_NE(buildingAt(x, 8), nullptr);
    EXPECT_EQ(buildingAt(x, 8)->GetOccupancyState() & 0xFF, c.expected);
    ++x;
  }
}

TEST_F(AirportDeveloperTest, StateChangesKeepTheQuarterTurnAndTheProtectedFlag) {
  goAirportDeveloper* dev = developer("");
  site();
  for (uint32_t rotation = 0; rotation < 4; ++rotation) {
    SCOPED_TRACE(std::to_string(rotation * 90) + " degrees");
    const uint32_t x = 3 + rotation;
    goBuilding* b = piece(x, 8, goBuildingLayer::kAbandoned, rotation);
    ASSERT_NE(b, nullptr);
    // Set after piece() has written the state, so that write cannot disturb the flag.
    b->SetOccupancyStateFlag(goZoneDeveloper::kProtectedFlag);
    EXPECT_EQ(dev->UpdateCell({x, 8}), 0);
    goBuilding* after = buildingAt(x, 8);
    ASSERT_NE(after, nullptr);
    // Only the low byte is compared, which keeps the protected flag out of this check; the next
    // line tests it by itself.
    EXPECT_EQ(after->GetOccupancyState() & 0xFF, uint32_t(goBuildingLayer::kOccupied));
    EXPECT_TRUE(after->GetOccupancyStateFlag(goZoneDeveloper::kProtectedFlag));
    EXPECT_EQ(rotationAt(x, 8), rotation);
  }
  // Degrees are cut down, not rounded: with 65536 units to the circle, 0x3FFF is 16383 x 360 /
  // 65536, about 89.99, and gives 89.
  EXPECT_EQ(goPortZoneDeveloper::OrientationDegrees(0x3FFF), 89);
  EXPECT_EQ(goPortZoneDeveloper::OrientationDegrees(0xBFFF), 269);
}

TEST_F(AirportDeveloperTest, OddPiecesAreLeftAlone) {
  goAirportDeveloper* dev = developer("");
  site();
  // A 2 by 2 piece visited off its anchor.
  goBuilding* big = hxCast<goBuilding>(put("Tarnwick::Airport::Data", 4, 6, 2, 2, "PortType = 6;"));
  ASSERT_NE(big, nullptr);
  big->SetOccupancyState(goBuildingLayer::kAbandoned);
  // The piece covers x 4..5 and z 6..7, so (5, 7) is the corner opposite its anchor. It stays
  // abandoned there.
  EXPECT_EQ(dev->UpdateCell({5, 7}), 0);
  EXPECT_EQ(big->GetOccupancyState() & 0xFF, uint32_t(goBuildingLayer::kAbandoned));
  // A state that is none of the five is logged and kept.
  goBuilding* odd = piece(8, 8, 0x20);
  ASSERT_NE(odd, nullptr);
  // The capture starts after the first visit, so the message can only come from the odd piece.
  twtest::LogCapture log;
  EXPECT_EQ(dev->UpdateCell({8, 8}), 0);
  EXPECT_TRUE(log.contains("Unexpected building state."));
  EXPECT_EQ(buildingAt(8, 8), odd);
  EXPECT_EQ(odd->GetOccupancyState() & 0xFF, 0x20u);
}

TEST_F(AirportDeveloperTest, AZoneGrowsARunwayATowerTerminalsAndAHangar) {
  goAirportDeveloper* dev = fullDeveloper();
  ASSERT_NE(dev, nullptr);
  zone(goZoneLayer::kAirport, 2, 2, 17, 17);
  roadRow(2, 17, 18);
  roadColumn(18, 2, 17);
  // The 400 draws fall on 256 cells, so some repeat and some may be missed. That is why the checks
  // ask for at least one of each role and not for exact counts.
  for (int visit = 0; visit < 400; ++visit) {
    // Refreshed before each visit because the airpark rule depends on service from runways and
    // towers that earlier visits built.
    followPortMap();
    const uint32_t x = 2 + RandomUint32Uniform(16, Math::mtState), z = 2 + RandomUint32Uniform(16, Math::mtState);
    dev->UpdateCell({x, z});
  }
  EXPECT_GT(countRole(Port::kRunway, 2, 2, 17, 17), 0);
  EXPECT_GT(countRole(Port::kTaxiway, 2, 2, 17, 17), 0);
  EXPECT_GT(countRole(Port::kRunwayConnector, 2, 2, 17, 17), 0);
  EXPECT_GT(countRole(Port::kHangar, 2, 2, 17, 17), 0);
  // Every tower stands beside a taxiway.
  int towers = 0;
  for (uint32_t x = 2; x <= 17; ++x)
    for (uint32_t z = 2; z <= 17; ++z)
      if (roleAt(x, z) == Port::kControlTower) {
        ++towers;
        EXPECT_TRUE(roleAt(x - 1, z) == Port::kTaxiway || roleAt(x + 1, z) == Port::kTaxiway ||
                    roleAt(x, z - 1) == Port::kTaxiway || roleAt(x, z + 1) == Port::kTaxiway)
            << x << "," << z;
      }
  // Without this the loop above would pass when no tower was built at all.
  EXPECT_GT(towers, 0);
  EXPECT_GT(countRole(Port::kTerminal, 2, 2, 17, 17), 0);
}

}  // namespace
