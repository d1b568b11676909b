// The engine application on a fixture bundle: start-up from the setup and
// core-module files with one context on the null graphics driver, frames in
// which the screen machine runs the context's state-event functions, a web
// host's context attached and detached, the wind-down when the windows close
// and a leak-free shut-down; then the start-up's failure paths, the profile
// data a new profile gets, and the window functions on a loaded window.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/app/enApplication.h"
#include "engine/app/enCoreModule.h"
#include "engine/context/enContext.h"
#include "engine/profile/GameProfileData.h"
#include "gfx/gfxDriverMgr.h"
#include "gfx/gfxDriver_Null.h"
#include "gfx/gfxInterface.h"
#include "gfx/gfxModule.h"
#include "gfx/gfxWindow.h"
#include "phy/phyActor.h"
#include "phy/phyEvent.h"
#include "phy/phyModule.h"
#include "phy/phyShape.h"
#include "snd/sndModule.h"
#include "engine/scene/enScene.h"
#include "engine/ui/uiHierarchy.h"
#include "engine/ui/uiSprite.h"
#include "engine/ui/uiWindow.h"
#include "engine/window/WindowState.h"
#include "platform/log/logClient_Capture.h"
#include "support/LogCapture.h"
#include "platform/object/objVariable.h"
#include "platform/state/StateMachine.h"
#include "platform/system/TimeFrame.h"
#include "platform/wx/WindowMgr.h"
#include "platform/profile/Profile.h"
#include "platform/user/User.h"
#include "platform_linux/Platform.h"
#include "platform_linux/iPhoneLowMemory.h"
#include "engine/context/StepVars.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

using steptest::boolVar;
using steptest::stringVar;

// A game's own profile data, and the application that hands it out.
class OwnProfileData : public GameProfileData {
  HX_CLASS(OwnProfileData)
};

class OwnDataApp : public enApplication {
public:
  Profile::Data* allocProfileData() override { return new OwnProfileData; }
};

}  // namespace

HX_CLASS_IMPL(OwnProfileData, GameProfileData) {}

namespace {

void writeFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Managed regions for the categories the start-up uses, so that memory not
// given back shows in the final report as a leak.
void managedTable(MemoryBlockData (&table)[MEM_CATEGORY_COUNT]) {
  std::memcpy(table, s_MemoryBlocks, sizeof(table));
  for (int c : {MEM_MAIN, MEM_TEMP, MEM_GVF, MEM_OBJECT, MEM_STRINGS}) {
    table[c].size = 16u << 20;
    table[c].flags = MEMBLOCK_MANAGED;
  }
}

// A web host that records what the context asks of it.
class TestWebHost : public hxWebInterface {
public:
  int getWidth() const override { return 320; }
  int getHeight() const override { return 200; }
  int getLeft() const override { return 10; }
  int getTop() const override { return 20; }
  void onContextInitialized() override { ++initialised; }
  bool isGameRunning() const override { return running; }
  void startGame() override {}
  bool isGameStarted() const override { return true; }
  bool breakGame() override { return false; }
  void submitScore() override {}
  void endGame() override {}
  void setGameInterface(hxGameInterface* g) override { game = g; }

  int initialised = 0;
  bool running = true;
  hxGameInterface* game = nullptr;
};

class EngineAppTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_bundle = twtest::freshDir("engine_bundle");
    fs::copy(fs::path(twtest::fixturesDir()) / "engine" / "app" / "data", m_bundle / "data",
             fs::copy_options::recursive);
    char cwd[4096];
    m_cwd = getcwd(cwd, sizeof(cwd)) ? cwd : ".";
    const char* data = std::getenv("TARNWICK_DATA");
    m_oldData = data ? data : "";
    setenv("TARNWICK_DATA", (m_bundle / "data").c_str(), 1);
  }

  void TearDown() override {
    if (m_app) shutDown();
    if (chdir(m_cwd.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << m_cwd;
    if (m_oldData.empty()) unsetenv("TARNWICK_DATA");
    else setenv("TARNWICK_DATA", m_oldData.c_str(), 1);
  }

  // The host's set-up calls, then the first (start-up) frame.
  bool boot(enApplication* app = nullptr) {
    managedTable(m_table);
    m_app = app ? app : new enApplication();
    m_app->setFullTitle("Tarnwick Engine Test");
    m_app->setTitlePrefix("TwEngine");
    m_app->setLanguageOverride("ENGLISH");
    if (!m_app->initLogger(false, false) || !m_app->initMemory(m_table, MEM_CATEGORY_COUNT)) return false;
    const char* argv[] = {"tarnwick"};
    m_app->initCmdLine(1, argv);
    bool done = true;
    return m_app->singleFrame(done) && !done && m_app->getFrameState() == sysModule::FRAME_RUN;
  }

  bool frame() {
    bool done = true;
    return m_app->singleFrame(done) && !done;
  }

  // Runs the application to its end and releases it; true when no memory was left.
  bool shutDown() {
    bool done = false;
    for (int i = 0; i < 100 && !done; ++i) {
      if (i == 0) m_app->setFrameState(sysModule::FRAME_TERMINATE);
      m_app->singleFrame(done);
    }
    m_app->_terminate();
    logClient_Capture capture;
    const bool clean = m_app->shutdownMemory();
    m_app->destroy();
    m_app = nullptr;
    return clean && capture.text().find("Leak") == std::string::npos;
  }

  enContext* firstContext() const {
    enCoreModule* core = m_app ? m_app->getCoreModule() : nullptr;
    return core ? core->findChild<enContext>() : nullptr;
  }

  fs::path m_bundle;
  std::string m_cwd, m_oldData;
  MemoryBlockData m_table[MEM_CATEGORY_COUNT];
  enApplication* m_app = nullptr;
};

TEST_F(EngineAppTest, BootsRunsFramesAndShutsDownCleanly) {
  logClient_Capture capture;
  twtest::LogLevel level(logServer::LEVEL_INFORMATION);  // the timer lines come at this level
  ASSERT_TRUE(boot());
  EXPECT_EQ(g_app, m_app);
  EXPECT_NE(capture.text().find("Application Startup Time"), std::string::npos);
  EXPECT_EQ(m_app->getConfig(), 5);
  EXPECT_TRUE(m_app->getAppSetup()->requiresDefaultProfile());
  ASSERT_NE(m_app->getGfxModule(), nullptr);
  ASSERT_NE(m_app->getSndModule(), nullptr);
  EXPECT_EQ(g_snd, m_app->getSndModule());
  EXPECT_EQ(m_app->getPhyModule(), nullptr);
  EXPECT_NE(enApplication::splines, nullptr);

  // One context, initialised: window, named roots, hierarchy.
  ASSERT_NE(m_app->getCoreModule(), nullptr);
  enContext* ctx = firstContext();
  ASSERT_NE(ctx, nullptr);
  EXPECT_STREQ(ctx->getName(), "MainContext");
  EXPECT_EQ(m_app->getCoreModule()->findChild<enContext>(ctx), nullptr);
  gfxWindow* window = ctx->getGfxWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_NE(hxCast<gfxWindow_Null>(window), nullptr);
  EXPECT_STREQ(window->getWindowCaption(), "Engine Test");
  EXPECT_EQ(window->getWindowedDims().x, 480.0f);
  EXPECT_EQ(window->getWidescreenDims().x, 568.0f);
  EXPECT_EQ(window->getParent(), m_app->getWindowMgr());
  EXPECT_EQ(ctx->findNamedRoot("App"), m_app);
  EXPECT_EQ(ctx->findNamedRoot("context"), ctx);
  ASSERT_NE(ctx->getHierarchy(), nullptr);
  EXPECT_EQ(ctx->findNamedRoot("Interface"), ctx->getHierarchy());
  // Below the context a node's lookup ends at the context.
  EXPECT_EQ(ctx->getHierarchy()->findNamedRoot("App"), m_app);
  // Engine objects below it find the context and its (null driver's) window.
  EXPECT_EQ(ctx->getHierarchy()->getContext(), ctx);
  EXPECT_EQ(ctx->getHierarchy()->getGfxWindow(), window);
  // "inp_app" is bound to the window for the application (and "inp_context" for the context).
  EXPECT_TRUE(window->unbindContext(&enApplication::inp_app, m_app, nullptr));
  EXPECT_TRUE(window->bindContext(&enApplication::inp_app, m_app, nullptr, 0, false));
  EXPECT_TRUE(window->unbindContext(&enContext::inp_context, ctx, nullptr));
  EXPECT_TRUE(window->bindContext(&enContext::inp_context, ctx, nullptr, 0, false));

  // The screens: the machine runs the context's functions frame by frame.
  ASSERT_TRUE(ctx->getHierarchy()->setStateMachine(File::registerFilename("data/screens.gvf", true)));
  StateMachine* screens = ctx->getHierarchy()->getStateMachine();
  screens->addStateListener(ctx);
  const State* state = nullptr;
  for (int i = 0; i < 400; ++i) {
    ASSERT_TRUE(frame()) << "frame " << i;
    state = screens->getCurrentState();
    if (state && std::strcmp(state->getName(), "Title") == 0) break;
    Platform::msSleep(5);
  }
  ASSERT_NE(state, nullptr);
  EXPECT_STREQ(state->getName(), "Title");
  gfxDriver_Null* driver = m_app->getGfxModule()->getDriverMgr()->findChild<gfxDriver_Null>();
  ASSERT_NE(driver, nullptr);
  EXPECT_GT(driver->getFramesRendered(), 1u);
  EXPECT_GT(m_app->getGfxModule()->getSyncCount(), 1u);

  // A web host attaches the context named by "ContextFile" and detaches it.
  TestWebHost host;
  m_app->queueWebInterface(&host, true);
  ASSERT_TRUE(frame());
  enContext* web = m_app->getCoreModule()->findChild<enContext>(ctx);
  ASSERT_NE(web, nullptr);
  EXPECT_STREQ(web->getName(), "WebContext");
  EXPECT_EQ(web->getWebInterface(), &host);
  EXPECT_EQ(host.initialised, 1);
  EXPECT_EQ(host.game, static_cast<hxGameInterface*>(web));
  ASSERT_NE(web->getGfxWindow(), nullptr);
  EXPECT_EQ(web->getGfxWindow()->getDimensions().x, 320.0f);
  EXPECT_EQ(web->getGfxWindow()->getPosition().y, 20.0f);
  TestWebHost stranger;  // never attached: its removal waits (stays queued)
  EXPECT_FALSE(m_app->_removeWebInterface(&stranger));
  m_app->queueWebInterface(&host, false);
  ASSERT_TRUE(frame());
  EXPECT_EQ(m_app->getCoreModule()->findChild<enContext>(ctx), nullptr);

  // Closing the windows ends the run; a second termination finds nothing left.
  m_app->getWindowMgr()->closeAllWindows();
  bool done = false;
  for (int i = 0; i < 50 && !done; ++i) ASSERT_TRUE(m_app->singleFrame(done));
  ASSERT_TRUE(done);
  EXPECT_EQ(m_app->getCoreModule(), nullptr);
  EXPECT_EQ(m_app->getGfxModule(), nullptr);
  EXPECT_EQ(g_snd, nullptr);
  EXPECT_EQ(enApplication::splines, nullptr);
  EXPECT_TRUE(shutDown());
  EXPECT_EQ(g_app, nullptr);
}

namespace {

// Notes the graphics module's sync count when a physics event arrived.
class PhysicsWitness : public objNode {
  HX_CLASS(PhysicsWitness)
public:
  int onOut(const phy::EventOutOfBounds*) {
    renderedAtEvent.push_back(gfx ? static_cast<int>(gfx->getSyncCount()) : -1);
    return 1;
  }
  gfxModule* gfx = nullptr;
  std::vector<int> renderedAtEvent;
};

}  // namespace

HX_CLASS_IMPL(PhysicsWitness, objNode) {}

TEST_F(EngineAppTest, ThePhysicsSwitchMakesTheModuleThatStepsFirstEachFrame) {
  g_phyEnabled = true;
  const bool booted = boot();
  g_phyEnabled = false;
  ASSERT_TRUE(booted);
  phy::Module* physics = m_app->getPhyModule();
  ASSERT_NE(physics, nullptr);
  EXPECT_EQ(physics->getParent(), m_app);
  EXPECT_STREQ(physics->getModuleName(), "PhysicsModule");

  // A sphere outside tiny bounds raises one out-of-bounds event each frame.
  phy::Scene* scene = new phy::Scene;
  scene->m_boundsMin[0] = scene->m_boundsMin[1] = scene->m_boundsMin[2] = -1.0f;
  scene->m_boundsMax[0] = scene->m_boundsMax[1] = scene->m_boundsMax[2] = 1.0f;
  phy::ActorDynamic* ball = new phy::ActorDynamic;
  ball->setPosition({5, 0, 0});
  ball->m_sleepLinearMag = 0.0f;  // keeps falling, so keeps leaving
  ball->_addChild(new phy::ShapeSphere, nullptr);
  ASSERT_TRUE(scene->addActor(ball));
  ASSERT_TRUE(physics->addScene(scene));
  PhysicsWitness witness;
  witness.gfx = m_app->getGfxModule();
  phy::listen<&PhysicsWitness::onOut>(ball, &witness);
  for (int i = 0; i < 3; ++i) {
    const int before = static_cast<int>(witness.gfx->getSyncCount());
    g_systemFrame.frameTime = 1.0f / 30.0f;
    ASSERT_TRUE(m_app->_updateSingleThreaded());
    // The physics results arrived before this frame's sync.
    ASSERT_EQ(witness.renderedAtEvent.size(), static_cast<size_t>(i + 1));
    EXPECT_EQ(witness.renderedAtEvent.back(), before);
    EXPECT_GT(static_cast<int>(witness.gfx->getSyncCount()), before);
  }
  scene->destroy();
  EXPECT_TRUE(shutDown());
}

TEST_F(EngineAppTest, ConfigurationComesFromTheSetup) {
  struct Case {
    const char* setup;
    int config;
  };
  const Case kCases[] = {
      {"enApplication::AppSetup { Config = \"PC_DOWNLOAD\"; }\n", 0},
      {"enApplication::AppSetup { }\n", 5},                          // no "Config"
      {"Application::AppSetup { RequireDefaultProfile = true; }\n", 5},  // the base setup
      {"enApplication::AppSetup { Config = \"NoSuchBuild\"; }\n", -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.setup);
    writeFile(m_bundle / "data" / "appsetup.gvf", c.setup);
    ASSERT_TRUE(boot());
    EXPECT_EQ(m_app->getConfig(), c.config);
    EXPECT_NE(firstContext(), nullptr);
    EXPECT_TRUE(shutDown());
  }
}

TEST_F(EngineAppTest, MissingCoreModuleFailsTheStartUp) {
  fs::remove(m_bundle / "data" / "app.gvf");
  logClient_Capture capture;
  managedTable(m_table);
  m_app = new enApplication();
  m_app->setLanguageOverride("ENGLISH");
  ASSERT_TRUE(m_app->initLogger(false, false));
  ASSERT_TRUE(m_app->initMemory(m_table, MEM_CATEGORY_COUNT));
  bool done = false;
  ASSERT_TRUE(m_app->singleFrame(done));  // start-up fails
  EXPECT_EQ(m_app->getCoreModule(), nullptr);
  EXPECT_EQ(capture.text().find("Application Startup Time"), std::string::npos);
  for (int i = 0; i < 5 && !done; ++i) m_app->singleFrame(done);
  EXPECT_TRUE(done);
  EXPECT_TRUE(shutDown());
}

TEST_F(EngineAppTest, AFailingContextIsDestroyedAndTheOthersStart) {
  writeFile(m_bundle / "data" / "app.gvf",
            "enCoreModule CoreModule\n{\n"
            "  enContext Broken { GfxDriver = \"gfxDriver_NoSuchDriver\"; }\n"
            "  enContext Good { GfxDriver = \"gfxDriver_Null\"; }\n"
            "}\n");
  ASSERT_TRUE(boot());
  enContext* ctx = firstContext();
  ASSERT_NE(ctx, nullptr);
  EXPECT_STREQ(ctx->getName(), "Good");
  EXPECT_EQ(m_app->getCoreModule()->findChild<enContext>(ctx), nullptr);
  ASSERT_NE(ctx->getGfxWindow(), nullptr);
  EXPECT_TRUE(ctx->getGfxWindow()->unbindContext(&enApplication::inp_app, m_app, nullptr));
  EXPECT_EQ(ctx->getHierarchy(), nullptr);  // no "Hierarchy": a context without screens
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(frame());
  EXPECT_TRUE(shutDown());
}

TEST_F(EngineAppTest, WindowFunctionsWorkOnTheWindowOfTheCallingState) {
  ASSERT_TRUE(boot());
  enContext* ctx = firstContext();
  ASSERT_NE(ctx, nullptr);
  WindowState* state = new WindowState();
  state->_setName("Main");
  state->setWindowFile(File::registerFilename("data/window.gvf", true));
  for (int i = 0; i < 500 && !state->ready(); ++i) Platform::msSleep(2);
  ASSERT_NE(state->getWindow(), nullptr);
  enScene* panel = hxCast<enScene>(state->getWindow()->_find("Panel", &enScene::s_typeInfo, state->getWindow(), nullptr));
  ASSERT_NE(panel, nullptr);

  State::Function::Step* step = new State::Function::Step;
  StateEvent ev;
  ev.state = state;
  ev.step = step;
  ASSERT_TRUE(step->_addChild(stringVar("Name", "Panel"), nullptr));
  EXPECT_EQ(ctx->sef_HideScene(&ev), EV_RESULT_HANDLED);
  EXPECT_FALSE(panel->isRendered());  // no "Hide" effect: at once
  EXPECT_EQ(ctx->sef_ShowScene(&ev), EV_RESULT_HANDLED);
  EXPECT_TRUE(panel->isRendered());
  // A device short of memory hides the named element at once; others keep it.
  uiElement* badge = new uiElement;
  badge->_setName("Badge");
  ASSERT_TRUE(state->getWindow()->_addChild(badge, nullptr));
  ASSERT_TRUE(step->_addChild(stringVar("Element", "Badge"), nullptr));
  const fs::path meminfo = m_bundle / "meminfo";
  // The memory file answers, not a TARNWICK_LOW_MEMORY of the caller's
  // (given back however the loop ends).
  struct LowMemoryEnv {
    const char* set = std::getenv("TARNWICK_LOW_MEMORY");
    std::string old = set ? set : "";
    LowMemoryEnv() { unsetenv("TARNWICK_LOW_MEMORY"); }
    ~LowMemoryEnv() {
      if (set) setenv("TARNWICK_LOW_MEMORY", old.c_str(), 1);
    }
  } lowMemoryEnv;
  for (const uint64_t kib : {uint64_t(IPHONE_LOW_MEMORY_KIB), uint64_t(IPHONE_LOW_MEMORY_KIB - 1)}) {
    SCOPED_TRACE(kib);
    writeFile(meminfo, "MemTotal: 4000000 kB\nMemAvailable: " + std::to_string(kib) + " kB\n");
    ASSERT_TRUE(iphone_setMemInfoPath(meminfo.c_str()));
    badge->setRender(true, false);
    EXPECT_EQ(ctx->sef_HideUIElement3GS(&ev), EV_RESULT_HANDLED);
    EXPECT_EQ(badge->isRendered(), kib >= IPHONE_LOW_MEMORY_KIB);
  }
  iphone_setMemInfoPath(nullptr);
  EXPECT_EQ(ctx->sef_SetSeasonBackgroundImage(&ev), EV_RESULT_HANDLED);
  ASSERT_TRUE(step->_addChild(stringVar("Effect", "Pulse"), nullptr));
  EXPECT_EQ(ctx->sef_EffectDoesNotExist(&ev), EV_RESULT_HANDLED);
  EXPECT_EQ(ctx->sef_RemoveAllEffects(&ev), EV_RESULT_HANDLED);
  ASSERT_TRUE(step->_addChild(stringVar("Target", "Nowhere"), nullptr));
  EXPECT_EQ(ctx->sef_AddEffect(&ev), EV_RESULT_NONE);  // a named target must exist
  // Not a window state: the window functions fail.
  State* plain = new State();
  ev.state = plain;
  EXPECT_EQ(ctx->sef_ShowScene(&ev), EV_RESULT_NONE);
  plain->destroy();
  step->destroy();
  state->destroy();
  EXPECT_TRUE(shutDown());
}

// A window without a banner, an automatic button or the season sprites: each
// function answers as its target's absence calls for; then, with the sprites
// present, both season functions hand them their images.
TEST_F(EngineAppTest, WidgetFunctionsAnswerForWidgetsTheWindowLacks) {
  ASSERT_TRUE(boot());
  enContext* ctx = firstContext();
  ASSERT_NE(ctx, nullptr);
  WindowState* state = new WindowState();
  state->setWindowFile(File::registerFilename("data/window.gvf", true));
  for (int i = 0; i < 500 && !state->ready(); ++i) Platform::msSleep(2);
  ASSERT_NE(state->getWindow(), nullptr);
  const HX_FILE_REF image = File::registerFilename("data/window.gvf", true);
  enContext::SetSeasonBackgroundImageFile(image, image);

  struct Case {
    const char* name;
    e_evResult (enContext::*function)(const StateEvent*);
    std::vector<objVariable*> params;
    e_evResult result;
    const char* logged;
  };
  const Case kCases[] = {
      {"SetBannerLock", &enContext::sef_SetBannerLock, {boolVar("Lock", true)}, EV_RESULT_NONE, "is not a banner"},
      {"SetAutoButtonLock", &enContext::sef_SetAutoButtonLock,
       {boolVar("Lock", true), stringVar("AutoButton", "Auto")}, EV_RESULT_NONE, "no automatic button"},
      {"SetSeasonBackgroundImage", &enContext::sef_SetSeasonBackgroundImage, {}, EV_RESULT_HANDLED,
       "...SeasonalBackground"},
      {"SetSeasonLoadingImage", &enContext::sef_SetSeasonLoadingImage, {}, EV_RESULT_HANDLED, "no sprite"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    twtest::LogCapture log;
    State::Function::Step* step = new State::Function::Step;
    for (objVariable* v : c.params) ASSERT_TRUE(step->_addChild(v, nullptr));
    StateEvent ev;
    ev.state = state;
    ev.step = step;
    EXPECT_EQ((ctx->*c.function)(&ev), c.result);
    EXPECT_TRUE(log.contains(c.logged)) << log.text();
    EXPECT_FALSE(log.contains("not wired")) << log.text();
    step->destroy();
  }
  // With the sprites present both functions hand them the season images.
  uiSprite* seasonal = new uiSprite;
  seasonal->_setName("SeasonalBackground");
  uiSprite* loading = new uiSprite;
  loading->_setName("Background");
  ASSERT_TRUE(state->getWindow()->_addChild(seasonal, nullptr));
  ASSERT_TRUE(state->getWindow()->_addChild(loading, nullptr));
  for (auto function : {&enContext::sef_SetSeasonBackgroundImage, &enContext::sef_SetSeasonLoadingImage}) {
    State::Function::Step* step = new State::Function::Step;
    StateEvent ev;
    ev.state = state;
    ev.step = step;
    EXPECT_EQ((ctx->*function)(&ev), EV_RESULT_HANDLED);
    step->destroy();
  }
  EXPECT_EQ(seasonal->m_files[0], image);
  EXPECT_EQ(loading->m_files[0], image);
  enContext::SetSeasonBackgroundImageFile(-1, -1);
  state->destroy();
  EXPECT_TRUE(shutDown());
}

// A new profile's data comes from the application, in a real start-up: the
// engine's own game data or a game's class, with its volumes on the sound module.
TEST_F(EngineAppTest, NewProfilesTakeTheApplicationsDataAndDriveTheSound) {
  const char* old = std::getenv("XDG_DATA_HOME");
  const std::string oldDocs = old ? old : "";
  struct Case {
    const char* name;
    bool own;
    const Class* cls;
  };
  const Case kCases[] = {{"engine", false, &GameProfileData::s_typeInfo}, {"game", true, &OwnProfileData::s_typeInfo}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Documents of their own: no profile file of an earlier run answers.
    setenv("XDG_DATA_HOME", twtest::freshDir(std::string("profiles_") + c.name).c_str(), 1);
    ASSERT_TRUE(boot(c.own ? new OwnDataApp : nullptr));
    const User* user = m_app->getUser(0);
    ASSERT_NE(user, nullptr);
    ASSERT_NE(user->getProfile(), nullptr);
    Profile::Data* data = user->getProfile()->getData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->getClass(), c.cls);
    GameProfileData* game = hxCast<GameProfileData>(data);
    ASSERT_NE(game, nullptr);
    // The options' slider reaches the music, and applied settings every group.
    snd::Module* sound = m_app->getSndModule();
    ASSERT_NE(sound, nullptr);
    EXPECT_FALSE(sound->getHandleGroupMute(snd::Module::ALL));
    EXPECT_TRUE(game->setMusicVolume(0.3f));
    EXPECT_FLOAT_EQ(sound->getHandleGroupVol(snd::Module::MUSIC), 0.3f);
    game->m_effectsVolume = 0.2f;
    ASSERT_TRUE(user->getProfile()->applyProfileSettings());
    ASSERT_TRUE(frame());
    EXPECT_FLOAT_EQ(sound->getHandleGroupVol(snd::Module::EFFECTS), 0.2f);
    EXPECT_TRUE(shutDown());
  }
  setenv("XDG_DATA_HOME", oldDocs.c_str(), 1);
}

TEST(EngineAppAverage, RunningAveragesWeighTheNewFrameOneFiftieth) {
  struct Case {
    uint32_t average;
    int64_t elapsed;
    uint32_t result;
  };
  const Case kCases[] = {
      {0, 5000, 100},              // the first frame: a fiftieth of its time
      {100, 100, 100},             // a steady time stays
      {1000, 0, 980},              // truncated
      {0, 0x100000000LL + 50, 1},  // only the low 32 bits count
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.elapsed);
    EXPECT_EQ(enApplication::s_average(c.average, c.elapsed), c.result);
  }
}

}  // namespace
