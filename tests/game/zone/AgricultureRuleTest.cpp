// The agriculture developer rule on the fixture city: which rectangles make a
// farm (size, neighbours, border pollution, road sides), the trim to 18 by
// 18 toward the road, the main side, and the layout of a farm.
#include <gtest/gtest.h>

#include <string>

#include "game/land/tarnwick_gozonelayer.h"
#include "game/land/tarnwick_landservices.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "game/sim/FixtureCity.h"
#include "game/sim/tarnwick_gopollutionlayer.h"
#include "game/zone/tarnwick_agriculturerule.h"
#include "game/zone/tarnwick_goindzonedeveloper.h"
#include "math/Math.h"

using namespace Tarnwick;

namespace {

// Runs the farm rule against a real zone layer, pollution grid and occupant manager. SetUp writes
// four building pieces to files, loads them as one family and registers it with the rule. The
// tests then place roads, pollution or zones around a rectangle and either call Survey, which only
// judges the rectangle, or Apply, which builds the farm. Rectangles include both corner cells, so
// {4, 2, 11, 9} is 8 by 8.
class AgricultureRuleTest : public simtest::FixtureCity {
protected:
  void SetUp() override {
    FixtureCity::SetUp();
    startCity();
    zones = city->GetZoneLayer();
    ASSERT_NE(zones, nullptr);
    rule = new goAgDeveloperRule;
    rule->mCity = city;
    family = new BuildingFamily;
    family->mBuildingClass = &IndAgriculture::s_typeInfo;
    piece("farmhouse", 3, "");
    piece("barn", 2, "");
    piece("shed", 1, "");
    piece("field", 1, "Filler = true; TilesNorthWest = true;");
    // The family is loaded after its nodes are added and before it is registered, because
    // registration looks at its pieces and refuses a family that has no fields.
    family->load();
    rule->RegisterBuildingFamily(family);
    ASSERT_NE(rule->FindFamily(&IndAgriculture::s_typeInfo), nullptr);
  }
  // The rule drops its family data first, while the family still exists. The city goes last, since
  // the rule points to it.
  void TearDown() override {
    rule->ResetBuildingFamilyData();
    rule->destroy();
    family->destroy();
    FixtureCity::TearDown();
  }
  // Writes one square building description and appends a node naming that file. For example,
  // piece("barn", 2, "") writes ag_barn.gvf with CellBoundsX and CellBoundsZ of 2. A failed ASSERT
  // leaves only this helper, not the test that called it.
  void piece(const std::string& name, unsigned side, const char* extra) {
    const std::string file = "ag_" + name + ".gvf";
    writeFile(file, "Tarnwick::IndAgriculture::Data " + name + " { CellBoundsX = " + std::to_string(side) +
                        "; CellBoundsZ = " + std::to_string(side) + "; CellHeight = 1; " + extra + " }\n");
    auto* node = new BuildingFamily::Node;
    node->m_file = File::registerFilename(file.c_str(), true);
    ASSERT_TRUE(family->_addChild(node, family->getLastChild()));
  }
  void road(uint32_t x, uint32_t z) {
    auto* r = new simtest::FixtureRoad;
    m_owned.push_back(r);
    ASSERT_TRUE(r->Init(dataFile(1, 1), city));
    r->SetLocationInCellCoords(x, z);
    ASSERT_TRUE(city->GetOccupantManager(0)->InsertOccupant(r));
    // The road stays in m_owned until the insertion has succeeded, so an ASSERT that fails earlier
    // returns with the road still listed there.
    disown(r);
  }
  // Both ends are included: roadRow(1, 2, 29) places 28 road cells.
  void roadRow(uint32_t z, uint32_t xa, uint32_t xb) {
    for (uint32_t x = xa; x <= xb; ++x) road(x, z);
  }
  void roadColumn(uint32_t x, uint32_t za, uint32_t zb) {
    for (uint32_t z = za; z <= zb; ++z) road(x, z);
  }
  // Air pollution sits in bits 15 to 29 of the cell's word. The mask clears just those bits, so
  // the water value below them and the top two bits survive. The value is not masked, so it must
  // stay under 32768.
  void air(uint32_t x, uint32_t z, uint32_t v) {
    uint32_t& e = city->m_pollutionLayer->GetPollutionGrid().At(x, z);
    e = (e & ~(0x7FFFu << 15)) | (v << 15);
  }
  // Water pollution is the low 15 bits of the same word, with the same limit on the value.
  void water(uint32_t x, uint32_t z, uint32_t v) {
    uint32_t& e = city->m_pollutionLayer->GetPollutionGrid().At(x, z);
    e = (e & ~0x7FFFu) | v;
  }
  // The rectangle goes in and out: Survey may trim it in place, so callers pass a fresh copy each
  // time.
  bool survey(sIGZRectUint32& r, int& side, int32_t roads[4]) { return rule->Survey(r, side, roads); }

  goZoneLayer* zones = nullptr;
  goAgDeveloperRule* rule = nullptr;
  BuildingFamily* family = nullptr;
};

TEST_F(AgricultureRuleTest, SizeAndRoadSides) {
  // Road beside the top row of every rectangle below: column span 2..29.
  roadRow(1, 2, 29);
  struct Case {
    const char* what;
    sIGZRectUint32 rect;
    bool farm;
  } cases[] = {
      {"7 by 12 is too narrow", {4, 2, 10, 13}, false},
      {"12 by 7 is too shallow", {4, 2, 15, 8}, false},
      {"8 by 8 makes a farm", {4, 2, 11, 9}, true},
  };
  for (const Case& c : cases) {
    sIGZRectUint32 r = c.rect;
    int side = -1;
    int32_t roads[4];
    EXPECT_EQ(survey(r, side, roads), c.farm) << c.what;
  }
  // Road on three sides: a rectangle enclosed by streets is declined.
  roadColumn(3, 2, 9);
  // Columns 3 and 12 flank the rectangle's columns 4 to 11 over its full height. With row 1 above
  // it, three sides have road.
  roadColumn(12, 2, 9);
  sIGZRectUint32 r{4, 2, 11, 9};
  int side = -1;
  int32_t roads[4];
  EXPECT_FALSE(survey(r, side, roads));
}

TEST_F(AgricultureRuleTest, TrimTowardTheRoadAndFirstMaximumSide) {
  // 20 by 10 with road on the right only: the 18 columns next to it.
  roadColumn(25, 3, 10);
  sIGZRectUint32 r{5, 2, 24, 11};
  int side = -1;
  int32_t roads[4];
  ASSERT_TRUE(survey(r, side, roads));
  // The rectangle spans columns 5 to 24, which is 20 wide. Keeping the 18 nearest the road at
  // column 25 leaves 24 - 18 + 1 = 7 as the first column.
  EXPECT_EQ(r.x0, 7u);
  EXPECT_EQ(r.x1, 24u);
  EXPECT_EQ(side, goAgDeveloperRule::kRight);
}

TEST_F(AgricultureRuleTest, MainSideIsTheFirstMaximum) {
  // Top and left with equal counts: the top wins.
  const uint32_t x0 = 6, z0 = 6;
  roadRow(z0 - 1, x0 + 1, x0 + 3);
  roadColumn(x0 - 1, z0 + 1, z0 + 3);
  sIGZRectUint32 r{x0, z0, x0 + 9, z0 + 9};
  int side = -1;
  int32_t roads[4];
  ASSERT_TRUE(survey(r, side, roads));
  // Three road cells lie beside each of the two sides, so the tie has to be settled by the order
  // in which the sides are compared.
  EXPECT_EQ(roads[goAgDeveloperRule::kTop], roads[goAgDeveloperRule::kLeft]);
  EXPECT_EQ(side, goAgDeveloperRule::kTop);
  // More road beside the left: the left wins.
  roadColumn(x0 - 1, z0 + 4, z0 + 7);
  // Set again because Survey received r by reference. The left side now has seven road cells, rows
  // 7 to 13, against three at the top.
  r = sIGZRectUint32{x0, z0, x0 + 9, z0 + 9};
  ASSERT_TRUE(survey(r, side, roads));
  EXPECT_GT(roads[goAgDeveloperRule::kLeft], roads[goAgDeveloperRule::kTop]);
  EXPECT_EQ(side, goAgDeveloperRule::kLeft);
}

TEST_F(AgricultureRuleTest, BorderPollutionAndNeighbours) {
  roadRow(1, 2, 29);
  struct Case {
    const char* what;
    uint32_t x, z, airValue, waterValue;
    bool farm;
  } cases[] = {
      {"water 450 on the border", 6, 9, 0, 450, true},
      {"water 451 on the border", 6, 9, 0, 451, false},
      {"air 451 on the border", 11, 5, 451, 0, false},
      {"interior 1000 does not matter", 7, 5, 1000, 1000, true},
  };
  // The surveyed rectangle ends at column 11 and row 9, so (6, 9) and (11, 5) are border cells
  // while (7, 5) lies inside. A value of 450 still passes and 451 does not.
  for (const Case& c : cases) {
    air(c.x, c.z, c.airValue);
    water(c.x, c.z, c.waterValue);
    sIGZRectUint32 r{4, 2, 11, 9};
    int side = -1;
    int32_t roads[4];
    EXPECT_EQ(survey(r, side, roads), c.farm) << c.what;
    // Both values are cleared so that the next case sees only its own pollution.
    air(c.x, c.z, 0);
    water(c.x, c.z, 0);
  }
  // Neighbours: low density and plopped land is fine, denser zones are not.
  struct Zone {
    uint8_t type;
    bool farm;
  } neighbours[] = {{goZoneLayer::kLowDensityResidential, true},
                    {goZoneLayer::kPloppedBuilding, true},
                    {goZoneLayer::kMedDensityIndustrial, false},
                    {goZoneLayer::kAirport, false}};
  for (const Zone& n : neighbours) {
    // Cell (12, 5) touches the right edge of the rectangle, one column past x1 = 11.
    ASSERT_TRUE(zones->SetValue(12, 5, n.type));
    sIGZRectUint32 r{4, 2, 11, 9};
    int side = -1;
    int32_t roads[4];
    EXPECT_EQ(survey(r, side, roads), n.farm) << int(n.type);
  }
  // Removes the airport zone left by the last case, which would otherwise decline the rectangle
  // below for the wrong reason.
  ASSERT_TRUE(zones->SetValue(12, 5, uint8_t(0)));
  // A diagonal corner neighbour is not looked at.
  ASSERT_TRUE(zones->SetValue(12, 10, uint8_t(goZoneLayer::kHighDensityCommercial)));
  sIGZRectUint32 r{4, 2, 11, 9};
  int side = -1;
  int32_t roads[4];
  EXPECT_TRUE(survey(r, side, roads));
}

TEST_F(AgricultureRuleTest, FarmLayoutOnA10By10WithRoadOnTheRight) {
  const uint32_t x0 = 10, z0 = 10, x1 = 19, z1 = 19;
  roadColumn(x1 + 1, z0 + 1, z1 - 1);
  // A fixed seed makes the random choices of the layout repeat from run to run.
  mt_srand(7, Math::mtState);
  ASSERT_EQ(rule->Apply(sIGZRectUint32{x0, z0, x1, z1}, &IndAgriculture::s_typeInfo, 0, 0), 1);
  // Block min(max(10 / 3, 3), 4) = 3 wide at x1 - 2 .. x1: buildings only
  // there, fields everywhere else, every cell covered.
  goOccupantManager* surface = city->GetOccupantManager(0);
  // These count cells, not occupants: a 3 by 3 farmhouse adds nine to buildings.
  uint32_t fields = 0, buildings = 0;
  for (uint32_t x = x0; x <= x1; ++x) {
    for (uint32_t z = z0; z <= z1; ++z) {
      goOccupant* occ = nullptr;
      ASSERT_TRUE(surface->GetOccupantAtCell(x, z, &occ)) << x << "," << z;
      const auto* data = static_cast<const goZoneBuilding::Data*>(occ->GetAttribData());
      // An occupant without attribute data counts as a building, so it would fail the column check
      // below if it stood among the fields.
      const bool field = data && (data->m_placementInfo & goZoneBuilding::kFiller);
      const auto* b = static_cast<goBuilding*>(occ);
      if (field) {
        ++fields;
        EXPECT_EQ(b->GetOccupancyState() & 0xFF, 1u) << "fields start occupied";
      } else {
        ++buildings;
        // The block covers columns 17 to 19, next to the road at column 20.
        EXPECT_GE(x, x1 - 2) << "a farm building outside the block";
        EXPECT_EQ(b->GetOccupancyState() & 0xFF, 4u) << "buildings start under construction";
      }
    }
  }
  EXPECT_GT(buildings, 0u);
  // Of the 100 cells, at most 15 may hold farm buildings.
  EXPECT_GE(fields, 100u - 15u);
  // Nothing outside the rectangle but the road.
  goOccupant* occ = nullptr;
  EXPECT_FALSE(surface->GetOccupantAtCell(x0 - 1, z0, &occ));
}

TEST_F(AgricultureRuleTest, DeclinesOtherClassesAndIncompleteFamilies) {
  roadRow(1, 2, 29);
  // SizeAndRoadSides accepts this same rectangle with the same road, so the 0 comes from the
  // building class and not from the site.
  EXPECT_EQ(rule->Apply(sIGZRectUint32{4, 2, 11, 9}, &IndDirtyLowD::s_typeInfo, 0, 0), 0);
  // A family without fields is refused at registration.
  goAgDeveloperRule other;
  other.mCity = city;
  BuildingFamily* noFields = new BuildingFamily;
  noFields->mBuildingClass = &IndCleanLowD::s_typeInfo;
  // This family has no nodes at all, so it has no field piece to offer. The lookup afterwards must
  // find nothing, which shows that the rule did not keep it.
  other.RegisterBuildingFamily(noFields);
  EXPECT_EQ(other.FindFamily(&IndCleanLowD::s_typeInfo), nullptr);
  noFields->destroy();
}

}  // namespace
