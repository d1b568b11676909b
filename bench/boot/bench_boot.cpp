// Boot to the first frame of the main menu (run under a desktop or
// xvfb-run; frames back to back): the city game's application started on the
// shipped data, stepped until the screen machine's current state is the main
// menu with its window drawn steadily, over a fresh documents folder each
// time (the second start of a profile: the first-run notice is behind it).
// Anchor: the same application and context on a bundle whose screen machine
// has one window state with an empty window, stepped until it shows. Goal: under 2 s on two cores.
// Also: the 128 starter city opened from the starter list (a robot presses
// Load) to its first full picture (the city view idle), goal under 2 s; and
// the frame time of the e2e run's city (tests/fixtures/game/e2e) at day 120,
// running at the top speed (the median is the figure); and the frame of the
// 128 starter city, every frame drawn, on one thread beside the pipelined
// frame (the program's --multi-threaded).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "audx_output_sdl.h"
#include "engine/context/enContext.h"
#include "engine/ui/uiHierarchy.h"
#include "engine/ui/uiWindow.h"
#include "engine/window/WindowState.h"
#include "game/shell/tarnwick_application.h"
#include "game/shell/tarnwick_cityprobe.h"
#include "game/view/tarnwick_vocity.h"
#include "linux_main/CityScriptWorld.h"
#include "platform/module/ThreadModule.h"
#include "platform/state/StateMachine.h"
#include "platform_linux/host/sdl/iPhoneAppDelegate.h"
#include "platform_linux/host/sdl/iPhoneInputScript.h"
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

// --- A city opened, a city played ---------------------------------------------

using Clock = std::chrono::steady_clock;

// The application of one run on the bundle `data` (its documents folder
// fresh), stepped by `drive` on its delegate, with the pipelined frame when
// `pipelined` is set; false when it could not start.
template <class Drive>
bool play(const fs::path& data, iPhoneAppDelegate::Options options, Drive drive, bool pipelined = false) {
  fs::remove_all(kScratch / "home");
  setenv("XDG_DATA_HOME", (kScratch / "home").c_str(), 1);
  setenv("TARNWICK_DATA", data.c_str(), 1);
  Tarnwick::Application* app = new Tarnwick::Application();
  app->setTitlePrefix("tarnwick_bench");
  app->initLogger(false, false);
  if (!app->initMemory(s_MemoryBlocks, MEM_CATEGORY_COUNT)) {
    app->destroy();
    return false;
  }
  // As the program's --multi-threaded does, before start-up.
  app->setDisableMultipleThreads(!pipelined);
  g_mtEnabled = pipelined;
  options.fixedStep = true;
  {
    iPhoneAppDelegate delegate(options);
    delegate.applicationDidFinishLaunching();
    drive(delegate);
    delegate.requestTermination();
    while (delegate.step()) {
    }
    delegate.applicationWillTerminate();
  }
  g_mtEnabled = false;
  return true;
}

// Steps until done() holds; false when the program ended first.
template <class Done>
bool stepUntil(iPhoneAppDelegate& delegate, Done done) {
  while (!done())
    if (!delegate.step()) return false;
  return true;
}

bool cityIdle() { return Tarnwick::CityViewIdle(Tarnwick::g_vocity); }

// A bundle that is the shipped one but for a starter list holding only the
// 128 starter city.
fs::path starterBundle() {
  const fs::path data = kScratch / "starter" / "data";
  fs::remove_all(data.parent_path());
  fs::create_directories(data / "scenarios");
  for (const auto& e : fs::directory_iterator(TW_DATA))
    if (e.path().filename() != "scenarios") fs::create_directory_symlink(e.path(), data / e.path().filename());
  for (const auto& e : fs::directory_iterator(fs::path(TW_DATA) / "scenarios"))
    if (e.path().filename() != "starters.gvf") fs::create_symlink(e.path(), data / "scenarios" / e.path().filename());
  std::ifstream in(fs::path(TW_DATA) / "scenarios" / "starters.gvf");
  std::stringstream text;
  text << in.rdbuf();
  const std::string all = text.str();
  // The list's head, then the greystone entry alone.
  const size_t first = all.find("\tTarnwick::Scenario ");
  const size_t grey = all.find("\tTarnwick::Scenario greystone");
  const size_t next = all.find("\tTarnwick::Scenario ", grey + 1);
  std::ofstream(data / "scenarios" / "starters.gvf")
      << all.substr(0, first) << all.substr(grey, next == std::string::npos ? std::string::npos : next - grey)
      << (next == std::string::npos ? "" : "}\n");
  return data;
}

// A robot that opens the 128 starter city from the starter list, its file
// beside the starter bundle.
fs::path starterRobot() {
  const fs::path robot = kScratch / "starter" / "robot.gvf";
  std::ofstream(robot) << "enAutoplay Robot {\n"
                          "enAutoplay::StateNode { State = \"FirstRun\"; enAutoplay::StateNode::Command Continue { } }\n"
                          "enAutoplay::StateNode { State = \"MainMenu\"; enAutoplay::StateNode::Command StarterCities { } "
                          "enAutoplay::StateNode::Command Stay { } }\n"
                          "enAutoplay::StateNode { State = \"StarterCities\"; enAutoplay::StateNode::Command Load { } }\n"
                          "enAutoplay::StateNode { State = \"City\"; enAutoplay::StateNode::Command Stay { } }\n}\n";
  return robot;
}

// The window opened and the starter bundle and robot made for a run of the
// 128 starter city; false (the benchmark skipped) without a window.
bool openStarter(benchmark::State& state, fs::path& data, iPhoneAppDelegate::Options& options) {
  iPhoneSDLView::Options view;
  std::string error;
  if (!iPhoneSDLView::s_open(view, error)) {
    state.SkipWithError(error.c_str());
    return false;
  }
  data = starterBundle();
  options.frames = 6000;
  options.autoplay = starterRobot().string();
  return true;
}

// Each iteration a frame stepped, timed by hand.
void timeFrames(benchmark::State& state, iPhoneAppDelegate& d, std::vector<double>& frames) {
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (!d.step()) break;
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    frames.push_back(s);
    state.SetIterationTime(s);
  }
}

void reportMedian(benchmark::State& state, std::vector<double>& frames) {
  if (frames.empty()) return;
  std::nth_element(frames.begin(), frames.begin() + frames.size() / 2, frames.end());
  state.counters["median_ms"] = frames[frames.size() / 2] * 1000.0;
}

void BM_StarterCity128ToPicture_Ours(benchmark::State& state) {
  fs::path data;
  iPhoneAppDelegate::Options options;
  if (!openStarter(state, data, options)) return;
  for (auto _ : state) {
    bool opened = false;
    double seconds = 0.0;
    play(data, options, [&](iPhoneAppDelegate& d) {
      if (!stepUntil(d, [] { return showing("StarterCities"); })) return;
      const auto t0 = Clock::now();
      opened = stepUntil(d, cityIdle);
      seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    });
    if (!opened) {
      state.SkipWithError("the starter city never showed");
      break;
    }
    state.SetIterationTime(seconds);
  }
  iPhoneSDLView::s_close();
}
BENCHMARK(BM_StarterCity128ToPicture_Ours)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();

// Frames of the 128 starter city once its first picture shows, every frame
// drawn, on one thread or pipelined; the median frame is the figure.
void starterCityFrames(benchmark::State& state, bool pipelined) {
  fs::path data;
  iPhoneAppDelegate::Options options;  // no input script: every frame is drawn
  if (!openStarter(state, data, options)) return;
  std::vector<double> frames;
  bool shown = false;
  play(data, options, [&](iPhoneAppDelegate& d) {
    if (!(shown = stepUntil(d, cityIdle))) return;
    timeFrames(state, d, frames);
  }, pipelined);
  if (!shown) state.SkipWithError("the starter city never showed");
  reportMedian(state, frames);
  iPhoneSDLView::s_close();
}
void BM_StarterCityFrame_SingleThreaded(benchmark::State& state) { starterCityFrames(state, false); }
BENCHMARK(BM_StarterCityFrame_SingleThreaded)->Iterations(300)->Unit(benchmark::kMillisecond)->UseManualTime();
// The update of a frame on the core module's thread beside the drawing of the frame before.
void BM_StarterCityFrame_Pipelined(benchmark::State& state) { starterCityFrames(state, true); }
BENCHMARK(BM_StarterCityFrame_Pipelined)->Iterations(300)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_E2ECityFrameAtDay120_Ours(benchmark::State& state) {
  iPhoneSDLView::Options view;
  std::string error;
  if (!iPhoneSDLView::s_open(view, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  // The e2e player's script up to the city at day 120, without pictures.
  std::ifstream in(std::string(TW_FIXTURES) + "/game/e2e/city.input");
  std::string script, line;
  while (std::getline(in, line)) {
    if (line.find("screenshot") != std::string::npos) continue;
    script += line + "\n";
    if (line.find("wait day 120") != std::string::npos) break;
  }
  iPhoneInputScript input;
  if (!input.parse(script, error)) {
    state.SkipWithError(error.c_str());
    iPhoneSDLView::s_close();
    return;
  }
  CityScriptWorld world;
  input.setWorld(&world);
  input.setDrawAll(true);  // the frames timed are drawn, as the player's are
  iPhoneAppDelegate::Options options;
  options.frames = 20000;
  options.autoplay = std::string(TW_FIXTURES) + "/game/e2e/robot.gvf";
  options.script = &input;
  std::vector<double> frames;
  bool reached = false;
  play(TW_DATA, options, [&](iPhoneAppDelegate& d) {
    if (!(reached = stepUntil(d, [&] { return input.finished() && cityIdle(); }))) return;
    timeFrames(state, d, frames);
  });
  if (!reached) state.SkipWithError("the city never reached day 120");
  reportMedian(state, frames);
  iPhoneSDLView::s_close();
}
BENCHMARK(BM_E2ECityFrameAtDay120_Ours)->Iterations(300)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
