// The residential and commercial developers on the fixture city: the
// readings and codes of an empty cell, the type choice, the rule draw and
// the life of a built cell.
#include <map>

#include "game/sim/tarnwick_goordinancelayer.h"
#include "game/zone/ZoneFixture.h"
#include "game/zone/tarnwick_gocomzonedeveloper.h"
#include "game/zone/tarnwick_godeveloperrule.h"
#include "game/zone/tarnwick_goreszonedeveloper.h"

using namespace zonetest;

namespace {

// A rule that declines every request and counts them.
class CountingResComRule : public goDeveloperRule {
public:
  void RegisterBuildingFamily(BuildingFamily*) override {}
  void ResetBuildingFamilyData() override {}
  int Apply(const sIGZRectUint32&, const Class*, int, int) override {
    ++calls;
    return answer;
  }
  int calls = 0;
  int answer = 0;
};

class ResComDeveloperTest : public ZoneFixture {
protected:
  // A residential developer with the three types of the choice table.
  goResZoneDeveloper* resDeveloper(const std::string& extra = "") {
    return bind(loadDeveloper<goResZoneDeveloper>("goResZoneDeveloper", type("ResLowDLowLV", 1, 20, 120) +
                                                                            type("ResMedDLowLV", 2, 20, 200) +
                                                                            type("ResLowDMedLV", 1, 60, 200) + extra),
                "ResLow");
  }
  // Counting rules added to a developer (owned by it).
  std::vector<CountingResComRule*> addRules(goZoneDeveloper* dev, int n) {
    std::vector<CountingResComRule*> rules;
    for (int i = 0; i < n; ++i) {
      rules.push_back(new CountingResComRule);
      EXPECT_TRUE(dev->_addChild(rules.back(), dev->getLastChild()));
    }
    return rules;
  }
  // An occupied (or other state) house of class cls, side w, at (x, z).
  goBuilding* house(const std::string& cls, unsigned w, unsigned x, unsigned z, uint32_t state,
                    uint32_t placement = 0) {
    goBuilding* b = hxCast<goBuilding>(
        put("Tarnwick::" + cls + "::Data", x, z, w, w, "PlacementInfo = " + std::to_string(placement) + ";"));
    if (b) setState(b, state);
    return b;
  }
  // The state word with its flags (SetOccupancyState keeps the low byte only).
  static void setState(goBuilding* b, uint32_t word) {
    b->SetOccupancyState(word & 0xFF);
    b->SetOccupancyStateFlag(word & ~0xFFu);
  }
  // Everything an empty residential cell at (5, 5) needs to grow.
  void goodCell() {
    zone(1, 0, 0, 31, 31);
    road(5, 6);
    landValue(80);
    setValve(kValveResidential, 500);
  }
};

TEST_F(ResComDeveloperTest, EmptyCellCodesComeInTheirOrder) {
  goResZoneDeveloper* dev = resDeveloper();
  ASSERT_NE(dev, nullptr);
  goodCell();
  struct Case {
    const char* name;
    int32_t value;
    bool radioactive, powered, transport, watered;
    uint8_t landValue;
    tDevResult expected;
  };
  const Case cases[] = {
      {"negative demand first", -5, true, false, false, true, 80, 13},
      {"no demand", 0, true, false, false, true, 80, 0},
      {"radiation", 500, true, false, false, true, 80, 10},
      {"no power", 500, false, false, false, true, 80, 14},
      {"no transport", 500, false, true, false, true, 80, 16},
      {"land value too low", 500, false, true, true, true, 19, 11},
      {"land value too high", 500, false, true, true, true, 201, 12},
      {"grows", 500, false, true, true, true, 80, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setValve(kValveResidential, c.value);
    // (5, 5) lies beside the road, (20, 20) far from it.
    const uint32_t x = c.transport ? 5 : 20, z = x;
    city->m_pollutionLayer->SetIsRadioactive(x, z, c.radioactive);
    power->power.Set(x, z, c.powered);
    plumbing->water.Set(x, z, c.watered);
    landValue(x, z, c.landValue);
    EXPECT_EQ(dev->UpdateCell({x, z}), c.expected);
  }
}

TEST_F(ResComDeveloperTest, TypeChoiceTakesTheHighestBandStartThenTheLowestDensity) {
  goResZoneDeveloper* dev = resDeveloper(type("ResHighDHighLV", 3, 0, 255));
  ASSERT_NE(dev, nullptr);
  struct Case {
    uint8_t landValue;
    bool watered;
    const Class* expected;
  };
  const Case cases[] = {
      {80, true, &ResLowDMedLV::s_typeInfo},   // band start 60 beats 20
      {40, true, &ResLowDLowLV::s_typeInfo},   // density 1 before 2 at start 20
      {60, true, &ResLowDMedLV::s_typeInfo},   // the low end is inside the band
      {150, true, &ResLowDMedLV::s_typeInfo},  // 60-200 still the highest start
      {210, true, nullptr},                    // only the band from 0 contains it: never chosen
      {10, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.landValue));
    EXPECT_EQ(goZoneDeveloper::ChooseLandUse(dev->mLandUseByDensity, dev->mLandUseInfo, c.landValue, c.watered),
              c.expected);
  }
  // Without water only density 1 qualifies.
  EXPECT_EQ(goZoneDeveloper::ChooseLandUse(dev->mLandUseByDensity, dev->mLandUseInfo, 130, false),
            &ResLowDMedLV::s_typeInfo);
  EXPECT_EQ(dev->mMinLandValue, 0);
  EXPECT_EQ(dev->mMaxLandValue, 255);
}

TEST_F(ResComDeveloperTest, NoWaterAndNoTypeCodes) {
  goResZoneDeveloper* dev =
      bind(loadDeveloper<goResZoneDeveloper>("goResZoneDeveloper", type("ResMedDLowLV", 2, 20, 100) +
                                                                      type("ResLowDLowLV", 1, 150, 200)),
           "ResLow");
  ASSERT_NE(dev, nullptr);
  goodCell();
  landValue(5, 5, 120);  // between the two bands
  plumbing->water.Set(5, 5, false);
  EXPECT_EQ(dev->UpdateCell({5, 5}), 15);
  plumbing->water.Set(5, 5, true);
  EXPECT_EQ(dev->UpdateCell({5, 5}), 18);
}

TEST_F(ResComDeveloperTest, RulesAreAskedAtMostFourOrThreeTimesWithoutRepetition) {
  struct Case {
    bool commercial;
    int rules;
    int asked;
  };
  const Case cases[] = {{false, 3, 3}, {false, 6, 4}, {true, 5, 3}, {true, 2, 2}};
  int slot = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rules) + (c.commercial ? " commercial" : " residential"));
    goZoneDeveloper* dev =
        c.commercial ? static_cast<goZoneDeveloper*>(
                           loadDeveloper<goComZoneDeveloper>("goComZoneDeveloper", type("ComLowDLowMedLV", 1, 20, 200)))
                     : loadDeveloper<goResZoneDeveloper>("goResZoneDeveloper", type("ResLowDLowLV", 1, 20, 200));
    ASSERT_NE(dev, nullptr);
    std::vector<CountingResComRule*> rules = addRules(dev, c.rules);
    const char* slots[] = {"ResLow", "ResMed", "ComLow", "ComMed"};
    bind(dev, slots[slot++]);
    int total = 0;
    for (CountingResComRule* r : rules) {
      EXPECT_LE(r->calls, 0);
      r->calls = 0;
    }
    EXPECT_EQ(dev->TryRules(sIGZRectUint32(1, 1, 2, 2), &ResLowDLowLV::s_typeInfo, 100, 2000,
                            c.commercial ? goComZoneDeveloper::kMaxRulesTried : goResZoneDeveloper::kMaxRulesTried),
              0);
    for (CountingResComRule* r : rules) {
      EXPECT_LE(r->calls, 1);  // each at most once
      total += r->calls;
    }
    EXPECT_EQ(total, c.asked);
    // The first success stops the draw.
    for (CountingResComRule* r : rules) {
      r->calls = 0;
      r->answer = 1;
    }
    EXPECT_EQ(dev->TryRules(sIGZRectUint32(1, 1, 2, 2), &ResLowDLowLV::s_typeInfo, 100, 2000, 4), 1);
    total = 0;
    for (CountingResComRule* r : rules) total += r->calls;
    EXPECT_EQ(total, 1);
  }
}

TEST_F(ResComDeveloperTest, ShuttleServiceWidensTheCommercialReachByOne) {
  goComZoneDeveloper* dev =
      bind(loadDeveloper<goComZoneDeveloper>("goComZoneDeveloper", type("ComLowDLowMedLV", 1, 20, 200)), "ComLow");
  ASSERT_NE(dev, nullptr);
  zone(5, 0, 0, 31, 31);
  landValue(80);
  setValve(kValveCommercial, 500);
  road(5, 9);  // four cells from (5, 5): beyond distance 2, within 3
  EXPECT_EQ(dev->UpdateCell({5, 5}), 16);
  ASSERT_TRUE(city->m_ordinanceLayer->SetOrdinance(goOrdinanceLayer::kOrdinance_ShuttleService, true));
  ASSERT_EQ(dev->ShuttleBonus(), 1u);
  EXPECT_EQ(dev->UpdateCell({5, 5}), 0);
}

TEST_F(ResComDeveloperTest, AProtectedTreeIsPassedWithoutGrowing) {
  goResZoneDeveloper* dev = resDeveloper();
  ASSERT_NE(dev, nullptr);
  std::vector<CountingResComRule*> rules = addRules(dev, 1);
  dev->Shutdown();
  zones->BindDevelopers(false);
  goodCell();
  goOccupant* tree = put("Tarnwick::goFlora::Data", 5, 5);
  ASSERT_NE(tree, nullptr);
  tree->SetSimRemove(false);
  EXPECT_EQ(dev->UpdateCell({5, 5}), 0);
  EXPECT_EQ(rules[0]->calls, 0);
  tree->SetSimRemove(true);
  EXPECT_EQ(dev->UpdateCell({5, 5}), 0);
  EXPECT_EQ(rules[0]->calls, 1);
}

TEST_F(ResComDeveloperTest, WithoutABoundValveACellIsNotDecided) {
  goResZoneDeveloper* dev = loadDeveloper<goResZoneDeveloper>("goResZoneDeveloper", type("ResLowDLowLV", 1, 20, 200));
  ASSERT_NE(dev, nullptr);
  dev->_setName("ResLow");
  ASSERT_TRUE(zones->_addChild(dev, zones->getLastChild()));
  zones->BindDevelopers(false);  // started, SimulationBegin not run
  goodCell();
  EXPECT_EQ(dev->GetValve(), nullptr);
  EXPECT_EQ(dev->UpdateCell({5, 5}), 0);
}

// --- built cells ----------------------------------------------------------------

TEST_F(ResComDeveloperTest, ConstructionCompletesAtWidthOneOnTheFirstVisit) {
  goResZoneDeveloper* dev = resDeveloper();
  goodCell();
  house("ResLowDLowLV", 1, 5, 5, 4);
  EXPECT_EQ(dev->UpdateCell({5, 5}), 0);
  goBuilding* b = buildingAt(5, 5);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetOccupancyState() & 0xFF, 1u);
}

TEST_F(ResComDeveloperTest, ANonAnchorCellIsLeftAlone) {
  goResZoneDeveloper* dev = resDeveloper();
  goodCell();
  ASSERT_NE(house("ResLowDLowLV", 2, 8, 8, 4), nullptr);
  EXPECT_EQ(dev->UpdateCell({9, 9}), 0);
  EXPECT_EQ(buildingAt(9, 9)->GetOccupancyState() & 0xFF, 4u);
}

// Visits an occupied building many times, putting it back after each
// abandonment; the share of abandoning visits and the codes seen.
struct Tally {
  int visits = 0, abandoned = 0;
  std::map<tDevResult, int> codes;
};

TEST_F(ResComDeveloperTest, LostServiceAbandonsAtTheRateOfTheClassWithItsCode) {
  struct Case {
    bool commercial;
    const char* cls;
    bool powered, watered;
    tDevResult code;
    double share;  // per visit
  };
  const Case cases[] = {
      {false, "ResLowDLowLV", false, true, 4, 0.15},
      {false, "ResMedDLowLV", true, false, 5, 0.15},
      {false, "ResLowDLowLV", true, false, 0, 0.0},  // density 1 needs no water
      {true, "ComLowDLowMedLV", false, true, 4, 0.35},
      {true, "ComLowDLowMedLV", true, false, 0, 0.0},
      {true, "ComMedDLowMedLV", true, false, 5, 0.35},
  };
  goResZoneDeveloper* res = resDeveloper();
  goComZoneDeveloper* com = bind(loadDeveloper<goComZoneDeveloper>(
                                     "goComZoneDeveloper", type("ComLowDLowMedLV", 1, 20, 200) +
                                                               type("ComMedDLowMedLV", 2, 20, 200)),
                                 "ComLow");
  ASSERT_NE(com, nullptr);
  goodCell();
  setValve(kValveResidential, 0);  // no richer, denser or anarchy draws
  setValve(kValveCommercial, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cls);
    power->power.Set(5, 5, c.powered);
    plumbing->water.Set(5, 5, c.watered);
    goZoneDeveloper* dev = c.commercial ? static_cast<goZoneDeveloper*>(com) : res;
    ASSERT_NE(house(c.cls, 1, 5, 5, 1), nullptr);
    Tally t;
    for (int i = 0; i < 4000; ++i) {
      const tDevResult r = dev->UpdateCell({5, 5});
      ++t.visits;
      goBuilding* b = buildingAt(5, 5);
      ASSERT_NE(b, nullptr);
      if ((b->GetOccupancyState() & 0xFF) == 2) {
        ++t.abandoned;
        ++t.codes[r];
        b->SetOccupancyState(1);
      }
    }
    EXPECT_NEAR(double(t.abandoned) / t.visits, c.share, 0.03);
    if (c.code) {
      EXPECT_EQ(t.codes.size(), 1u);
      EXPECT_EQ(t.codes.begin()->first, c.code);
    }
    surface->RemoveOccupant(buildingAt(5, 5));
  }
}

TEST_F(ResComDeveloperTest, LandValueFallsBelowHalfTheBandStart) {
  goResZoneDeveloper* dev = resDeveloper();
  goodCell();
  setValve(kValveResidential, 0);
  house("ResLowDMedLV", 1, 5, 5, 1);  // band starts at 60
  landValue(5, 5, 30);
  EXPECT_EQ(dev->UpdateCell({5, 5}), 0);
  EXPECT_EQ(buildingAt(5, 5)->GetOccupancyState() & 0xFF, 1u);
  // 29 has fallen; the cheaper ResLowDLowLV (20-120) is tried with 30 %
  // (no rule builds here), else the house is abandoned (2).
  landValue(5, 5, 29);
  std::map<tDevResult, int> codes;
  for (int i = 0; i < 200; ++i) {
    goBuilding* b = buildingAt(5, 5);
    ASSERT_NE(b, nullptr);
    if (b->getClass() != &ResLowDMedLV::s_typeInfo) break;
    b->SetOccupancyState(1);
    ++codes[dev->UpdateCell({5, 5})];
  }
  EXPECT_GT(codes[2], 0);
}

TEST_F(ResComDeveloperTest, AProtectedBuildingIsNeverReplacedByACheaperClass) {
  goResZoneDeveloper* dev = resDeveloper();
  std::vector<CountingResComRule*> rules = addRules(dev, 1);
  dev->Shutdown();
  zones->BindDevelopers(false);
  goodCell();
  setValve(kValveResidential, 0);
  house("ResLowDMedLV", 1, 5, 5, 1 | 0x200);
  landValue(5, 5, 29);  // fallen; ResLowDLowLV (20-120) is a cheaper fit
  for (int i = 0; i < 200; ++i) {
    goBuilding* b = buildingAt(5, 5);
    ASSERT_NE(b, nullptr);
    setState(b, 1 | 0x200);
    EXPECT_EQ(dev->UpdateCell({5, 5}), 2);
    EXPECT_EQ(buildingAt(5, 5)->GetOccupancyState(), 2u | 0x200u);  // the flag carried over
  }
  EXPECT_EQ(rules[0]->calls, 0);
  // Without the flag the cheaper class is tried about 30 % of the visits.
  for (int i = 0; i < 200; ++i) {
    buildingAt(5, 5)->SetOccupancyState(1);
    dev->UpdateCell({5, 5});
  }
  EXPECT_GT(rules[0]->calls, 30);
}

TEST_F(ResComDeveloperTest, EmptyDrawRangesFailTheirBranch) {
  goResZoneDeveloper* dev = resDeveloper();
  goodCell();
  // A negative value with a valve minimum of 0: no demand draw, no abandonment.
  setValve(kValveResidential, -50, 0, 2000);
  house("ResLowDLowLV", 1, 5, 5, 1);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(dev->UpdateCell({5, 5}), 0);
  EXPECT_EQ(buildingAt(5, 5)->GetOccupancyState() & 0xFF, 1u);
  // A valve maximum below the footprint width: no denser or anarchy draw.
  setValve(kValveResidential, 5, 0, 0);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(dev->UpdateCell({5, 5}), 0);
  EXPECT_EQ(buildingAt(5, 5)->GetOccupancyState() & 0xFF, 1u);
}

TEST_F(ResComDeveloperTest, LitteredFillerGainsAndLosesTheFlag) {
  goResZoneDeveloper* dev = resDeveloper();
  goodCell();
  setValve(kValveResidential, 0);
  house("ResLowDLowLV", 1, 5, 5, 1, 0x100);
  city->m_pollutionLayer->SetGarbageValue(5, 5, 100000);
  ASSERT_TRUE(city->m_pollutionLayer->IsGarbageAccumulated(5, 5));
  EXPECT_EQ(dev->UpdateCell({5, 5}), 0);
  EXPECT_EQ(buildingAt(5, 5)->GetOccupancyState(), 1u | 0x100u);
  city->m_pollutionLayer->SetGarbageValue(5, 5, 0);
  EXPECT_EQ(dev->UpdateCell({5, 5}), 0);
  EXPECT_EQ(buildingAt(5, 5)->GetOccupancyState(), 1u);
  // A state change carries only the litter the visit itself adds: a littered
  // piece on garbage completes without the flag and gains it on the next visit.
  city->m_pollutionLayer->SetGarbageValue(5, 5, 100000);
  setState(buildingAt(5, 5), 4 | 0x100);
  EXPECT_EQ(dev->UpdateCell({5, 5}), 0);
  EXPECT_EQ(buildingAt(5, 5)->GetOccupancyState(), 1u);
  EXPECT_EQ(dev->UpdateCell({5, 5}), 0);
  EXPECT_EQ(buildingAt(5, 5)->GetOccupancyState(), 1u | 0x100u);
}

TEST_F(ResComDeveloperTest, BadBuildingTypesAreWarnedAndSkipped) {
  twtest::LogCapture log;
  goResZoneDeveloper* dev = bind(loadDeveloper<goResZoneDeveloper>(
                                     "goResZoneDeveloper", type("ComLowDLowMedLV", 1, 20, 120) +
                                                               type("ResLowDLowLV", 1, 20, 300) +
                                                               type("ResLowDLowLV", 1, 30, 120)),
                                 "ResLow");
  ASSERT_NE(dev, nullptr);
  EXPECT_TRUE(log.contains("not a Tarnwick::Residential class")) << log.text();
  EXPECT_TRUE(log.contains("is not a band in 0-255")) << log.text();
  EXPECT_TRUE(log.contains("registered twice")) << log.text();
  EXPECT_FALSE(dev->mLandUseInfo.contains(&ComLowDLowMedLV::s_typeInfo));
  EXPECT_EQ(dev->mLandUseInfo.find(&ResLowDLowLV::s_typeInfo)->minLandValue, 30);
}

}  // namespace
