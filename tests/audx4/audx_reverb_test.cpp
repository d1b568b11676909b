// Reverb instances: the off preset, clamps, the unit made on first need with
// its dry level off, parameters set only when they change, and distance.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "audx_dspi.h"
#include "audx_effects.h"
#include "audx_globals.h"
#include "audx_memory.h"
#include "audx_pluginfactory.h"
#include "audx_reverbi.h"
#include "audx_systemi.h"

namespace {

using AUDX::AUDX_REVERB_PROPERTIES;
using AUDX::ReverbI;

// A type-18 unit of the test's own that records every parameter it is given.
std::vector<std::pair<int, float>> gParamSets;
AUDX_RESULT recordParam(AUDX::AUDX_DSP_STATE*, int index, float value) {
  gParamSets.emplace_back(index, value);
  return AUDX_OK;
}

struct ReverbFixture : ::testing::Test {
  AUDX::SystemI sys;
  AUDX::AUDX_DSP_PARAMETERDESC params[15];
  void SetUp() override {
    sys.mDSPBlockSize = 64;
    ASSERT_EQ(sys.initMixer(), AUDX_OK);
    void* mem = AUDX_Memory_Calloc(sizeof(AUDX::PluginFactory));
    sys.mPluginFactory = new (mem) AUDX::PluginFactory();
    for (auto& p : params) p = {-100000.0f, 100000.0f, 0.0f, "p", "", nullptr};
    AUDX::AUDX_DSP_DESCRIPTION_EX d{};
    std::strcpy(d.name, "test sfx reverb");
    d.type = AUDX::AUDX_DSP_TYPE_SFXREVERB;
    d.numparameters = 15;
    d.paramdesc = params;
    d.setparameter = recordParam;
    ASSERT_EQ(sys.mPluginFactory->registerDSP(&d, nullptr), AUDX_OK);
    gParamSets.clear();
  }
  void TearDown() override {
    sys.mReverbGlobal.release(false);
    sys.mPluginFactory->release();
    sys.mPluginFactory = nullptr;
  }
};

TEST_F(ReverbFixture, InitGivesEveryInstanceTheOffPresetAndSetPropertiesClamps) {
  ReverbI& r = sys.mReverbGlobal;
  ASSERT_EQ(r.init(&sys, false, AUDX::AUDX_REVERB_MODE_2D), AUDX_OK);
  EXPECT_TRUE(r.mDisableIfNoEnvironment);
  for (int i = 0; i < 4; ++i) {
    AUDX_REVERB_PROPERTIES p{};
    p.Instance = i;
    ASSERT_EQ(r.getProperties(&p), AUDX_OK);
    EXPECT_EQ(p.Instance, i);
    EXPECT_EQ(p.Environment, -1);
    EXPECT_EQ(p.Room, -10000);
    EXPECT_EQ(p.Flags, 0x33Fu);
    EXPECT_EQ(r.unit(i), nullptr) << "off: no unit";
  }
  AUDX_REVERB_PROPERTIES p = ReverbI::offPreset(1);
  p.Room = -20000;
  p.DecayTime = 50.0f;
  ASSERT_EQ(r.setProperties(&p), AUDX_OK);
  AUDX_REVERB_PROPERTIES got{};
  got.Instance = 1;
  r.getProperties(&got);
  EXPECT_EQ(got.Room, -10000);
  EXPECT_EQ(got.DecayTime, 20.0f);
  p.Instance = 7;
  p.Room = -500;
  EXPECT_EQ(r.setProperties(&p), AUDX_ERR_REVERB_INSTANCE);
  for (int i = 0; i < 4; ++i) {
    got.Instance = i;
    r.getProperties(&got);
    EXPECT_EQ(got.Room, -10000) << "nothing changed";
  }
}

TEST_F(ReverbFixture, TheUnitIsMadeOnFirstNeedWithDryOffAndGetsOnlyChangedParameters) {
  ReverbI& r = sys.mReverbGlobal;
  ASSERT_EQ(r.init(&sys, false, AUDX::AUDX_REVERB_MODE_2D), AUDX_OK);
  AUDX_REVERB_PROPERTIES p = ReverbI::offPreset(0);
  p.Environment = 3;
  p.DecayTime = 2.5f;
  ASSERT_EQ(r.setProperties(&p), AUDX_OK);
  ASSERT_EQ(r.createDSP(0), AUDX_OK);
  ASSERT_NE(r.unit(0), nullptr);
  ASSERT_FALSE(gParamSets.empty());
  EXPECT_EQ(gParamSets[0], std::make_pair(0, -10000.0f));
  EXPECT_NE(std::find(gParamSets.begin(), gParamSets.end(), std::make_pair(4, 2.5f)), gParamSets.end())
      << "a unit made late still takes the instance's properties";
  gParamSets.clear();
  p.Room = -1000;
  ASSERT_EQ(r.setProperties(&p), AUDX_OK);
  ASSERT_EQ(gParamSets.size(), 1u);
  EXPECT_EQ(gParamSets[0], std::make_pair(1, -1000.0f));
  EXPECT_TRUE(r.unit(0)->flags() & AUDX::DSPI::kFlagActive);
  gParamSets.clear();
  ASSERT_EQ(r.setProperties(&p), AUDX_OK);
  EXPECT_TRUE(gParamSets.empty()) << "the same properties again set nothing";
  // Back to off: the unit goes quiet (the 3D reverb is not active).
  p.Environment = -1;
  r.setProperties(&p);
  EXPECT_FALSE(r.unit(0)->flags() & AUDX::DSPI::kFlagActive);
  EXPECT_EQ(r.createDSP(4), AUDX_ERR_REVERB_INSTANCE);
}

TEST_F(ReverbFixture, ThreeDimensionalGainFallsOffOverTheFadeRange) {
  ReverbI r;
  r.init(&sys, true, AUDX::AUDX_REVERB_MODE_3D);
  const float at[3] = {0, 0, 0};
  r.set3DAttributes(at, 10.0f, 30.0f, 20.0f);
  struct Case {
    float distance, gain, linear;
  };
  const Case cases[] = {{5, 1, 1}, {20, static_cast<float>(std::pow(10.0, -1.5)), 0.5f}, {30, 0, 0}, {40, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    const float listener[3] = {c.distance, 0, 0};
    float g = -1, lg = -1;
    r.calculateDistanceGain(listener, &g, &lg);
    EXPECT_NEAR(g, c.gain, 1e-6f);
    EXPECT_NEAR(lg, c.linear, 1e-6f);
  }
  ReverbI flat;
  float g = 0, lg = 0;
  flat.calculateDistanceGain(at, &g, &lg);
  EXPECT_EQ(g, 1.0f);
  EXPECT_EQ(lg, 1.0f);
}

}  // namespace
