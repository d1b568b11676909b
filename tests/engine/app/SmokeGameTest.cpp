// The headless smoke run: the engine application boots from a fixture bundle
// with one game context on the null graphics driver; its screen machine runs,
// through the real state-event functions, the session's start and the game's
// creation, and the game's objects then step every frame.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/app/enApplication.h"
#include "engine/app/enCoreModule.h"
#include "engine/context/enContext.h"
#include "engine/game/GameObject.h"
#include "engine/game/enGame.h"
#include "engine/game/enSession.h"
#include "engine/ui/uiHierarchy.h"
#include "platform/log/logClient_Capture.h"
#include "support/LogCapture.h"
#include "platform/state/StateMachine.h"
#include "platform/system/TimeFrame.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

// A game object that counts its steps.
class SmokeTicker : public GameObject {
  HX_CLASS(SmokeTicker)
public:
  bool _update(const DeltaTime&) override {
    ++steps;
    return true;
  }
  int steps = 0;
};

// The game root of the fixture game.
class SmokeCity : public enGame {
  HX_CLASS(SmokeCity)
public:
  SmokeCity() {}
};

// The frame clock's readings, advanced by the test: a frame of 1/30 s each.
unsigned long long s_now = 1000000;
unsigned long long fakeClock() { return s_now; }
constexpr unsigned long long kFrame = 33334;

}  // namespace

HX_CLASS_IMPL(SmokeTicker, GameObject) {}
HX_CLASS_IMPL(SmokeCity, enGame) {}

namespace {

TEST(SmokeGame, BootsAndPlaysThroughTheScreens) {
  const fs::path bundle = twtest::freshDir("smoke_bundle");
  fs::copy(fs::path(twtest::fixturesDir()) / "engine" / "smoke" / "data", bundle / "data",
           fs::copy_options::recursive);
  char cwd[4096];
  const std::string oldCwd = getcwd(cwd, sizeof(cwd)) ? cwd : ".";
  const char* data = std::getenv("TARNWICK_DATA");
  const std::string oldData = data ? data : "";
  setenv("TARNWICK_DATA", (bundle / "data").c_str(), 1);

  logClient_Capture capture;
  twtest::LogLevel level(logServer::LEVEL_INFORMATION);  // the timer lines come at this level
  g_systemFrame.clock = &fakeClock;
  enApplication* app = new enApplication();
  app->setFullTitle("Smoke");
  app->setLanguageOverride("ENGLISH");
  ASSERT_TRUE(app->initLogger(false, false));
  bool done = true;
  ASSERT_TRUE(app->singleFrame(done));
  ASSERT_FALSE(done);
  EXPECT_NE(capture.text().find("Application Startup Time"), std::string::npos);
  // The game runs with the physics switch off: no physics module.
  EXPECT_FALSE(g_phyEnabled);
  EXPECT_EQ(app->getPhyModule(), nullptr);

  enContext* ctx = app->getCoreModule() ? app->getCoreModule()->findChild<enContext>() : nullptr;
  ASSERT_NE(ctx, nullptr);
  EXPECT_STREQ(ctx->getClass()->getScopedName(), "GameContext");
  ASSERT_NE(ctx->getHierarchy(), nullptr);
  ASSERT_TRUE(ctx->getHierarchy()->setStateMachine(File::registerFilename("data/screens.gvf", true)));
  StateMachine* screens = ctx->getHierarchy()->getStateMachine();
  screens->addStateListener(ctx);

  enGame* game = nullptr;
  SmokeTicker* a1 = nullptr;
  // Frames 1/30 s apart, as the host's timer spaces them.
  for (int i = 0; i < 300 && !(a1 && a1->steps >= 4); ++i) {
    s_now += kFrame;
    ASSERT_TRUE(app->singleFrame(done)) << "frame " << i;
    ASSERT_FALSE(done) << capture.text();
    game = ctx->getSession() ? ctx->getSession()->getGame() : nullptr;
    a1 = game ? game->find<SmokeTicker>("a.a1") : nullptr;
  }
  ASSERT_NE(ctx->getSession(), nullptr) << capture.text();
  ASSERT_NE(game, nullptr) << capture.text();
  ASSERT_NE(a1, nullptr);
  EXPECT_GE(a1->steps, 4);
  EXPECT_STREQ(screens->getCurrentState()->getName(), "Play");
  EXPECT_EQ(ctx->getSession()->getState(), Session::STATE_IN_GAME);
  EXPECT_STREQ(game->getCurrentState(), "Play");
  EXPECT_EQ(game->find<SmokeTicker>("a")->steps, a1->steps);
  // Every further frame steps the objects twice.
  for (int frame = 1; frame <= 3; ++frame) {
    const int before = a1->steps;
    s_now += kFrame;
    ASSERT_TRUE(app->singleFrame(done));
    EXPECT_EQ(a1->steps, before + 2) << "frame " << frame;
  }

  app->setFrameState(sysModule::FRAME_TERMINATE);
  ASSERT_TRUE(app->singleFrame(done));
  EXPECT_TRUE(done);
  app->_terminate();
  app->shutdownMemory();
  app->destroy();
  g_systemFrame.clock = nullptr;

  if (chdir(oldCwd.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << oldCwd;
  if (oldData.empty()) unsetenv("TARNWICK_DATA");
  else setenv("TARNWICK_DATA", oldData.c_str(), 1);
}

}  // namespace
