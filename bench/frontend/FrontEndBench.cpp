// The windows around the game: the saved-city list's loader thread (from
// Init to the last queued row) over 200 saves beside reading the same
// headers in a plain loop, and the starter list of seven scenarios.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "engine/context/enContext.h"
#include "engine/ui/uiList.h"
#include "engine/ui/uiSelectItem.h"
#include "game/shell/tarnwick_profiledata.h"
#include "game/shell/tarnwick_session.h"
#include "game/window/tarnwick_loadwindow.h"
#include "game/window/tarnwick_newgamewindow.h"
#include "platform/file/File.h"
#include "platform/gv/gvFile.h"
#include "platform/gv/gvFileFactory.h"
#include "platform/profile/ProfileList.h"
#include "platform/profile/Profile_iPhone.h"
#include "platform/reflect/Namespace.h"
#include "platform/user/User.h"
#include "platform_linux/iPhonePaths.h"

using namespace Tarnwick;

namespace {

constexpr int kSaves = 200;
constexpr int kScenarios = 7;

// The setup the benchmarks share: a scratch data directory, a user with a profile, 200 saves and a
// scenario list naming the first seven of them. The order in the constructor matters, as each step
// uses what the ones before it set up.
struct Env {
  objTree* app = nullptr;
  User* user = nullptr;
  ProfileList* list = nullptr;
  Profile* profile = nullptr;
  gvFileFactory* files = nullptr;
  HX_FILE_REF scenarioList = kNoFile;

  Env() {
    const std::string home = (std::filesystem::temp_directory_path() / "tarnwick_bench_frontend").string();
    // Clears what an earlier run left, so that the list holds exactly the saves made below.
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    // Has to be set before the user directories are set up, so that the saves land in the scratch
    // directory.
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    // The final 0 leaves a TARNWICK_LOG that is already in the environment as it is.
    setenv("TARNWICK_LOG", "none", 0);
    iphone_setupUserDirectories();
    Namespace::initialize();
    File::initialize(false);
    gvFile::Initialize();
    files = new gvFileFactory;
    Profile::s_saveGameMinTime = 0;
    // Finds the application by climbing to the root, which is why the user and the profile list
    // are hung under app. Both hooks are installed before any profile is made.
    Profile_iPhone::setFindApplication([](const objNode* n) {
      while (n->getParent()) n = n->getParent();
      return const_cast<objNode*>(n);
    });
    Profile_iPhone::setAllocProfileData([](objNode*) -> Profile::Data* { return new ProfileData; });
    app = new objTree;
    user = new User(0);
    app->_addChild(user, nullptr);
    list = new ProfileList;
    app->_addChild(list, nullptr);
    // The list gives the user a default profile first; the next line then fetches it.
    list->setDefaultProfile();
    profile = user->getProfile();

    std::string scenarios = "Tarnwick::ScenarioList starters {\n";
    for (int i = 0; i < kSaves; ++i) {
      Tarnwick::Session::GameData* header = new Tarnwick::Session::GameData;
      header->m_population = i * 100;
      header->m_dateString = ValueData::dupString("1 Jan 1950", MEM_MAIN);
      char id[37];
      // Copied because the id is needed for the scenario's file name after the header is
      // destroyed. The buffer holds 36 characters and the terminator, the same size the anchor
      // uses.
      std::snprintf(id, sizeof id, "%s", header->getUniqueGameId());
      objTree* game = new objTree;
      profile->savegameWrite(0, header, game, id);
      header->destroy();
      game->destroy();
      // One save at a time: wait for the save thread's result.
      for (int k = 0; k < 2000 && Profile::isSaveThreadBusy(); ++k) {
        // Updating the list while waiting lets it take up the thread's result. The wait is bounded
        // at 2,000 turns of at least 200 microseconds, about 0.4 s for a save.
        list->update(0.001f);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      // One more update for a result that came in after the last turn of the loop, or before the
      // loop made any turn.
      list->update(0.001f);
      if (i < kScenarios)
        scenarios += std::string("Tarnwick::Scenario s") + std::to_string(i) + " { ScenarioFile = ~" +
                     profile->getSavegameFilename(0, id) + "; }\n";
    }
    scenarios += "}\n";
    const std::string path = home + "/starters.gvf";
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(scenarios.data(), 1, scenarios.size(), f);
    std::fclose(f);
    scenarioList = File::registerFilename(path.c_str(), true);
  }
};

// Built on the first call. Each benchmark calls it ahead of its timed loop, so writing the saves
// is never part of a measurement.
Env& env() {
  static Env e;
  return e;
}

// Runs a window's updates until its loader is done. A step of zero moves no time forward, and the
// yield gives the loader thread a chance to run. There is no time limit: a loader that never
// finished would hang the benchmark.
template <class W>
void drain(W* window) {
  while (window->isLoading()) {
    window->_update(0.0f);
    std::this_thread::yield();
  }
}

void BM_SavedCityList_Ours(benchmark::State& state) {
  Env& e = env();
  enContext* context = new enContext;
  LoadWindow* window = new LoadWindow;
  context->_addChild(window, nullptr);
  // The list is in place before Init so that the window has somewhere to put its rows.
  uiList* rows = new uiList;
  window->_addChild(rows, nullptr);
  StateEvent ev;
  ev.user = e.user;
  for (auto _ : state) {
    // The same window is loaded again in every iteration; drain has to finish first so that two
    // loads do not overlap.
    window->Init(&ev);
    drain(window);  // rows taken as they arrive, one per update as in the game
  }
  state.counters["saves"] = kSaves;
  context->destroy();
}
BENCHMARK(BM_SavedCityList_Ours)->Unit(benchmark::kMillisecond);

void BM_SavedCityList_Anchor(benchmark::State& state) {
  Env& e = env();
  for (auto _ : state) {
    int count = 0;
    // Called twice: with no buffer it gives the count, and then it fills an array of that size.
    e.profile->savegameEnumerateUniqueIds(0, nullptr, count);
    char(*ids)[37] = new char[count][37];
    e.profile->savegameEnumerateUniqueIds(0, ids, count);
    int read = 0;
    for (int i = 0; i < count; ++i) {
      objNode* header = nullptr;
      // Asking for the header makes the call read it from the save. The caller then owns it and
      // destroys it, or each iteration would leave 200 headers behind.
      if (e.profile->savegameExists(0, ids[i], &header)) ++read;
      if (header) header->destroy();
    }
    delete[] ids;
    benchmark::DoNotOptimize(read);
  }
  state.counters["saves"] = kSaves;
}
BENCHMARK(BM_SavedCityList_Anchor)->Unit(benchmark::kMillisecond);

void BM_StarterList_Ours(benchmark::State& state) {
  Env& e = env();
  enContext* context = new enContext;
  NewGameWindow* window = new NewGameWindow;
  // Set before Init, which loads the scenarios this file names.
  window->m_scenarioListFile = e.scenarioList;
  context->_addChild(window, nullptr);
  window->_addChild(new uiList, nullptr);
  StateEvent ev;
  ev.user = e.user;
  for (auto _ : state) {
    window->Init(&ev);
    // The iteration ends when the loader is done, so the time covers the whole load, as for the
    // saved cities.
    drain(window);
  }
  state.counters["scenarios"] = kScenarios;
  context->destroy();
}
BENCHMARK(BM_StarterList_Ours)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
