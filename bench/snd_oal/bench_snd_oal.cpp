// The 3D-audio driver on OpenAL Soft's null backend: one pass of its update
// thread over 20 playing streams beside a plain loop of the same OpenAL
// queries on 20 sources, and loading every shipped effect through it beside
// the sound-library driver.
#include <benchmark/benchmark.h>

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "audx_output.h"
#include "platform/reflect/Namespace.h"
#include "snd/sndDriverMgr.h"
#include "snd/sndHandle.h"
#include "snd/sndModule.h"
#include "snd/sndSound.h"
#include "snd_audx/sndDriver_AUDX.h"
#include "snd_oal/sndDriver_OAL.h"

namespace {

// OpenAL Soft reads its backend list once, at its first call: no device.
const int s_nullBackend = setenv("ALSOFT_DRIVERS", "null", 0);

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

std::vector<HX_FILE_REF> shippedEffects() {
  std::vector<std::string> paths;
  listSounds(std::string(TW_BENCH_ROOT) + "/data/sound/sfx", paths);
  std::sort(paths.begin(), paths.end());
  std::vector<HX_FILE_REF> refs;
  for (const std::string& p : paths) refs.push_back(File::registerFilename(p.c_str(), false));
  return refs;
}

// A driver chosen by name from a manager of its own, with a sound factory.
struct Started {
  snd::DriverMgr* mgr = new snd::DriverMgr;
  snd::Driver* driver = nullptr;
  snd::SoundFactory* factory = new snd::SoundFactory;
  explicit Started(const char* name) {
    (void)s_nullBackend;
    Namespace::initialize();
    snd::Driver_AUDX::s_outputType = AUDX::AUDX_OUTPUTTYPE_NOSOUND;
    if (!mgr->_initialize() || !(driver = mgr->createDriver(name))) std::abort();
    if (std::string(driver->getClass()->getScopedName()) != name) std::abort();
    snd::Module::ALL = driver->createHandleGroup("", -1);
    snd::Module::EFFECTS = driver->createHandleGroup("effects", snd::Module::ALL);
    factory->m_driver = driver;
  }
  ~Started() {
    factory->destroy();
    mgr->_terminate();
    mgr->destroy();
  }
  void loadAll(const std::vector<HX_FILE_REF>& files) {
    for (HX_FILE_REF f : files) {
      AssetPtr<snd::Sound> sound;
      if (!factory->create(new snd::Sound::Info(f), &sound)) std::abort();
      factory->release(&sound);
    }
    // The unreferenced sounds go, so the next pass loads them again.
    factory->update(true);
  }
};

void loadShipped(benchmark::State& state, const char* driver) {
  Started s(driver);
  const std::vector<HX_FILE_REF> files = shippedEffects();
  for (auto _ : state) s.loadAll(files);
  state.SetItemsProcessed(state.iterations() * int64_t(files.size()));
}

void BM_LoadShippedEffects_Ours(benchmark::State& state) { loadShipped(state, "snd::Driver_OAL"); }
BENCHMARK(BM_LoadShippedEffects_Ours)->Unit(benchmark::kMillisecond);

void BM_LoadShippedEffects_SoundLibrary(benchmark::State& state) { loadShipped(state, "snd::Driver_AUDX"); }
BENCHMARK(BM_LoadShippedEffects_SoundLibrary)->Unit(benchmark::kMillisecond);

// 20 looping streams of the longest shipped effects.
struct Streaming : Started {
  std::vector<snd::Handle*> handles;
  Streaming() : Started("snd::Driver_OAL") {
    const std::vector<HX_FILE_REF> files = shippedEffects();
    for (size_t i = 0; handles.size() < snd::Driver_OAL::kSources; ++i) {
      AssetPtr<snd::Sound> sound;
      if (!factory->create(new snd::Sound::Info(files[i % files.size()]), &sound)) std::abort();
      snd::Handle* h = driver->allocHandle(sound, snd::Module::EFFECTS);
      factory->release(&sound);
      h->setLoop(true);
      if (!h->play()) std::abort();
      handles.push_back(h);
    }
  }
  ~Streaming() {
    for (snd::Handle* h : handles) {
      h->stop();
      h->releaseSound(factory);
      h->destroy();
    }
  }
  snd::Driver_OAL* oal() const { return static_cast<snd::Driver_OAL*>(driver); }
};

void BM_UpdatePass20_Ours(benchmark::State& state) {
  Streaming s;
  for (auto _ : state) benchmark::DoNotOptimize(s.oal()->_updatePass());
}
BENCHMARK(BM_UpdatePass20_Ours)->Unit(benchmark::kMicrosecond);

// The queries a pass makes of each source when no piece needs refilling.
void BM_UpdatePass20_Anchor(benchmark::State& state) {
  Streaming s;
  ALuint sources[snd::Driver_OAL::kSources];
  for (int i = 0; i < snd::Driver_OAL::kSources; ++i) sources[i] = s.oal()->m_slots[i].source;
  for (auto _ : state) {
    MutexLock lock(s.oal()->lock());
    for (ALuint source : sources) {
      ALint processed = 0, queued = 0, playing = 0;
      benchmark::DoNotOptimize(alIsSource(source));
      alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
      alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
      alGetSourcei(source, AL_SOURCE_STATE, &playing);
      benchmark::DoNotOptimize(processed + queued + playing);
    }
  }
}
BENCHMARK(BM_UpdatePass20_Anchor)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
