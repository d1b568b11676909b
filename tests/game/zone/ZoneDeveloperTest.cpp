// The zone developer framework: starting a developer with its rules in
// child order, and the land-use searches shared by every developer.
#include "game/zone/ZoneFixture.h"
#include "game/zone/tarnwick_gocomzonedeveloper.h"
#include "game/zone/tarnwick_goreszonedeveloper.h"
#include "game/zone/tarnwick_squarefillrule.h"

using namespace zonetest;

namespace {

// Checks starting a developer's rules, searching the land-use tables and growing buildings on a
// live map. Developers come from generated data text; two are bound into a slot and started, while
// the failing start is driven by hand. The searches are static and run on local tables without a
// developer. The growth tests supply zoning, roads, land value and a valve before they call
// UpdateCell or the daily pass.
class ZoneDeveloperTest : public ZoneFixture {};

TEST_F(ZoneDeveloperTest, AFailingRuleStopsTheStartOfTheRulesAfterIt) {
  const std::string h = piece("ComLowDLowMedLV", 1), f = piece("ComLowDLowMedLV", 1, 0x100);
  const std::string ok = family("ok.gvf", "ComLowDLowMedLV", {{h, 1}, {f, 1}});
  twtest::LogCapture log;
  goComZoneDeveloper* dev = loadDeveloper<goComZoneDeveloper>(
      "goComZoneDeveloper", type("ComLowDLowMedLV", 1, 20, 200) + rule("goIndLDDeveloperRule", {ok}) +
                                rule("goIndLDDeveloperRule", {"missing.gvf"}) + rule("goIndLDDeveloperRule", {ok}));
  ASSERT_NE(dev, nullptr);
  dev->_setName("ComLow");
  ASSERT_TRUE(zones->_addChild(dev, zones->getLastChild()));
  // Init gives up at the second rule, whose family file does not exist. It is called here directly
  // because bind would report the failed start as a test error.
  EXPECT_FALSE(dev->Init(city, false));
  std::vector<goIndLDDeveloperRule*> rules;
  for (auto* r = dev->findChild<goIndLDDeveloperRule>(); r; r = dev->findChild<goIndLDDeveloperRule>(r))
    rules.push_back(r);
  ASSERT_EQ(rules.size(), 3u);
  EXPECT_EQ(rules[0]->mMaxDistFromTransport, 2);  // added: the commercial distance
  EXPECT_NE(rules[0]->FindFamily(&ComLowDLowMedLV::s_typeInfo), nullptr);
  // The second rule received the distance 2 before its family failed to load, unlike the third,
  // which still has its initial 3.
  EXPECT_EQ(rules[1]->mMaxDistFromTransport, 2);
  EXPECT_EQ(rules[2]->mMaxDistFromTransport, 3);  // never added
  EXPECT_EQ(rules[2]->FindFamily(&ComLowDLowMedLV::s_typeInfo), nullptr);
  EXPECT_TRUE(dev->mLandUseInfo.isEmpty());  // _Init not run
  EXPECT_TRUE(dev->Shutdown());
}

TEST_F(ZoneDeveloperTest, ADeveloperWithoutRulesStartsAndGrowsNothing) {
  goResZoneDeveloper* dev =
      bind(loadDeveloper<goResZoneDeveloper>("goResZoneDeveloper", type("ResLowDLowLV", 1, 20, 200)), "ResLow");
  ASSERT_NE(dev, nullptr);
  EXPECT_TRUE(dev->mLandUseInfo.contains(&ResLowDLowLV::s_typeInfo));
  zone(1, 0, 0, 31, 31);
  road(5, 6);
  landValue(80);
  setValve(kValveResidential, 500);
  // Zone, adjacent road, land value 80 within 20 to 200 and a positive valve are all given, so the
  // missing rule is what keeps the cell empty.
  EXPECT_EQ(dev->UpdateCell({5, 5}), 0);
  EXPECT_EQ(at(5, 5), nullptr);
  EXPECT_EQ(dev->checkAreaDevRules(sIGZRectUint32(5, 5, 5, 5), &ResLowDLowLV::s_typeInfo, 500, 2000), 0);
}

TEST_F(ZoneDeveloperTest, SearchesWalkTheirPartOfTheTables) {
  goZoneDeveloper::tLandUseMultiMap byLV, byDensity;
  goZoneDeveloper::tLandUseInfoMap info;
  const Class *lowA = &ResLowDLowLV::s_typeInfo, *lowB = &ResLowDMedLV::s_typeInfo,
              *medA = &ResMedDLowLV::s_typeInfo, *medB = &ResMedDMedLV::s_typeInfo,
              *high = &ResHighDHighLV::s_typeInfo, *none = &ResHighDLowLV::s_typeInfo;
  // class, density, band
  goZoneDeveloper::AddLandUse(byLV, byDensity, info, lowA, 1, 100, 20);
  // The band is passed upper end first: lowB covers 60 to 200, and 60 is the start that the
  // searches compare.
  goZoneDeveloper::AddLandUse(byLV, byDensity, info, lowB, 1, 200, 60);
  goZoneDeveloper::AddLandUse(byLV, byDensity, info, medA, 2, 150, 20);
  goZoneDeveloper::AddLandUse(byLV, byDensity, info, medB, 2, 200, 80);
  goZoneDeveloper::AddLandUse(byLV, byDensity, info, high, 3, 255, 40);
  struct Case {
    const char* name;
    const Class* found;
    const Class* expected;
  };
  // At 90, lowA (start 20) could move to lowB, medB or high, starting at 60, 80 and 40; the
  // highest start wins, so medB. For medA at 70, medB starts too high and lowB is less dense,
  // which leaves high. For medB at 50, high (40) beats the two starting at 20, while density 1
  // alone leaves lowA.
  const Case cases[] = {
      {"richer: highest start above its own", goZoneDeveloper::FindRicherLandUse(byLV, info, lowA, 90, true), medB},
      {"richer without water: density 1 only", goZoneDeveloper::FindRicherLandUse(byLV, info, lowA, 90, false), lowB},
      {"richer: the less dense lowB is passed over", goZoneDeveloper::FindRicherLandUse(byLV, info, medA, 70, true), high},
      {"cheaper: starts below its own", goZoneDeveloper::FindCheaperLandUse(byLV, info, medB, 50, true), high},
      {"cheaper without water", goZoneDeveloper::FindCheaperLandUse(byLV, info, medB, 50, false), lowA},
      {"denser: every higher density", goZoneDeveloper::FindDenserLandUse(byDensity, info, lowA, 90), medB},
      {"denser: next density missing", goZoneDeveloper::FindDenserLandUse(byDensity, info, high, 90), nullptr},
      {"unregistered", goZoneDeveloper::FindRicherLandUse(byLV, info, none, 90, true), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.found, c.expected);
  }
  EXPECT_FALSE(info.contains(none));  // the searches do not insert
}

}  // namespace

namespace {

// A developer loaded from data with a square-fill rule grows houses under
// construction on a zoned block through the zone layer's daily pass, then
// completes them; an abandoned house is taken up again once its trip succeeds.
TEST_F(ZoneDeveloperTest, TheDailyPassGrowsCompletesAndReoccupies) {
  const std::string fam = family("houses.gvf", "ResLowDLowLV",
                                 {{piece("ResLowDLowLV", 1), 2}, {piece("ResLowDLowLV", 1, 0x100), 1}});
  goResZoneDeveloper* dev = bind(loadDeveloper<goResZoneDeveloper>(
                                     "goResZoneDeveloper", type("ResLowDLowLV", 1, 20, 200) +
                                                               rule("goResLDDeveloperRule", {fam})),
                                 "ResLow");
  ASSERT_NE(dev, nullptr);
  zone(1, 2, 2, 9, 9);
  roadRow(1, 10, 1);
  roadRow(1, 10, 10);
  roadColumn(1, 2, 9);
  roadColumn(10, 2, 9);
  landValue(80);
  setValve(kValveResidential, 1000);
  // Counts cells by the low byte of the occupancy state: 4 is under construction, 1 occupied.
  auto count = [&](uint32_t state) {
    unsigned n = 0;
    for (uint32_t x = 2; x <= 9; ++x)
      for (uint32_t z = 2; z <= 9; ++z)
        if (goBuilding* b = buildingAt(x, z); b && (b->GetOccupancyState() & 0xFF) == state) ++n;
    return n;
  };
  for (int day = 0; day < 31; ++day) zones->doDailySim();
  // After 31 days a house may still be under construction or already occupied; 62 days later at
  // least one must be occupied.
  EXPECT_GT(count(4) + count(1), 0u);
  for (int day = 0; day < 62; ++day) zones->doDailySim();
  EXPECT_GT(count(1), 0u);
  EXPECT_EQ(zones->GetDevelopmentFailureCount(1, 16), 0u);

  // Abandoned after a failed trip it stays abandoned; after a successful one it is taken up.
  goBuilding* b = nullptr;
  uint32_t bx = 0, bz = 0;
  for (uint32_t x = 2; x <= 9 && !b; ++x)
    for (uint32_t z = 2; z <= 9 && !b; ++z)
      if (goBuilding* c = buildingAt(x, z); c && (c->GetOccupancyState() & 0xFF) == 1) {
        // The trip result and UpdateCell are addressed by the building's own location, so b is
        // looked up from there rather than from the cell that was hit.
        c->GetLocationInCellCoords(bx, bz);
        b = buildingAt(bx, bz);
      }
  ASSERT_NE(b, nullptr);
  b->SetOccupancyState(2);
  // The last argument 1 marks the trip as failed; the 0 further down marks it as successful.
  traffic->SetTripSuccess(bx, bz, bx, bz, 1);
  // UpdateCell returns 0 whether or not the house is taken up, so the outcome has to be read from
  // its state.
  EXPECT_EQ(dev->UpdateCell({bx, bz}), 0);
  EXPECT_EQ(buildingAt(bx, bz)->GetOccupancyState() & 0xFF, 2u);
  traffic->SetTripSuccess(bx, bz, bx, bz, 0);
  EXPECT_EQ(dev->UpdateCell({bx, bz}), 0);
  EXPECT_EQ(buildingAt(bx, bz)->GetOccupancyState() & 0xFF, 1u);
}

}  // namespace
