// Shared fixture of the profile, saved-game and session tests: a fresh
// documents folder per test, the file layer and data files up, an
// application-like root with one user and a profile list, and event probes.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/file/File.h"
#include "platform/gv/gvFile.h"
#include "platform/log/logClient.h"
#include "platform/log/logServer.h"
#include "support/LogCapture.h"
#include "platform/profile/Profile.h"
#include "platform/profile/ProfileIO.h"
#include "platform/profile/ProfileList.h"
#include "platform/profile/Profile_iPhone.h"
#include "platform/reflect/Namespace.h"
#include "platform/user/User.h"
#include "platform_linux/iPhonePaths.h"
#include "support/TestEnv.h"

namespace proftest {

using LogCapture = twtest::LogCapture;

// Records the profile and saved-game events it hears.
class Probe : public Object {
public:
  std::vector<std::string> seen;
  // Taken straight from the event without a copy. The probe never destroys it, so whoever uses it
  // must, as readSelected and the Savegame TearDown do.
  objNode* loaded = nullptr;
  e_evResult readError(const Event_ProfileReadError*) { seen.push_back("ReadError"); return EV_RESULT_NONE; }
  e_evResult writeError(const Event_ProfileWriteError*) { seen.push_back("WriteError"); return EV_RESULT_NONE; }
  e_evResult saveOk(const Event_SavegameSuccess*) { seen.push_back("SaveOk"); return EV_RESULT_NONE; }
  e_evResult saveErr(const Event_SavegameError*) { seen.push_back("SaveError"); return EV_RESULT_NONE; }
  e_evResult loadOk(const Event_LoadgameSuccess* e) {
    seen.push_back("LoadOk");
    loaded = e->game;
    return EV_RESULT_NONE;
  }
  e_evResult loadErr(const Event_LoadgameError*) { seen.push_back("LoadError"); return EV_RESULT_NONE; }
  // One object hears all these events, so seen keeps their order of delivery across the different
  // kinds.
  void listen(Profile* p) {
    p->addListener<&Probe::readError>(this);
    p->addListener<&Probe::writeError>(this);
    p->addListener<&Probe::saveOk>(this);
    p->addListener<&Probe::saveErr>(this);
    p->addListener<&Probe::loadOk>(this);
    p->addListener<&Probe::loadErr>(this);
  }
  std::string joined() const {
    std::string s;
    // The separator depends on s still being empty: SaveOk followed by LoadOk gives
    // "SaveOk,LoadOk", and no events give an empty string.
    for (const std::string& x : seen) s += (s.empty() ? "" : ",") + x;
    return s;
  }
};

// A file that cannot be opened reads as an empty string, just like an empty file, so callers check
// the size or the existence where the difference matters.
inline std::string readAll(const std::string& path) {
  std::string out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}
inline void writeAll(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  FILE* f = std::fopen(path.c_str(), "wb");
  // A failed assertion leaves only this helper, which must return void for it; the calling test
  // goes on.
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// Fresh documents folder, file layer and data files; a root tree standing in
// for the application, holding one user and a profile list.
class ProfileTest : public ::testing::Test {
protected:
  void SetUp() override {
    static std::once_flag once;
    // The once_flag is static, so the type registry is set up by the first test of the process and
    // shared by the later ones.
    std::call_once(once, [] { Namespace::initialize(); });
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Suite and test name together keep two tests from sharing a folder, for example
    // prof_Savegame_ResetDeletesOneSave.
    m_home = twtest::freshDir(std::string("prof_") + info->test_suite_name() + "_" + info->name());
    // Set before the user directories are set up; the documents path is read only after that call
    // has filled the table.
    setenv("XDG_DATA_HOME", m_home.c_str(), 1);
    ASSERT_TRUE(iphone_setupUserDirectories());
    m_docs = g_iPhone_Paths[IPHONE_PATH_DOCUMENTS];
    ASSERT_TRUE(File::initialize(false));
    ASSERT_TRUE(gvFile::Initialize());
    // These switches are static and outlive a test, so each test starts by putting them back.
    Profile::s_saveGameMinTime = 0;
    Profile::s_refuseThreadStart = false;
    ProfileIO::setBeforeRenameHook(nullptr);
    m_app = new objTree;
    m_user = new User(0);
    ASSERT_TRUE(m_app->_addChild(m_user, nullptr));
    m_list = new ProfileList;
    ASSERT_TRUE(m_app->_addChild(m_list, nullptr));
  }
  void TearDown() override {
    // The tree goes first, while the file layer is still up; the two file layers then close in the
    // reverse order of SetUp.
    m_app->destroy();
    ProfileIO::setBeforeRenameHook(nullptr);
    Profile_iPhone::setAllocProfileData(nullptr);
    Profile_iPhone::setFindApplication(nullptr);
    gvFile::Shutdown();
    File::shutdown();
  }

  // The name is appended without a separator, so m_docs has to end in a slash.
  std::string profilePath(const std::string& name) const { return m_docs + "profile_" + name + ".dat"; }

  std::string m_home;
  std::string m_docs;
  objTree* m_app = nullptr;
  User* m_user = nullptr;
  ProfileList* m_list = nullptr;
};

}  // namespace proftest
