// Game profile data: clamped volumes, the real sound module hearing the
// constructor and the settings the profile's update applies, and volumes
// kept in the profile file.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <cmath>

#include "engine/profile/GameProfileData.h"
#include "platform/profile/ProfileTestEnv.h"
#include <memory>

#include "snd_audx/sndHeadless.h"

using namespace proftest;

namespace {

// Checks the volumes and flags of GameProfileData in three places: the object itself, the sound
// groups of a headless module, and the written profile file. SetUp points the profile code at the
// top node and at GameProfileData, so setDefaultProfile() builds the class under test. A test that
// listens to sound has to create m_sound before that call, because construction already sends the
// volumes. Later changes reach the groups through the setters or through the list's update.
class GameProfile : public ProfileTest {
protected:
  void SetUp() override {
    ProfileTest::SetUp();
    Profile_iPhone::setFindApplication([](const objNode* n) {
      while (n->getParent()) n = n->getParent();
      return const_cast<objNode*>(n);
    });
    // The static_casts to GameProfileData in the tests rest on this hook, and they assert
    // getClass() as well.
    Profile_iPhone::setAllocProfileData([](objNode*) -> Profile::Data* { return new GameProfileData; });
  }
  void TearDown() override {
    // The fixture outlives its TearDown, so without this reset the sound module would still be
    // there while the base class cleans up.
    m_sound.reset();
    ProfileTest::TearDown();
  }
  // Dereferences m_sound unchecked, so call it only after the test has created the module.
  float vol(int group) const { return (*m_sound)->getHandleGroupVol(group); }

  std::unique_ptr<snd::HeadlessSound> m_sound;
};

TEST_F(GameProfile, VolumesAreClampedAndStoredWithoutASoundModule) {
  ASSERT_EQ(g_snd, nullptr);
  GameProfileData d;
  struct Case { float in, stored; };
  // NaN has its own row because ordered comparisons with it are false, so it could slip through a
  // plain range check. It has to be stored as 0.
  const Case cases[] = {{1.5f, 1.0f}, {-0.2f, 0.0f}, {0.3f, 0.3f}, {1.0f, 1.0f}, {std::nanf(""), 0.0f}};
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

TEST_F(GameProfile, SoundModuleHearsConstructionSettersAndSettings) {
  m_sound = std::make_unique<snd::HeadlessSound>();
  ASSERT_TRUE(m_sound->running());
  (*m_sound)->setHandleGroupMute(snd::Module::ALL, true);
  (*m_sound)->setHandleGroupVol(snd::Module::MUSIC, 0.1f, 0.0f);
  // The groups were muted and music set to 0.1 beforehand, so the unmuted state and 0.75 below can
  // only come from this call.
  ASSERT_STREQ(m_list->setDefaultProfile(), "Player");
  GameProfileData* d = static_cast<GameProfileData*>(m_user->getProfile()->getData());
  ASSERT_EQ(d->getClass(), &GameProfileData::s_typeInfo);
  // Construction unmutes and sends the defaults.
  EXPECT_FALSE((*m_sound)->getHandleGroupMute(snd::Module::ALL));
  EXPECT_FLOAT_EQ(vol(snd::Module::MUSIC), 0.75f);

  // The options' slider: the setter reaches the group, clamped.
  EXPECT_TRUE(d->setMusicVolume(1.3f));
  EXPECT_FLOAT_EQ(vol(snd::Module::MUSIC), 1.0f);
  EXPECT_TRUE(d->setEffectsVolume(0.4f));
  EXPECT_FLOAT_EQ(vol(snd::Module::EFFECTS), 0.4f);
  EXPECT_TRUE(d->setAmbientVolume(-1.0f));
  EXPECT_FLOAT_EQ(vol(snd::Module::AMBIENT), 0.0f);
  EXPECT_FLOAT_EQ(vol(snd::Module::ALL), 1.0f) << "the master volume is not a profile value";

  // The first update applies the stored settings: exactly the three volumes.
  d->m_musicVolume = 0.25f;  // stored without the setter
  (*m_sound)->setHandleGroupVol(snd::Module::EFFECTS, 0.9f, 0.0f);
  ASSERT_TRUE(m_list->update(0.0f));
  // The music group stood at 1.0 from the setter. The 0.25 written straight to the member arrives
  // only with the update, which also puts effects back from 0.9 to 0.4.
  EXPECT_FLOAT_EQ(vol(snd::Module::MUSIC), 0.25f);
  EXPECT_FLOAT_EQ(vol(snd::Module::EFFECTS), 0.4f);
  EXPECT_FLOAT_EQ(vol(snd::Module::AMBIENT), 0.0f);
  // Applied once until asked again.
  (*m_sound)->setHandleGroupVol(snd::Module::MUSIC, 0.6f, 0.0f);
  ASSERT_TRUE(m_list->update(0.0f));
  EXPECT_FLOAT_EQ(vol(snd::Module::MUSIC), 0.6f);
  ASSERT_TRUE(m_user->getProfile()->applyProfileSettings());
  ASSERT_TRUE(m_list->update(0.0f));
  EXPECT_FLOAT_EQ(vol(snd::Module::MUSIC), 0.25f);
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
  // Fetched again because the list was initialized anew and the earlier pointer may no longer be
  // the current data.
  d = static_cast<GameProfileData*>(m_user->getProfile()->getData());
  ASSERT_EQ(d->getClass(), &GameProfileData::s_typeInfo);
  EXPECT_FLOAT_EQ(d->m_effectsVolume, 0.2f);
  // Music was not set before writing, so it must still read as the default.
  EXPECT_FLOAT_EQ(d->m_musicVolume, 0.75f);
  EXPECT_TRUE(d->m_dontShowHelp);
  EXPECT_FALSE(d->m_firstPlay);
}

}  // namespace
