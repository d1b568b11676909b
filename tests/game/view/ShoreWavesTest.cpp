// Shore waves on the hand-made city: a straight shore cut into waves three
// entries apart, three to a set; a one-tile lake; rebuilding after terrain
// edits reuses the sets instead of piling up empty ones; the animation's
// first run-up; the animation's own random stream.
#include <cstring>
#include <memory>
#include <vector>

#include "ViewTestSupport.h"
#include "game/view/tarnwick_geomwaves.h"
#include "math/Math.h"
#include "platform_linux/iPhoneRandomSeed.h"

namespace {

using namespace viewtest;

class ShoreWavesTest : public ViewCityTest {
protected:
  void SetUp() override {
    ViewCityTest::SetUp();
    layer->SetVertexAltitude(40, 40, 50, 50, 140);  // no lake: only the shores of each test
    layer->SetWaterTable(40, 40, 50, 50, 0);
  }
  void TearDown() override {
    if (waves) delete waves;
    ViewCityTest::TearDown();
  }
  geomWaves* waves = nullptr;
};

TEST_F(ShoreWavesTest, AStraightShoreGivesAWaveEveryThreeTilesThreeToASet) {
  layer->SetWaterTable(0, 50, 64, 64, 150);  // the sea south of row 50
  makeMap();
  waves = new geomWaves();
  ASSERT_TRUE(map->refreshWaves(waves));
  // Row 50 is one shore of 65 tiles: waves at (0, 3), (3, 6) ... (60, 63).
  EXPECT_EQ(waves->getWaveCount(), 21);
  ASSERT_EQ(waves->getSetCount(), 8);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(waves->getSet(i)->waves.size(), 3u) << i;
  EXPECT_TRUE(waves->getSet(7)->waves.empty());
  const geomWaves::WaveData& w = waves->getSet(0)->waves[0];
  EXPECT_EQ(w.colour, 0xFFFFFFFFu);
  // Terrain edits rebuild the waves from scratch with the same sets.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(map->refreshWaves(waves));
  EXPECT_EQ(waves->getSetCount(), 8);
  EXPECT_EQ(waves->getWaveCount(), 21);
}

TEST_F(ShoreWavesTest, AOneTileLakeMakesASetWithoutWaves) {
  layer->SetWaterTable(20, 20, 20, 20, 140);
  makeMap();
  waves = new geomWaves();
  ASSERT_TRUE(map->refreshWaves(waves));
  EXPECT_EQ(waves->getWaveCount(), 0);
  EXPECT_EQ(waves->getSetCount(), 1);
}

TEST_F(ShoreWavesTest, FirstChannelRunsUpWhileTheSecondWaitsACycle) {
  layer->SetWaterTable(0, 50, 64, 64, 150);
  makeMap();
  iphone_setRandomSeed(7);
  waves = new geomWaves();
  ASSERT_TRUE(map->refreshWaves(waves));
  waves->animate(0.5f);
  const geomWaves::WaveSet* set = waves->getSet(0);
  EXPECT_EQ(set->channel[0].phase, geomWaves::kRunUp);
  EXPECT_EQ(set->channel[0].duration, 3.0f);
  EXPECT_EQ(set->channel[0].time, 0.5f);
  EXPECT_EQ(set->channel[1].duration, 3.0f);
  EXPECT_EQ(set->channel[1].time, -2.5f);
  waves->animate(2.6f);  // channel 1 ends its run-up and fades next
  EXPECT_EQ(set->channel[0].phase, geomWaves::kFade);
  EXPECT_EQ(set->channel[0].duration, 0.0f);
}

// The durations of fades and pauses come from the list's stream, seeded with
// the program's seed: the same seed gives the same animation, another seed
// another, and the simulation's shared state is never drawn from.
TEST_F(ShoreWavesTest, TheAnimationDrawsFromItsOwnSeededStream) {
  layer->SetWaterTable(0, 50, 64, 64, 150);
  makeMap();
  auto run = [&](unsigned seed) {
    iphone_setRandomSeed(seed);  // the program's --seed
    auto w = std::make_unique<geomWaves>();
    EXPECT_TRUE(map->refreshWaves(w.get()));
    std::vector<float> durations;
    for (int frame = 0; frame < 40; ++frame) {
      w->animate(0.25f);
      for (int i = 0; i < w->getSetCount(); ++i)
        for (const geomWaves::Channel& ch : w->getSet(i)->channel) durations.push_back(ch.duration);
    }
    return durations;
  };
  mt_srand(3, Math::mtState);
  const RandomState shared = Math::mtState;
  const std::vector<float> a = run(7), b = run(7), c = run(8);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  bool fades = false;
  for (float d : a) fades = fades || (d >= 0.75f && d < 1.0f);
  EXPECT_TRUE(fades) << "ten seconds hold fades of 0.75 to 1 s";
  EXPECT_EQ(std::memcmp(&shared, &Math::mtState, sizeof shared), 0) << "the shared state moved";
}

}  // namespace
