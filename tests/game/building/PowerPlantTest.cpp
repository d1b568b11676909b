// Power plants: ages at first placement, output with age, overwork and
// explosion, the nuclear radiation disc, the waste-to-energy plant's garbage
// and the query lines; an explosion in a running city.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "game/building/tarnwick_gopowerplant.h"
#include "game/city/CityTestSupport.h"
#include "game/core/tarnwick_random.h"
#include "game/land/tarnwick_gobuildinglayer.h"
#include "game/land/tarnwick_landservices.h"
#include "math/Math.h"
#include "platform/event/GlobalEventManager.h"

namespace {

using namespace Tarnwick;

// A coal plant that counts its explosions instead of leaving the map.
class CountingPlant : public goCoalPowerPlant {
public:
  // Does not call the base method, so the same plant can be updated again and its explosions added
  // up.
  void Explode() override { ++explosions; }
  int explosions = 0;
};

// A plant with fixed ages and no variation.
class ExactPlant : public goCoalPowerPlant {
public:
  uint32_t _getMaxLifeSpan() const override { return life; }
  uint32_t _getDeclineAge() const override { return decline; }
  // With no variation the random factor is exactly 1, and Init stores the two ages below
  // unchanged.
  float _getLongevityVariation() const override { return 0.0f; }
  uint32_t life = 100, decline = 60;
};

TEST(PowerPlant, KindsTheirSourcesAndAges) {
  struct Case {
    goPowerPlant* p;
    uint32_t type, life, decline;
  };
  goCoalPowerPlant coal;
  goFusionPowerPlant fusion;
  goGasPowerPlant gas;
  goMicroWavePowerPlant micro;
  goNuclearPowerPlant nuclear;
  goOilPowerPlant oil;
  goSolarPowerPlant solar;
  goWastePowerPlant waste;
  goWindPowerPlant wind;
  // Ages are in months, and each decline age is 80% of the life span, for example 840 x 0.8 = 672.
  const Case cases[] = {{&coal, 1, 840, 672},   {&fusion, 2, 840, 672},  {&gas, 3, 960, 768},
                        {&micro, 4, 960, 768},  {&nuclear, 5, 720, 576}, {&oil, 6, 840, 672},
                        {&solar, 7, 1200, 960}, {&waste, 8, 840, 672},   {&wind, 9, 1440, 1152}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(c.p->PowerSourceType(), c.type);
    EXPECT_EQ(c.p->_getMaxLifeSpan(), c.life);
    EXPECT_EQ(c.p->_getDeclineAge(), c.decline);
    EXPECT_FLOAT_EQ(c.p->_getLongevityVariation(), 0.15f);
    EXPECT_EQ(c.p->GetGeomFlag(), 0x400104u);
    EXPECT_FALSE(c.p->NeedsPower());
    EXPECT_FALSE(c.p->NeedsWater());
    EXPECT_TRUE(c.p->HasBirthdate());
    EXPECT_EQ(c.p->m_lifeSpan, 0u);  // not set up yet
  }
}

TEST(PowerPlant, FirstPlacementDrawsOneFactorForBothAges) {
  ExactPlant exact;
  // Copies the shared generator before Init, to show afterwards whether Init advanced it.
  const RandomState before = Math::mtState;
  ASSERT_TRUE(exact.Init(nullptr));
  EXPECT_EQ(exact.m_lifeSpan, 100u);
  EXPECT_EQ(exact.m_declineAge, 60u);
  // Draws once from the live generator and once from a copy of the saved state. The numbers agree
  // if Init consumed nothing; the lambda needs its own copy because a draw changes the state.
  EXPECT_EQ(mt_rand(Math::mtState), [&] { RandomState s = before; return mt_rand(s); }());  // no draw
  ExactPlant inverted;
  // A life span of 50 lies below the decline age of 60. Init raises it to 61, which leaves at
  // least one month for output to fall in.
  inverted.life = 50;
  ASSERT_TRUE(inverted.Init(nullptr));
  EXPECT_EQ(inverted.m_lifeSpan, 61u);  // decline age + 1
  // A loaded plant keeps its ages.
  ExactPlant loaded;
  // Nonzero ages stand for a plant that was set up earlier; a new one has a life span of 0. Init
  // must not replace them with 100 and 60.
  loaded.m_lifeSpan = 7;
  loaded.m_declineAge = 3;
  ASSERT_TRUE(loaded.Init(nullptr));
  EXPECT_EQ(loaded.m_lifeSpan, 7u);
  // Coal: both ages scaled by one factor in [0.85, 1.15).
  for (int i = 0; i < 50; ++i) {
    // A new plant for each pass, since Init keeps ages that are already set.
    goCoalPowerPlant coal;
    ASSERT_TRUE(coal.Init(nullptr));
    // The bounds are 840 x 0.85 = 714 and 840 x 1.15 = 966.
    EXPECT_GE(coal.m_lifeSpan, 714u);
    EXPECT_LE(coal.m_lifeSpan, 966u);
    // The ratio stays at 672 / 840 = 0.8 just because both ages share one factor; separate draws
    // could pull it well away. The tolerance covers rounding to whole months, at most about 1 /
    // 714.
    EXPECT_NEAR(double(coal.m_declineAge) / coal.m_lifeSpan, 0.8, 0.002);
  }
}

TEST(PowerPlant, OutputFallsLinearlyFromTheDeclineAge) {
  struct Case {
    uint32_t age, capacity;
  };
  // Maximum 3000, decline age 672, life span 840.
  const Case cases[] = {{0, 3000},   {672, 3000}, {673, 3000 - 3000 / 168}, {756, 1500},
                        {839, 18},   {840, 0},    {5000, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.age);
    // Output falls over 840 - 672 = 168 months, and it is the loss that is truncated. At 673 the
    // loss is 3000 / 168 = 17, leaving 2983; at 839 it is 3000 x 167 / 168 = 2982, leaving 18.
    // Past the life span the result stays 0 instead of wrapping around as an unsigned number.
    EXPECT_EQ(goPowerPlant::CapacityAtAge(3000, c.age, 672, 840), c.capacity);
  }
}

TEST(PowerPlant, OverworkCountsAndExplodes) {
  CountingPlant p;
  p.m_actualCapacity = 100;
  p.SetUsage(100);  // at capacity: not overworked
  EXPECT_EQ(p.GetOverworkMonths(), 0);
  p.SetUsage(101);
  p.SetUsage(101);
  EXPECT_EQ(p.GetOverworkMonths(), 2);
  // One month within capacity clears the whole count, so just consecutive overworked months add
  // up.
  p.SetUsage(5);
  EXPECT_EQ(p.GetOverworkMonths(), 0);

  // The count is set again before each Update, so each pass tests the same number of months. Many
  // passes are needed because a small chance of exploding could slip through a single one.
  for (int i = 0; i < 200; ++i) {  // 18 months never explode
    p.m_overworkMonths = 18;
    p.Update();
  }
  EXPECT_EQ(p.explosions, 0);
  for (int i = 0; i < 50; ++i) {  // 30 always do
    p.m_overworkMonths = 30;
    p.Update();
  }
  EXPECT_EQ(p.explosions, 50);
  // A defunct plant neither explodes nor draws.
  p.m_defunct = true;
  // Taken after the loops, so that just the one Update below lies between this copy and the
  // comparison.
  const RandomState before = Math::mtState;
  p.Update();
  EXPECT_EQ(p.explosions, 50);
  EXPECT_EQ(mt_rand(Math::mtState), [&] { RandomState s = before; return mt_rand(s); }());
}

TEST(PowerPlant, NuclearDiscAndTheMapEdge) {
  std::set<std::pair<uint32_t, uint32_t>> marked;
  // Captures nothing; the set arrives through the untyped pointer that ContaminateDisc hands back
  // with each cell.
  const auto mark = [](void* u, uint32_t x, uint32_t z) {
    static_cast<std::set<std::pair<uint32_t, uint32_t>>*>(u)->insert({x, z});
  };
  goNuclearPowerPlant::ContaminateDisc(32, 32, 64, 64, mark, &marked);
  uint32_t inner = 0, outer = 0, outerMarked = 0;
  for (uint32_t x = 0; x < 64; ++x)
    for (uint32_t z = 0; z < 64; ++z) {
      // The coordinates are unsigned, so they are converted to int before subtracting; otherwise
      // cells left of or above the centre would wrap to huge distances.
      const float dx = float(int(x) - 32), dz = float(int(z) - 32);
      // Truncation widens the rings: offset (7, 8) is about 10.6 cells away but counts as 10 and
      // belongs to the inner disc.
      const uint32_t d = uint32_t(std::sqrt(dx * dx + dz * dz));
      const bool m = marked.count({x, z}) != 0;
      if (d <= 10) {
        ++inner;
        EXPECT_TRUE(m);
      } else if (d <= 20) {
        ++outer;
        outerMarked += m;
      } else {
        EXPECT_FALSE(m);
      }
    }
  EXPECT_EQ(inner, 373u);  // cells whose truncated distance is at most 10
  // The outer ring is marked at random, about nine cells in ten. It holds roughly a thousand
  // cells, so the share varies by about 0.01 and the tolerance of 0.06 leaves ample room.
  EXPECT_NEAR(double(outerMarked) / outer, 0.9, 0.06);
  // In a corner only cells on the map.
  marked.clear();
  goNuclearPowerPlant::ContaminateDisc(0, 63, 64, 64, mark, &marked);
  for (const auto& [x, z] : marked) {
    // A coordinate that went below 0 would wrap to a large unsigned value and fail here too.
    EXPECT_LT(x, 64u);
    EXPECT_LT(z, 64u);
  }
  EXPECT_TRUE(marked.count({0, 63}));
  // Distance 10 is the last one that is marked without chance; 21 is the first outside the disc.
  EXPECT_TRUE(marked.count({10, 63}));
  EXPECT_FALSE(marked.count({21, 63}));
}

TEST(PowerPlant, WasteGarbageAndLines) {
  goWastePowerPlant w;
  EXPECT_EQ(w.MinimumExecutionInterval(), kExecutionInterval_Week);
  w.m_dailyGarbageCap = 100;
  w.SetDailyGarbageCapacityUsage(1000);
  w.SetDailyGarbageCapacityUsage(1000);  // accumulates
  // A daily cap of 100 makes 3000 a month, and 2 x 1000 of it is used.
  EXPECT_EQ(w.GetUnusedGarbageCapacity(), 1000u);
  w.SetDailyGarbageCapacityUsage(5000);
  EXPECT_EQ(w.GetUnusedGarbageCapacity(), 0u);  // never below 0
  // The month's end moves the total of 1000 + 1000 + 5000 to last month and starts the new month
  // at 0.
  w.Simulate(kExecutionInterval_Month);
  EXPECT_EQ(w.m_garbageUsedLastMonth, 7000u);
  EXPECT_EQ(w.m_garbageUsedThisMonth, 0u);

  w.m_maxCapacity = 5000;
  w.m_actualCapacity = 4000;
  w.m_usage = 3000;
  w.m_lifeSpan = 840;
  List<QueryInfo, 9> lines;
  w.GetQueryInfo(lines);
  ASSERT_EQ(lines.getCount(), 8);
  struct Want {
    const char* label;
    const char* text;
    int value;
  };
  // A value of -1 means the line's number is not checked. The current disposal capacity of 300 is
  // the monthly 3000 divided by 10, and the last line's 700 is last month's 7000 divided by 10,
  // this month's use being 0 by now.
  const Want want[] = {{"T( QI_LABEL_MORTAL_AGE )", "T( QI_MORTAL_AGE )", 0},
                       {"T( QI_LABEL_POLLUTION_GEN )", "T( QI_POLL_NONE )", -1},
                       {"T( QI_LABEL_MAX_CAPACITY )", "T( QI_POWER_PER_MONTH )", 5000},
                       {"T( QI_LABEL_CUR_CAPACITY )", "T( QI_POWER_PER_MONTH )", 4000},
                       {"T( QI_LABEL_USAGE )", "T( QI_POWER_PER_MONTH )", 3000},
                       {"T( QI_LABEL_MAX_DISPOSAL_CAP )", "T( QI_TONS_PER_MONTH )", 5250},
                       {"T( QI_LABEL_CUR_DISPOSAL_CAP )", "T( QI_TONS_PER_MONTH )", 300},
                       {"T( QI_LABEL_USAGE )", "T( QI_TONS_PER_MONTH )", 700}};
  int i = 0;
  for (auto* n = lines.getFirst(); n; n = n->next, ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(n->value.label, want[i].label);
    EXPECT_STREQ(n->value.text, want[i].text);
    if (want[i].value < 0) continue;
    unsigned v = 0;
    ASSERT_GE(n->value.variableCount, 1u);
    EXPECT_TRUE(n->value.variables[0]->get(v));
    EXPECT_EQ(int(v), want[i].value);
  }
  unsigned max = 0;
  EXPECT_TRUE(lines.getFirst()->value.variables[1]->get(max));
  EXPECT_EQ(max, 70u);  // 840 months
  QueryInfo::FreeList(lines);
}

TEST(PowerPlant, PollutionTexts) {
  // The limits are multiples of this figure: a fifth (4400), 5 times (110000), 10 times (220000)
  // and 50 times (1100000). A value on a limit takes the higher text.
  const int32_t m = 22000;
  struct Case {
    int32_t p;
    const char* text;
  };
  const Case cases[] = {{0, "T( QI_POLL_NONE )"},          {-5, "T( QI_POLL_NONE )"},
                        {4399, "T( QI_POLL_LOW )"},        {4400, "T( QI_POLL_AVERAGE )"},
                        {109999, "T( QI_POLL_AVERAGE )"},  {110000, "T( QI_POLL_HIGH )"},
                        {220000, "T( QI_POLL_VERY_HIGH )"}, {1100000, "T( QI_POLL_HAZARDOUS )"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.p);
    EXPECT_STREQ(goPowerPlant::PollutionText(c.p, m), c.text);
  }
}

// Records the plants whose explosion was announced.
class ExplosionLog : public Object {
public:
  e_evResult on(const evPowerPlantExploded* e) {
    plants.push_back(e->plant);
    return EV_RESULT_HANDLED;
  }
  std::vector<goPowerPlant*> plants;
};

class PowerPlantCityTest : public citytest::CityTest {};

TEST_F(PowerPlantCityTest, ExplosionLeavesFreshRubbleAndTellsTheListeners) {
  ASSERT_TRUE(city->InitNewCity());
  GlobalEventManager::Initialize();
  ExplosionLog log;
  // The listener is registered by the address of a local object, so it must be removed before the
  // test returns.
  GlobalEventManager::get()->addListener<&ExplosionLog::on>(&log);
  writeFile("nuke.gvf", "Tarnwick::goNuclearPowerPlant::Data Nuke { CellBoundsX = 3; CellBoundsZ = 3; CellHeight = 2; }\n");
  AssetRef ref;
  const goOccupant::Data* data =
      land::AcquireData(File::registerFilename("nuke.gvf", true), &goOccupant::Data::s_typeInfo, ref);
  ASSERT_NE(data, nullptr);
  goBuildingLayer* layer = city->GetBuildingLayer();
  goOccupant* made = nullptr;
  ASSERT_TRUE(layer->CreateBuilding(data, &made));
  goPowerPlant* plant = static_cast<goPowerPlant*>(made);
  EXPECT_EQ(plant->MaxCapacity(), 16000u);  // from the power layer's table
  // The cell position and the occupancy state are set before the plant is inserted into the layer.
  plant->SetLocationInCellCoords(20, 20);
  plant->SetOccupancyState(1);
  ASSERT_TRUE(layer->InsertBuilding(plant));
  // At 30 months the explosion is certain, so the test does not depend on the random state.
  plant->m_overworkMonths = 30;
  plant->Update();
  goOccupant* at = nullptr;
  // Looks one cell in from the plant's position, which its 3 x 3 footprint covers.
  ASSERT_TRUE(city->GetOccupantManager(0)->GetOccupantAtCell(21, 21, &at));
  ASSERT_NE(at, nullptr);
  ASSERT_NE(at, plant);
  goPowerPlant* rubble = static_cast<goPowerPlant*>(at);
  EXPECT_EQ(rubble->getClass(), &goNuclearPowerPlant::s_typeInfo);
  EXPECT_EQ(rubble->GetOccupancyState(), goBuildingLayer::kDestroyed);
  EXPECT_FALSE(rubble->m_defunct);  // an explosion leaves ordinary rubble
  // The plant is queued for destruction, not deleted within its own Update, which is still running
  // when it explodes.
  EXPECT_TRUE(goOccupant::IsOnDestroyList(plant));
  ASSERT_EQ(log.plants.size(), 1u);
  EXPECT_EQ(log.plants[0], plant);
  // The log leaves the manager before the manager shuts down, and the data reference is released
  // last, after all use of the plant's data.
  GlobalEventManager::get()->removeListeners(&log);
  GlobalEventManager::Shutdown();
  ref.release();
}

}  // namespace
