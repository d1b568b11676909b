// The engine application's two frames on a scripted city: the core module
// runs a day of a 64-cell city each frame (zones, a road and a power plant
// laid by a growth script), on the main thread or, pipelined, on its own
// thread while the frame before is drawn; the two runs save the same city
// byte for byte (but for the unique id each save draws).
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>

#include "engine/app/enApplication.h"
#include "engine/app/enCoreModule.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "game/zone/tarnwick_growrun.h"
#include "platform/module/ThreadModule.h"
#include "platform/profile/Profile.h"
#include "platform/system/TimeFrame.h"
#include "platform_linux/iPhonePaths.h"
#include "platform_linux/iPhoneRandomSeed.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;
using namespace Tarnwick;

namespace {

// A module of the core module: each frame the script's moves of the day,
// then the day.
class PipelinedCityDriver : public Module {
  HX_CLASS(PipelinedCityDriver)
public:
  bool _doExecute() const override { return true; }
  bool _execute(float) override {
    if (!run || !sim || !days || !run->RunMoves(*days) || !sim->RunDays(1)) return false;
    ++*days;
    if (std::this_thread::get_id() != mainThread) ++*daysOffMain;
    return true;
  }
  HeadlessCity* sim = nullptr;
  GrowRun* run = nullptr;
  // The days run, and those run on another thread than the main one, kept
  // by the test (a failed frame ends the application and the driver).
  unsigned* days = nullptr;
  unsigned* daysOffMain = nullptr;
  std::thread::id mainThread = std::this_thread::get_id();
};

unsigned long long s_pipelinedNow = 1000000;
unsigned long long pipelinedClock() { return s_pipelinedNow; }

}  // namespace

HX_CLASS_IMPL(PipelinedCityDriver, Module) {}

namespace {

constexpr int kFrames = 24;
const char* const kScript =
    "0 sea 20\n"
    "0 terrain 0 0 64 64 30\n"
    "0 lay road 2 10 61 10\n"
    "0 zone ResLow 3 11 19 19\n"
    "0 build data/game/buildings/power/coal_power_plant.gvf 4 2\n"
    "4 zone ComLow 20 11 30 19\n"
    "9 zone IndLow 32 11 44 19\n";

// A bundle of the game's data whose core module has one context on the null
// graphics driver.
std::string makeBundle() {
  const fs::path bundle = twtest::freshDir("pipelined_bundle");
  const fs::path data = fs::absolute(twtest::dataDir());
  fs::create_directories(bundle / "data");
  for (const fs::directory_entry& e : fs::directory_iterator(data))
    if (e.path().filename() != "app.gvf") fs::create_symlink(e.path(), bundle / "data" / e.path().filename());
  std::ofstream(bundle / "data" / "app.gvf") << "enCoreModule CoreModule\n{\n"
                                                "\tenContext MainContext { Caption = \"Pipelined\"; "
                                                "GfxDriver = \"gfxDriver_Null\"; }\n}\n";
  return (bundle / "data").string();
}

// The city saved after kFrames frames of the application, pipelined or not;
// empty (with a failure) when a step fails.
std::string runCity(const std::string& data, bool pipelined, const std::string& save) {
  char cwd[4096];
  const std::string oldCwd = getcwd(cwd, sizeof(cwd)) ? cwd : ".";
  const char* named = std::getenv("TARNWICK_DATA");
  const std::string oldData = named ? named : "";
  setenv("TARNWICK_DATA", data.c_str(), 1);
  iphone_setRandomSeed(1);
  g_systemFrame.clock = &pipelinedClock;
  g_mtEnabled = pipelined;
  std::string saved;

  enApplication* app = new enApplication();
  app->setDisableMultipleThreads(!pipelined);
  app->setFullTitle("Pipelined");
  app->setLanguageOverride("ENGLISH");
  bool done = false;
  bool ok = app->initLogger(false, false) && app->singleFrame(done) && !done && app->getCoreModule();
  EXPECT_TRUE(ok) << "start-up";
  if (ok) {
    enCoreModule* core = app->getCoreModule();
    EXPECT_EQ(core->hasWorker(), pipelined);
    Profile::s_saveGameMinTime = 0;
    HeadlessCity sim;
    GrowRun run(sim);
    ok = run.Load(kScript) && sim.Create(64, kAfricanSwallow, 7);
    EXPECT_TRUE(ok) << sim.error() << run.error();
    PipelinedCityDriver* driver = new PipelinedCityDriver;
    driver->sim = &sim;
    driver->run = &run;
    unsigned days = 0, daysOffMain = 0;
    driver->days = &days;
    driver->daysOffMain = &daysOffMain;
    ok = ok && core->_addChild(driver, nullptr);
    for (int frame = 0; ok && frame < kFrames; ++frame) {
      s_pipelinedNow += 33334;
      ok = app->singleFrame(done) && !done;
      EXPECT_TRUE(ok) << "frame " << frame << ": " << sim.error() << run.error();
    }
    EXPECT_EQ(days, unsigned(kFrames));
    // Pipelined, the core module's thread runs every frame's update.
    EXPECT_EQ(daysOffMain, pipelined ? unsigned(kFrames) : 0u);
    if (ok && sim.Save(save.c_str())) {
      std::ifstream in(save, std::ios::binary);
      saved.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_FALSE(saved.empty()) << sim.error();
    if (ok) driver->destroy();  // else gone with the application, which a failed frame ended
    sim.Destroy();
  }
  app->setFrameState(sysModule::FRAME_TERMINATE);
  app->singleFrame(done);
  app->_terminate();
  app->shutdownMemory();
  app->destroy();
  g_mtEnabled = false;
  g_systemFrame.clock = nullptr;
  if (chdir(oldCwd.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << oldCwd;
  if (oldData.empty()) unsetenv("TARNWICK_DATA");
  else setenv("TARNWICK_DATA", oldData.c_str(), 1);
  return saved;
}

// Each city runs in a process of its own, this program started again on
// this case: the city's data keeps numbers from one city to the next in a
// process, so that a second city in the same process saves other bytes.
std::string runCityAlone(const std::string& data, bool pipelined, const std::string& save) {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (n <= 0) return "";
  self[n] = 0;
  const char* mode = pipelined ? "pipelined" : "single";
  // A scratch folder of its own: a test program empties its scratch folder.
  const std::string command = std::string("env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX TW_PIPELINED_RUN=") + mode +
                              " TW_TEST_TMP='" + save + ".scratch' TW_PIPELINED_DATA='" + data +
                              "' TW_PIPELINED_SAVE='" + save + "' '" + self +
                              "' --gtest_brief=1 --gtest_filter=PipelinedFrame.ACityRunOnOneThreadOrPipelinedSavesTheSame";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(save, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The header's unique id is drawn afresh for every save: the one thing
  // two saves of one city differ in.
  static const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
  std::smatch m;
  EXPECT_TRUE(std::regex_search(bytes, m, uuid)) << save;
  if (!m.empty()) bytes.replace(size_t(m.position(0)), size_t(m.length(0)), size_t(m.length(0)), '0');
  return bytes;
}

TEST(PipelinedFrame, ACityRunOnOneThreadOrPipelinedSavesTheSame) {
  if (const char* mode = std::getenv("TW_PIPELINED_RUN")) {
    // The run of one city, started by the case below.
    const char* data = std::getenv("TW_PIPELINED_DATA");
    const char* save = std::getenv("TW_PIPELINED_SAVE");
    ASSERT_TRUE(data && save);
    EXPECT_FALSE(runCity(data, std::strcmp(mode, "pipelined") == 0, save).empty());
    return;
  }
  const std::string data = makeBundle();
  const std::string dir = twtest::freshDir("pipelined_saves");
  const std::string single = runCityAlone(data, false, dir + "/single.sav");
  const std::string pipelined = runCityAlone(data, true, dir + "/pipelined.sav");
  ASSERT_FALSE(single.empty());
  EXPECT_EQ(single.size(), pipelined.size());
  EXPECT_TRUE(single == pipelined);
}

}  // namespace
