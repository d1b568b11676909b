// Boot to the first frame of the main menu (run under a desktop or
// xvfb-run; frames back to back): the city game's application started on the
// shipped data, stepped until the screen machine's current state is the main
// menu with its window drawn steadily, over a fresh documents folder each
// time (the second start of a profile: the first-run notice is behind it).
// Anchor: the same application and context on a bundle whose screen machine
// has one window state with an empty window, stepped until it shows. Goal: under 2 s on two cores.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/context/enContext.h"
#include "engine/ui/uiHierarchy.h"
#include "engine/ui/uiWindow.h"
#include "engine/window/WindowState.h"
#include "game/shell/tarnwick_application.h"
#include "platform/state/StateMachine.h"
#include "platform_linux/host/sdl/iPhoneAppDelegate.h"
#include "platform_linux/host/sdl/iPhoneSDLView.h"

namespace {

namespace fs = std::filesystem;

const fs::path kScratch = fs::temp_directory_path() / "tw_bench_boot";

// True once the screen machine stands in `state` with its window drawn and
// its show transition over.
enContext* findContext(objNode* node) {
  for (objNode* c = node ? node->getChildren() : nullptr; c; c = c->getNext()) {
    if (enContext* context = hxCast<enContext>(c)) return context;
    if (enContext* context = findContext(c)) return context;
  }
  return nullptr;
}

bool showing(const char* state) {
  enContext* context = findContext(g_app);
  uiHierarchy* hierarchy = context ? context->getHierarchy() : nullptr;
  StateMachine* machine = hierarchy ? hierarchy->getStateMachine() : nullptr;
  State* current = machine ? machine->getCurrentState() : nullptr;
  if (!current || std::strcmp(current->getName(), state) != 0) return false;
  const WindowState* ws = hxCast<WindowState>(current);
  const uiWindow* window = ws ? ws->getWindow() : nullptr;
  if (!ws) return current->getPhase() == State::PHASE_RUN;
  return window && window->isRendered() && !window->isShowEffectPlaying();
}

// One boot on the bundle `data` until `state` shows; false when the program
// ended first.
bool boot(const fs::path& data, const char* state) {
  setenv("TARNWICK_DATA", data.c_str(), 1);
  Tarnwick::Application* app = new Tarnwick::Application();
  app->setTitlePrefix("tarnwick_bench");
  app->initLogger(false, false);
  if (!app->initMemory(s_MemoryBlocks, MEM_CATEGORY_COUNT)) {
    app->destroy();
    return false;
  }
  bool shown = false;
  {
    iPhoneAppDelegate::Options options;
    options.fixedStep = true;
    options.frames = 3000;
    iPhoneAppDelegate delegate(options);
    delegate.applicationDidFinishLaunching();
    while (!(shown = showing(state)) && delegate.step()) {
    }
    if (shown) delegate.requestTermination();
    while (delegate.step()) {
    }
    delegate.applicationWillTerminate();
  }
  return shown;
}

// Each timed boot is a profile's second start: an untimed first one, over a
// fresh documents folder, stops at `first` (the welcome note of the game).
void run(benchmark::State& state, const fs::path& data, const char* first, const char* target) {
  iPhoneSDLView::Options view;
  std::string error;
  if (!iPhoneSDLView::s_open(view, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(kScratch / "home");
    setenv("XDG_DATA_HOME", (kScratch / "home").c_str(), 1);
    const bool prepared = boot(data, first);
    state.ResumeTiming();
    if (!prepared) {
      state.SkipWithError("the first start never showed its screen");
      break;
    }
    if (!boot(data, target)) {
      state.SkipWithError("the screen never showed");
      break;
    }
  }
  iPhoneSDLView::s_close();
}

void BM_BootToMenu_Ours(benchmark::State& state) { run(state, TW_DATA, "FirstRun", "MainMenu"); }
BENCHMARK(BM_BootToMenu_Ours)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BootToMenu_Anchor(benchmark::State& state) {
  const fs::path data = kScratch / "anchor" / "data";
  fs::create_directories(data);
  std::ofstream(data / "appsetup.gvf") << "enApplication::AppSetup { Config = \"IPHONE\"; RequireDefaultProfile = true; }\n";
  std::ofstream(data / "app.gvf") << "enCoreModule CoreModule { Tarnwick::Context MainContext { GfxDriver = \"gfxDriver_OGL_ES\"; "
                                     "Hierarchy = ~data/hierarchy.gvf; } }\n";
  std::ofstream(data / "hierarchy.gvf") << "uiHierarchy Screens { StateMachine = ~data/screens.gvf; "
                                           "enViewOrthoUI { Viewport = [0.0, 0.0, 480.0, 320.0]; } }\n";
  std::ofstream(data / "screens.gvf") << "StateMachine Screens { InitialState = \"Main\"; "
                                         "WindowState Main { Window = ~data/main.gvf; } }\n";
  std::ofstream(data / "main.gvf") << "uiWindow Main { RequireProfile = false; Width = 480.0; Height = 320.0; }\n";
  fs::copy_file(fs::path(TW_DATA) / "translations.str", data / "translations.str", fs::copy_options::overwrite_existing);
  run(state, data, "Main", "Main");
}
BENCHMARK(BM_BootToMenu_Anchor)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
