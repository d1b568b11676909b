// The toxic cloud: its score and level from the air, the ordinances and the
// toxic waste plants; the monthly wait a low score leaves running; the
// sprites per level and the rectangles they rain on; the warnings taken
// back when the clouds show while the all-clear stays; acid rain's two
// actions; the rain shown on the sprites; the sound counters as the clouds
// scroll on and off the view; the view listener gone with the event; and a
// sprite value naming no file.
#include "game/disaster/DisasterTestSupport.h"

#include <cstdio>

#include "game/advisor/tarnwick_ticker.h"
#include "game/core/tarnwick_random.h"
#include "game/disaster/tarnwick_gotoxicclouddisastermanager.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/occupant/tarnwick_godynamicoccupant.h"
#include "game/sim/tarnwick_goordinancelayer.h"
#include "game/sim/tarnwick_gopollutionlayer.h"
#include "math/Math.h"
#include "platform/strings/StrTable.h"

namespace disastertest {
namespace {

class ToxicCloudTest : public DisasterCity {
protected:
  void SetUp() override {
    DisasterCity::SetUp();
    manager = hxCast<goToxicCloudDisasterManager>(layer->GetDisasterManager(kGZDISASTERID_ToxicCloud));
    ASSERT_NE(manager, nullptr);
  }
  void TearDown() override {
    Ticker::Shutdown();
    if (g_strTable == &m_table) g_strTable = nullptr;
    DisasterCity::TearDown();
  }
  // A cloud over (16, 16) at the level, warned or appearing at once.
  goToxicCloudDisasterInstance* start(int level, bool deferred = false) {
    return manager->StartToxicCloud(16, 16, Vec3f{0.01f, 0.0f, 0.0f}, level, 0, 0, deferred);
  }
  // The cloud's news lines in the string table, so that they are posted.
  void newsLines() {
    std::string text;
    char line[80];
    for (uint32_t id : {100u, 101u, 102u, 106u, 107u, 108u, 109u, 110u, 111u, 200u, 201u}) {
      snprintf(line, sizeof line, "String_%08X_%08X = T(\"x\");\n", 0x547BA060u, id);
      text += line;
    }
    writeFile("toxic_news.gvf", text);
    ASSERT_TRUE(m_table.loadVariableFile(File::registerFilename("toxic_news.gvf", true)));
    g_strTable = &m_table;
  }
  // True while the ticker holds the message posted with this uid.
  static bool queued(uint32_t uid) {
    for (int q = 0; q < Ticker::kQueueCount; ++q)
      for (const Ticker::TickerMessage* m : Ticker::GetQueue(q))
        if (m->mUid == uid) return true;
    return false;
  }
  void score(uint32_t air, int plants, bool cleanIndustry) {
    city->m_pollutionLayer->mAverageAir = air;
    for (int i = 0; i < plants; ++i) ASSERT_NE(put("Tarnwick::goToxicWastePlant", 1, 1, 2 + 2 * i, 2), nullptr);
    ASSERT_TRUE(city->m_ordinanceLayer->SetOrdinance(goOrdinanceLayer::kOrdinance_CleanIndAssoc, cleanIndustry));
  }

  goToxicCloudDisasterManager* manager = nullptr;
  StrTable m_table;
};

// 675 x air / 11,000, minus 30 per ordinance, plus 60 per toxic waste plant;
// above 120 the level is (score - 120) / 20, at most 5.
TEST_F(ToxicCloudTest, TheScoreAndItsLevel) {
  const struct {
    uint32_t air;
    int plants;
    bool clean;
    int score, level;  // level -1: nothing starts
  } cases[] = {{2200, 0, false, 135, 0}, {2200, 1, false, 195, 3}, {2200, 1, true, 165, 2},
               {1956, 0, false, 120, -1}, {1973, 0, false, 121, 0}, {8000, 0, false, 490, 5}};
  for (const auto& c : cases) {
    for (uint32_t x = 0; x < 32; ++x)
      if (goOccupant* o = at(x, 2)) surface()->RemoveOccupant(o);
    score(c.air, c.plants, c.clean);
    EXPECT_EQ(manager->ComputeToxicScore(), c.score) << c.air << " " << c.plants << " " << c.clean;
    manager->mMonthsWaited = 0;
    manager->mMonthsToWait = 0;
    log->entries.clear();
    manager->Tick();
    if (c.level < 0) {
      EXPECT_TRUE(log->created().empty()) << "a score of exactly 120 starts nothing";
      continue;
    }
    ASSERT_EQ(log->created().size(), 1u) << c.score;
    auto* inst = hxCast<goToxicCloudDisasterInstance>(log->created()[0]);
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->mLevel, c.level) << c.score;
    EXPECT_EQ(inst->mStage, 1) << "a monthly start warns first";
    manager->StopInstance(inst);
  }
}

// Once the wait is over a low score is checked every month; the wait does
// not start again until a cloud has come and gone.
TEST_F(ToxicCloudTest, ALowScoreLeavesTheWaitRunning) {
  score(1000, 0, false);  // 61
  manager->mMonthsWaited = 0;
  manager->mMonthsToWait = 3;
  for (int month = 1; month <= 5; ++month) manager->Tick();
  EXPECT_EQ(manager->mMonthsWaited, 5u);
  EXPECT_TRUE(log->created().empty());
  city->m_pollutionLayer->mAverageAir = 2200;
  manager->Tick();
  ASSERT_EQ(log->created().size(), 1u) << "the next month with a high score";
  manager->StopInstance(log->created()[0]);
  EXPECT_EQ(manager->mMonthsWaited, 0u);
  EXPECT_LE(manager->mMonthsToWait, 96u);
}

// One to four sprites by level, every one on the map; the rain falls on the
// sprites' cells grown by 3 cells per level + 1 (abandonment) and by 2
// (destruction).
TEST_F(ToxicCloudTest, SpritesAndRectanglesByLevel) {
  const size_t sprites[6] = {1, 2, 2, 3, 4, 4};
  for (int level = 0; level <= 5; ++level) {
    goToxicCloudDisasterInstance* inst = start(level);
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(start(level), nullptr) << "one cloud at a time";
    EXPECT_EQ(inst->mStage, 4) << "a direct start shows its clouds inside Init";
    EXPECT_EQ(log->count(1), level + 1);
    ASSERT_EQ(inst->mSimulators.size(), sprites[level]) << "level " << level;
    for (goToxicCloudSimulator* s : inst->mSimulators) {
      EXPECT_LT(s->mPosition.x, 32.0f * 256.0f);
      EXPECT_LT(s->mPosition.z, 32.0f * 256.0f);
      EXPECT_EQ(s->mAlpha, 0.0f) << "fades in from nothing";
      EXPECT_TRUE(layer->HasDisasterSimulator(s));
    }
    EXPECT_EQ(inst->mNumLiveSimulators, int(sprites[level]));
    sIGZRectUint32 abandon, destroy;
    layer->ComputeSurroundRect(inst->mCloudRect, abandon, 3 * uint32_t(level + 1));
    layer->ComputeSurroundRect(inst->mCloudRect, destroy, 2 * uint32_t(level + 1));
    EXPECT_EQ(inst->mAbandonRect, abandon);
    EXPECT_EQ(inst->mDestructionRect, destroy);
    uint32_t x = 0, z = 0;
    EXPECT_TRUE(inst->GetLocation(x, z));
    manager->StopInstance(inst);
    EXPECT_EQ(manager->mNumInstances, 0u);
    EXPECT_EQ(manager->mNumShown, 0u);
  }
}

// Warnings after 0, 20 and 40 ticks; more than 60 ticks after the third the
// clouds show and the three warnings leave the ticker. The clouds stay,
// fade out, and the all-clear is posted and kept.
TEST_F(ToxicCloudTest, WarningsGoWhenTheCloudsShowAndTheAllClearStays) {
  newsLines();
  goToxicCloudDisasterInstance* inst = start(2, true);
  ASSERT_NE(inst, nullptr);
  inst->AddRef();  // kept past its end to look at it
  EXPECT_EQ(inst->mStage, 1);
  const struct {
    int ticks, stage;
  } steps[] = {{19, 1}, {1, 2}, {39, 2}, {1, 3}, {60, 3}};
  for (const auto& s : steps) {
    for (int i = 0; i < s.ticks; ++i) tick();
    EXPECT_EQ(inst->mStage, s.stage);
  }
  uint32_t warnings[3];
  for (int i = 0; i < 3; ++i) {
    warnings[i] = inst->mTickerIds[i];
    EXPECT_NE(warnings[i], 0u) << "warning " << i + 1;
    EXPECT_TRUE(queued(warnings[i]));
  }
  EXPECT_EQ(log->count(1), 0) << "warning is not yet active";
  tick();
  EXPECT_EQ(inst->mStage, 4);
  EXPECT_EQ(log->count(1), 1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(inst->mTickerIds[i], 0u);
    EXPECT_FALSE(queued(warnings[i])) << "warning " << i + 1 << " taken back";
  }
  EXPECT_EQ(Ticker::GetMessageCount(), 0);
  int ticks = 0;
  while (log->count(4) == 0 && ticks < 200) tick(), ++ticks;
  EXPECT_GE(ticks, 76);
  EXPECT_LE(ticks, 160) << "at most 150 ticks of clouds and the fade";
  EXPECT_EQ(Ticker::GetMessageCount(), 1) << "the all-clear stays";
  EXPECT_EQ(inst->mStage, 6);
  EXPECT_FALSE(inst->mbRaining);
  EXPECT_TRUE(inst->mSimulators.empty());
  EXPECT_EQ(manager->mNumRaining + manager->mNumRainingVisible + manager->mNumVisible + manager->mNumShown, 0u);
  inst->Release();
}

// A cell of the destruction rectangle loses whatever stands there, fire-
// damaged; a zoned home of the abandonment rectangle is abandoned, but not
// on a plopped-building cell. Every draw that finds an occupant counts.
TEST_F(ToxicCloudTest, AcidRainDestroysAndAbandons) {
  goToxicCloudDisasterInstance* inst = start(0);
  ASSERT_NE(inst, nullptr);
  const struct {
    uint8_t zone;
    bool raining;
    uint32_t homeState, damaged;
    bool shopGone;
  } cases[] = {{goZoneLayer::kLowDensityResidential, true, 2, 2, true},
               {goZoneLayer::kPloppedBuilding, true, 1, 2, true},
               {goZoneLayer::kLowDensityResidential, false, 2, 1, false}};
  for (const auto& c : cases) {
    for (uint32_t x : {4u, 20u})
      if (goOccupant* o = at(x, 4)) surface()->RemoveOccupant(o);
    ASSERT_NE(put("Tarnwick::ResLowDLowLV", 1, 1, 4, 4), nullptr);
    goBuilding* shop = put("Tarnwick::FixtureShop", 1, 1, 20, 4);
    ASSERT_NE(shop, nullptr);
    ASSERT_TRUE(city->GetZoneLayer()->SetValue(4, 4, 4, 4, c.zone));
    inst->mAbandonRect = sIGZRectUint32(4, 4, 4, 4);
    inst->mDestructionRect = sIGZRectUint32(20, 4, 20, 4);
    inst->mbRaining = c.raining;
    inst->mNumDamaged = 0;
    inst->mCost = 0;
    inst->AbandonOrDestroyBuildings();
    auto* home = hxCast<goBuilding>(at(4, 4));
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->GetOccupancyState(), c.homeState) << int(c.zone);
    EXPECT_EQ(inst->mNumDamaged, c.damaged);
    goOccupant* left = at(20, 4);
    EXPECT_EQ(left != shop, c.shopGone);
    if (c.shopGone && left) {
      EXPECT_EQ(hxCast<goBuilding>(left)->GetOccupancyState(), 16u) << "fire-damaged ruin";
    }
    EXPECT_EQ(inst->mCost > 0, c.shopGone) << "only the destruction costs";
  }
  inst->mbRaining = false;
  manager->StopInstance(inst);
}

// While the event rains its sprites show the raining sub-animation, a frame
// every 0.1 s round its four frames; dry again, the cloud alone.
TEST_F(ToxicCloudTest, TheSpritesShowTheRain) {
  goToxicCloudDisasterInstance* inst = start(0);
  ASSERT_NE(inst, nullptr);
  ASSERT_FALSE(inst->mSimulators.empty());
  goToxicCloudSimulator* sprite = inst->mSimulators.front();
  ASSERT_NE(sprite->mVisual, nullptr);
  const auto anim = [&] {
    const int32_t* a = sprite->mVisual->GetAnimInfo();
    return std::vector<int32_t>(a, a + 3);
  };
  sprite->Tick(33333);
  EXPECT_EQ(anim(), (std::vector<int32_t>{0, 0, 0}));
  inst->mbRaining = true;
  const int32_t frames[] = {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 0};
  for (int32_t f : frames) {
    sprite->Tick(33334);
    EXPECT_EQ(anim(), (std::vector<int32_t>{0, 1, f}));
  }
  inst->mbRaining = false;
  sprite->Tick(33333);
  EXPECT_EQ(anim(), (std::vector<int32_t>{0, 0, 0}));
  manager->StopInstance(inst);
}

// The sounds' counters follow the clouds on and off the view, with and
// without rain, and are all given back when the event stops.
TEST_F(ToxicCloudTest, SoundCountersFollowTheView) {
  goToxicCloudDisasterInstance* inst = start(5);
  ASSERT_NE(inst, nullptr);
  const sIGZRectUint32 r = inst->mCloudRect;
  const auto onClouds = [&] { view(int(r.x0), int(r.z0), int(r.x1) + 1, int(r.z1) + 1); };
  const auto elsewhere = [&] { view(r.x0 > 3 ? 0 : 28, r.z0 > 3 ? 0 : 28, r.x0 > 3 ? 2 : 31, r.z0 > 3 ? 2 : 31); };
  ASSERT_TRUE(r.x0 > 3 || r.z0 > 3 || (r.x1 < 28 && r.z1 < 28));
  EXPECT_EQ(manager->mNumShown, 1u);
  onClouds();
  EXPECT_TRUE(inst->mbVisible);
  EXPECT_EQ(manager->mNumVisible, 1u);
  int ticks = 0;
  while (!inst->mbRaining && ticks < 12) tick(), ++ticks;
  ASSERT_TRUE(inst->mbRaining) << "the first rain within 10 ticks";
  EXPECT_EQ(manager->mNumRaining, 1u);
  EXPECT_EQ(manager->mNumRainingVisible, 1u);
  elsewhere();
  EXPECT_FALSE(inst->mbVisible);
  EXPECT_EQ(manager->mNumVisible, 0u);
  EXPECT_EQ(manager->mNumRainingVisible, 0u);
  EXPECT_EQ(manager->mNumRaining, 1u);
  elsewhere();
  EXPECT_EQ(manager->mNumVisible, 0u) << "no change, no count";
  onClouds();
  EXPECT_EQ(manager->mNumVisible, 1u);
  EXPECT_EQ(manager->mNumRainingVisible, 1u);
  manager->StopInstance(inst);
  EXPECT_EQ(manager->mNumRaining + manager->mNumRainingVisible + manager->mNumVisible + manager->mNumShown +
                manager->mNumInstances,
            0u);
}

// The event listens to the city's view updates while it runs and stops
// listening when it stops, also while someone still holds a reference to it.
TEST_F(ToxicCloudTest, TheViewListenerGoesWithTheEvent) {
  const int before = city->getListenerCount();
  for (bool deferred : {true, false}) {
    goToxicCloudDisasterInstance* inst = start(1, deferred);
    ASSERT_NE(inst, nullptr);
    inst->AddRef();  // a reader of the disaster news keeps it
    EXPECT_EQ(city->getListenerCount(), before + 1);
    manager->StopInstance(inst);
    EXPECT_EQ(city->getListenerCount(), before) << "stopped, still held";
    view(0, 0, 32, 32);
    EXPECT_EQ(manager->mNumVisible, 0u);
    inst->Release();
    EXPECT_EQ(city->getListenerCount(), before);
  }
}

// "CloudSprite" naming no registered file, or nothing, takes the default;
// a file of the city's data is kept.
TEST_F(ToxicCloudTest, ACloudSpriteNamingNoFileTakesTheDefault) {
  const HX_FILE_REF fallback = File::registerFilename("data/game/effects/toxic_cloud.spr", true);
  const HX_FILE_REF own = File::registerFilename("data/game/effects/other_cloud.spr", true);
  const struct {
    HX_FILE_REF value, expected;
  } cases[] = {{-1, fallback}, {987654, fallback}, {-7, fallback}, {own, own}};
  for (const auto& c : cases) {
    manager->mCloudSprite = c.value;
    ASSERT_TRUE(manager->_Init(false));
    EXPECT_EQ(manager->mCloudSprite, c.expected) << c.value;
  }
}

}  // namespace
}  // namespace disastertest
