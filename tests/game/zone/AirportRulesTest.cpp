// The runway and airpark rules on the fixture city: family refusals with
// their messages and flippable mirrors, the runway direction and layout, the
// declined 5 by 3 site, the 10 by 10 cut, towers only beside a taxiway, the
// six-piece terminal strip, hangars beside runways and roles outside 0 to 9.
#include <gtest/gtest.h>

#include <string>

#include "game/core/tarnwick_random.h"
#include "game/land/tarnwick_gobuildinglayer.h"
#include "math/Math.h"
#include "game/zone/AirportFixture.h"

namespace {

using namespace Tarnwick;
using namespace zonetest;

class AirportRulesTest : public AirportFixture {
protected:
  template <class R>
  R* loadRule(const char* ruleClass, const tNodes& nodes) {
    goAirportDeveloper* dev = developer(rule(ruleClass, {airportFamily("f_" + std::to_string(m_families++) + ".gvf", nodes)}));
    return dev ? dev->findChild<R>() : nullptr;
  }
  // A 1-cell Airport piece of a role standing at (x, z).
  void standing(int role, uint32_t x, uint32_t z) {
    ASSERT_NE(put("Tarnwick::Airport::Data", x, z, 1, 1, "PortType = " + std::to_string(role) + ";"), nullptr);
  }
  // Takes the rule's developer out of the zone layer again.
  void drop(goDeveloperRule* r) {
    goZoneDeveloper* dev = hxCast<goZoneDeveloper>(r->getParent());
    ASSERT_NE(dev, nullptr);
    dev->Shutdown();
    zones->_removeChild(dev);
    dev->destroy();
    zones->BindDevelopers(false);
  }
  int m_families = 0;
};

TEST_F(AirportRulesTest, RunwayFamiliesLackingARoleAreRefusedUnlessTheMirrorFlips) {
  struct Case {
    const char* name;
    int drop;              // index into runwayPieces(), -1 none
    int flip;              // piece made flippable, -1 none
    const char* message;   // null: registered
  };
  const Case cases[] = {
      {"complete", -1, -1, nullptr},
      {"no NW runway", 1, -1, "No suitable NW runway tiles in building family."},
      {"NE runway flips for NW", 1, 0, nullptr},
      {"no NE runway", 0, -1, "No suitable NE runway tiles in building family."},
      {"no SE end", 4, -1, "No suitable SE edge runway end tiles in building family."},
      {"SW end flips for SE", 4, 5, nullptr},
      {"no NE taxiway", 6, -1, "No suitable NE taxiway tiles in building family."},
      {"no NW connector", 9, -1, "No suitable NW RT Connector tiles in building family."},
      {"no filler", 10, -1, "No suitable filler tiles in building family."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tNodes nodes = runwayPieces();
    if (c.flip >= 0) {
      const uint32_t bits[] = {kNE, kNW, kNEEdge, kNWEdge, kSEEdge, kSWEdge};
      nodes[c.flip].first = portPiece(1, 1, bits[c.flip] | kFlip);
    }
    if (c.drop >= 0) nodes.erase(nodes.begin() + c.drop);
    twtest::LogCapture log;
    goRunwayDeveloperRule* r = loadRule<goRunwayDeveloperRule>("goRunwayDeveloperRule", nodes);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->FamilyCount(), c.message ? 0u : 1u);
    if (c.message) {
      EXPECT_TRUE(log.contains(c.message));
      EXPECT_EQ(r->Apply(sIGZRectUint32(2, 2, 13, 4), &Airport::s_typeInfo, 2000, 2000), 0);
    }
    drop(r);
  }
}

TEST_F(AirportRulesTest, ARunwayAlongXHasEndsConnectorsFillerAndATaxiwayTwoRowsAway) {
  // The full family, and one whose only runway piece is a flippable NE piece.
  struct Case {
    const char* name;
    bool flippableOnly;
    uint32_t runwayBits, runwayRotation;
  };
  const Case cases[] = {{"full family", false, kNW, 0}, {"flipped NE runway", true, kNE | kFlip, 3}};
  uint32_t z0 = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tNodes nodes = runwayPieces();
    if (c.flippableOnly) {
      nodes[0].first = portPiece(1, 1, kNE | kFlip);
      nodes.erase(nodes.begin() + 1);
    }
    goRunwayDeveloperRule* r = loadRule<goRunwayDeveloperRule>("goRunwayDeveloperRule", nodes);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->FamilyCount(), 1u);
    // 12 by 3 at (4, z0); airport zone on the row beyond z1 wins direction 1.
    zone(goZoneLayer::kAirport, 4, z0, 15, z0 + 3);
    EXPECT_EQ(r->Apply(sIGZRectUint32(4, z0, 15, z0 + 2), &Airport::s_typeInfo, 2000, 2000), 1);
    for (uint32_t x = 4; x <= 13; ++x) {
      SCOPED_TRACE(x);
      const bool end = x == 4 || x == 13;
      EXPECT_EQ(roleAt(x, z0), Port::kRunway);
      EXPECT_EQ(roleAt(x, z0 + 1), end ? Port::kRunwayConnector : Port::kNone);
      EXPECT_EQ(placementAt(x, z0 + 1), end ? kNW : kFiller);
      EXPECT_EQ(roleAt(x, z0 + 2), Port::kTaxiway);
      if (!end) {
        EXPECT_EQ(placementAt(x, z0), c.runwayBits);
        EXPECT_EQ(rotationAt(x, z0), c.runwayRotation);
      }
    }
    EXPECT_EQ(placementAt(4, z0), kNEEdge);
    EXPECT_EQ(placementAt(13, z0), kNEEdge);
    EXPECT_EQ(at(14, z0), nullptr);
    EXPECT_TRUE(port->goPortLayer::HasRunwayService(4, z0));
    drop(r);
    z0 += 12;
  }
}

TEST_F(AirportRulesTest, ARunwayAlongZLiesInTheFarColumnWithItsTaxiwayTowardTheWinningSide) {
  goRunwayDeveloperRule* r = loadRule<goRunwayDeveloperRule>("goRunwayDeveloperRule", runwayPieces());
  ASSERT_NE(r, nullptr);
  // 3 by 12: only directions along z; airport zone in the column x0 - 1 wins direction 0.
  zone(goZoneLayer::kAirport, 9, 2, 12, 13);
  EXPECT_EQ(r->Apply(sIGZRectUint32(10, 2, 12, 13), &Airport::s_typeInfo, 2000, 2000), 1);
  for (uint32_t z = 2; z <= 11; ++z) {
    SCOPED_TRACE(z);
    const bool end = z == 2 || z == 11;
    EXPECT_EQ(roleAt(12, z), Port::kRunway);
    EXPECT_EQ(placementAt(12, z), z == 2 ? kNWEdge : z == 11 ? kSEEdge : kNE);
    EXPECT_EQ(placementAt(11, z), end ? kNE : kFiller);
    EXPECT_EQ(roleAt(10, z), Port::kTaxiway);
  }
  EXPECT_EQ(at(12, 12), nullptr);
  EXPECT_TRUE(port->goPortLayer::HasRunwayService(12, 11));
}

TEST_F(AirportRulesTest, AFiveByThreeSiteBetweenNegativeStripsIsDeclined) {
  goRunwayDeveloperRule* r = loadRule<goRunwayDeveloperRule>("goRunwayDeveloperRule", runwayPieces());
  ASSERT_NE(r, nullptr);
  zone(goZoneLayer::kAirport, 4, 10, 8, 12);
  roadRow(4, 8, 9);
  roadRow(4, 8, 13);
  EXPECT_EQ(r->Apply(sIGZRectUint32(4, 10, 8, 12), &Airport::s_typeInfo, 2000, 2000), 0);
  EXPECT_EQ(countRole(Port::kRunway, 0, 0, 31, 31), 0);
  EXPECT_FALSE(port->goPortLayer::HasRunwayService(4, 10));
  // Too small either way, or no demand: nothing.
  EXPECT_EQ(r->Apply(sIGZRectUint32(4, 4, 7, 7), &Airport::s_typeInfo, 2000, 2000), 0);
  EXPECT_EQ(r->Apply(sIGZRectUint32(4, 4, 15, 5), &Airport::s_typeInfo, 2000, 2000), 0);
  EXPECT_EQ(r->Apply(sIGZRectUint32(4, 2, 15, 6), &Airport::s_typeInfo, 0, 2000), 0);
}

TEST_F(AirportRulesTest, AirparkFamiliesNeedAllSixKinds) {
  tNodes nodes = airparkPieces();
  nodes.erase(nodes.begin() + 4);  // no NW hangar
  twtest::LogCapture log;
  goAirparkDeveloperRule* r = loadRule<goAirparkDeveloperRule>("goAirparkDeveloperRule", nodes);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->FamilyCount(), 0u);
  EXPECT_TRUE(log.contains("Building family must have a bunch of different types of stuff."));
  port->runway.SetAll(true);
  EXPECT_EQ(r->Apply(sIGZRectUint32(2, 2, 8, 8), &Airport::s_typeInfo, 2000, 2000), 0);
}

TEST_F(AirportRulesTest, TowersGoOnlyBesideATaxiwayInsideTheCutRectangle) {
  goAirparkDeveloperRule* r = loadRule<goAirparkDeveloperRule>("goAirparkDeveloperRule", airparkPieces());
  ASSERT_NE(r, nullptr);
  port->runway.SetAll(true);
  // Runway service everywhere but no taxiway: weight 1 cells never take a tower.
  EXPECT_FALSE(r->buildTower(sIGZRectUint32(2, 10, 15, 12)));
  EXPECT_EQ(r->getTowerWeight(2, 10, 0), 1);
  // 14 by 3 is worked on as 10 by 3: its side 2 is the column x 11, beside
  // the taxiway column x 12.
  for (uint32_t z = 10; z <= 12; ++z) standing(Port::kTaxiway, 12, z);
  EXPECT_EQ(r->Apply(sIGZRectUint32(2, 10, 15, 12), &Airport::s_typeInfo, 2000, 2000), 1);
  EXPECT_EQ(roleAt(11, 10), Port::kControlTower);
  EXPECT_TRUE(port->goPortLayer::HasControlTowerService(11, 10));
  // The tower's reach now overlaps: no second tower there.
  EXPECT_EQ(r->getTowerWeight(11, 11, 2), 0);
}

TEST_F(AirportRulesTest, ATerminalStripOfTenCellsTakesSixOfOnePiece) {
  goAirparkDeveloperRule* r = loadRule<goAirparkDeveloperRule>("goAirparkDeveloperRule", airparkPieces());
  ASSERT_NE(r, nullptr);
  port->runway.SetAll(true);
  port->tower.SetAll(true);
  for (uint32_t z = 2; z <= 11; ++z) standing(Port::kTaxiway, 4, z);
  EXPECT_TRUE(r->buildTerminalStrip(sIGZRectUint32(5, 2, 9, 11)));
  for (uint32_t z = 2; z <= 11; ++z) {
    SCOPED_TRACE(z);
    EXPECT_EQ(roleAt(5, z), z <= 7 ? Port::kTerminal : Port::kNone);
    if (z <= 7) {
      EXPECT_EQ(placementAt(5, z), kNE);
    }
  }
  // Without control tower service terminals do not qualify.
  port->tower.SetAll(false);
  EXPECT_FALSE(r->buildTerminalStrip(sIGZRectUint32(5, 12, 9, 21)));
}

TEST_F(AirportRulesTest, DrawsUpTo54TryTerminalsAboveAHangarAndAFailedStepFallsToTheGround) {
  goAirparkDeveloperRule* r = loadRule<goAirparkDeveloperRule>("goAirparkDeveloperRule", airparkPieces());
  ASSERT_NE(r, nullptr);
  port->runway.SetAll(true);
  port->tower.SetAll(true);
  // Seeds whose first draw of 100 is 54 and 55.
  auto seedFor = [](uint32_t wanted) {
    for (unsigned seed = 1; seed < 100000; ++seed) {
      RandomState probe;
      mt_srand(seed, probe);
      if (RandomUint32Uniform(100, probe) == wanted) return seed;
    }
    return 0u;
  };
  struct Case {
    uint32_t draw;
    bool terminals;
  };
  const Case cases[] = {{54, true}, {55, false}};
  uint32_t z0 = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.draw);
    // Side 0 of the 5 by 5 rectangle: taxiways beside every other cell, so
    // terminals qualify and no hangar pair does; a tower nearby rules out towers.
    ASSERT_TRUE(port->goPortLayer::AddControlTower(6, z0 + 2));
    for (uint32_t z = z0; z <= z0 + 4; z += 2) standing(Port::kTaxiway, 4, z);
    const unsigned seed = seedFor(c.draw);
    ASSERT_NE(seed, 0u);
    mt_srand(seed, Math::mtState);
    EXPECT_EQ(r->Apply(sIGZRectUint32(5, z0, 9, z0 + 4), &Airport::s_typeInfo, 2000, 2000), 1);
    EXPECT_EQ(countRole(Port::kTerminal, 5, z0, 9, z0 + 4), c.terminals ? 3 : 0);
    EXPECT_EQ(countRole(Port::kControlTower, 5, z0, 9, z0 + 4), 0);
    EXPECT_EQ(countRole(Port::kHangar, 5, z0, 9, z0 + 4), 0);
    // The ground piece: the one placement of a failed step.
    int ground = 0;
    for (uint32_t x = 5; x <= 9; ++x)
      for (uint32_t z = z0; z <= z0 + 4; ++z) ground += placementAt(x, z) == kFiller;
    EXPECT_EQ(ground, c.terminals ? 0 : 1);
    z0 += 12;
  }
}

TEST_F(AirportRulesTest, AHangarPairBesideARunwayQualifies) {
  goAirparkDeveloperRule* r = loadRule<goAirparkDeveloperRule>("goAirparkDeveloperRule", airparkPieces());
  ASSERT_NE(r, nullptr);
  EXPECT_FALSE(r->buildHangar(sIGZRectUint32(5, 2, 9, 6)));
  standing(Port::kRunway, 4, 3);
  standing(Port::kRunway, 4, 4);
  EXPECT_EQ(r->getHangarWeight(5, 3, 0), 1);
  EXPECT_TRUE(r->buildHangar(sIGZRectUint32(5, 2, 9, 6)));
  EXPECT_EQ(roleAt(5, 3), Port::kHangar);
  EXPECT_EQ(roleAt(6, 4), Port::kHangar);
  EXPECT_EQ(placementAt(5, 3), kNW);
  EXPECT_FALSE(r->buildHangar(sIGZRectUint32(5, 2, 5, 9)));  // one cell wide
}

TEST_F(AirportRulesTest, PortTypesOutsideZeroToNineCountAsNoRole) {
  const struct {
    const char* value;
    int role;
  } cases[] = {{"PortType = 2;", 2}, {"PortType = 9;", 9}, {"PortType = 12;", 0}, {"PortType = -3;", 0}, {"", 0}};
  uint32_t x = 2;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    ASSERT_NE(put("Tarnwick::Airport::Data", x, 2, 1, 1, c.value), nullptr);
    EXPECT_EQ(roleAt(x, 2), c.role);
    ++x;
  }
  EXPECT_EQ(airport::RoleAt(city, -1, 2), 0);
  EXPECT_EQ(airport::RoleAt(city, 32, 2), 0);
}

}  // namespace
