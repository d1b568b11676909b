// The saved 256 city of year 10 (the city `tw-sim soak` grows with 256
// cells, ten years and seed 1: day_frames.sh grows it and gives it as
// --saved-city=FILE) played in the game at the top speed in real time (the
// frame timer's 1/30 s, the loads not waited for, each day spread over
// frames as a player's is) with every frame drawn, under a desktop or
// xvfb-run. Each run opens a window of its own (its driver's compiled
// programs start empty, its cache folder fresh), boots the game over a fresh
// documents folder holding the save, loads it through Load City, chooses the
// top speed and plays to 2 April 1910 (day 3744: three month starts, thirteen
// week starts). The figure is the main thread's processor time of each drawn
// frame (the city's step and the drawing; the machine's load does not
// inflate it), by what the frame steps:
// - the frames of the first week start after the load (first_week_*);
// - the frames of plain days, of week starts and of month starts (a year
//   start counts as a month start): the median, the 90th percentile and
//   the worst of each;
// - beside them the anchor: the frames that step no day (nostep_*);
// - frames over 16 ms of each kind (over16_*), and the variants the
//   renderer asked the driver for after the load, in any run (new_variants:
//   each one a program the driver compiled mid-frame).
// The machine's load average is printed before and after.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "bench/BenchMain.h"
#include "bench/BenchStats.h"
#include "game/city/tarnwick_gocity.h"
#include "game/shell/tarnwick_application.h"
#include "game/shell/tarnwick_cityprobe.h"
#include "game/view/tarnwick_vocity.h"
#include "gfx/gfxRenderer.h"
#include "gfx_ogl_es/gfxRenderState_OGL_ES.h"
#include "linux_main/CityScriptWorld.h"
#include "platform_linux/host/sdl/iPhoneAppDelegate.h"
#include "platform_linux/host/sdl/iPhoneInputScript.h"
#include "platform_linux/host/sdl/iPhoneSDLView.h"
#include "platform_linux/iPhoneRandomSeed.h"

namespace {

namespace fs = std::filesystem;

const fs::path kScratch = fs::temp_directory_path() / "tw_bench_dayframes";
const char* s_savedCity = nullptr;
constexpr unsigned kLastDay = 3744;  // 2 April 1910 (day 1 is 1 January 1900)

// Past the first-run notice to Load City, the only save opened (1 January
// 1910, day 3653), its view idle, then the speed menu's top speed.
const char* const kInput =
    "10 wait screen FirstRun\n11 touch began 240 245\n13 touch ended 240 245\n"
    "20 wait screen MainMenu\n21 touch began 104 244\n23 touch ended 104 244\n"
    "30 wait screen Load\n40 touch began 160 60\n42 touch ended 160 60\n"
    "50 touch began 395 67\n52 touch ended 395 67\n"
    "60 wait screen City\n61 wait idle\n"
    "100 touch began 425 11\n102 touch ended 425 11\n140 touch began 427 145\n142 touch ended 427 145\n"
    "150 wait idle\n";

enum Kind { kNoStep, kDay, kWeek, kMonth, kKinds };
const char* const kKindNames[kKinds] = {"nostep", "day", "week", "month"};

std::string loadAverage() {
  char text[64] = {};
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (!std::fgets(text, sizeof text, f)) text[0] = 0;
    std::fclose(f);
  }
  std::string s(text);
  // The first three figures.
  size_t at = 0;
  for (int i = 0; i < 3 && at != std::string::npos; ++i) at = s.find(' ', at + 1);
  return s.substr(0, at);
}

gfxRenderState_OGL_ES* renderState() {
  gfxRenderer* r = Tarnwick::GameRenderer();
  return r ? hxCast<gfxRenderState_OGL_ES>(r->getRenderState()) : nullptr;
}

struct Run {
  std::vector<double> cpu[kKinds];
  double firstWeekWorst = 0.0;
  size_t newVariants = 0;
  std::string error;
};

// One run: a window of its own, the game booted over a fresh documents
// folder holding the save, loaded, then played frame by frame to kLastDay.
Run play(int index) {
  Run run;
  const fs::path home = kScratch / ("run" + std::to_string(index));
  fs::remove_all(home);
  const fs::path saves = home / "data" / "tarnwick" / "savegames" / "Player";
  fs::create_directories(saves);
  fs::create_directories(home / "cache");
  std::error_code ec;
  fs::copy_file(s_savedCity, saves / "tarnwick_6f1c2a9e-3b4d-4e8f-9a1b-2c3d4e5f6a7b.sav", ec);
  if (ec) {
    run.error = "the save cannot be copied: " + ec.message();
    return run;
  }
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
  iPhoneSDLView::Options view;
  if (!iPhoneSDLView::s_open(view, run.error)) return run;
  iphone_setRandomSeed(1);
  iPhoneInputScript input;
  CityScriptWorld world;
  if (!input.parse(kInput, run.error)) {
    iPhoneSDLView::s_close();
    return run;
  }
  input.setWorld(&world);
  input.setDrawAll(true);
  Tarnwick::Application* app = new Tarnwick::Application();
  app->setTitlePrefix("tarnwick_bench");
  app->initLogger(false, false);
  if (!app->initMemory(s_MemoryBlocks, MEM_CATEGORY_COUNT)) {
    app->destroy();
    iPhoneSDLView::s_close();
    run.error = "no memory categories";
    return run;
  }
  {
    iPhoneAppDelegate::Options options;
    // Real time: the frame timer's 1/30 s deadlines, the loads not waited
    // for, so the city spreads each day over frames as it does for a player.
    options.frames = 60000;
    options.script = &input;
    iPhoneAppDelegate d(options);
    d.applicationDidFinishLaunching();
    bool ready = false;
    while (!(ready = input.finished() && Tarnwick::g_vocity && Tarnwick::g_vocity->getCity()))
      if (!d.step()) break;
    if (!ready) run.error = "the city never opened at the top speed";
    Tarnwick::goCity* city = ready ? Tarnwick::g_vocity->getCity() : nullptr;
    gfxRenderState_OGL_ES* rs = renderState();
    const size_t variantsAtLoad = rs ? rs->getVariants().size() : 0;
    bool firstWeekSeen = false, inFirstWeek = false;
    while (city && Tarnwick::CityDay(city) < kLastDay) {
      const bool pending = city->IsDayPending();
      const unsigned before = city->GetSimDate().DayNumber();
      const double start = benchThreadCpuMs();
      if (!d.step()) {
        run.error = "the game ended before the last day";
        break;
      }
      const double ms = benchThreadCpuMs() - start;
      city = Tarnwick::g_vocity ? Tarnwick::g_vocity->getCity() : nullptr;
      if (!city) break;
      const cRZDate date = city->GetSimDate();
      Kind kind = kNoStep;
      if (pending || date.DayNumber() != before)
        kind = date.DayOfMonth() == 1 ? kMonth : date.WeekDay() == 1 ? kWeek : kDay;
      run.cpu[kind].push_back(ms);
      // The first week start's frames: from the frame that begins it to
      // the one that ends it.
      if (kind == kWeek && !firstWeekSeen) inFirstWeek = firstWeekSeen = true;
      else if (kind != kWeek) inFirstWeek = false;
      if (inFirstWeek) run.firstWeekWorst = std::max(run.firstWeekWorst, ms);
    }
    if (rs) run.newVariants = rs->getVariants().size() - variantsAtLoad;
    d.requestTermination();
    while (d.step()) {
    }
    d.applicationWillTerminate();
  }
  iPhoneSDLView::s_close();
  return run;
}

// A run in a process of its own (forked before any window or driver
// exists, as a player's game starts), its figures read back through a pipe.
Run playApart(int index) {
  Run run;
  int ends[2];
  if (pipe(ends) != 0) {
    run.error = "no pipe";
    return run;
  }
  std::fflush(nullptr);  // the run's process starts with nothing of ours to write
  const pid_t child = fork();
  if (child == 0) {
    close(ends[0]);
    const Run r = play(index);
    std::string text;
    char line[64];
    for (int k = 0; k < kKinds; ++k)
      for (double ms : r.cpu[k]) {
        std::snprintf(line, sizeof line, "%d %.4f\n", k, ms);
        text += line;
      }
    std::snprintf(line, sizeof line, "first %.4f\nvariants %zu\n", r.firstWeekWorst, r.newVariants);
    text += line;
    if (!r.error.empty()) text += "error " + r.error + "\n";
    size_t at = 0;
    while (at < text.size()) {
      const ssize_t n = write(ends[1], text.data() + at, text.size() - at);
      if (n <= 0) break;
      at += size_t(n);
    }
    _exit(0);
  }
  close(ends[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
  close(ends[0]);
  int status = 0;
  if (child > 0) waitpid(child, &status, 0);
  size_t at = 0;
  bool ended = false;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    if (!line.compare(0, 6, "error ")) run.error = line.substr(6);
    else if (!line.compare(0, 6, "first ")) run.firstWeekWorst = std::atof(line.c_str() + 6);
    else if (!line.compare(0, 9, "variants ")) run.newVariants = size_t(std::atol(line.c_str() + 9)), ended = true;
    else if (const int k = std::atoi(line.c_str()); k >= 0 && k < kKinds && line.size() > 2)
      run.cpu[k].push_back(std::atof(line.c_str() + 2));
  }
  if (!ended && run.error.empty()) run.error = "the run's process ended without its figures";
  return run;
}

double worst(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); }

void BM_DayFrames(benchmark::State& state) {
  if (!s_savedCity) {
    state.SkipWithError("give the save: --saved-city=FILE (day_frames.sh grows it)");
    return;
  }
  std::printf("load average before: %s\n", loadAverage().c_str());
  std::vector<double> all[kKinds], firstWeeks;
  size_t newVariants = 0;
  int runs = 0;
  for (auto _ : state) {
    Run run = playApart(runs++);
    if (!run.error.empty()) {
      state.SkipWithError(run.error.c_str());
      return;
    }
    for (int k = 0; k < kKinds; ++k) all[k].insert(all[k].end(), run.cpu[k].begin(), run.cpu[k].end());
    firstWeeks.push_back(run.firstWeekWorst);
    newVariants = std::max(newVariants, run.newVariants);
    std::printf("run %d: first week start %.1f ms; worst day %.1f, week %.1f, month %.1f, no step %.1f ms\n", runs,
                run.firstWeekWorst, worst(run.cpu[kDay]), worst(run.cpu[kWeek]), worst(run.cpu[kMonth]),
                worst(run.cpu[kNoStep]));
  }
  std::printf("load average after: %s\n", loadAverage().c_str());
  state.counters["first_week_worst_cpu_ms"] = worst(firstWeeks);
  state.counters["first_week_median_cpu_ms"] = benchMedianMs(firstWeeks);
  for (int k = 0; k < kKinds; ++k) {
    const std::string name = kKindNames[k];
    state.counters[name + "_frames"] = double(all[k].size());
    state.counters[name + "_over16"] = double(std::count_if(all[k].begin(), all[k].end(), [](double ms) { return ms > 16.0; }));
    state.counters[name + "_worst_cpu_ms"] = worst(all[k]);
    state.counters[name + "_median_cpu_ms"] = benchMedianMs(all[k]);
    state.counters[name + "_p90_cpu_ms"] = benchPercentileMs(all[k], 90);
  }
  state.counters["new_variants"] = double(newVariants);
}
BENCHMARK(BM_DayFrames)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  s_savedCity = benchTakeOption(argc, argv, "--saved-city=");
  return benchRun(argc, argv);
}
