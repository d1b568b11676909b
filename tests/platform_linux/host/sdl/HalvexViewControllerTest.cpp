// The view controller's launch and exit events, its device defaults, the
// usage hooks that reach it and the music chosen through its picker.
#include "platform_linux/host/sdl/HalvexViewController.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "App/MTX.h"
#include "platform_linux/host/iPhoneHooks.h"
#include "platform_linux/iPhoneUsageHooks.h"
#include "snd/sndModule.h"
#include "snd_audx/sndHeadless.h"
#include "support/TestEnv.h"

namespace {

double s_viewClock = 1700000000.0;
double testClock(void*) { return s_viewClock; }

class ViewControllerTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_dir = twtest::freshDir(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "/";
    m_language = std::getenv("LANGUAGE") ? std::getenv("LANGUAGE") : "";
  }
  void TearDown() override { setenv("LANGUAGE", m_language.c_str(), 1); }

  mtx::Platform platform(const char* version) {
    std::ofstream(m_dir + "info.json") << nlohmann::json{{"CFBundleVersion", version}}.dump();
    mtx::Platform p = HalvexViewController::hostPlatform();
    p.now = testClock;
    p.documentsDir = m_dir;
    p.temporaryDir = m_dir;
    p.infoPath = m_dir + "info.json";
    return p;
  }
  // One launch and exit with a bundle version and a language; the events it
  // recorded (type and first value) before the exit.
  std::vector<std::string> launch(const char* version, const char* language, int seconds = 0) {
    setenv("LANGUAGE", language, 1);
    s_viewClock += 10;  // each run its own session, in time order
    std::vector<std::string> out;
    {
      HalvexViewController controller(platform(version));
      controller.SetupVantoEvents();
      s_viewClock += seconds;
      for (const auto& e : MTX_CopyRecordedEvents()) out.push_back(e.at("eventType") + ":" + e.at("eventValue01"));
      controller.CleanupVantoEvents();
    }
    return out;
  }
  nlohmann::json defaults() { return nlohmann::json::parse(std::ifstream(m_dir + "defaults.json")); }

  std::string m_dir, m_language;
};

TEST_F(ViewControllerTest, LaunchesReportFirstRunsUpdatesAndLanguageChanges) {
  EXPECT_EQ(launch("1.0.0", "en_GB.UTF-8"), (std::vector<std::string>{"10000:", "10002:", "50012:en"}));
  EXPECT_EQ(defaults()["TWAppVersion"], "1.0.0");
  EXPECT_EQ(defaults()["TWAppLanguage"], "en-GB");
  // The events of earlier runs stay cached; only this run's are compared.
  auto thisRun = [&](const char* version, const char* language) {
    std::vector<std::string> all = launch(version, language);
    std::vector<std::string> out;
    for (size_t i = all.size(); i-- > 0;) {
      out.insert(out.begin(), all[i]);
      if (all[i] == "10000:") break;
    }
    return out;
  };
  EXPECT_EQ(thisRun("1.0.0", "en_GB.UTF-8"), (std::vector<std::string>{"10000:"}));
  EXPECT_EQ(thisRun("1.0.1", "en_US"), (std::vector<std::string>{"10000:", "10003:", "50012:en"}));
  EXPECT_EQ(defaults()["TWAppVersion"], "1.0.1");
  EXPECT_EQ(thisRun("1.0.1", "pt_BR:en"), (std::vector<std::string>{"10000:", "50012:pt"}));
  EXPECT_EQ(thisRun("1.0.1", "C"), (std::vector<std::string>{"10000:", "50012:en"}));
}

TEST_F(ViewControllerTest, VersionsCompareAsNumbersWithDotsReadAsNoughts) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {{"10.1", "1.01", true}, {"1.0.0", "1.0.1", false}, {"1.0.0", "1.0.0", true}, {"2", "2.0", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " " + c.b);
    EXPECT_EQ(HalvexViewController::versionNumber(c.a) == HalvexViewController::versionNumber(c.b), c.equal);
  }
  EXPECT_EQ(HalvexViewController::versionNumber("1.0.0"), 10000);
}

TEST_F(ViewControllerTest, ExitSendsThePlayTimeAndShutdownLast) {
  setenv("LANGUAGE", "fr_FR", 1);
  {
    HalvexViewController controller(platform("1.0.0"));
    controller.SetupVantoEvents();
    iphone_logVantoEvent(40001, 3, "Riverside", 0, nullptr);  // a game event through the hook
    s_viewClock += 125.7;
    controller.CleanupVantoEvents();
  }
  {
    // Cleaned up: a new client start reads what was kept.
    HalvexViewController controller(platform("1.0.0"));
    MTX_SetLoggingConfig(180, 600, 10000);
    std::vector<std::string> got;
    for (const auto& e : MTX_CopyRecordedEvents()) got.push_back(e.at("eventType") + ":" + e.at("eventValue01"));
    EXPECT_EQ(got, (std::vector<std::string>{"10000:", "10002:", "50012:fr", "40001:Riverside", "826:125", "20000:"}));
    MTX_CleanUp();
  }
  iphone_logVantoEvent(40002, 0, nullptr, 0, nullptr);  // no controller: nothing reaches the client
  EXPECT_TRUE(MTX_CopyRecordedEvents().empty());
}

// The chosen tracks play from the chosen one with the game's music paused,
// are kept in the device defaults from that one on, and play again at the
// next start; stopping them forgets them.
TEST_F(ViewControllerTest, ChosenMusicIsKeptAndPlaysAgainAtTheNextStart) {
  snd::HeadlessSound sound;
  ASSERT_TRUE(sound.running());
  const std::string music = twtest::fixturesDir() + "/../../data/sound/music/";
  const std::string menu = music + "menu.caf", city = music + "city.caf";
  {
    HalvexViewController controller(platform("1.0.0"));
    EXPECT_TRUE(iphone_isSDK3andAbove());
    const char* tracks[] = {menu.c_str(), city.c_str()};
    iphone_musicPicked(tracks, 2, 1);
    EXPECT_TRUE(g_snd->getHandleGroupPaused(snd::Module::MUSIC));
    EXPECT_TRUE(controller.musicPlayer().isPlaying());
    EXPECT_EQ(controller.musicPlayer().tracks(), (std::vector<std::string>{city, menu}));
    EXPECT_EQ(defaults().value("TWMusicChoice", ""), city + "\n" + menu + "\n");
    controller.CleanupVantoEvents();
  }
  g_snd->setHandleGroupPaused(snd::Module::MUSIC, false);
  {
    HalvexViewController controller(platform("1.0.0"));
    controller.tick();
    EXPECT_TRUE(g_snd->getHandleGroupPaused(snd::Module::MUSIC));
    EXPECT_EQ(controller.musicPlayer().tracks(), (std::vector<std::string>{city, menu}));
    iphone_stopMusicPicker();
    EXPECT_FALSE(controller.musicPlayer().isPlaying());
    EXPECT_FALSE(defaults().contains("TWMusicChoice"));
    controller.CleanupVantoEvents();
  }
  EXPECT_FALSE(iphone_isSDK3andAbove());
}

// Leaving the picker without a choice brings back what played before it:
// the game's music when the question had paused it for the player's, the
// player's own music when that was playing.
TEST_F(ViewControllerTest, CancellingThePickerBringsBackWhatPlayedBefore) {
  snd::HeadlessSound sound;
  ASSERT_TRUE(sound.running());
  const std::string city = twtest::fixturesDir() + "/../../data/sound/music/city.caf";
  HalvexViewController controller(platform("1.0.0"));
  g_snd->setHandleGroupPaused(snd::Module::MUSIC, true);
  iphone_musicPickerCancelled();
  EXPECT_FALSE(g_snd->getHandleGroupPaused(snd::Module::MUSIC));
  const char* tracks[] = {city.c_str()};
  iphone_musicPicked(tracks, 1, 0);
  ASSERT_TRUE(controller.musicPlayer().isPlaying());
  iphone_musicPickerCancelled();
  EXPECT_TRUE(g_snd->getHandleGroupPaused(snd::Module::MUSIC));
  EXPECT_TRUE(controller.musicPlayer().isPlaying());
  iphone_stopMusicPicker();
  g_snd->setHandleGroupPaused(snd::Module::MUSIC, false);
  controller.CleanupVantoEvents();
}

}  // namespace
