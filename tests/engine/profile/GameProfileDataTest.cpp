// Game profile data: clamped volumes, the sound hooks, settings re-applied by
// the profile's update, and volumes kept in the profile file.
#include <vector>

#include "engine/profile/GameProfileData.h"
#include "platform/profile/ProfileTestEnv.h"

using namespace proftest;

namespace {

struct VolumeCall {
  int group;
  float volume;
};
std::vector<VolumeCall> g_calls;
int g_unmutes = 0;
const GameProfileData::SoundHooks kHooks = {
    [](int group, float volume, float) { g_calls.push_back({group, volume}); },
    [] { ++g_unmutes; }};

class GameProfile : public ProfileTest {
protected:
  void SetUp() override {
    ProfileTest::SetUp();
    g_calls.clear();
    g_unmutes = 0;
    Profile_iPhone::setFindApplication([](const objNode* n) {
      while (n->getParent()) n = n->getParent();
      return const_cast<objNode*>(n);
    });
    Profile_iPhone::setAllocProfileData([](objNode*) -> Profile::Data* { return new GameProfileData; });
  }
  void TearDown() override {
    GameProfileData::setSoundHooks(nullptr);
    ProfileTest::TearDown();
  }
};

TEST_F(GameProfile, VolumesAreClamped) {
  GameProfileData d;
  struct Case { float in, stored; };
  const Case cases[] = {{1.5f, 1.0f}, {-0.2f, 0.0f}, {0.3f, 0.3f}, {1.0f, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_TRUE(d.setMusicVolume(c.in));
    EXPECT_TRUE(d.setEffectsVolume(c.in));
    EXPECT_TRUE(d.setAmbientVolume(c.in));
    EXPECT_FLOAT_EQ(d.m_musicVolume, c.stored);
    EXPECT_FLOAT_EQ(d.m_effectsVolume, c.stored);
    EXPECT_FLOAT_EQ(d.m_ambientVolume, c.stored);
  }
  EXPECT_TRUE(d.m_firstPlay);
  EXPECT_FALSE(d.m_dontShowHelp);
}

TEST_F(GameProfile, SoundModuleHearsConstructionAndSettings) {
  GameProfileData::setSoundHooks(&kHooks);
  ASSERT_STREQ(m_list->setDefaultProfile(), "Player");
  GameProfileData* d = static_cast<GameProfileData*>(m_user->getProfile()->getData());
  ASSERT_EQ(d->getClass(), &GameProfileData::s_typeInfo);
  EXPECT_GE(g_unmutes, 1);
  EXPECT_FLOAT_EQ(d->m_musicVolume, 0.75f);
  d->m_musicVolume = 0.25f;  // stored without the setter
  g_calls.clear();
  // The first update applies the settings: exactly the three volumes.
  ASSERT_TRUE(m_list->update(0.0f));
  ASSERT_EQ(g_calls.size(), 3u);
  EXPECT_EQ(g_calls[0].group, GameProfileData::VOLUME_GROUP_MUSIC);
  EXPECT_FLOAT_EQ(g_calls[0].volume, 0.25f);
  EXPECT_EQ(g_calls[1].group, GameProfileData::VOLUME_GROUP_EFFECTS);
  EXPECT_EQ(g_calls[2].group, GameProfileData::VOLUME_GROUP_AMBIENT);
  g_calls.clear();
  ASSERT_TRUE(m_list->update(0.0f));
  EXPECT_TRUE(g_calls.empty()) << "applied once until asked again";
}

TEST_F(GameProfile, VolumesSurviveTheProfileFile) {
  ASSERT_STREQ(m_list->setDefaultProfile(), "Player");
  GameProfileData* d = static_cast<GameProfileData*>(m_user->getProfile()->getData());
  d->setEffectsVolume(0.2f);
  d->setDontShowHelp(true);
  d->setFirstPlay(false);
  m_user->getProfile()->writeProfileData(true);
  ASSERT_TRUE(m_list->initialize());
  ASSERT_TRUE(m_list->setProfile("Player"));
  d = static_cast<GameProfileData*>(m_user->getProfile()->getData());
  ASSERT_EQ(d->getClass(), &GameProfileData::s_typeInfo);
  EXPECT_FLOAT_EQ(d->m_effectsVolume, 0.2f);
  EXPECT_FLOAT_EQ(d->m_musicVolume, 0.75f);
  EXPECT_TRUE(d->m_dontShowHelp);
  EXPECT_FALSE(d->m_firstPlay);
}

}  // namespace
