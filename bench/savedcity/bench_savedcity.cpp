// The game's frames on saved cities grown the way `tw-sim soak` grows them
// (the soak's plan, laid year by year, run month by month at the top speed
// with seed 1): a 128 city of year 5 and a 256 city of year 10, each saved
// and opened again from its save, in the fixture city window at 480 x 320 on
// the headless OpenGL ES context. For each city, in one run:
// - the idle frame (the median is the figure);
// - the frames after a pan release and after a wheel notch: one move, then
//   frames until every picture is redrawn; the worst of those frames, their
//   sum and the draw calls and texture binds they made (draws_per_move,
//   binds_per_move; the idle frame's binds are binds_per_frame, with the
//   sprite atlas's pages and images then);
// - a tool chosen as the city window chooses one, the view's ghosting kept
//   or turned on and off: the choice and the frames that redraw it;
// - a frame of the top speed: the city's step (a day, or a slice of a day
//   the view spreads over frames), then the frame that shows it; the worst
//   day frame, month start and new year are counters, and the most
//   processor time the main thread spent on the city's step in a frame of a
//   plain day (day_worst_cpu_ms, which the machine's load does not
//   inflate), of a week start (week_worst_cpu_ms), of a month or year start
//   (month_worst_cpu_ms) and of any frame (step_worst_cpu_ms);
// - a season recolour of the ground (what each day of a season change
//   does): the recolour alone and with the frame that shows it;
// - the anchor: the sprites the view shows replayed by a bare OpenGL ES
//   loop, quad by quad with the game's textures (BM_*_Anchor) and with each
//   run of one texture in one call (BM_*_AnchorRuns).
// - an insect plague on the 256 city, started from the menu: the worst frame
//   of its days (the day it strikes) and the simulation's part of it.
// --saved-city=FILE opens that save (the city `tw-sim soak` grows with the
// same side, years and seed, bench/savedcity/saved_city.sh) instead of
// growing the city in the set-up.
// One city a run: bench_savedcity --benchmark_filter=/128, then /256 (the
// second city's benchmarks in one run are skipped, saying so), and the
// plague in a run of its own (InsectPlague/256). Growing the 256 city takes
// the set-up about 20 s.
#include <benchmark/benchmark.h>

#include <GLES/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BenchBareSprites.h"
#include "BenchRuntimeDevice.h"
#include "bench/BenchMain.h"
#include "bench/BenchStats.h"
#include "game/city/tarnwick_gocity.h"
#include "game/core/tarnwick_constants.h"
#include "game/disaster/tarnwick_godisasterlayer.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "game/shell/tarnwick_soakrun.h"
#include "game/view/tarnwick_vocity.h"
#include "game/view/tarnwick_voterrainlayer.h"
#include "gfx/gfxModule.h"
#include "gfx/sprite/gfxSpriteAtlas.h"
#include "platform/memory/MemoryManager.h"
#include "platform_linux/Platform.h"
#include "support/city/twCityFixture.h"
#include "support/city/twCityWindow.h"

using namespace Tarnwick;

namespace {

constexpr unsigned kSeed = 1;
constexpr float kPanStep = 12.0f;
constexpr float kZoomStep = 0.25f;
const char* s_savedCity = nullptr;  // --saved-city: the save opened instead of a grown city

double msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// A line of /proc/self/status in megabytes ("VmRSS", "VmHWM"), or -1.
double statusMb(const char* key) {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1.0;
  char line[256];
  double mb = -1.0;
  const size_t n = std::strlen(key);
  while (std::fgets(line, sizeof line, f))
    if (!std::strncmp(line, key, n) && line[n] == ':') mb = std::atof(line + n + 1) / 1024.0;
  std::fclose(f);
  return mb;
}

// Where a load's time went: wall and processor milliseconds.
struct Spent {
  double ms = 0.0, cpuMs = 0.0, mainCpuMs = 0.0;
  std::chrono::steady_clock::time_point start;
  double cpuStart = 0.0, mainStart = 0.0;
  void begin() {
    start = std::chrono::steady_clock::now();
    cpuStart = benchProcessCpuMs();
    mainStart = benchThreadCpuMs();
  }
  void end() {
    ms += msSince(start);
    cpuMs += benchProcessCpuMs() - cpuStart;
    mainCpuMs += benchThreadCpuMs() - mainStart;
  }
};

// The memory categories and the device, made once for the run.
struct Device {
  MemoryManager memory{MEM_CATEGORY_COUNT};
  bool memoryReady = MemoryManager::initMemoryBlocks(s_MemoryBlocks, MEM_CATEGORY_COUNT);
  BenchRuntimeDevice device;
  std::string error;
  Device() {
    // The heap as the game sets it up.
    Platform::KeepHeapMapped();
    if (!memoryReady || !device.gfx) error = "no headless OpenGL ES context or no memory categories";
    else if (!(device.runtime = HeadlessCity::InitRuntime())) error = "the game runtime does not start";
    else
      std::printf("GL_RENDERER: %s\n", (const char*)glGetString(GL_RENDERER));
  }
};

// One grown city, saved, opened again and shown in the window.
struct SavedCity {
  int side;
  twcity::Scratch scratch{"bench-savedcity"};
  HeadlessCity sim;
  std::unique_ptr<twcity::FixtureFiles> files;
  twcity::CityWindow window{"bench_savedcity"};
  std::string error;
  // The save read as `tw-sim load` reads it (headless), and that with the
  // window opened on it until its first picture is drawn; the memory then.
  Spent headless, firstPicture;
  double rssMb = 0.0, peakMb = 0.0;

  SavedCity(Device& d, int side, int years) : side(side) {
    const auto start = std::chrono::steady_clock::now();
    if (!grow(years) || !openWindow(d)) return;
    std::printf("the %d city of year %d grown, saved and opened in %.1f s\n", side, years, msSince(start) / 1000.0);
  }

  // Grown in a city of its own, gone before the save is opened (the game
  // a window binds to is the one made while no other lives).
  bool grow(int years) {
    const std::string path = s_savedCity ? std::string(s_savedCity) : scratch.dir() + "/grown.sav";
    if (!s_savedCity) {
      HeadlessCity grower;
      if (scratch.dir().empty() || !grower.Create(unsigned(side), kAfricanSwallow, kSeed)) {
        error = "the scratch folder or the city cannot be made";
        return false;
      }
      SoakRun run(grower);
      std::string why;
      if (!run.Lay(why)) return fail(why);
      for (int m = 1; m <= years * 12; ++m) {
        if (m > 1 && (m - 1) % 12 == 0 && !run.LayYear((m - 1) / 12, why)) return fail(why);
        if (!run.RunMonths(1)) return fail(grower.error());
      }
      if (!grower.Save(path.c_str())) return fail(grower.error());
    }
    headless.begin();
    const bool loaded = sim.Load(path.c_str(), kAfricanSwallow);
    headless.end();
    if (!loaded) return fail(sim.error());
    std::printf("the %d city: %s, population %u\n", side, sim.headerDate().c_str(), unsigned(sim.headerPopulation()));
    return true;
  }

  bool openWindow(Device& d) {
    files = std::make_unique<twcity::FixtureFiles>(scratch.dir());
    firstPicture = headless;
    firstPicture.begin();
    const bool shown =
        window.open(d.device.module, d.device.gfx, scratch.dir(), files->statusSprite()) && window.redraw() > 0;
    glFinish();
    firstPicture.end();
    if (!shown || !window.settle()) return fail("the city window does not open and settle");
    rssMb = statusMb("VmRSS");
    peakMb = statusMb("VmHWM");
    return true;
  }

  bool fail(const std::string& why) {
    error = why;
    return false;
  }
};

Device* s_device = nullptr;
SavedCity* s_city = nullptr;

// The city of the side asked for, made at its first benchmark.
SavedCity* city(benchmark::State& state, int side) {
  if (!s_device) s_device = new Device();
  if (!s_device->error.empty()) {
    state.SkipWithError(s_device->error.c_str());
    return nullptr;
  }
  if (s_city && s_city->side != side) {
    // A second city after the first in one process did not finish in a
    // run of 15 minutes: each city runs on its own.
    state.SkipWithError("one city a run: give --benchmark_filter=/128 or /256");
    return nullptr;
  }
  if (!s_city) s_city = new SavedCity(*s_device, side, side == 128 ? 5 : 10);
  if (!s_city->error.empty()) {
    state.SkipWithError(s_city->error.c_str());
    return nullptr;
  }
  return s_city;
}

// The load of the saved city beside its anchor, from the one load the run
// makes: the save read headless (what `tw-sim load` does: headless_*), and
// that with the city window opened on it until its first picture is drawn
// (first_picture_*: the sprites, the atlas pages, the views bound and
// drawn); processor time of all threads and of the main one, and the
// resident memory once the view has settled (the process's peak beside).
void BM_Load(benchmark::State& state) {
  SavedCity* c = city(state, int(state.range(0)));
  if (!c) return;
  for (auto _ : state) benchmark::DoNotOptimize(c->firstPicture.cpuMs);
  state.counters["headless_ms"] = c->headless.ms;
  state.counters["headless_cpu_ms"] = c->headless.cpuMs;
  state.counters["first_picture_ms"] = c->firstPicture.ms;
  state.counters["first_picture_cpu_ms"] = c->firstPicture.cpuMs;
  state.counters["first_picture_main_cpu_ms"] = c->firstPicture.mainCpuMs;
  state.counters["cpu_ratio"] = c->firstPicture.cpuMs / std::max(c->headless.cpuMs, 1.0);
  state.counters["rss_mb"] = c->rssMb;
  state.counters["peak_rss_mb"] = c->peakMb;
}

void BM_IdleFrame(benchmark::State& state) {
  SavedCity* c = city(state, int(state.range(0)));
  if (!c) return;
  // Held still: no day passes while the frames are timed.
  goCity* g = c->sim.GetCity();
  g->InternalPause();
  std::vector<double> ms;
  const uint64_t bindsBefore = c->window.textureBinds();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!c->window.frame()) state.SkipWithError("a frame failed");
    glFinish();
    ms.push_back(msSince(start));
  }
  g->InternalUnpause();
  state.counters["median_ms"] = benchMedianMs(ms);
  state.counters["binds_per_frame"] =
      double(c->window.textureBinds() - bindsBefore) / double(std::max<size_t>(ms.size(), 1));
  if (const gfxSpriteAtlas* atlas = gfxInterface::s_module ? gfxInterface::s_module->getSpriteAtlas() : nullptr) {
    state.counters["atlas_pages"] = atlas->getPageCount();
    state.counters["atlas_images"] = atlas->getSheetCount();
  }
}

// The frames after a change made since start, until every picture is
// redrawn: the worst frame (the first counted from start) into worst, their
// sum into total.
void redrawFrames(benchmark::State& state, twcity::CityWindow& w, std::chrono::steady_clock::time_point start,
                  std::vector<double>& worst, std::vector<double>& total) {
  double most = 0.0, sum = 0.0;
  for (int i = 0; i < twcity::CityWindow::kSettleFrames; ++i) {
    if (!w.frame()) state.SkipWithError("a frame failed");
    glFinish();
    const double t = msSince(start);
    most = std::max(most, t);
    sum += t;
    start = std::chrono::steady_clock::now();
    if (w.refreshed()) break;
  }
  worst.push_back(most);
  total.push_back(sum);
}

// One move, then the frames until every picture is drawn at the new camera.
template <bool kZoom>
void moveFrames(benchmark::State& state) {
  SavedCity* c = city(state, int(state.range(0)));
  if (!c) return;
  twcity::CityWindow& w = c->window;
  voCity* view = w.view();
  goCity* g = c->sim.GetCity();
  g->InternalPause();
  std::vector<double> worst, total;
  uint64_t draws = 0, vertices = 0, binds = 0;
  int step = 0;
  for (auto _ : state) {
    const float sign = (step++ & 1) ? -1.0f : 1.0f;
    const uint64_t before = w.drawCalls(), verticesBefore = w.vertices(), bindsBefore = w.textureBinds();
    const auto start = std::chrono::steady_clock::now();
    if (kZoom) view->zoomView(sign * kZoomStep, Vec2f{240.0f, 160.0f}, false);
    else view->panView(Vec2f{sign * kPanStep, sign * kPanStep * 0.5f});
    redrawFrames(state, w, start, worst, total);
    draws += w.drawCalls() - before;
    vertices += w.vertices() - verticesBefore;
    binds += w.textureBinds() - bindsBefore;
  }
  // An odd count of moves is taken back, so the benchmarks after (the
  // anchors) see the camera the run started with.
  if (step & 1) {
    if (kZoom) view->zoomView(-kZoomStep, Vec2f{240.0f, 160.0f}, false);
    else view->panView(Vec2f{-kPanStep, -kPanStep * 0.5f});
  }
  g->InternalUnpause();
  state.counters["worst_frame_ms"] = benchMedianMs(worst);
  state.counters["all_frames_ms"] = benchMedianMs(total);
  state.counters["draws_per_move"] = double(draws) / double(std::max<size_t>(worst.size(), 1));
  state.counters["vertices_per_move"] = double(vertices) / double(std::max<size_t>(worst.size(), 1));
  state.counters["binds_per_move"] = double(binds) / double(std::max<size_t>(worst.size(), 1));
  if (!w.settle()) state.SkipWithError("the view does not settle after the moves");
}

void BM_PanRelease(benchmark::State& state) { moveFrames<false>(state); }
void BM_WheelNotch(benchmark::State& state) { moveFrames<true>(state); }

// A tool chosen as the city window chooses one: the ground's colours
// refreshed for the tool, and the view's ghosting turned on and off again
// at each choice (a tool that ghosts the city, then one that does not;
// BM_ToolChoice/256/1) or kept (/256/0): the choice alone (choice_ms) and with
// the frames until the picture is redrawn (worst_frame_ms, the worst of
// them; all_frames_ms, their sum). BM_ToolChoiceWhole is its anchor: the
// ground refreshed whole at the choice, every tile derived again and the
// ground's mesh and picture rebuilt.
template <bool kWhole>
void toolChoice(benchmark::State& state) {
  SavedCity* c = city(state, int(state.range(0)));
  if (!c) return;
  const bool toggle = state.range(1) != 0;
  twcity::CityWindow& w = c->window;
  voCity* view = w.view();
  voTerrainLayer* ground = view->getTerrainLayer();
  if (!ground) {
    state.SkipWithError("the city view has no ground");
    return;
  }
  goCity* g = c->sim.GetCity();
  g->InternalPause();
  std::vector<double> choice, worst, total;
  bool ghost = false;
  for (auto _ : state) {
    if (toggle) ghost = !ghost;
    const auto start = std::chrono::steady_clock::now();
    if (kWhole) {
      ground->setHideColor(false);
      ground->refreshEverything();
    } else {
      ground->refreshForTool(false);
    }
    view->setActiveView(voCity::VIEW_SURFACE, ghost);
    choice.push_back(msSince(start));
    redrawFrames(state, w, start, worst, total);
  }
  if (ghost) view->setActiveView(voCity::VIEW_SURFACE, false);
  g->InternalUnpause();
  state.counters["choice_ms"] = benchMedianMs(choice);
  state.counters["worst_frame_ms"] = benchMedianMs(worst);
  state.counters["all_frames_ms"] = benchMedianMs(total);
  if (!w.settle()) state.SkipWithError("the view does not settle after the choices");
}
void BM_ToolChoice(benchmark::State& state) { toolChoice<false>(state); }
void BM_ToolChoiceWhole(benchmark::State& state) { toolChoice<true>(state); }

// A frame at the top speed: the city's step and the frame that shows it.
// The worst frames of plain days, month starts and new years are counters
// (over the run's days), and the most processor time the city's step took in
// a frame of each kind of day, a day spread over frames counted in full.
void BM_DayStep(benchmark::State& state) {
  SavedCity* c = city(state, int(state.range(0)));
  if (!c) return;
  goCity* g = c->sim.GetCity();
  const DeltaTime day(Constants::fSimIntervalDelay[kAfricanSwallow]);
  std::vector<double> days;
  double month = 0.0, year = 0.0, dayCpu = 0.0, weekCpu = 0.0, monthCpu = 0.0, stepCpu = 0.0;
  int months = 0, years = 0, weeks = 0;
  enum { kPlain, kWeek, kMonth } kind = kPlain;  // the day under way
  for (auto _ : state) {
    unsigned m0 = 0, d0 = 0, y0 = 0, m1 = 0, d1 = 0, y1 = 0;
    g->GetDate(m0, d0, y0);
    const unsigned before = g->GetSimDate().DayNumber();
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = benchThreadCpuMs();
    g->_updateHost(day);
    const double cpu = benchThreadCpuMs() - cpuStart;
    if (!c->window.frame()) state.SkipWithError("a frame failed");
    glFinish();
    const double t = msSince(start);
    g->GetDate(m1, d1, y1);
    if (g->GetSimDate().DayNumber() != before) {
      kind = d1 == 1 ? kMonth : g->GetSimDate().WeekDay() == 1 ? kWeek : kPlain;
      if (y1 != y0) year = std::max(year, t), ++years;
      else if (m1 != m0) month = std::max(month, t), ++months;
      else days.push_back(t);
      weeks += kind == kWeek;
    }
    stepCpu = std::max(stepCpu, cpu);
    if (kind == kMonth) monthCpu = std::max(monthCpu, cpu);
    else if (kind == kWeek) weekCpu = std::max(weekCpu, cpu);
    else dayCpu = std::max(dayCpu, cpu);
  }
  g->FinishPendingDay();
  state.counters["day_median_ms"] = benchMedianMs(days);
  state.counters["day_worst_ms"] = days.empty() ? 0.0 : *std::max_element(days.begin(), days.end());
  state.counters["day_worst_cpu_ms"] = dayCpu;
  state.counters["week_worst_cpu_ms"] = weekCpu;
  state.counters["month_worst_cpu_ms"] = monthCpu;
  state.counters["step_worst_cpu_ms"] = stepCpu;
  state.counters["month_worst_ms"] = month;
  state.counters["year_worst_ms"] = year;
  state.counters["weeks"] = weeks;
  state.counters["months"] = months;
  state.counters["years"] = years;
}

// The ground recoloured for the season, then the frame that shows it.
void BM_SeasonRecolour(benchmark::State& state) {
  SavedCity* c = city(state, int(state.range(0)));
  if (!c) return;
  voTerrainLayer* ground = c->window.view()->getTerrainLayer();
  if (!ground) {
    state.SkipWithError("the city view has no ground");
    return;
  }
  goCity* g = c->sim.GetCity();
  g->InternalPause();
  std::vector<double> recolour, withFrame;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!ground->refreshColor()) state.SkipWithError("the ground is not recoloured");
    recolour.push_back(msSince(start));
    if (!c->window.frame()) state.SkipWithError("a frame failed");
    glFinish();
    withFrame.push_back(msSince(start));
  }
  g->InternalUnpause();
  state.counters["recolour_ms"] = benchMedianMs(recolour);
  state.counters["with_frame_ms"] = benchMedianMs(withFrame);
}

// An insect plague started from the menu, then game frames of 1/30 s at the
// top speed (the city and the disasters stepped, the frame drawn) until it
// has ended: the worst of those frames (the plague's strike) and the
// simulation's part of it, in time passed; and the most processor time one
// frame's simulation took (worst_sim_cpu_ms), which the machine's load does
// not inflate. The plague razes and abandons much of the city,
// so it runs in a process of its own: --benchmark_filter=InsectPlague/256.
void BM_InsectPlague(benchmark::State& state) {
  if (s_city) {
    state.SkipWithError("the plague changes the city: give --benchmark_filter=InsectPlague/256");
    return;
  }
  SavedCity* c = city(state, int(state.range(0)));
  if (!c) return;
  goCity* g = c->sim.GetCity();
  goDisasterLayer* layer = g->GetDisasterLayer();
  if (!layer || !layer->AttemptDisasterStart(kGZDISASTERID_InsectPlague)) {
    state.SkipWithError("the plague does not start");
    return;
  }
  const DeltaTime step(1.0f / 30.0f);
  double worst = 0.0, worstSim = 0.0, worstSimCpu = 0.0;
  int frames = 0;
  for (auto _ : state) {
    while (layer->GetActiveCount() + layer->GetPendingCount() > 0 && frames < 9000) {
      const auto start = std::chrono::steady_clock::now();
      const double cpuStart = benchThreadCpuMs();
      g->_updateHost(step);
      layer->_updateHost(step);
      const double sim = msSince(start);
      worstSimCpu = std::max(worstSimCpu, benchThreadCpuMs() - cpuStart);
      if (!c->window.frame()) state.SkipWithError("a frame failed");
      glFinish();
      const double t = msSince(start);
      if (t > worst) worst = t, worstSim = sim;
      ++frames;
    }
  }
  state.counters["worst_ms"] = worst;
  state.counters["worst_sim_ms"] = worstSim;
  state.counters["worst_sim_cpu_ms"] = worstSimCpu;
  state.counters["frames"] = frames;
}

template <bool kRuns>
void anchorFrames(benchmark::State& state) {
  SavedCity* c = city(state, int(state.range(0)));
  if (!c) return;
  BenchBareSprites bare(c->window.view());
  if (!bare.error.empty()) {
    state.SkipWithError(bare.error.c_str());
    return;
  }
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (kRuns) bare.drawRuns();
    else bare.draw();
    glFinish();
    ms.push_back(msSince(start));
  }
  state.counters["median_ms"] = benchMedianMs(ms);
  state.counters["quads"] = double(bare.quads.size());
  state.counters["switches"] = double(kRuns ? bare.runs.size() : size_t(bare.switches()));
}

void BM_Anchor(benchmark::State& state) { anchorFrames<false>(state); }
void BM_AnchorRuns(benchmark::State& state) { anchorFrames<true>(state); }

}  // namespace

// Each city's benchmarks one after the other; the anchors last, as they
// leave the context's state their own.
#define SAVED_CITY(side)                                                                        \
  BENCHMARK(BM_Load)->Arg(side)->Unit(benchmark::kMillisecond)->Iterations(1);                  \
  BENCHMARK(BM_IdleFrame)->Arg(side)->Unit(benchmark::kMillisecond)->MinTime(1.0);              \
  BENCHMARK(BM_PanRelease)->Arg(side)->Unit(benchmark::kMillisecond)->MinTime(2.0);             \
  BENCHMARK(BM_WheelNotch)->Arg(side)->Unit(benchmark::kMillisecond)->MinTime(2.0);             \
  BENCHMARK(BM_ToolChoice)->Args({side, 0})->Unit(benchmark::kMillisecond)->Iterations(20);      \
  BENCHMARK(BM_ToolChoice)->Args({side, 1})->Unit(benchmark::kMillisecond)->Iterations(20);      \
  BENCHMARK(BM_ToolChoiceWhole)->Args({side, 0})->Unit(benchmark::kMillisecond)->Iterations(20); \
  BENCHMARK(BM_ToolChoiceWhole)->Args({side, 1})->Unit(benchmark::kMillisecond)->Iterations(20); \
  BENCHMARK(BM_DayStep)->Arg(side)->Unit(benchmark::kMillisecond)->Iterations(400);             \
  BENCHMARK(BM_SeasonRecolour)->Arg(side)->Unit(benchmark::kMillisecond)->Iterations(20);       \
  BENCHMARK(BM_Anchor)->Arg(side)->Unit(benchmark::kMillisecond)->MinTime(1.0);                 \
  BENCHMARK(BM_AnchorRuns)->Arg(side)->Unit(benchmark::kMillisecond)->MinTime(1.0)

SAVED_CITY(128);
SAVED_CITY(256);
BENCHMARK(BM_InsectPlague)->Arg(256)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
  s_savedCity = benchTakeOption(argc, argv, "--saved-city=");
  const int result = benchRun(argc, argv);
  delete s_city;
  delete s_device;
  return result;
}
