// The city on screen at 480 x 320 on the headless OpenGL ES context, the
// developed 128 fixture city (hill, lake, a road grid and every lot built)
// in the fixture city window:
// - a frame of the city at rest (the median frame time is the figure) beside
//   a bare OpenGL ES loop drawing the same occupant sprites (their pictures
//   uploaded as plain textures, one quad per shown sprite, no engine);
// - a panning frame with the cached pictures moved beside the pan with every
//   picture redrawn at the new camera;
// - a zooming frame likewise;
// - the still frame with the shore waves' layer hidden and shown, and with
//   the land value overlay over the buildings (its first frame written to
//   bench_cityframe_overlay.png);
// - a demolition frame: 400 buildings removed from the occupant manager at
//   once (a plague's day), then the frame that redraws what they covered.
// The first frame of the city and of the bare loop are written to
// bench_cityframe_city.png and bench_cityframe_anchor.png in the temporary
// folder.
#include <benchmark/benchmark.h>

#include <GLES/gl.h>
#include <GLES/glext.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchBareSprites.h"
#include "BenchRuntimeDevice.h"
#include "engine/scene/enSceneLayer.h"
#include "game/building/tarnwick_gobuilding.h"
#include "game/city/tarnwick_gocity.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "game/view/tarnwick_geomwaves.h"
#include "game/view/tarnwick_vocity.h"
#include "game/view/tarnwick_vooccupantmanager.h"
#include "game/view/tarnwick_voterrainlayer.h"
#include "gfx/img/imgEncoder.h"
#include "gfx/img/imgProcessor.h"
#include "platform/file/File.h"
#include "platform/memory/MemoryManager.h"
#include "support/city/twCityFixture.h"
#include "support/city/twCityWindow.h"
#include "support/gfx/gfxTestPattern.h"

using namespace Tarnwick;

namespace {

constexpr int kSide = 128;
constexpr unsigned kSeed = 1;
constexpr float kPanStep = 12.0f;  // screen units a panning frame moves
constexpr float kZoomStep = 0.25f;

std::string tmpPath(const char* name) {
  std::error_code ec;
  return (std::filesystem::temp_directory_path(ec) / name).string();
}

bool writePng(img::Data& image, const std::string& path) {
  img::Processor* proc = img::Processor::s_instance();
  img::Encoder* encoder = proc ? proc->_guessEncoder(path.c_str()) : nullptr;
  return encoder && encoder->encode(&image, path.c_str());
}

// The device, the runtime and the city in its window, made once for the run
// (its members go in the reverse order: the window, the city, the files, the
// device, the memory categories).
struct CityScreen {
  MemoryManager memory{MEM_CATEGORY_COUNT};
  bool memoryReady = MemoryManager::initMemoryBlocks(s_MemoryBlocks, MEM_CATEGORY_COUNT);
  BenchRuntimeDevice device;
  twcity::Scratch scratch{"bench-cityframe"};
  HeadlessCity sim;
  std::unique_ptr<twcity::FixtureFiles> files;
  twcity::CityWindow window{"bench_cityframe"};
  int occupants = 0;
  std::string error;

  CityScreen() {
    if (!memoryReady || !device.gfx) {
      error = "no headless OpenGL ES context or no memory categories";
      return;
    }
    std::printf("GL_RENDERER: %s\nGL_VERSION: %s\n", (const char*)glGetString(GL_RENDERER),
                (const char*)glGetString(GL_VERSION));
    device.runtime = HeadlessCity::InitRuntime();
    if (!device.runtime || scratch.dir().empty() || !sim.Create(unsigned(kSide), kPaused, kSeed)) {
      error = "the runtime, the scratch folder or the city cannot be made";
      return;
    }
    files = std::make_unique<twcity::FixtureFiles>(scratch.dir());
    twcity::shapeHillAndLake(sim.GetCity()->GetTerrainLayer());
    occupants = twcity::placeOccupants(sim.GetCity(), *files, kSide * kSide, kSeed);
    if (occupants <= 0) {
      error = "the fixture's occupants cannot be placed";
      return;
    }
    if (!window.open(device.module, device.gfx, scratch.dir(), files->statusSprite()) || !window.settle()) {
      error = "the city window does not open and settle";
      return;
    }
    img::Data screen;
    const std::string path = tmpPath("bench_cityframe_city.png");
    if (gfxReadPrimaryTarget(device.gfx->getRenderer(), screen) && writePng(screen, path))
      std::printf("wrote %s\n", path.c_str());
  }
};

// Made at the first benchmark and kept to the end of the run.
CityScreen* s_screen = nullptr;

CityScreen& screen() {
  if (!s_screen) s_screen = new CityScreen();
  return *s_screen;
}

bool ready(benchmark::State& state) {
  CityScreen& s = screen();
  if (!s.error.empty()) state.SkipWithError(s.error.c_str());
  return s.error.empty();
}

double msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void report(benchmark::State& state, std::vector<double>& ms) {
  state.counters["median_ms"] = benchMedianMs(ms);
  state.counters["occupants"] = screen().occupants;
}

// Frames of the window at rest, each timed to the end of its drawing.
std::vector<double> stillFrameTimes(benchmark::State& state, twcity::CityWindow& w) {
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!w.frame()) state.SkipWithError("a frame failed");
    glFinish();
    ms.push_back(msSince(start));
  }
  return ms;
}

// The city at rest: one frame of the window (update, the four pictures
// drawn over each other on the screen).
void BM_CityFrame_Ours(benchmark::State& state) {
  if (!ready(state)) return;
  std::vector<double> ms = stillFrameTimes(state, screen().window);
  report(state, ms);
}

// The still city frame twice, the shore waves' layer hidden (the still
// screen as it was drawn while the waves lived in the cached terrain
// picture and stood still) and shown (the waves moving, drawn every frame
// over the cached terrain picture).
void stillFrames(benchmark::State& state, bool waves) {
  if (!ready(state)) return;
  twcity::CityWindow& w = screen().window;
  voTerrainLayer* terrain = w.view()->getTerrainLayer();
  geomWaves* list = terrain ? terrain->getWaves() : nullptr;
  if (!list || !w.harness().find<enSceneLayer>("...Waves")) {
    state.SkipWithError("the city has no waves or the window no waves layer");
    return;
  }
  list->setRender(waves, false);  // hidden, the waves neither move nor draw
  std::vector<double> ms = stillFrameTimes(state, w);
  list->setRender(true, false);
  state.counters["waves"] = double(list->getWaveCount());
  report(state, ms);
}

void BM_StillFrame_WavesStill(benchmark::State& state) { stillFrames(state, false); }
void BM_StillFrame_WavesMoving(benchmark::State& state) { stillFrames(state, true); }

// The still city frame with the land value overlay shown over the
// buildings, beside the plain still frame (BM_CityFrame_Ours).
void BM_OverlayFrame(benchmark::State& state) {
  if (!ready(state)) return;
  twcity::CityWindow& w = screen().window;
  voCity* view = w.view();
  view->setActiveOverlay(voCity::OVERLAY_LAND_VALUE);
  if (!w.settle()) {
    state.SkipWithError("the overlay never settles");
    return;
  }
  static bool shotTaken = false;  // the run calls this more than once
  img::Data shot;
  if (!shotTaken && gfxReadPrimaryTarget(screen().device.gfx->getRenderer(), shot)) {
    shotTaken = true;
    const std::string path = tmpPath("bench_cityframe_overlay.png");
    if (writePng(shot, path)) std::printf("wrote %s\n", path.c_str());
  }
  std::vector<double> ms = stillFrameTimes(state, w);
  report(state, ms);
  view->setActiveOverlay(voCity::OVERLAY_NONE);
  if (!w.settle()) state.SkipWithError("the view does not settle without the overlay");
}

// One camera move a frame, back and forth: with the cached pictures moved
// (one frame, the gesture going on), or with every picture redrawn at the
// new camera before the next move.
template <bool kZoom>
void cameraFrames(benchmark::State& state, bool redraw) {
  if (!ready(state)) return;
  twcity::CityWindow& w = screen().window;
  voCity* view = w.view();
  const float zoom0 = view->getZoomLevel();
  std::vector<double> ms;
  int step = 0, frames = 0;
  for (auto _ : state) {
    const float sign = (step++ & 1) ? -1.0f : 1.0f;
    const auto start = std::chrono::steady_clock::now();
    if (kZoom) view->zoomView(sign * kZoomStep, Vec2f{240.0f, 160.0f}, false);
    else view->panView(Vec2f{sign * kPanStep, sign * kPanStep * 0.5f});
    const int n = redraw ? w.redraw() : (w.frame() ? 1 : -1);
    if (n < 0) state.SkipWithError("the frame failed");
    glFinish();
    ms.push_back(msSince(start));
    frames += n;
  }
  state.counters["frames_per_move"] = double(frames) / double(std::max<size_t>(ms.size(), 1));
  report(state, ms);
  // Back at rest where the run found it.
  if (view->getZoomLevel() != zoom0) view->zoomView(zoom0 - view->getZoomLevel(), Vec2f{240.0f, 160.0f}, false);
  if (!w.settle()) state.SkipWithError("the view does not settle after the moves");
}

void BM_PanFrame_Cached(benchmark::State& state) { cameraFrames<false>(state, false); }
void BM_PanFrame_FullRedraw(benchmark::State& state) { cameraFrames<false>(state, true); }
void BM_ZoomFrame_Cached(benchmark::State& state) { cameraFrames<true>(state, false); }
void BM_ZoomFrame_FullRedraw(benchmark::State& state) { cameraFrames<true>(state, true); }

// 400 buildings (every fifth one, the same each run) removed in one go and
// the frame after; they are put back (untimed) before the next round.
void BM_DemolishFrame(benchmark::State& state) {
  if (!ready(state)) return;
  twcity::CityWindow& w = screen().window;
  goOccupantManager* manager = screen().sim.GetCity()->GetOccupantManager(0);
  goConstOccupantIterator it;
  std::vector<goOccupant*> buildings;
  if (manager && manager->GetConstIterator(it) && it.Init(nullptr, nullptr)) {
    int n = 0;
    for (goOccupant* o = it.Reset(); o && buildings.size() < 400; o = it.Next())
      if (hxIsA<goBuilding>(o) && o->SizeInCellsY() > 0 && n++ % 5 == 0) buildings.push_back(o);
    it.Shutdown();
  }
  if (buildings.size() < 400) {
    state.SkipWithError("fewer than 400 buildings to remove");
    return;
  }
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (goOccupant* b : buildings) manager->RemoveOccupant(b);
    if (!w.frame()) state.SkipWithError("a frame failed");
    glFinish();
    ms.push_back(msSince(start));
    state.PauseTiming();
    for (goOccupant* b : buildings) manager->InsertOccupant(b);
    if (!w.settle()) state.SkipWithError("the view does not settle after the buildings are back");
    state.ResumeTiming();
  }
  report(state, ms);
}

// Writes the screen the bare loop drew (read bottom up) to the temporary
// folder as name.
void writeScreen(const char* name) {
  std::vector<uint8_t> rows(480 * 320 * 4);
  glReadPixels(0, 0, 480, 320, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  img::Data shot;
  if (!shot.reserveData(480 * 320 * 4)) return;
  shot.setLevel0(480, 320, 480 * 4, img::FMT_R8G8B8A8, img::FMT_NONE);
  for (int y = 0; y < 320; ++y)
    std::copy_n(&rows[size_t(319 - y) * 480 * 4], 480 * 4, shot.data + size_t(y) * 480 * 4);
  const std::string path = tmpPath(name);
  if (writePng(shot, path)) std::printf("wrote %s\n", path.c_str());
}

// Runs after every engine benchmark: it leaves the context's state its own.
void BM_CityFrame_Anchor(benchmark::State& state) {
  if (!ready(state)) return;
  BenchBareSprites bare(screen().window.view());
  if (!bare.error.empty()) {
    state.SkipWithError(bare.error.c_str());
    return;
  }
  static bool shotTaken = false;  // the run calls this more than once
  if (!shotTaken) {
    shotTaken = true;
    bare.draw();
    glFinish();
    writeScreen("bench_cityframe_anchor.png");
  }
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    bare.draw();
    glFinish();
    ms.push_back(msSince(start));
  }
  state.counters["quads"] = double(bare.quads.size());
  report(state, ms);
}

}  // namespace

BENCHMARK(BM_CityFrame_Ours)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PanFrame_Cached)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PanFrame_FullRedraw)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ZoomFrame_Cached)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ZoomFrame_FullRedraw)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_StillFrame_WavesStill)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_StillFrame_WavesMoving)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_OverlayFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DemolishFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CityFrame_Anchor)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  delete s_screen;
  return 0;
}
