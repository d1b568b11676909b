// The developer rules on the fixture city: loading families, the pick
// lists, the square-fill shrink and demand thresholds, corner plots and the
// row-house block.
#include "game/zone/ZoneFixture.h"
#include "game/zone/tarnwick_cornerrule.h"
#include "game/zone/tarnwick_gocomzonedeveloper.h"
#include "game/zone/tarnwick_goindzonedeveloper.h"
#include "game/zone/tarnwick_goreszonedeveloper.h"
#include "game/zone/tarnwick_rowhouserule.h"
#include "game/zone/tarnwick_squarefillrule.h"

using namespace zonetest;

namespace {

// Runs rules without a developer around them: they are loaded from generated files and initialised
// directly on the fixture's city. The fixture therefore also does the developer's part at the end,
// shutting down and destroying each rule that makeRule returned.
class DeveloperRuleTest : public ZoneFixture {
protected:
  // A rule of class T with the given family files, initialised on the city.
  template <class T>
  T* makeRule(const std::vector<std::string>& families, bool expectOk = true) {
    T* r = loadRuleText<T>(families);
    if (!r) return nullptr;
    // A result other than expectOk fails the test but does not stop it, and the rule is returned
    // either way. Tests rely on this to look at what a rule registered although its Init reported
    // false.
    EXPECT_EQ(r->Init(city), expectOk);
    m_owned.push_back(r);
    return r;
  }
  template <class T>
  T* loadRuleText(const std::vector<std::string>& families) {
    std::string cls = T::s_typeInfo.getScopedName();
    // Removes the ten characters of the namespace prefix, since rule files name the class without
    // it. The rfind from position 0 only matches at the start of the name.
    if (cls.rfind("Tarnwick::", 0) == 0) cls = cls.substr(10);
    // The counter gives every rule file its own name, so one test can load several rules without
    // overwriting an earlier file.
    const std::string name = "rule_" + std::to_string(m_rules++) + ".gvf";
    writeFile(name, rule(cls, families));
    objSerial* o = objSerial::_load(File::registerFilename(name.c_str(), true), &T::s_typeInfo);
    // A failed load or a root of another class is reported here and returned as null; makeRule
    // then skips Init and the caller's ASSERT ends the test.
    T* r = hxCast<T>(static_cast<Object*>(o));
    EXPECT_NE(r, nullptr) << cls;
    return r;
  }
  // The rules were initialised on the fixture's city, so they are shut down and destroyed before
  // the base class takes that city apart.
  void TearDown() override {
    for (goDeveloperRule* r : m_owned) {
      r->Shutdown();
      r->destroy();
    }
    m_owned.clear();
    ZoneFixture::TearDown();
  }
  // The side of the building anchored at (x, z), 0 when none is anchored there.
  unsigned anchoredSide(uint32_t x, uint32_t z) {
    goBuilding* b = buildingAt(x, z);
    if (!b) return 0;
    uint32_t ax = 0, az = 0;
    b->GetLocationInCellCoords(ax, az);
    // Answering only at the anchor counts a larger piece once: one of side 2 anchored at (4, 4)
    // also covers (5, 4), where the result is 0. Only the x size is read, so pieces are taken to
    // be square.
    return ax == x && az == z ? b->SizeInCellsX() : 0;
  }
  // Counts anchors within the inclusive bounds. A piece that reaches in from an anchor outside is
  // not counted.
  unsigned buildingsIn(uint32_t x0, uint32_t z0, uint32_t x1, uint32_t z1) {
    unsigned n = 0;
    for (uint32_t x = x0; x <= x1; ++x)
      for (uint32_t z = z0; z <= z1; ++z) n += anchoredSide(x, z) > 0;
    return n;
  }

  std::vector<goDeveloperRule*> m_owned;
  int m_rules = 0;
};

// --- families ------------------------------------------------------------------

TEST_F(DeveloperRuleTest, WeightsRepeatPiecesInNodeOrder) {
  // The third argument holds placement bits, and 0x100 marks a filler piece.
  const std::string a = piece("ResLowDLowLV", 1), b = piece("ResLowDLowLV", 2), f = piece("ResLowDLowLV", 1, 0x100);
  auto* rule = makeRule<goResLDDeveloperRule>({family("fam.gvf", "ResLowDLowLV", {{a, 3}, {f, 2}, {b, 1}})});
  ASSERT_NE(rule, nullptr);
  const auto* fam = rule->FindFamily(&ResLowDLowLV::s_typeInfo);
  ASSERT_NE(fam, nullptr);
  // Weights 3 and 1 give the list a, a, a, b. The filler node between them goes to its own list,
  // with two entries, and leaves no gap here.
  ASSERT_EQ(fam->buildings.count, 4);
  ASSERT_EQ(fam->filler.count, 2);
  EXPECT_EQ(fam->buildings.items[0], fam->buildings.items[2]);
  EXPECT_EQ(goDeveloperRule::PieceSize(fam->buildings.items[0]), 1u);
  EXPECT_EQ(goDeveloperRule::PieceSize(fam->buildings.items[3]), 2u);
  EXPECT_EQ(rule->FindFamily(&ResLowDMedLV::s_typeInfo), nullptr);  // pointer equality only
}

// Two kinds of refusal are kept apart. A family that loads but lacks a kind of piece is logged and
// dropped while Init still reports true; a missing file, a weight above the limit or a root of the
// wrong type makes Init report false.
TEST_F(DeveloperRuleTest, FamiliesThatLackAKindOrLoadBadlyAreRefused) {
  twtest::LogCapture log;
  const std::string f = piece("ResLowDLowLV", 1, 0x100), h = piece("ResLowDLowLV", 1);
  // Every piece filler: refused with the rule's message, Apply declines.
  auto* rule = makeRule<goResLDDeveloperRule>({family("fill.gvf", "ResLowDLowLV", {{f, 1}})});
  ASSERT_NE(rule, nullptr);
  EXPECT_TRUE(log.contains("Building family must have filler and houses."));
  EXPECT_EQ(rule->Apply(sIGZRectUint32(2, 2, 4, 4), &ResLowDLowLV::s_typeInfo, 1000, 2000), 0);
  // Cleared so that the next check cannot be met by a message from the rule before it.
  log.clear();
  auto* com = makeRule<goComHDDeveloperRule>({family("cfill.gvf", "ComHighDLowMedLV", {{piece("ComHighDLowMedLV", 1, 0x100), 1}})});
  ASSERT_NE(com, nullptr);
  EXPECT_TRUE(log.contains("Building family must have filler and buildings."));

  // A missing first file: the second still registers, Init reports false.
  log.clear();
  auto* two = makeRule<goResLDDeveloperRule>(
      {"missing.gvf", family("ok.gvf", "ResLowDLowLV", {{h, 1}, {f, 1}})}, false);
  ASSERT_NE(two, nullptr);
  EXPECT_NE(two->FindFamily(&ResLowDLowLV::s_typeInfo), nullptr);

  // A weight above 1000 rejects the family with a message.
  log.clear();
  // The family has both a house and filler, so the weight, one above the limit, is the only ground
  // for refusing it.
  auto* heavy = makeRule<goResLDDeveloperRule>({family("heavy.gvf", "ResLowDLowLV", {{h, 1001}, {f, 1}})}, false);
  ASSERT_NE(heavy, nullptr);
  EXPECT_TRUE(log.contains("Weight 1001 is above 1000")) << log.text();
  EXPECT_EQ(heavy->FindFamily(&ResLowDLowLV::s_typeInfo), nullptr);

  // A file whose root is not a family.
  writeFile("other.gvf", "Tarnwick::OccupantSet O { }\n");
  File::registerFilename("other.gvf", true);
  // Unlike missing.gvf this file exists and is registered, so Init has to notice the type of its
  // root.
  auto* other = makeRule<goResLDDeveloperRule>({"other.gvf"}, false);
  ASSERT_NE(other, nullptr);
}

TEST_F(DeveloperRuleTest, ASecondInitWithoutShutdownRebuildsTheTables) {
  const std::string f = piece("ResLowDLowLV", 1, 0x100), h = piece("ResLowDLowLV", 1);
  auto* rule = makeRule<goResLDDeveloperRule>({family("fam.gvf", "ResLowDLowLV", {{h, 2}, {f, 1}})});
  ASSERT_NE(rule, nullptr);
  ASSERT_TRUE(rule->Init(city));  // again, no Shutdown between
  const auto* fam = rule->FindFamily(&ResLowDLowLV::s_typeInfo);
  ASSERT_NE(fam, nullptr);
  // The house has weight 2. Tables that were added to instead of rebuilt would hold 4 entries
  // here.
  EXPECT_EQ(fam->buildings.count, 2);
  // The tables point into the live family: the piece's data is readable.
  EXPECT_EQ(goDeveloperRule::PieceSize(fam->buildings.items[0]), 1u);
  rule->Shutdown();
  EXPECT_EQ(rule->FindFamily(&ResLowDLowLV::s_typeInfo), nullptr);
  ASSERT_TRUE(rule->Init(city));
  EXPECT_NE(rule->FindFamily(&ResLowDLowLV::s_typeInfo), nullptr);
}

// --- square fill -----------------------------------------------------------------

TEST_F(DeveloperRuleTest, SquareFillShrinksTowardMoreRoadTiesGoingHigh) {
  const std::string f = piece("ResLowDLowLV", 1, 0x100), h = piece("ResLowDLowLV", 1);
  auto* rule = makeRule<goResLDDeveloperRule>({family("fam.gvf", "ResLowDLowLV", {{h, 1}, {f, 1}})});
  ASSERT_NE(rule, nullptr);
  struct Case {
    int lowRoads, highRoads;
    uint32_t keptX0;
  };
  // The rectangle x 10..14, z 10..12; roads beside column 9 and column 15.
  const Case cases[] = {{2, 3, 12}, {2, 2, 12}, {3, 2, 10}};
  // The 5 by 3 rectangle is reduced to 3 by 3, and the count of road cells beside each end decides
  // which end stays. Two against three keeps x 12..14, and so does two against two; three against
  // two keeps x 10..12.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lowRoads) + " against " + std::to_string(c.highRoads));
    for (int i = 0; i < c.lowRoads; ++i) road(9, 10 + i);
    for (int i = 0; i < c.highRoads; ++i) road(15, 10 + i);
    EXPECT_EQ(rule->Apply(sIGZRectUint32(10, 10, 14, 12), &ResLowDLowLV::s_typeInfo, 1000, 2000), 1);
    EXPECT_EQ(buildingsIn(10, 10, 14, 12), 9u);
    // Nine one-cell pieces in the whole rectangle and nine in the kept square together show that
    // the two dropped columns stay bare.
    EXPECT_EQ(buildingsIn(c.keptX0, 10, c.keptX0 + 2, 12), 9u);
    // Columns 9 and 15 are cleared too, since roads left from one case would change the count in
    // the next.
    for (uint32_t x = 9; x <= 15; ++x)
      for (uint32_t z = 10; z <= 12; ++z)
        if (goOccupant* o = at(x, z)) surface->RemoveOccupant(o);
  }
  // A one-cell-wide tall rectangle: both rows count 0, the high side wins.
  EXPECT_EQ(rule->Apply(sIGZRectUint32(20, 10, 20, 14), &ResLowDLowLV::s_typeInfo, 1000, 2000), 1);
  // The strip goes from five cells to three, z 12..14, and not down to a single cell, although it
  // is only one cell wide.
  EXPECT_EQ(buildingsIn(20, 12, 20, 14), 3u);
  EXPECT_EQ(buildingsIn(20, 10, 20, 11), 0u);
}

TEST_F(DeveloperRuleTest, APieceThatDoesNotFitTheSquareIsSpent) {
  // Only pieces of side 2: in a 3 by 3 square only the low corner can take one.
  auto* rule = makeRule<goResLDDeveloperRule>(
      {family("two.gvf", "ResLowDLowLV", {{piece("ResLowDLowLV", 2), 1}, {piece("ResLowDLowLV", 2, 0x100), 1}})});
  ASSERT_NE(rule, nullptr);
  // A piece of side 2 anchored at x 6 or z 6 would reach past the square. Only (4, 4) can take
  // one, and Apply still returns 1 with five of the nine cells left bare.
  EXPECT_EQ(rule->Apply(sIGZRectUint32(4, 4, 6, 6), &ResLowDLowLV::s_typeInfo, 1000, 2000), 1);
  EXPECT_EQ(anchoredSide(4, 4), 2u);
  EXPECT_EQ(buildingsIn(4, 4, 6, 6), 1u);
  EXPECT_EQ(at(6, 6), nullptr);
}

TEST_F(DeveloperRuleTest, DemandThresholdsOfTheMembers) {
  struct Case {
    const char* name;
    goDeveloperRule* rule;
    const Class* cls;
    int declined, accepted;  // demand at valveMax 2000
  };
  // One building and one filler piece, both of one cell, are enough for a family of these rules to
  // register.
  auto fam = [&](const char* file, const char* cls) {
    return family(file, cls, {{piece(cls, 1), 1}, {piece(cls, 1, 0x100), 1}});
  };
  const Case cases[] = {
      {"ResLD", makeRule<goResLDDeveloperRule>({fam("a.gvf", "ResLowDLowLV")}), &ResLowDLowLV::s_typeInfo, 39, 40},
      {"IndMD", makeRule<goIndMDDeveloperRule>({fam("b.gvf", "IndDirtyMedD")}), &IndDirtyMedD::s_typeInfo, 199, 200},
      {"ResHD", makeRule<goResHDDeveloperRule>({fam("c.gvf", "ResHighDLowLV")}), &ResHighDLowLV::s_typeInfo, 499, 500},
      {"ComHD", makeRule<goComHDDeveloperRule>({fam("d.gvf", "ComHighDLowMedLV")}), &ComHighDLowMedLV::s_typeInfo, 499,
       500},
      {"ResMD", makeRule<goResMDDeveloperRule>({fam("e.gvf", "ResMedDLowLV")}), &ResMedDLowLV::s_typeInfo, 199, 200},
      {"ComLD", makeRule<goComLDDeveloperRule>(
                    {family("f.gvf", "ComLowDLowMedLV", {{piece("ComLowDLowMedLV", 1), 1},
                                                          {piece("ComLowDLowMedLV", 2), 1},
                                                          {piece("ComLowDLowMedLV", 1, 0x100), 1}})}),
       &ComLowDLowMedLV::s_typeInfo, 39, 40},
  };
  // Against a maximum of 2000 the accepted values are 2, 10 and 25 percent: 40, 200 and 500. Each
  // rule is tried one unit below its limit and then exactly at it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.rule, nullptr);
    // The rectangle is not cleared between cases, so the test goes by Apply's return value and not
    // by the buildings on the ground.
    EXPECT_EQ(c.rule->Apply(sIGZRectUint32(2, 2, 3, 3), c.cls, c.declined, 2000), 0);
    EXPECT_EQ(c.rule->Apply(sIGZRectUint32(2, 2, 3, 3), c.cls, c.accepted, 2000), 1);
    // A demand of 1000 passes every threshold above, so the zero maximum alone makes the rule
    // decline.
    EXPECT_EQ(c.rule->Apply(sIGZRectUint32(2, 2, 3, 3), c.cls, 1000, 0), 0);  // no maximum: declined
  }
}

// --- corners --------------------------------------------------------------------

TEST_F(DeveloperRuleTest, CornerPiecesGoOnlyWhereBothSidesAreLined) {
  const std::string one = piece("ComLowDLowMedLV", 1), two = piece("ComLowDLowMedLV", 2),
                    f = piece("ComLowDLowMedLV", 1, 0x100);
  auto* rule = makeRule<goComLDDeveloperRule>({family("fam.gvf", "ComLowDLowMedLV", {{one, 1}, {two, 1}, {f, 1}})});
  ASSERT_NE(rule, nullptr);
  // The square x 10..12, z 10..12.
  struct Case {
    const char* name;
    bool side[4];  // lined: row z 9, column x 13, row z 13, column x 9
    bool partial;  // side 1 only two of three cells
    int corner;    // the one qualifying corner, -1 none
  };
  const Case cases[] = {
      {"sides 0 and 1", {true, true, false, false}, false, 1},
      {"side 0 only", {true, false, false, false}, false, -1},
      {"side 1 partly", {true, true, false, false}, true, -1},
      {"sides 2 and 3", {false, false, true, true}, false, 3},
  };
  // Low cell of a 2 by 2 piece in each corner of the square; at the high ends it is 11, because
  // the piece then covers 11 and 12. Corner 1 lies between sides 0 and 1, corner 3 between sides 2
  // and 3.
  const uint32_t anchors[4][2] = {{10, 10}, {11, 10}, {11, 11}, {10, 11}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.side[0]) roadRow(10, 12, 9);
    // The partial case stops at z 11 and leaves (13, 12) without road, which is enough to
    // disqualify the corner although the corner piece itself would touch only z 10 and 11.
    if (c.side[1]) roadColumn(13, 10, c.partial ? 11 : 12);
    if (c.side[2]) roadRow(10, 12, 13);
    if (c.side[3]) roadColumn(9, 10, 12);
    EXPECT_EQ(rule->Apply(sIGZRectUint32(10, 10, 12, 12), &ComLowDLowMedLV::s_typeInfo, 1000, 2000), 1);
    unsigned large = 0;
    for (uint32_t x = 10; x <= 12; ++x)
      for (uint32_t z = 10; z <= 12; ++z) large += anchoredSide(x, z) == 2;
    // Apply returns 1 in every case because one-cell pieces can fill the square. The large piece
    // must not appear away from a qualifying corner, so the count is 0 when there is none.
    EXPECT_EQ(large, c.corner < 0 ? 0u : 1u);
    if (c.corner >= 0) {
      EXPECT_EQ(anchoredSide(anchors[c.corner][0], anchors[c.corner][1]), 2u);
    }
    // The surrounding roads go as well, since a side still lined from an earlier case could make
    // another corner qualify.
    for (uint32_t x = 9; x <= 13; ++x)
      for (uint32_t z = 9; z <= 13; ++z)
        if (goOccupant* o = at(x, z)) surface->RemoveOccupant(o);
  }
}

TEST_F(DeveloperRuleTest, MediumDensityFamiliesWithoutLargePiecesStillRegister) {
  auto* rule = makeRule<goResMDDeveloperRule>(
      {family("fam.gvf", "ResMedDLowLV", {{piece("ResMedDLowLV", 2), 1}, {piece("ResMedDLowLV", 1, 0x100), 1}})});
  ASSERT_NE(rule, nullptr);
  const auto* fam = rule->FindFamily(&ResMedDLowLV::s_typeInfo);
  ASSERT_NE(fam, nullptr);
  // The only building has side 2, which this rule puts in the fill list and not in the corner
  // list. An empty corner list does not stop the family from registering.
  EXPECT_EQ(fam->corner.count, 0);
  EXPECT_EQ(fam->fill.count, 1);
  // Roads line two adjoining sides, so a corner qualifies while there is no corner piece to
  // choose. The rule must still fill the square.
  roadRow(10, 13, 9);
  roadColumn(14, 10, 13);
  EXPECT_EQ(rule->Apply(sIGZRectUint32(10, 10, 13, 13), &ResMedDLowLV::s_typeInfo, 1000, 2000), 1);
  EXPECT_GT(buildingsIn(10, 10, 13, 13), 0u);
}

// --- row houses -------------------------------------------------------------------

class RowHouseTest : public DeveloperRuleTest {
protected:
  // Builds a rule whose family has one piece of side 2 for each of the eight ring roles, four
  // corners and four edges, plus one-cell filler for the inside.
  goRowHouseDeveloperRule* rowRule() {
    const uint32_t roles[] = {goZoneBuilding::kNorthCorner,   goZoneBuilding::kSouthCorner,
                              goZoneBuilding::kEastCorner,    goZoneBuilding::kWestCorner,
                              goZoneBuilding::kNorthEastEdge, goZoneBuilding::kSouthEastEdge,
                              goZoneBuilding::kNorthWestEdge, goZoneBuilding::kSouthWestEdge};
    std::vector<std::pair<std::string, unsigned>> nodes;
    for (uint32_t role : roles) nodes.push_back({piece("ResMedDMedLV", 2, role), 5});
    nodes.push_back({piece("ResMedDMedLV", 1, goZoneBuilding::kFiller), 1});
    return makeRule<goRowHouseDeveloperRule>({family("rows.gvf", "ResMedDMedLV", nodes)});
  }
};

TEST_F(RowHouseTest, BlocksNeedEvenSidesOfSixOrMoreAndAreCutFromTheLowCorner) {
  goRowHouseDeveloperRule* rule = rowRule();
  ASSERT_NE(rule, nullptr);
  const Class* cls = &ResMedDMedLV::s_typeInfo;
  // Road around the block x 4..11, z 4..9 that the rectangle x 4..13 is cut to.
  roadRow(3, 12, 3);
  roadRow(3, 12, 10);
  roadColumn(3, 4, 9);
  // This column lies inside the 10 by 6 rectangle but directly beside the block it is cut to, so
  // transport has to be looked for around the block and not around the rectangle passed in.
  roadColumn(12, 4, 9);
  EXPECT_EQ(rule->Apply(sIGZRectUint32(4, 4, 10, 9), cls, 1000, 2000), 0);   // 7 by 6: odd
  EXPECT_EQ(rule->Apply(sIGZRectUint32(4, 4, 13, 9), cls, 39, 2000), 0);     // 50 x 39 / 2000 is 0
  // 50 x 40 / 2000 is exactly 1, the smallest demand that lets the rule build.
  EXPECT_EQ(rule->Apply(sIGZRectUint32(4, 4, 13, 9), cls, 40, 2000), 1);     // 10 by 6: the 8 by 6 block
  // North, east, west and south corners (east at (x0, z1 - 1), west at (x1 - 1, z0)).
  EXPECT_EQ(anchoredSide(4, 4), 2u);
  EXPECT_EQ(anchoredSide(4, 8), 2u);
  EXPECT_EQ(anchoredSide(10, 4), 2u);
  EXPECT_EQ(anchoredSide(10, 8), 2u);
  // The ring's edges and the 4 by 2 filler inside.
  EXPECT_EQ(anchoredSide(6, 4), 2u);
  EXPECT_EQ(anchoredSide(8, 8), 2u);
  EXPECT_EQ(anchoredSide(4, 6), 2u);
  EXPECT_EQ(anchoredSide(10, 6), 2u);
  for (uint32_t x = 6; x <= 9; ++x)
    for (uint32_t z = 6; z <= 7; ++z) {
      // ASSERT and not EXPECT, because the next line uses the building found at this cell.
      ASSERT_EQ(anchoredSide(x, z), 1u);
      EXPECT_EQ(buildingAt(x, z)->GetOccupancyState() & 0xFF, 1u);  // filler starts occupied
    }
  EXPECT_EQ(buildingAt(4, 4)->GetOccupancyState() & 0xFF, 4u);      // the ring under construction
  EXPECT_EQ(buildingsIn(12, 4, 13, 9), 0u);                          // nothing beyond the block
}

TEST_F(RowHouseTest, OnlyTheWestCornerFindsTransportOnTwoSides) {
  goRowHouseDeveloperRule* rule = rowRule();
  ASSERT_NE(rule, nullptr);
  // Road beside the low-z side and the high-x side of x 4..9, z 4..9.
  roadRow(4, 9, 3);
  // The corner piece at (8, 4) covers x 8..9 and z 4..5 and so touches both roads. The one at (4,
  // 4) touches only the row, the one at (8, 8) only the column, and the one at (4, 8) neither.
  roadColumn(10, 4, 9);
  EXPECT_EQ(rule->Apply(sIGZRectUint32(4, 4, 9, 9), &ResMedDMedLV::s_typeInfo, 1000, 2000), 1);
  EXPECT_EQ(anchoredSide(8, 4), 2u);
  // The corner is the only building: the ring's edges and the filler are left out, yet Apply
  // reports 1.
  EXPECT_EQ(buildingsIn(4, 4, 9, 9), 1u);
}

TEST_F(RowHouseTest, FamiliesWithPiecesOfTheWrongSizeRegisterNothing) {
  twtest::LogCapture log;
  std::vector<std::pair<std::string, unsigned>> nodes;
  // Doubling walks through the eight single-bit roles from 1 to 0x80, so no role is missing. Only
  // the side, 3 where rowRule uses 2, makes these pieces unfit.
  for (uint32_t role = 1; role <= 0x80; role <<= 1) nodes.push_back({piece("ResMedDMedLV", 3, role), 1});
  nodes.push_back({piece("ResMedDMedLV", 1, goZoneBuilding::kFiller), 1});
  auto* rule = makeRule<goRowHouseDeveloperRule>({family("big.gvf", "ResMedDMedLV", nodes)});
  ASSERT_NE(rule, nullptr);
  EXPECT_EQ(rule->FindFamily(&ResMedDMedLV::s_typeInfo), nullptr);
  // The message is the one for a family without houses, so pieces of the wrong size count as
  // absent. Init still reports true, as makeRule expects by default.
  EXPECT_TRUE(log.contains("Building family must have filler and houses."));
}

}  // namespace
