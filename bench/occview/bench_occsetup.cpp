// The occupant view on the headless OpenGL ES context, 480 x 320, in the
// fixture city window on a 256 fixture city:
// - set-up to the first picture: 1,000, 5,000 and 20,000 occupants placed,
//   then the window opened and run until its view is idle (every occupant
//   filed, every render target drawn). Each kind of occupant's visual file
//   is parsed once and copied per occupant; beside it, the parsing the copies
//   save: each occupant's visual file parsed on its own;
// - 100 vehicles of 20 sprite files, none in memory, appearing in one frame:
//   the worst frame until every vehicle shows, with the files loaded in the
//   background, beside the same frame with the 20 files loaded at once on
//   the frame's own thread.
#include <benchmark/benchmark.h>

#include <GLES/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "BenchRuntimeDevice.h"
#include "game/city/tarnwick_gocity.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "game/view/tarnwick_vocity.h"
#include "game/view/tarnwick_vooccupantmanager.h"
#include "platform/file/File.h"
#include "platform/memory/MemoryManager.h"
#include "platform/object/objSerial.h"
#include "street_sim/SSOccupantManager.h"
#include "support/StreetOccupantStandIns.h"
#include "support/OccupantSpriteFiles.h"
#include "support/city/twCityFixture.h"
#include "support/city/twCityWindow.h"

using namespace Tarnwick;

namespace {

constexpr unsigned kSide = 256;
constexpr unsigned kSeed = 1;
constexpr int kVehicles = 100;
constexpr int kVehicleFiles = 20;

double msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The device and the runtime, made once for the run.
struct Run {
  MemoryManager memory{MEM_CATEGORY_COUNT};
  bool memoryReady = MemoryManager::initMemoryBlocks(s_MemoryBlocks, MEM_CATEGORY_COUNT);
  BenchRuntimeDevice device;
  twcity::Scratch scratch{"bench-occsetup"};
  // Holds the input module the windows of the run share: it starts before
  // the runtime, as the game's does.
  twcity::CityWindow input{"bench_occsetup"};
  std::string error;
  Run() {
    if (!memoryReady || !device.gfx) {
      error = "no headless OpenGL ES context or no memory categories";
      return;
    }
    device.runtime = HeadlessCity::InitRuntime();
    if (!device.runtime || scratch.dir().empty()) error = "the runtime or the scratch folder cannot be made";
  }
};

Run* s_run = nullptr;

Run* run(benchmark::State& state) {
  if (!s_run) s_run = new Run();
  if (!s_run->error.empty()) {
    state.SkipWithError(s_run->error.c_str());
    return nullptr;
  }
  return s_run;
}

// A fixture city of kSide cells with `count` occupants placed on it.
struct PlacedCity {
  HeadlessCity sim;
  std::unique_ptr<twcity::FixtureFiles> files;
  int placed = -1;
  PlacedCity(Run& r, int count) {
    if (!sim.Create(kSide, kPaused, kSeed)) return;
    files = std::make_unique<twcity::FixtureFiles>(r.scratch.dir());
    twcity::shapeHillAndLake(sim.GetCity()->GetTerrainLayer());
    placed = twcity::placeOccupants(sim.GetCity(), *files, count, kSeed);
  }
};

void BM_OccupantSetup_Ours(benchmark::State& state) {
  Run* r = run(state);
  if (!r) return;
  int placed = 0, visuals = 0;
  for (auto _ : state) {
    PlacedCity city(*r, int(state.range(0)));
    if (city.placed <= 0) {
      state.SkipWithError("the fixture city cannot be made");
      return;
    }
    placed = city.placed;
    visuals = int(city.files->visualCount());
    twcity::CityWindow window("bench_occsetup");
    const auto start = std::chrono::steady_clock::now();
    if (!window.open(r->device.module, r->device.gfx, r->scratch.dir(), city.files->statusSprite()) ||
        !window.settle()) {
      state.SkipWithError("the city window does not open and settle");
      return;
    }
    glFinish();
    state.SetIterationTime(msSince(start) / 1000.0);
  }
  state.counters["occupants"] = placed;
  state.counters["files"] = visuals;
}
BENCHMARK(BM_OccupantSetup_Ours)->Arg(1000)->Arg(5000)->Arg(20000)->UseManualTime()->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// Every occupant's visual file parsed and freed on its own, over the same
// occupants (surface and pipe layers).
void BM_OccupantSetup_ParseEach(benchmark::State& state) {
  Run* r = run(state);
  if (!r) return;
  PlacedCity city(*r, int(state.range(0)));
  if (city.placed <= 0) {
    state.SkipWithError("the fixture city cannot be made");
    return;
  }
  std::vector<HX_FILE_REF> visuals;
  for (int level : {0, 1}) {
    goOccupantManager* manager = city.sim.GetCity()->GetOccupantManager(level);
    const auto layer = static_cast<goOccupant::e_OccLayer>(manager->GetMask());
    std::set<const goOccupant*> seen;
    for (uint32_t z = 0; z < kSide; ++z)
      for (uint32_t x = 0; x < kSide; ++x) {
        goOccupant* o = nullptr;
        if (manager->GetOccupantAtCell(x, z, &o) && o && seen.insert(o).second)
          visuals.push_back(o->GetVisualFile(layer));
      }
  }
  for (auto _ : state) {
    for (HX_FILE_REF file : visuals) {
      objSerial* scene = objSerial::_load(file, &enScene::s_typeInfo);
      if (!scene) {
        state.SkipWithError("a visual file does not load");
        return;
      }
      scene->destroy();
    }
  }
  state.counters["occupants"] = double(visuals.size());
}
BENCHMARK(BM_OccupantSetup_ParseEach)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The vehicles' city: a small fixture city in its window, settled, and the
// 20 vehicle sprite files written (each its own sheet of four directions
// of four frames).
struct VehicleCity {
  PlacedCity city;
  twcity::CityWindow window{"bench_occsetup"};
  std::vector<HX_FILE_REF> files;
  bool ok = false;
  explicit VehicleCity(Run& r) : city(r, 1000) {
    if (city.placed <= 0 ||
        !window.open(r.device.module, r.device.gfx, r.scratch.dir(), city.files->statusSprite()) ||
        !window.settle())
      return;
    for (int i = 0; i < kVehicleFiles; ++i) {
      twtest::SpriteSheetSpec spec;
      spec.subAnims = 4;
      spec.box = true;
      spec.tone = i % 3;
      spec.frames = 4;
      spec.frameW = 64 + unsigned(i % 4) * 16;
      spec.frameH = 48;
      const std::string spr = twtest::writeSpriteSheet(r.scratch.dir(), "vehicle" + std::to_string(i), spec);
      files.push_back(File::registerFilename(spr.c_str(), false));
    }
    ok = true;
  }
};

// Runs frames from the vehicles' appearance until each shows (or 600
// frames); the worst frame's time, -1 when they never all show.
double worstFrameUntilShown(twcity::CityWindow& window, const std::vector<SSStrtSimOccupant*>& vehicles,
                            const std::function<void()>& before, int& frames) {
  double worst = 0.0;
  for (frames = 1; frames <= 600; ++frames) {
    const auto start = std::chrono::steady_clock::now();
    if (frames == 1) before();
    if (!window.frame()) return -1.0;
    glFinish();
    worst = std::max(worst, msSince(start));
    bool shown = true;
    for (SSStrtSimOccupant* v : vehicles) shown = shown && v->GetViewSprite() && v->GetViewSprite()->hasImage();
    if (shown) return worst;
  }
  return -1.0;
}

template <bool kSynchronous>
void vehicleFrames(benchmark::State& state) {
  Run* r = run(state);
  if (!r) return;
  VehicleCity vc(*r);
  if (!vc.ok) {
    state.SkipWithError("the vehicles' city cannot be made");
    return;
  }
  SSOccupantManager* ss = vc.city.sim.GetCity()->GetSSOccupantManager();
  std::vector<double> worst, after;
  int frames = 0;
  for (auto _ : state) {
    std::vector<SSStrtSimOccupant*> vehicles;
    std::vector<AssetPtr<gfxSprite>> held(kSynchronous ? kVehicleFiles : 0);
    const auto appear = [&] {
      if (kSynchronous)
        for (int i = 0; i < kVehicleFiles; ++i) {
          std::string path = File::getFilename(vc.files[size_t(i)]);
          gfxInterface::createSprite(gfxSprite::s_createInfo(path.c_str(), nullptr), &held[size_t(i)]);
        }
      // Along the middle rows of the city, where the window looks.
      for (int i = 0; i < kVehicles; ++i) {
        auto* v = new twtest::StreetOccupant();
        v->SetSprite(vc.files[size_t(i % kVehicleFiles)]);
        v->SetSubAnimId(uint32_t(i % 4));
        const int x = int(kSide) / 2 - 20 + (i % 40), z = int(kSide) / 2 - 2 + i / 40;
        v->SetLocation({x * 256 + 128, z * 256 + 128, 0});
        ss->InsertOccupant(v);
        uint16_t sort = uint16_t(i % 8);
        ss->RefreshOccupant(v, 0x80, &sort);
        vehicles.push_back(v);
      }
    };
    const double ms = worstFrameUntilShown(vc.window, vehicles, appear, frames);
    state.PauseTiming();
    for (int i = 0; i < 10; ++i) {
      const auto start = std::chrono::steady_clock::now();
      vc.window.frame();
      glFinish();
      after.push_back(msSince(start));
    }
    for (SSStrtSimOccupant* v : vehicles) {
      ss->RemoveOccupant(v);
      v->destroy();
    }
    for (AssetPtr<gfxSprite>& h : held)
      if (!h.isEmpty()) gfxInterface::releaseSprite(&h);
    // The files leave memory before the next round.
    for (int i = 0; i < 3; ++i) vc.window.frame();
    state.ResumeTiming();
    if (ms < 0) {
      state.SkipWithError("the vehicles never all show");
      return;
    }
    worst.push_back(ms);
  }
  state.counters["worst_frame_ms"] = benchMedianMs(worst);
  state.counters["frames_to_show"] = frames;
  state.counters["shown_frame_ms"] = benchMedianMs(after);
}

void BM_VehiclesAppear_Background(benchmark::State& state) { vehicleFrames<false>(state); }
void BM_VehiclesAppear_Synchronous(benchmark::State& state) { vehicleFrames<true>(state); }
BENCHMARK(BM_VehiclesAppear_Background)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VehiclesAppear_Synchronous)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

// The device and runtime go after the last benchmark, before the process's
// static objects.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  delete s_run;
  return 0;
}
