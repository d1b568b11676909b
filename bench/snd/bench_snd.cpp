// The sound module: loading every shipped sound through createSound beside
// reading the same bytes through the file layer (apart, and in alternation in
// one benchmark), and a frame of the module with 64 playing managed handles
// beside a plain loop of their base updates (apart, in alternation in one
// benchmark, and beside the library's own update of those channels); a full
// tw-soundgen run.
#include <benchmark/benchmark.h>

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "audx_output.h"
#include "platform/reflect/Namespace.h"
#include "platform_linux/Platform.h"
#include "snd/sndHandle.h"
#include "snd/sndModule.h"
#include "snd/sndSound.h"
#include "snd_audx/sndDriver_AUDX.h"

namespace {

void listSounds(const std::string& folder, std::vector<std::string>& out) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (dirent* e = ::readdir(dir)) {
    const std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    if (n.size() > 4 && n.compare(n.size() - 4, 4, ".caf") == 0) out.push_back(folder + "/" + n);
    else if (n.find('.') == std::string::npos) listSounds(folder + "/" + n, out);
  }
  ::closedir(dir);
}

std::vector<HX_FILE_REF> shippedSounds() {
  std::vector<std::string> paths;
  listSounds(std::string(TW_BENCH_ROOT) + "/data/sound/sfx", paths);
  std::sort(paths.begin(), paths.end());
  std::vector<HX_FILE_REF> refs;
  for (const std::string& p : paths) refs.push_back(File::registerFilename(p.c_str(), false));
  return refs;
}

// A module on the library's no-sound output (mixed on its own thread).
struct Started {
  snd::Module* module = new snd::Module;
  explicit Started(int output) {
    // The heap as the game's start leaves it: freed samples' pages stay
    // mapped for the next.
    Platform::KeepHeapMapped();
    Namespace::initialize();
    snd::Driver_AUDX::s_outputType = output;
    if (!module->_initialize()) std::abort();
  }
  ~Started() {
    module->_terminate();
    module->destroy();
  }
};

// Every file loaded through createSound; the unreferenced sounds then go,
// so the next pass loads them again.
void loadAll(Started& s, const std::vector<HX_FILE_REF>& files) {
  for (HX_FILE_REF f : files) {
    AssetPtr<snd::Sound> sound;
    if (!s.module->createSound(f, sound)) std::abort();
    s.module->releaseSound(sound);
  }
  s.module->getSoundFactory()->update(true);
}

// Every file read whole through the file layer.
void readAll(const std::vector<HX_FILE_REF>& files, std::vector<unsigned char>& buffer) {
  for (HX_FILE_REF f : files) {
    HX_FILE* file = File::open(f, "rb", false);
    if (!file) std::abort();
    const unsigned long n = File::length(file);
    if (n > buffer.size()) buffer.resize(n);
    benchmark::DoNotOptimize(File::read(buffer.data(), 1, n, file));
    File::close(file);
  }
}

void BM_LoadShipped_Ours(benchmark::State& state) {
  Started s(AUDX::AUDX_OUTPUTTYPE_NOSOUND);
  const std::vector<HX_FILE_REF> files = shippedSounds();
  for (auto _ : state) loadAll(s, files);
  state.SetItemsProcessed(state.iterations() * int64_t(files.size()));
}
BENCHMARK(BM_LoadShipped_Ours)->Unit(benchmark::kMillisecond);

void BM_LoadShipped_Anchor(benchmark::State& state) {
  const std::vector<HX_FILE_REF> files = shippedSounds();
  std::vector<unsigned char> buffer(1 << 20);
  for (auto _ : state) readAll(files, buffer);
  state.SetItemsProcessed(state.iterations() * int64_t(files.size()));
}
BENCHMARK(BM_LoadShipped_Anchor)->Unit(benchmark::kMillisecond);

// Every shipped sound loaded through createSound and read through the file
// layer in turn, pass by pass, in one run, so both see the same load on a
// shared machine: the medians over the passes of each (wall time, and the
// thread's own processor time, which a busy machine's other work does not
// add to) and their ratios (ours / anchor). The passes alternate which goes
// first; the first few warm both up and are not kept.
void BM_LoadShipped_Alternating(benchmark::State& state) {
  Started s(AUDX::AUDX_OUTPUTTYPE_NOSOUND);
  const std::vector<HX_FILE_REF> files = shippedSounds();
  std::vector<unsigned char> buffer(1 << 20);
  constexpr int kWarmUp = 5;
  using Clock = std::chrono::steady_clock;
  auto threadSeconds = [] {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
  };
  struct Times {
    double wall, cpu;
  };
  auto timed = [&](auto&& pass) {
    const Clock::time_point t = Clock::now();
    const double c = threadSeconds();
    pass();
    return Times{std::chrono::duration<double, std::milli>(Clock::now() - t).count(), (threadSeconds() - c) * 1e3};
  };
  auto ours = [&] { loadAll(s, files); };
  auto anchor = [&] { readAll(files, buffer); };
  std::vector<double> oursWall, oursCpu, anchorWall, anchorCpu;
  int pass = 0;
  for (auto _ : state) {
    Times o{}, a{};
    if (pass % 2) {
      o = timed(ours);
      a = timed(anchor);
    } else {
      a = timed(anchor);
      o = timed(ours);
    }
    if (++pass > kWarmUp) {
      oursWall.push_back(o.wall);
      oursCpu.push_back(o.cpu);
      anchorWall.push_back(a.wall);
      anchorCpu.push_back(a.cpu);
    }
  }
  if (oursWall.empty()) return;
  auto median = [](std::vector<double>& v) {
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  const double ow = median(oursWall), aw = median(anchorWall), oc = median(oursCpu), ac = median(anchorCpu);
  state.counters["ours_ms"] = ow;
  state.counters["anchor_ms"] = aw;
  state.counters["ratio"] = aw > 0.0 ? ow / aw : 0.0;
  state.counters["ours_cpu_ms"] = oc;
  state.counters["anchor_cpu_ms"] = ac;
  state.counters["cpu_ratio"] = ac > 0.0 ? oc / ac : 0.0;
}
BENCHMARK(BM_LoadShipped_Alternating)->Unit(benchmark::kMillisecond)->Iterations(300);

constexpr int kHandles = 64;

// 64 looping managed handles playing on a started module.
void playManaged(Started& s) {
  const std::vector<HX_FILE_REF> files = shippedSounds();
  for (int i = 0; i < kHandles; ++i) {
    snd::Handle* h = s.module->createHandle(files[size_t(i) % files.size()], -1);
    if (!h) {
      // A sound's second handle within its repeat delay: age the first.
      s.module->_execute(0.2f);
      h = s.module->createHandle(files[size_t(i) % files.size()], -1);
    }
    if (!h) std::abort();
    h->setLoop(true);
    h->play();
    s.module->manageHandle(h);
  }
}

void BM_ModuleFrame64_Ours(benchmark::State& state) {
  Started s(AUDX::AUDX_OUTPUTTYPE_NOSOUND);
  playManaged(s);
  for (auto _ : state) s.module->_execute(1.0f / 30.0f);
  if (s.module->getManagedCount() != kHandles) state.SkipWithError("a looping handle ended");
}
BENCHMARK(BM_ModuleFrame64_Ours)->Unit(benchmark::kMicrosecond);

// The part of a module frame that is the library's own: its update over the
// same 64 playing channels, which the driver runs once a frame.
void BM_ModuleFrame64_LibraryUpdate(benchmark::State& state) {
  Started s(AUDX::AUDX_OUTPUTTYPE_NOSOUND);
  playManaged(s);
  AUDX::System* system = static_cast<snd::Driver_AUDX*>(s.module->getDriver())->getSystem();
  for (auto _ : state) benchmark::DoNotOptimize(system->update());
}
BENCHMARK(BM_ModuleFrame64_LibraryUpdate)->Unit(benchmark::kMicrosecond);

// The handles' own bookkeeping alone: age and fade, 64 times.
class PlainHandle : public snd::Handle {
public:
  PlainHandle() : snd::Handle(AssetPtr<snd::Sound>(), 1, nullptr) {}
  bool play() override { return true; }
  bool stop() override { return true; }
  float getDuration() override { return 1.0f; }
  bool isDone() override { return false; }
};

void BM_ModuleFrame64_Anchor(benchmark::State& state) {
  std::vector<PlainHandle> handles(kHandles);
  for (auto _ : state)
    for (PlainHandle& h : handles) {
      h.update(DeltaTime(1.0f / 30.0f));
      benchmark::DoNotOptimize(h.isDone());
    }
}
BENCHMARK(BM_ModuleFrame64_Anchor)->Unit(benchmark::kMicrosecond);

// The module's frame and the anchor's loop measured in turn, batch by batch,
// in one run, so both see the same load on a shared machine: the medians of
// each over the batches, and their ratio (ours / anchor). The batches
// alternate which goes first; the first few warm both up and are not kept.
void BM_ModuleFrame64_Alternating(benchmark::State& state) {
  Started s(AUDX::AUDX_OUTPUTTYPE_NOSOUND);
  playManaged(s);
  std::vector<PlainHandle> handles(kHandles);
  constexpr int kBatch = 200, kWarmUp = 20;
  using Clock = std::chrono::steady_clock;
  auto frames = [&] {
    const Clock::time_point t = Clock::now();
    for (int k = 0; k < kBatch; ++k) s.module->_execute(1.0f / 30.0f);
    return std::chrono::duration<double, std::micro>(Clock::now() - t).count() / kBatch;
  };
  auto loops = [&] {
    const Clock::time_point t = Clock::now();
    for (int k = 0; k < kBatch; ++k)
      for (PlainHandle& h : handles) {
        h.update(DeltaTime(1.0f / 30.0f));
        benchmark::DoNotOptimize(h.isDone());
      }
    return std::chrono::duration<double, std::micro>(Clock::now() - t).count() / kBatch;
  };
  std::vector<double> ours, anchor;
  int batch = 0;
  for (auto _ : state) {
    double o = 0.0, a = 0.0;
    if (batch % 2) {
      o = frames();
      a = loops();
    } else {
      a = loops();
      o = frames();
    }
    if (++batch > kWarmUp) {
      ours.push_back(o);
      anchor.push_back(a);
    }
  }
  if (s.module->getManagedCount() != kHandles) state.SkipWithError("a looping handle ended");
  if (ours.empty()) return;
  auto median = [](std::vector<double>& v) {
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  const double o = median(ours), a = median(anchor);
  state.counters["ours_us"] = o;
  state.counters["anchor_us"] = a;
  state.counters["ratio"] = a > 0.0 ? o / a : 0.0;
}
BENCHMARK(BM_ModuleFrame64_Alternating)->Unit(benchmark::kMillisecond)->Iterations(1000);

// A full tw-soundgen run: every sound of the tables made and compared with
// the shipped files (--check writes nothing).
void BM_SoundgenFullRun(benchmark::State& state) {
  const std::string command = std::string(TW_SOUNDGEN) + " --check " + TW_BENCH_ROOT + " > /dev/null";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("tw-soundgen --check failed or found a difference");
}
BENCHMARK(BM_SoundgenFullRun)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
