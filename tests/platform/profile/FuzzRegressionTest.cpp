// Profile files and saved games saved by the fuzz harnesses: their payloads
// hold an effect whose instance has children of the wrong class. Each read
// ends with a clear error or a sound tree, and the profile keeps working.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <thread>

#include "platform/profile/ProfileTestEnv.h"

using namespace proftest;

namespace {

const char kId[37] = "0f0f0f0f-1111-2222-3333-444444444444";

class ProfileFuzzRegression : public ProfileTest {
protected:
  void SetUp() override {
    ProfileTest::SetUp();
    Profile_iPhone::setFindApplication([](const objNode* n) {
      while (n->getParent()) n = n->getParent();
      return const_cast<objNode*>(n);
    });
    ASSERT_STREQ(m_list->setDefaultProfile(), "Player");
    m_profile = m_user->getProfile();
    ASSERT_NE(m_profile, nullptr);
    m_probe.listen(m_profile);
  }
  void TearDown() override {
    if (m_probe.loaded) m_probe.loaded->destroy();
    ProfileTest::TearDown();
  }
  static std::string fixture(const char* name) { return readAll(twtest::fixturesDir() + "/fuzz/" + name); }

  Profile* m_profile = nullptr;
  Probe m_probe;
};

TEST_F(ProfileFuzzRegression, ProfileWithAWrongChildInAnEffectInstance) {
  const std::string bytes = fixture("profile-effect-instance-keyframe.dat");
  ASSERT_FALSE(bytes.empty());
  LogCapture log;
  writeAll(profilePath("Player"), bytes);
  // A refused file falls back to the defaults, as the caller does.
  if (!m_profile->readProfileData(false)) {
    EXPECT_TRUE(m_profile->readProfileData(true));
  }
  EXPECT_NE(m_profile->getData(), nullptr);
  EXPECT_TRUE(log.contains("is not an effect instance")) << log.text();
}

// The saved game as found, and with its game payload behind a header that
// holds one object (the check of the empty header may refuse it first).
TEST_F(ProfileFuzzRegression, SavegameWithAWrongChildInAnEffectInstance) {
  const std::string bytes = fixture("savegame-effect-instance-keyframe.sav");
  ASSERT_GE(bytes.size(), size_t(Profile::SAVEGAME_HEAD_SIZE));
  ASSERT_EQ(ProfileIO::getU32LE(reinterpret_cast<const unsigned char*>(bytes.data()) + 8), 0u) << "empty header";
  objTree* one = new objTree;
  unsigned char* header = nullptr;
  unsigned long headerSize = 0;
  ASSERT_TRUE(ProfileIO::serialiseObject(one, &header, &headerSize, MEM_TEMP));
  one->destroy();
  std::string withHeader = bytes.substr(0, Profile::SAVEGAME_HEAD_SIZE);
  ProfileIO::putU32LE(reinterpret_cast<unsigned char*>(withHeader.data()) + 8, uint32_t(headerSize));
  withHeader.append(reinterpret_cast<const char*>(header), headerSize);
  withHeader.append(bytes, Profile::SAVEGAME_HEAD_SIZE);
  MemoryManager::Free(MEM_TEMP, header);

  for (const std::string* file : {&bytes, static_cast<const std::string*>(&withHeader)}) {
    LogCapture log;
    writeAll(m_profile->getSavegameFilename(0, kId), *file);
    objNode* found = nullptr;
    const bool exists = m_profile->savegameExists(0, kId, &found);
    if (found) found->destroy();
    if (!exists) {
      EXPECT_EQ(file, &bytes) << "a save with a sound header is found";
      continue;
    }
    m_probe.seen.clear();
    ASSERT_TRUE(m_profile->savegameRead());
    Profile::s_saveThread.join();
    for (int i = 0; i < 1000 && m_probe.seen.empty(); ++i) {
      m_list->update(0.01f);
      if (m_probe.seen.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(m_probe.seen.size(), 1u);
    EXPECT_TRUE(m_probe.seen[0] == "LoadOk" || m_probe.seen[0] == "LoadError") << m_probe.joined();
    EXPECT_TRUE(log.contains("is not an effect instance")) << log.text();
    if (m_probe.loaded) m_probe.loaded->destroy();
    m_probe.loaded = nullptr;
  }
}

}  // namespace
