// Reverb instances: the off preset, clamps, the unit made on first need with
// its dry level off, parameters set only when they change, and distance.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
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

namespace {

// A reverb environment with levels away from the clamps.
AUDX_REVERB_PROPERTIES HallProperties() {
  AUDX_REVERB_PROPERTIES p = ReverbI::offPreset(0);
  p.Environment = 5;
  p.Room = -1000;
  p.RoomHF = -500;
  p.RoomLF = -200;
  p.Reflections = -2602;
  p.Reverb = 200;
  p.DecayTime = 2.5f;
  p.ReflectionsDelay = 0.02f;
  p.HFReference = 5000.0f;
  p.LFReference = 250.0f;
  p.Diffusion = 80.0f;
  return p;
}

// One reverb blended at any weight comes back as itself: the mean is taken
// inside the level mapping.
TEST(AudxReverbBlend, OneReverbAtAnyWeightBlendsBackToItself) {
  const AUDX_REVERB_PROPERTIES hall = HallProperties();
  for (float weight : {1.0f, 0.5f, 0.01f}) {
    SCOPED_TRACE(weight);
    AUDX::AUDX_REVERB_STDPROPERTIES sum{};
    ReverbI::sumProps(&sum, &hall, weight);
    AUDX_REVERB_PROPERTIES back;
    ReverbI::factorProps(&back, &sum, 1.0f / weight);
    EXPECT_NEAR(back.Room, hall.Room, 1);
    EXPECT_NEAR(back.RoomHF, hall.RoomHF, 1);
    EXPECT_NEAR(back.Reflections, hall.Reflections, 1);
    EXPECT_NEAR(back.Reverb, hall.Reverb, 1);
    EXPECT_NEAR(back.DecayTime, hall.DecayTime, 1e-4f);
    EXPECT_NEAR(back.HFReference, hall.HFReference, 0.5f);
    EXPECT_NEAR(back.Diffusion, hall.Diffusion, 1e-3f);
  }
  // Two rooms of equal weight meet in the middle of their power.
  AUDX::AUDX_REVERB_STDPROPERTIES sum{};
  AUDX_REVERB_PROPERTIES quiet = hall;
  quiet.Room = -10000;
  ReverbI::sumProps(&sum, &hall, 0.5f);
  ReverbI::sumProps(&sum, &quiet, 0.5f);
  AUDX_REVERB_PROPERTIES mixed;
  ReverbI::factorProps(&mixed, &sum, 1.0f);
  EXPECT_NEAR(mixed.Room, static_cast<int>(500.0 * std::log(0.5 * std::exp(-2.0) + 0.5 * std::exp(-20.0))), 1);
}

// The system's update blends the virtual 3D reverbs within reach into its
// 3D reverb and gives a physical one its distance gain; out of reach the 3D
// reverb keeps what it had, and closing the system unlinks the program's
// reverbs.
TEST(AudxReverbBlend, TheUpdateBlendsTheThreeDimensionalReverbsAtTheListener) {
  AUDX::System* handle = nullptr;
  AUDX::SystemI* sys = nullptr;
  ASSERT_EQ(AUDX_System_Create(&handle), AUDX_OK);
  AUDX::SystemI::validate(handle, &sys);
  handle->setOutput(AUDX::AUDX_OUTPUTTYPE_NOSOUND_NRT);
  ASSERT_EQ(handle->init(4, 0, nullptr), AUDX_OK);
  ASSERT_EQ(handle->update(), AUDX_OK);  // an empty list changes nothing
  EXPECT_EQ(sys->mReverb3D.unit(0), nullptr);

  ReverbI hall, room;
  ASSERT_EQ(hall.init(sys, true, AUDX::AUDX_REVERB_MODE_3D_VIRTUAL), AUDX_OK);
  ASSERT_EQ(room.init(sys, true, AUDX::AUDX_REVERB_MODE_3D), AUDX_OK);
  const AUDX_REVERB_PROPERTIES props = HallProperties();
  ASSERT_EQ(hall.setProperties(&props), AUDX_OK);
  const float at[3] = {0, 0, 20};
  hall.set3DAttributes(at, 10, 30, 20);
  room.set3DAttributes(at, 10, 30, 20);
  for (ReverbI* r : {&hall, &room}) {
    r->mNode.data = r;
    r->mNode.addBefore(&sys->m3DReverbHead);
  }
  ASSERT_EQ(handle->update(), AUDX_OK);
  AUDX_REVERB_PROPERTIES blended{};
  ASSERT_EQ(sys->mReverb3D.getProperties(&blended), AUDX_OK);
  EXPECT_NEAR(blended.Room, props.Room, 1);
  EXPECT_NEAR(blended.DecayTime, props.DecayTime, 1e-4f);
  EXPECT_NE(sys->mReverb3D.unit(0), nullptr);
  EXPECT_NEAR(room.mGain, std::pow(10.0f, -1.5f), 1e-5f);

  const float far[3] = {0, 0, 100};
  hall.set3DAttributes(far, 10, 30, 20);
  ASSERT_EQ(handle->update(), AUDX_OK);
  ASSERT_EQ(sys->mReverb3D.getProperties(&blended), AUDX_OK);
  EXPECT_NEAR(blended.Room, props.Room, 1);

  handle->release();
  EXPECT_TRUE(hall.mNode.isEmpty());
  EXPECT_TRUE(room.mNode.isEmpty());
}

}  // namespace
