// The disaster bases and the managers that start nothing.
#include "game/disaster/tarnwick_godisastermanager.h"

#include "game/core/Tarnwick.h"
#include "game/core/tarnwick_random.h"
#include "game/city/tarnwick_gocity.h"
#include "game/disaster/tarnwick_disastereffects.h"
#include "game/disaster/tarnwick_godisasterlayer.h"
#include "math/Math.h"
#include "platform/log/logServer.h"

namespace Tarnwick {

// Provides the shared life cycle of disasters: reference counting, registration with the disaster
// layer, monthly waits and a staged course from warnings to the end. A counted manager binds the
// city's layers and counts its running instances. An instance enters through _begin, which reports
// creation to the layer and runs the first Tick. Later ticks move a staged instance through its
// stages until it reports its stop, shuts down and drops the reference taken at its start.
HX_CLASS_IMPL_EX(goDisasterManager, "goDisasterManager", &Tarnwick::s_typeInfo, &objNode::s_typeInfo, HX_NO_ALLOC, 2) {
  REG_INTERFACE(ICityAgent);
}
HX_CLASS_IMPL_EX(goDisasterInstance, "goDisasterInstance", &Tarnwick::s_typeInfo, &Object::s_typeInfo, HX_NO_ALLOC,
                 2) {}
HX_CLASS_IMPL_EX(goDisasterSimulator, "goDisasterSimulator", &Tarnwick::s_typeInfo, &Object::s_typeInfo,
                 HX_NO_ALLOC, 2) {}
HX_CLASS_IMPL_EX(goCountedDisasterManager, "goCountedDisasterManager", &Tarnwick::s_typeInfo,
                 &goDisasterManager::s_typeInfo, HX_NO_ALLOC, 2) {}
HX_CLASS_IMPL_EX(goCountedDisasterInstance, "goCountedDisasterInstance", &Tarnwick::s_typeInfo,
                 &goDisasterInstance::s_typeInfo, HX_NO_ALLOC, 2) {}
HX_CLASS_IMPL_EX(goStagedDisasterInstance, "goStagedDisasterInstance", &Tarnwick::s_typeInfo,
                 &goCountedDisasterInstance::s_typeInfo, HX_NO_ALLOC, 2) {}
HX_CLASS_IMPL_EX(goIdleDisasterManager, "goIdleDisasterManager", &Tarnwick::s_typeInfo,
                 &goDisasterManager::s_typeInfo, HX_NO_ALLOC, 2) {}
#define TW_IDLE_DISASTER_MANAGER_IMPL(X, Base)                                                              \
  HX_CLASS_IMPL_EX(X, #X, &Tarnwick::s_typeInfo, &Base::s_typeInfo, HX_ALLOC, 0) {}

// The city and layer pointers are cleared only after _Shutdown succeeds, so they are still set
// while it runs. The base destroy follows in either case.
void goDisasterManager::destroy() {
  if (m_initialised && _Shutdown()) {
    m_layer = nullptr;
    m_city = nullptr;
    m_initialised = false;
  }
  objNode::destroy();
}

bool goDisasterSimulator::_register(goDisasterLayer* layer) {
  if (mbRegistered || !layer) return false;
  mbRegistered = true;
  layer->AddDisasterSimulator(this);
  return true;
}

// The layer is looked up through the current city, not remembered from _register. Without a city
// only the flag is cleared.
void goDisasterSimulator::_unregister() {
  if (!mbRegistered) return;
  mbRegistered = false;
  if (g_city)
    if (goDisasterLayer* layer = g_city->GetDisasterLayer()) layer->RemoveDisasterSimulator(this);
}

void goDisasterInstance::Release() {
  if (m_refCount <= 0) {
    TW_LOG_ERROR("^RA disaster instance was released without a reference.^^\f");
    return;
  }
  if (--m_refCount == 0) destroy();
}

// ---------------------------------------------------------------------------
// Counted managers and their instances

const signed char goCountedDisasterInstance::sPanicEffect[6] = {100, 80, 60, 30, 10, 0};

goCountedDisasterManager::goCountedDisasterManager()
    : mDisasterLayer(nullptr), mSurfaceManager(nullptr), mTerrainLayer(nullptr), mZoneLayer(nullptr),
      mNumInstances(0), mMonthsWaited(0), mMonthsToWait(0) {}

// Reads m_layer and m_city, so both must be set first. Binding also restarts the instance count at
// zero.
void goCountedDisasterManager::_bindCity() {
  mDisasterLayer = m_layer;
  mSurfaceManager = m_city ? m_city->m_surface : nullptr;
  mTerrainLayer = m_city ? m_city->GetTerrainLayer() : nullptr;
  mZoneLayer = m_city ? m_city->GetZoneLayer() : nullptr;
  mNumInstances = 0;
}

// The range grows with the average: an average of 12 months draws from 0 to 24.
void goCountedDisasterManager::_drawWait() {
  mMonthsWaited = 0;
  mMonthsToWait = uint32_t(RandomSint32RangeTriangle(0, int32_t(2 * _averageMonthsBetween()), Math::mtState));
}

void goCountedDisasterManager::_instanceEnded() {
  // The test keeps the unsigned count from wrapping below zero.
  if (mNumInstances) --mNumInstances;
  if (mNumInstances == 0) _drawWait();
}

bool goCountedDisasterManager::KeptWait(uint32_t& waited, uint32_t& toWait) const {
  if (mNumInstances && _waitHeldByInstances()) return false;
  waited = mMonthsWaited;
  toWait = mMonthsToWait;
  return true;
}

bool goCountedDisasterManager::_monthlyStartDue(uint32_t maxInstances) {
  if (mNumInstances >= maxInstances) return false;
  // While an instance runs, the short circuit answers true without counting a month. Otherwise a
  // wait of 3 gives false, false, true on successive calls, and stays due until _drawWait resets
  // it.
  return mNumInstances != 0 || ++mMonthsWaited >= mMonthsToWait;
}

void goCountedDisasterManager::StopInstance(goDisasterInstance* inst) {
  goCountedDisasterInstance* c = hxCast<goCountedDisasterInstance>(inst);
  if (!c || !c->mbActive || c->Manager() != this) return;
  // The stop is reported while the instance is still whole. Shutdown follows, and the release
  // comes last because it may destroy the instance.
  if (mDisasterLayer) mDisasterLayer->DisasterInstanceChange(c, 4);
  c->Shutdown();
  c->Release();  // the start's reference
}

goCountedDisasterInstance::goCountedDisasterInstance()
    : mbActive(false), mTickerIds{0, 0, 0, 0, 0, 0}, mCost(0), mNumDamaged(0) {}

void goCountedDisasterInstance::_report(uint32_t change) {
  goCountedDisasterManager* m = _counted();
  if (m && m->mDisasterLayer) m->mDisasterLayer->DisasterInstanceChange(this, change);
}

void goCountedDisasterInstance::_begin(uint32_t initialCost, uint32_t initialDamaged) {
  mCost = initialCost;
  mNumDamaged = initialDamaged;
  mbActive = true;
  // Counted before the report and the first tick, so both already see this instance in the
  // manager's total.
  ++_counted()->mNumInstances;
  _report(0);
  Tick();
}

void goCountedDisasterInstance::_postTickerMessage(int stage, int lastWarning, uint32_t key, uint32_t id) {
  const uint32_t uid = PostDisasterTickerMessage(key, id, 0);
  // Only warnings keep their id, stage 3 in slot 2 for example, so later messages are not taken
  // down with them. lastWarning must not exceed the six slots.
  if (stage >= 1 && stage <= lastWarning && uid) mTickerIds[stage - 1] = uid;
}

void goCountedDisasterInstance::_removeTickerMessages() {
  for (uint32_t& id : mTickerIds) RemoveDisasterTickerMessage(id, 0);
}

// Answers true only for the first call on an active instance, so a Shutdown built on it can do its
// teardown once.
bool goCountedDisasterInstance::_beginShutdown() {
  if (!mbActive) return false;
  mbActive = false;
  _removeTickerMessages();
  return true;
}

goStagedDisasterInstance::goStagedDisasterInstance()
    : mStage(0), mStageTicks(0), mSpawnCountdown(0), mDuration(0), mLevel(5), mNumLiveSimulators(0) {}

bool goStagedDisasterInstance::GetDirectlyAffectedCells(sIGZRectUint32& rect) {
  rect = mbActive ? mAffectedRect : sIGZRectUint32();
  return mbActive;
}

bool goStagedDisasterInstance::GetLocation(uint32_t& x, uint32_t& z) {
  x = (mLocationRect.x0 + mLocationRect.x1) >> 1;
  // The halving rounds down: edges 10 and 13 give 11.
  z = (mLocationRect.z0 + mLocationRect.z1) >> 1;
  return true;
}

bool goStagedDisasterInstance::Tick() {
  if (!mbActive) return true;
  const uint32_t n = ++mStageTicks;
  switch (mStage) {
    case 0:
    case 1:
    case 2:
      // A wait of 5 ends on the fifth tick here, but the strict comparison in stage 3 ends it on
      // the sixth.
      if (n >= _warningWait(mStage)) {
        ++mStage;
        ShowNewstickerMessage(mStage);
        mStageTicks = 0;
      }
      break;
    case 3:
      if (n > _visibleWait()) {
        mStage = 4;
        // The warnings go before the stage 4 message is posted.
        _removeTickerMessages();
        ShowNewstickerMessage(4);
        mStageTicks = 0;
        _strike();
      }
      break;
    case 4:
      _tickStriking(n);
      break;
    case 5:
      // The instance outlives its last simulator, however long that takes.
      if (mNumLiveSimulators > 0) break;
      mStage = 6;
      ShowNewstickerMessage(6);
      _report(4);
      Shutdown();
      Release();  // the start's reference
      // Returns at once, since the release may have destroyed this object.
      return true;
    default:
      break;
  }
  return true;
}

// An interval of 3 spawns on ticks 1, 5 and 9 when the countdown starts at 0, because the spawning
// tick does not count down. A duration of 10 ends the stage on tick 11, after that tick's own
// spawn check.
void goStagedDisasterInstance::_tickStriking(uint32_t) {
  if (mSpawnCountdown != 0) {
    --mSpawnCountdown;
  } else {
    _spawn();
    mSpawnCountdown = _spawnInterval();
  }
  if (mStageTicks > mDuration) {
    mStageTicks = 0;
    mStage = 5;
  }
}

}  // namespace Tarnwick
