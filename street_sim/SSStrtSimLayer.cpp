// The street-simulation layer's registration and its class-wide side: the
// factories, path builders, getters, held attributes, line reader and the
// background loader of the key vehicle descriptions.
#include "street_sim/SSStrtSimLayer.h"

#include <atomic>
#include <cstdio>
#include <set>

#include "platform/app/Application.h"
#include "platform/asset/AssetFactory.h"
#include "platform/log/logServer.h"
#include "platform_linux/Platform.h"
#include "platform_linux/Thread.h"
#include "street_sim/SSAeroplane.h"
#include "street_sim/SSAirTrafficManager.h"
#include "street_sim/SSBoatProducer.h"
#include "street_sim/SSShipProducer.h"
#include "street_sim/SSStrtSimScript.h"
#include "street_sim/SSStrtSimTrBlock.h"
#include "street_sim/SSTrainProducer.h"
#include "street_sim/SSVehicleAttrib.h"
#include "street_sim/SSVehiclePath.h"
#include "street_sim/SSVehicleProducer.h"

HX_CLASS_IMPL_EX(SSStrtSimLayer, "SSStrtSimLayer", nullptr, &Tarnwick::goCityLayer::s_typeInfo, HX_ALLOC, 0) {
  REG_INTERFACE(Tarnwick::ICityAgent);
}

AssetFactory* SSStrtSimLayer::spVehicles = nullptr;
AssetFactory* SSStrtSimLayer::spScripts = nullptr;
AssetFactory* SSStrtSimLayer::spProducers = nullptr;
AssetFactory* SSStrtSimLayer::spBlocks = nullptr;
AssetFactory* SSStrtSimLayer::spPaths = nullptr;
HX_FILE_REF* SSStrtSimLayer::sEmergencyVehicles = nullptr;
AssetPtr<SSStrtSimTrBlockAttrib> SSStrtSimLayer::spDefaultSSTrBlockAttrib;
AssetPtr<SSVehicleProducerAttrib> SSStrtSimLayer::spGlobalVclProducerAttrib;
AssetPtr<SSTrainProducerAttrib> SSStrtSimLayer::spTrainProducerAttrib;
AssetPtr<SSAirTrafficManagerAttrib> SSStrtSimLayer::spAeroplaneManagerAttrib;
AssetPtr<SSAirTrafficManagerAttrib> SSStrtSimLayer::spHelicopterProducerAttrib;
AssetPtr<SSVehicleAttrib>* SSStrtSimLayer::sKeyVehicles = nullptr;
bool SSStrtSimLayer::sbBackgroundResLoadingEnabled = true;

namespace {

// The key vehicles, in loading order.
const uint32_t kKeyVehicleIds[SSStrtSimLayer::kKeyVehicleCount] = {0x4b, 0x4c, 0x0c, 0x0e, 0x10, 0x49, 0x13, 0x44,
                                                                   0x17, 0x1c, 0x2e, 0x3c, 0x29, 0x3b, 0x32};
const uint32_t kEmergencyVehicleIds[SSStrtSimLayer::kEmergencyVehicleCount] = {0x2b, 0x29, 0x1c};

// The loader's thread, lock and flags (the thread reads and writes the
// flags while the main thread looks at them).
Thread sBackgroundResLoaderThread;
Mutex scsBackgroundResLoader;
bool sLoaderRecorded = false;  // main thread only
std::atomic<int> sBackgroundResLoaderStatus{0};
std::atomic<bool> sbBackgroundResLoadingCompleted{false};

HX_FILE_REF registerIdPath(const char* format, uint32_t id) {
  char path[512];
  std::snprintf(path, sizeof path, format, id);
  return File::registerFilename(path, true);
}

// Road producers that gave no attribute since the factories were made:
// asked for again (by every building that names a broken producer), they
// give none at once instead of being read and logged again. The loader
// thread uses the factories too, hence the lock.
Mutex sFailedFilesLock;
std::set<HX_FILE_REF> sFailedProducers;

// The asset of info through factory into out; false (and out empty) when
// there is no factory or no asset results. With failed, a file that gave
// none before is not read again, and one that gives none now is kept there.
template <class A>
bool createAttrib(AssetFactory* factory, const HX_FILE_REF& file, AssetPtr<A>& out,
                  std::set<HX_FILE_REF>* failed = nullptr) {
  out.release();
  if (!factory) return false;
  if (failed) {
    MutexLock lock(sFailedFilesLock);
    if (failed->count(file)) return false;
  }
  auto* info = new typename A::Info;
  info->m_file = file;
  if (factory->create(info, &out) && out.get()) return true;
  out.release();
  if (failed) {
    MutexLock lock(sFailedFilesLock);
    failed->insert(file);
  }
  return false;
}

void destroyFactory(AssetFactory*& factory) {
  if (factory) factory->destroy();
  factory = nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Path builders

HX_FILE_REF SSStrtSimLayer::MakeVehicleAttribPath(uint32_t id) {
  return registerIdPath("data/game/vehicles/%08x.vcl", id);
}
HX_FILE_REF SSStrtSimLayer::MakeVehiclePathAttribPath(uint32_t id) {
  return registerIdPath("data/game/vehicles/paths/%08x.vpt", id);
}
HX_FILE_REF SSStrtSimLayer::MakeVehicleProducerAttribPath(uint32_t id) {
  return registerIdPath("data/game/vehicles/producers/%08x.vat", id);
}
HX_FILE_REF SSStrtSimLayer::MakeSSTrBlockAttribPath(uint32_t id) {
  return registerIdPath("data/game/occupants/network/sstrblk/%08x.trb", id);
}
HX_FILE_REF SSStrtSimLayer::MakeScriptPath(uint32_t id) { return registerIdPath("data/game/script/%08x.psc", id); }
HX_FILE_REF SSStrtSimLayer::MakeTrainProducerAttribPath(uint32_t id) {
  return registerIdPath("data/game/vehicles/producers/train/%08x.trp", id);
}
HX_FILE_REF SSStrtSimLayer::MakeSpritePath(uint32_t id) {
  return registerIdPath("data/game/vehicles/sprites/%08x.spr", id);
}

// ---------------------------------------------------------------------------
// Getters

bool SSStrtSimLayer::GetVehicleAttrib(const HX_FILE_REF& file, AssetPtr<SSVehicleAttrib>& out) {
  return createAttrib(spVehicles, file, out);
}
bool SSStrtSimLayer::GetVclPathAttrib(const HX_FILE_REF& file, AssetPtr<SSVehiclePathAttrib>& out) {
  return createAttrib(spPaths, file, out);
}
bool SSStrtSimLayer::GetSSTrBlockAttrib(const HX_FILE_REF& file, AssetPtr<SSStrtSimTrBlockAttrib>& out) {
  return createAttrib(spBlocks, file, out);
}

bool SSStrtSimLayer::GetVclProducerAttrib(const HX_FILE_REF& file, AssetRef& out) {
  out.release();
  AssetPtr<SSVehicleProducerAttrib> attrib;
  const bool ok = createAttrib(spProducers, file, attrib, &sFailedProducers);
  out = attrib;
  return ok;
}
bool SSStrtSimLayer::GetTrainProducerAttrib(uint32_t id, AssetPtr<SSTrainProducerAttrib>& out) {
  return createAttrib(spProducers, MakeTrainProducerAttribPath(id), out);
}
bool SSStrtSimLayer::GetScript(const HX_FILE_REF& file, AssetPtr<SSStrtSimScript>& out) {
  return createAttrib(spScripts, file, out);
}
bool SSStrtSimLayer::GetPresentProducerAttrib(uint32_t id, AssetRef& out) {
  out.release();
  const HX_FILE_REF file = MakeVehicleProducerAttribPath(id);
  return File::exists(file) && GetVclProducerAttrib(file, out);
}
HX_FILE_REF SSStrtSimLayer::MakeAirProducerAttribPath(uint32_t id) {
  return registerIdPath("data/game/vehicles/producers/air/%08x.atm", id);
}
bool SSStrtSimLayer::GetAirProducerAttrib(uint32_t id, AssetPtr<SSAirTrafficManagerAttrib>& out) {
  return createAttrib(spProducers, MakeAirProducerAttribPath(id), out);
}

// ---------------------------------------------------------------------------
// Line reader

bool SSStrtSimLayer::GetTextLine(HX_FILE* file, std::string& line) {
  line.clear();
  bool first = true;
  for (;;) {
    char c = 0;
    if (File::read(&c, 1, 1, file) == 0) return false;
    if (c == '\n') {
      first = false;
      continue;
    }
    if (c == '\r') {
      if (first) {
        first = false;
        continue;
      }
      return true;
    }
    first = false;
    line.push_back(c);
  }
}

// ---------------------------------------------------------------------------
// Class-wide life

void SSStrtSimLayer::InitResources() {
  if (spBlocks) return;
  spVehicles = new AssetFactory("SSVehicleFactory", 101);
  spScripts = new AssetFactory("SSScriptFactory", 101);
  spProducers = new AssetFactory("SSProducerFactory", 101);
  spBlocks = new AssetFactory("SSBlockFactory", 101);
  spPaths = new AssetFactory("SSPathFactory", 101);
  sEmergencyVehicles = new HX_FILE_REF[kEmergencyVehicleCount];
  for (int i = 0; i < kEmergencyVehicleCount; ++i) sEmergencyVehicles[i] = MakeVehicleAttribPath(kEmergencyVehicleIds[i]);
  GetSSTrBlockAttrib(MakeSSTrBlockAttribPath(kDefaultBlockId), spDefaultSSTrBlockAttrib);
  // Files that are not there leave their attribute empty without the
  // factory's failure line; the city then goes on without them.
  const HX_FILE_REF vat = MakeVehicleProducerAttribPath(1);
  if (File::exists(vat)) GetVclProducerAttrib(vat, spGlobalVclProducerAttrib);
  if (File::exists(MakeTrainProducerAttribPath(1))) GetTrainProducerAttrib(1, spTrainProducerAttrib);
  if (File::exists(MakeAirProducerAttribPath(1))) GetAirProducerAttrib(1, spAeroplaneManagerAttrib);
  if (File::exists(MakeAirProducerAttribPath(2))) GetAirProducerAttrib(2, spHelicopterProducerAttrib);
  SSAeroplane::StaticInit();
  SSShipProducer::StaticInit();
  SSBoatProducer::StaticInit();
}

void SSStrtSimLayer::ShutdownResources() {
  if (sbBackgroundResLoadingEnabled) EndBackgroundResLoader();
  if (sKeyVehicles) {
    for (int i = 0; i < kKeyVehicleCount; ++i) sKeyVehicles[i].release();
    delete[] sKeyVehicles;
    sKeyVehicles = nullptr;
  }
  SSBoatProducer::StaticShutdown();
  SSShipProducer::StaticShutdown();
  SSAeroplane::StaticShutdown();
  spHelicopterProducerAttrib.release();
  spAeroplaneManagerAttrib.release();
  spTrainProducerAttrib.release();
  spGlobalVclProducerAttrib.release();
  spDefaultSSTrBlockAttrib.release();
  delete[] sEmergencyVehicles;
  sEmergencyVehicles = nullptr;
  destroyFactory(spProducers);
  destroyFactory(spVehicles);
  destroyFactory(spBlocks);
  destroyFactory(spPaths);
  destroyFactory(spScripts);
  MutexLock lock(sFailedFilesLock);
  sFailedProducers.clear();
}

// ---------------------------------------------------------------------------
// Background loader

bool SSStrtSimLayer::BackgroundResLoadingCompleted() { return sbBackgroundResLoadingCompleted.load(); }
int SSStrtSimLayer::BackgroundResLoaderStatus() { return sBackgroundResLoaderStatus.load(); }

void SSStrtSimLayer::StartBackgroundResLoader() {
  if (!sbBackgroundResLoadingEnabled || sbBackgroundResLoadingCompleted.load() || sBackgroundResLoaderStatus.load() != 0)
    return;
  if (sLoaderRecorded) {
    if (sBackgroundResLoaderThread.isRunning()) return;
    if (sBackgroundResLoaderThread.join()) sLoaderRecorded = false;
  }
  MutexLock lock(scsBackgroundResLoader);
  sBackgroundResLoaderStatus.store(2);
  // A thread that cannot be made is not running; the status stays 2, so no
  // later city starts one.
  if (sBackgroundResLoaderThread.start(&BackgroundResLoaderThreadFunction, nullptr) == 0) sLoaderRecorded = true;
}

int SSStrtSimLayer::BackgroundResLoaderThreadFunction(void*) {
  TW_LOG_INFO("Background thread started.\f");
  {
    MutexLock lock(scsBackgroundResLoader);
    if (sKeyVehicles) {
      for (int i = 0; i < kKeyVehicleCount; ++i) sKeyVehicles[i].release();
    } else {
      sKeyVehicles = new AssetPtr<SSVehicleAttrib>[kKeyVehicleCount];
    }
  }
  for (int i = 0; i < kKeyVehicleCount; ++i) {
    {
      MutexLock lock(scsBackgroundResLoader);
      const HX_FILE_REF file = MakeVehicleAttribPath(kKeyVehicleIds[i]);
      // A file that is not there leaves its entry empty (as a failed load
      // does) without the factory's failure line.
      if (spVehicles && File::exists(file)) GetVehicleAttrib(file, sKeyVehicles[i]);
    }
    Platform::usSleep(20000);
  }
  sBackgroundResLoaderStatus.store(0);
  sbBackgroundResLoadingCompleted.store(true);
  Application::unregThread();
  return 0;
}

bool SSStrtSimLayer::EndBackgroundResLoader() {
  if (!sLoaderRecorded) return false;
  if (sBackgroundResLoaderThread.isRunning()) {
    sBackgroundResLoaderStatus.store(1);
    TW_LOG_INFO("Waiting for background thread to exit...\f");
    if (sBackgroundResLoaderThread.join()) sLoaderRecorded = false;
    TW_LOG_INFO("Background thread just ended by main thread.\f");
    sBackgroundResLoaderStatus.store(0);
    return true;
  }
  if (sBackgroundResLoaderThread.join()) sLoaderRecorded = false;
  return false;
}

