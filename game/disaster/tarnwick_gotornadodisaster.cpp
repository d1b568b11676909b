// Tornadoes: starts, warnings, the funnel's path and damage, the shared
// sound, and the funnel's movement and animation.
#include "game/disaster/tarnwick_gotornadodisaster.h"

#include <algorithm>
#include <cmath>

#include "game/building/tarnwick_gobuilding.h"
#include "game/city/tarnwick_gocity.h"
#include "game/core/tarnwick_random.h"
#include "game/core/tarnwick_stringgroups.h"
#include "game/disaster/tarnwick_godisasterlayer.h"
#include "game/disaster/tarnwick_goexplosionsimulator.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/occupant/tarnwick_godynamicoccupant.h"
#include "game/occupant/tarnwick_gonetworkoccupant.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "math/Math.h"
#include "platform/log/logServer.h"

namespace Tarnwick {

// Starts tornadoes and carries them across the map. The manager draws the wait and the random
// start values; an instance counts its warning stages, then creates a goTornadoSimulator. The
// simulator moves the funnel and sends a moved event every fourth tick, from which the instance
// counts cells, does the damage and tracks visibility. A tornado ends when its cells are used up,
// and the funnel is told to lift off, or when the funnel leaves the map. The instances share one
// sound loop, steered by the manager's active and visible counts, and a funnel can outlive its
// instance.
HX_CLASS_IMPL_EX(goTornadoDisasterManager, "goTornadoDisasterManager", &Tarnwick::s_typeInfo,
                 &goCountedDisasterManager::s_typeInfo, HX_ALLOC, 0) {
  REG_FILE("TornadoSprite", TornadoSprite);
}
HX_CLASS_IMPL_EX(goTornadoDisasterInstance, "goTornadoDisasterInstance", &Tarnwick::s_typeInfo,
                 &goCountedDisasterInstance::s_typeInfo, HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(evTornadoRemoved, "evTornadoRemoved", &Tarnwick::s_typeInfo, &Event::s_typeInfo, HX_ALLOC, 4) {}
HX_CLASS_IMPL_EX(evTornadoMoved, "evTornadoMoved", &Tarnwick::s_typeInfo, &Event::s_typeInfo, HX_ALLOC, 4) {}
HX_CLASS_IMPL_EX(goTornadoSimulator, "goTornadoSimulator", &Tarnwick::s_typeInfo, &goDisasterSimulator::s_typeInfo,
                 HX_ALLOC, 0) {}

typedef goTornadoDisasterManager T;
uint32_t T::sMaxTornadoInstances = 5;
uint32_t T::sMinMonthsBetweenTornadoes = 48;
uint32_t T::sMaxMonthsBetweenTornadoes = 360;
// Distance per thousand of Tick's us argument, with 256 units to a cell: 0.256 crosses one cell
// per 1,000,000 and 0.512 crosses two.
float T::sMinTornadoSpeed = 0.256f;
float T::sMaxTornadoSpeed = 0.512f;
uint32_t T::sMinCellsToTravel = 30;
uint32_t T::sMaxCellsToTravel = 60;
uint32_t T::sTimeBeforeFirstPremonition = 0;
uint32_t T::sTimeBeforeSecondPremonition = 60;
uint32_t T::sTimeBeforeThirdPremonition = 60;
uint32_t T::sTimeBeforeTornadoWeather = 60;
uint32_t T::sTimeBeforeTornadoVisible = 60;
// Indexed by mIntensity, so Init must keep that within 0 to 2.
int32_t T::sDemolitionPercentage[3] = {50, 70, 95};

namespace {
// Gives the altitude in the same units as positions, 256 to a step, and 0 without a terrain layer.
int32_t vertexAltitude(goTerrainLayer* terrain, uint32_t x, uint32_t z) {
  uint8_t a = 0;
  if (terrain) terrain->GetVertexAltitude(x, z, a);
  return int32_t(a) * 256;
}
Vec3f unitXZ(const Vec3f& d, float speed) {
  const float len = std::sqrt(d.x * d.x + d.z * d.z);
  // A direction with no x or z part gives no movement, which avoids dividing by zero. Otherwise
  // (3, 0, 4) at speed 0.5 becomes (0.3, 0, 0.4).
  if (len <= 0.0f) return Vec3f{0.0f, 0.0f, 0.0f};
  return Vec3f{d.x / len * speed, 0.0f, d.z / len * speed};
}
}  // namespace

// ---------------------------------------------------------------------------
// Manager

goTornadoDisasterManager::goTornadoDisasterManager()
    : TornadoSprite(-1), mNumActive(0), mNumVisible(0), mMaxCellX(0), mMaxCellZ(0) {}

bool goTornadoDisasterManager::StaticInit() {
  // The minimum is put right first, because the maximum is then checked against it: 0 and 0 become
  // 1 and 2.
  if (sMinCellsToTravel == 0) {
    TW_LOG_WARNING(
        "MinCellsToTravel has to be greater than zero\f");
    sMinCellsToTravel = 1;
  }
  if (sMaxCellsToTravel <= sMinCellsToTravel) {
    TW_LOG_WARNING(
        "MaxCellsToTravel has to be greater than MinCellsToTravel\f");
    sMaxCellsToTravel = sMinCellsToTravel + 1;
  }
  return true;
}

void goTornadoDisasterManager::_drawWait() {
  // Equal or reversed limits skip the draw and give the minimum.
  mMonthsToWait = sMinMonthsBetweenTornadoes < sMaxMonthsBetweenTornadoes
                      ? uint32_t(RandomSint32RangeUniform(int32_t(sMinMonthsBetweenTornadoes),
                                                          int32_t(sMaxMonthsBetweenTornadoes), Math::mtState))
                      : sMinMonthsBetweenTornadoes;
}

void goTornadoDisasterManager::_instanceEnded() {
  if (mNumInstances) --mNumInstances;
}

bool goTornadoDisasterManager::_Init(bool) {
  _bindCity();
  mMaxCellX = m_city && m_city->CellCountX() ? m_city->CellCountX() - 1 : 0;
  mMaxCellZ = m_city && m_city->CellCountZ() ? m_city->CellCountZ() - 1 : 0;
  mNumActive = mNumVisible = 0;
  mMonthsWaited = 0;
  _drawWait();
  return true;
}

bool goTornadoDisasterManager::_Shutdown() {
  // Drops the pointers to the layers; the damage and altitude code tests for null before using
  // them.
  mDisasterLayer = nullptr;
  mTerrainLayer = nullptr;
  mSurfaceManager = nullptr;
  mZoneLayer = nullptr;
  return true;
}

void goTornadoDisasterManager::StopInstance(goDisasterInstance* inst) {
  // Only tells the layer that the instance is to stop; the instance's own Shutdown does the
  // cleaning up.
  if (mDisasterLayer && inst) mDisasterLayer->DisasterInstanceChange(inst, 4);
}

bool goTornadoDisasterManager::AttemptDisasterStart() {
  const bool started = AttemptDisasterStart(false);
  // Plays whether or not a tornado was started.
  if (m_city) m_city->playManagedSound(kRaroStartDisaster);
  return started;
}

bool goTornadoDisasterManager::Tick() {
  // A wait of 48 returns early 47 times and goes on at the 48th call.
  if (++mMonthsWaited < mMonthsToWait) return true;
  mMonthsWaited = 0;
  // The next wait is drawn before the attempt, so a refused start also has to sit through a whole
  // new wait.
  _drawWait();
  AttemptDisasterStart(true);
  return true;
}

bool goTornadoDisasterManager::AttemptDisasterStart(bool withWarnings) {
  if (!_mayStart(sMaxTornadoInstances + 1)) return false;  // refused only above the maximum
  // These draws all advance the shared Math::mtState, so changing their order changes what a given
  // random state produces.
  const uint32_t cellX = RandomUint32Uniform(mMaxCellX, Math::mtState);
  const uint32_t cellZ = RandomUint32Uniform(mMaxCellZ, Math::mtState);
  const float u = float(RandomDoubleRangeUniform(-1.0, 1.0, Math::mtState));
  const float speed = float(RandomDoubleRangeUniform(sMinTornadoSpeed, sMaxTornadoSpeed, Math::mtState));
  const signed char intensity = static_cast<signed char>(RandomUint32Uniform(3, Math::mtState));
  const int cells = RandomSint32RangeUniform(int32_t(sMinCellsToTravel), int32_t(sMaxCellsToTravel), Math::mtState);
  // u is the x part and the square root makes the length 1: u = 0.6 gives z = 0.8. The root is not
  // negative, so a tornado never heads toward lower z.
  const Vec3f direction{u, 0.0f, float(std::sqrt(1.0 - double(u) * double(u)))};
  goTornadoDisasterInstance* inst = new goTornadoDisasterInstance;
  inst->AddRef();  // alive across Init whether or not the layer takes it
  inst->Init(this, cellX, cellZ, direction, intensity, speed, cells, 0, 0, withWarnings);
  inst->Release();
  return true;
}

void goTornadoDisasterManager::IncrementNumActiveInstances() {
  // Only the step from 0 to 1 touches the sound, as later funnels share the loop. A handle that
  // still exists is set looping and brought back to full volume instead of starting a second one.
  if (++mNumActive != 1) return;
  if (snd::Handle* h = mSound.get()) {
    h->setLoop(true);
    SetDisasterVolume(mSound, 1.0f, 0.25f);
  } else {
    StartDisasterLoop(mSound, kRaroDisasterTornado);
  }
}

// ---------------------------------------------------------------------------
// Instance

goTornadoDisasterInstance::goTornadoDisasterInstance()
    : mManager(nullptr), mbFunnel(false), mCellX(0), mCellZ(0), mPosition{0, 0, 0},
      mDirection{0, 0, 0}, mIntensity(0), mSpeed(0), mbVisible(false), mStage(0), mStageTicks(0), mCellsToTravel(0),
      mCellsTravelled(0), mbRemoved(false) {}

goTornadoDisasterInstance::~goTornadoDisasterInstance() { Shutdown(); }

bool goTornadoDisasterInstance::GetDirectlyAffectedCells(sIGZRectUint32& r) {
  r = sIGZRectUint32();
  if (!mbActive || !mManager) return false;
  // Compares before subtracting because the cells are unsigned. The area is 13 by 13 cells, cut at
  // the map edge: for cell 4 it runs from 0 to 10.
  r.x0 = mCellX <= 6 ? 0 : mCellX - 6;
  r.z0 = mCellZ <= 6 ? 0 : mCellZ - 6;
  r.x1 = std::min(mCellX + 6, mManager->mMaxCellX);
  r.z1 = std::min(mCellZ + 6, mManager->mMaxCellZ);
  return true;
}

bool goTornadoDisasterInstance::GetLocation(uint32_t& x, uint32_t& z) {
  x = mCellX;
  z = mCellZ;
  return true;
}

bool goTornadoDisasterInstance::Init(goTornadoDisasterManager* manager, uint32_t cellX, uint32_t cellZ,
                                     const Vec3f& direction, signed char intensity, float speed, int cellsToTravel,
                                     uint32_t initialCost, uint32_t initialDamaged, bool withWarnings) {
  if (mbActive) return true;
  mCellX = cellX;
  mCellZ = cellZ;
  mPosition = Vec3i{int32_t(cellX * 256), vertexAltitude(manager->mTerrainLayer, cellX, cellZ), int32_t(cellZ * 256)};
  mManager = manager;
  mDirection = direction;
  // The value indexes sDemolitionPercentage, which has three entries.
  mIntensity = std::clamp<signed char>(intensity, 0, 2);
  mSpeed = speed;
  if (withWarnings) {
    mStage = 0;
    mStageTicks = 0;
  } else {
    // Stage 4 with its wait already used up: the first Tick counts 60 up to 61, which is greater
    // than 60, and makes the funnel.
    mStage = 4;
    mStageTicks = T::sTimeBeforeTornadoVisible;
  }
  mCellsToTravel = cellsToTravel;
  mCellsTravelled = 0;
  _begin(initialCost, initialDamaged);
  return true;
}

void goTornadoDisasterInstance::ShowNewstickerMessage(int stage) {
  const uint32_t id = DrawDisasterNewsId(kNews, stage);
  // An id of 0 posts nothing.
  if (id) _postTickerMessage(stage, 4, StringGroup::kCityNews, id);
}

bool goTornadoDisasterInstance::Tick() {
  if (!mbActive) return true;
  if (mStage >= 6) return true;  // ended: its stop is on the way
  // Tested before the stages, so a used-up path ends the tornado at once. The simulator is told to
  // lift off only if it is still there and has not reported leaving the map.
  if (mCellsTravelled >= mCellsToTravel) {
    if (goTornadoSimulator* sim = mSimulator.get(); sim && !mbRemoved) sim->LiftOff();
    mStage = 6;
    ShowNewstickerMessage(6);
    _report(4);
    return true;
  }
  const uint32_t n = ++mStageTicks;
  const uint32_t waits[4] = {T::sTimeBeforeFirstPremonition, T::sTimeBeforeSecondPremonition,
                             T::sTimeBeforeThirdPremonition, T::sTimeBeforeTornadoWeather};
  // The first wait is 0, so the first warning comes on the first tick. With the three waits of 60
  // after it, stage 4 begins at tick 181, and the funnel appears 61 ticks later, at tick 242.
  if (mStage <= 3) {
    if (n >= waits[mStage]) {
      ++mStage;
      ShowNewstickerMessage(int(mStage));
      mStageTicks = 0;
    }
  } else if (mStage == 4) {
    if (n > T::sTimeBeforeTornadoVisible) {
      mStage = 5;
      _removeTickerMessages();
      mStageTicks = 0;
      goTornadoSimulator* sim = new goTornadoSimulator;
      mSimulator = sim;
      mbFunnel = true;
      // Both listeners are in place before Init registers the simulator and its events can begin.
      sim->Events().addUniqueListener<&goTornadoDisasterInstance::OnTornadoMoved>(this);
      sim->Events().addUniqueListener<&goTornadoDisasterInstance::OnTornadoRemoved>(this);
      sim->Init(mManager->TornadoSprite, mPosition.x, mPosition.z, mPosition.y, mDirection,
                static_cast<signed char>(mIntensity + 1));
      // Must follow Init, which scales the direction by the simulator's small default speed; this
      // call puts the drawn speed in its place.
      sim->SetVelocity(mDirection, mSpeed);
      _report(1);
      // mbFunnel, set above, records this count so that Shutdown takes it back only for a tornado
      // that had a funnel.
      mManager->IncrementNumActiveInstances();
      if (goCity* city = mManager->GetCity())
        city->_trace("day %u tornado at %u,%u intensity %d cells %d", city->GetSimDate().DayNumber(), mCellX,
                     mCellZ, int(mIntensity), mCellsToTravel);
    }
  } else if (mStage == 5 && mbRemoved) {
    // The funnel left the map before its cells were used up, so there is nothing to lift off.
    mStage = 6;
    ShowNewstickerMessage(6);
    _report(4);
  }
  return true;
}

e_evResult goTornadoDisasterInstance::OnTornadoMoved(const evTornadoMoved* ev) {
  if (!mbActive || (ev->mX == mPosition.x && ev->mZ == mPosition.z)) return EV_RESULT_HANDLED;
  // Its path is done: until the next instance tick lifts it off, the funnel
  // enters no more cells (it would damage them past its length).
  if (mCellsTravelled >= mCellsToTravel) return EV_RESULT_HANDLED;
  mPosition.x = ev->mX;
  mPosition.z = ev->mZ;
  // Whole division turns units into cells: 1000 / 256 is cell 3. The simulator sends only
  // positions on the map, so the casts never see a negative value.
  const uint32_t cx = uint32_t(ev->mX / 256), cz = uint32_t(ev->mZ / 256);
  if (cx == mCellX && cz == mCellZ) return EV_RESULT_HANDLED;
  // Counts cells entered, not distance, and this count is what ends the path. _report(2) goes out
  // while mCellX and mCellZ still name the old cell, _report(3) after the move and the damage.
  ++mCellsTravelled;
  _report(2);
  mCellX = cx;
  mCellZ = cz;
  // Set before the damage, because an explosion is placed at mPosition.
  mPosition.y = vertexAltitude(mManager->mTerrainLayer, cx, cz);
  DamageOccupantAtNewCellHit();
  _report(3);
  const bool v = goDisasterLayer::IsInVisibleRect(cx, cz);
  if (v != mbVisible) {
    goTornadoDisasterManager* m = mManager;
    if (v) {
      // The increment has to stay first in the condition, so that the count is kept even when the
      // sound needs no change. Coming into view raises the shared loop or starts it.
      if (++m->mNumVisible == 1 && m->mNumActive) {
        if (m->mSound.get())
          SetDisasterVolume(m->mSound, 1.0f, 0.25f);
        else
          StartDisasterLoop(m->mSound, kRaroDisasterTornado);
      }
    } else if (m->mNumVisible && --m->mNumVisible == 0 && m->mNumActive) {
      // With no funnel in view the loop is faded to silence but not stopped, so it can be raised
      // again.
      SetDisasterVolume(m->mSound, 0.0f, 0.5f);
    }
    mbVisible = v;
  }
  return EV_RESULT_HANDLED;
}

e_evResult goTornadoDisasterInstance::OnTornadoRemoved(const evTornadoRemoved*) {
  // Only sets a flag, since the simulator is still in its own Tick and ends itself right after
  // this event. The instance acts on it at its next tick.
  mbRemoved = true;
  return EV_RESULT_HANDLED;
}

void goTornadoDisasterInstance::DamageOccupantAtNewCellHit() {
  // Rolls once for each cell entered. A draw equal to the percentage still does damage, so at
  // intensity 0 the draws 0 to 50 pass and higher ones spare the cell.
  if (int32_t(RandomUint32Uniform(100, Math::mtState)) > T::sDemolitionPercentage[mIntensity]) return;
  goOccupant* occ = nullptr;
  if (!mManager->mSurfaceManager || !mManager->mSurfaceManager->GetOccupantAtCell(mCellX, mCellZ, &occ) || !occ)
    return;
  if (hxCast<goBuilding>(occ)) {
    goExplosionSimulator* blast = new goExplosionSimulator;
    blast->Init(mPosition.x, mPosition.z, mPosition.y, 0, 0, false);
    if (g_city) g_city->playExplosionSound(uint32_t(mPosition.x / 256), uint32_t(mPosition.z / 256));
  }
  uint32_t cost = 0;
  goDisasterLayer* layer = mManager->GetLayer();
  // Cost and damage are added only when the layer reports the occupant destroyed.
  if (layer && layer->DestroyOccupant(occ, 8, cost)) {
    mCost += cost;
    ++mNumDamaged;
  }
}

bool goTornadoDisasterInstance::Shutdown() {
  if (!_beginShutdown()) return true;
  goTornadoDisasterManager* m = mManager;
  // Without a manager Init never ran, so there are no counts to give back.
  if (!m) return true;
  if (mbVisible) {
    mbVisible = false;
    // Either count falling to zero stops the loop. If another funnel comes into view later,
    // OnTornadoMoved starts a new one when no handle is left.
    if (m->mNumVisible && --m->mNumVisible == 0 && m->mSound.get()) StopDisasterLoop(m->mSound, 0.5f);
  }
  if (mbFunnel) {
    mbFunnel = false;
    if (m->mNumActive && --m->mNumActive == 0 && m->mSound.get()) StopDisasterLoop(m->mSound, 0.5f);
    mSimulator = nullptr;  // it lifts off or leaves the map and ends itself
  }
  m->_instanceEnded();
  return true;
}

// ---------------------------------------------------------------------------
// Simulator

goTornadoSimulator::goTornadoSimulator()
    : m_events(this), mFunnel(nullptr), mGroundEffect(nullptr), mbGroundEffectShown(false),
      mFrame(0), mFrameCount(8), mFrameStep(1), mGroundFrame(0), mGroundFrameCount(11), mAnim(0), mNextAnim(2),
      mGroundAnim(-1), mPositionF{0, 0, 0}, mVelocity{0, 0, 0}, mSpeed(0.02f), mElapsed(0), mLastFrameTime(0),
      mFrameInterval(200000), mTickCount(0), mGround(0), mLastOccupant(nullptr), mSprite(-1) {}

goTornadoSimulator::~goTornadoSimulator() {
  // Unregisters first, because Tick uses the two occupants deleted below.
  _unregister();
  for (goDynamicOccupant* v : {mFunnel, mGroundEffect})
    if (v) {
      if (v->IsShown()) v->RemoveVisual();
      delete v;
    }
}

bool goTornadoSimulator::Init(const HX_FILE_REF& sprite, int x, int z, int altitude, const Vec3f& direction,
                              signed char) {
  // Keeps the funnel at 4 units or higher, the same floor that Tick applies when it follows the
  // ground.
  const float y = float(altitude > 3 ? altitude : 4);
  mPositionF = Vec3f{float(x), y, float(z)};
  mVelocity = Vec3f{0, 0, 0};
  mSprite = sprite;
  if (!mFunnel) mFunnel = new goDynamicOccupant;
  if (!mGroundEffect) mGroundEffect = new goDynamicOccupant;
  for (goDynamicOccupant* v : {mFunnel, mGroundEffect}) {
    v->SetSprite(sprite);
    v->SetLocation(cTW3CityCoord(x, z, int32_t(y)));
  }
  mFunnel->SetAnimInfo(0, 0, 0);
  mGroundEffect->SetAnimInfo(1, 0, 0);
  mVelocity = unitXZ(direction, mSpeed);
  // A repeated Init resets position and direction but must not register or show the funnel twice.
  // The ground effect stays hidden until animation 2 or 3 runs.
  if (!mbRegistered) {
    _register(goDisasterLayer::OfCity());
    mFunnel->AddVisual();
  }
  return true;
}

void goTornadoSimulator::SetVelocity(const Vec3f& direction, float speed) {
  mSpeed = speed;
  mVelocity = unitXZ(direction, speed);
}

void goTornadoSimulator::LiftOff() {
  if (mAnim == 1) return;
  if (mAnim == -1) {
    mNextAnim = -1;
    mAnim = 1;
    mFrame = 0;
    mFrameStep = 1;
  } else {
    // Only a request: Tick takes it up when the running animation cycle ends, so the funnel does
    // not jump between pictures.
    mNextAnim = 1;
  }
}

// Takes the simulator off the layer and the map. destroy() must stay last, and callers must return
// at once without using any member.
void goTornadoSimulator::_end() {
  _unregister();
  if (mbGroundEffectShown && mGroundEffect) mGroundEffect->RemoveVisual();
  mbGroundEffectShown = false;
  if (mFunnel && mFunnel->IsShown()) mFunnel->RemoveVisual();
  destroy();
}

void goTornadoSimulator::_onLayerShutdown() { _end(); }

void goTornadoSimulator::_setGround(int32_t anim) {
  // A changed animation takes the visual down and adds it again below, while an unchanged one only
  // gets its frame refreshed. The effect is shown just during animations 2 and 3.
  if (mbGroundEffectShown && mGroundAnim != anim) {
    mGroundEffect->RemoveVisual();
    mbGroundEffectShown = false;
  }
  mGroundAnim = anim;
  mGroundEffect->SetAnimInfo(1, mGroundAnim, mGroundFrame);
  if ((mAnim == 2 || mAnim == 3) && !mbGroundEffectShown) {
    mGroundEffect->AddVisual();
    mbGroundEffectShown = true;
  }
}

bool goTornadoSimulator::Tick(uint32_t us) {
  if (mAnim == -1 || !mFunnel) return false;
  ++mTickCount;
  mElapsed += us;
  // Advances at most one frame a call and drops the surplus time. With calls of 16667 the sum
  // reaches 200004 at the twelfth, and the frame moves on.
  if (mElapsed > mLastFrameTime + mFrameInterval) {
    mLastFrameTime = mElapsed;
    if (mGroundAnim != -1 && ++mGroundFrame >= mGroundFrameCount) mGroundFrame = 0;
    mFrame = static_cast<signed char>(mFrame + mFrameStep);
    // The end of a cycle is the one place where the animation changes: 0 leads to 2, then 2 and 3
    // alternate at random until a lift-off request brings 1, and after 1 the simulator ends.
    if (mFrame < 0 || mFrame >= mFrameCount) {
      mFrame = 0;
      mFrameStep = 1;
      if (mNextAnim == mAnim) {
      } else if (mNextAnim == 1) {
        mAnim = 1;
      } else if (mAnim == 0 && mGroundAnim == -1) {
        // The first animation is over, so the ground effect gets its kind: 1 over water, 0
        // elsewhere.
        mGroundAnim = mGround == 2 ? 1 : 0;
        mGroundEffect->SetAnimInfo(1, mGroundAnim, mGroundFrame);
        mAnim = mNextAnim;
      } else if (mNextAnim == -1) {
        _end();
        // _end has called destroy(), so nothing below may run.
        return false;
      } else {
        mAnim = mNextAnim;
      }
      if (mAnim == 0) mNextAnim = 2;
      else if (mAnim == 1) mNextAnim = -1;
      else if (mNextAnim != 1) mNextAnim = RandomUint32Uniform(10, Math::mtState) <= 6 ? 2 : 3;
    }
    mFunnel->SetAnimInfo(0, mAnim, mFrame);
    mGroundEffect->SetAnimInfo(1, mGroundAnim, mGroundFrame);
  }
  // Turns us into thousandths to match the speed: 16667 at 0.256 moves the funnel about 4.27
  // units.
  const float t = float(us) * 0.001f;
  mPositionF.x += t * mVelocity.x;
  mPositionF.z += t * mVelocity.z;
  const int32_t px = int32_t(mPositionF.x), pz = int32_t(mPositionF.z);
  const goCity* city = g_city;
  const uint32_t w = city ? city->CellCountX() * 256 : 0, d = city ? city->CellCountZ() * 256 : 0;
  // As unsigned numbers, negative positions become huge, so one test covers both edges. Without a
  // city the size is 0 and any position counts as outside.
  if (uint32_t(px) >= w || uint32_t(pz) >= d) {
    // Takes the step back, so the event carries the last position before the funnel left.
    mPositionF.x -= t * mVelocity.x;
    mPositionF.z -= t * mVelocity.z;
    evTornadoRemoved ev;
    ev.mX = mPositionF.x;
    ev.mY = mPositionF.y;
    ev.mZ = mPositionF.z;
    m_events._dispatchEvent(&ev);
    _end();
    return false;
  }
  int32_t y = int32_t(mPositionF.y);
  if (mTickCount % 4 == 0) {
    evTornadoMoved ev;
    ev.mX = px;
    ev.mZ = pz;
    // Goes out before the lookup below, so the instance has already damaged a newly entered cell
    // when the occupant there is read.
    m_events._dispatchEvent(&ev);
    const uint32_t cx = uint32_t(px) / 256, cz = uint32_t(pz) / 256;
    goOccupant* occ = nullptr;
    if (city && city->m_surface) city->m_surface->GetOccupantAtCell(cx, cz, &occ);
    goTerrainLayer* terrain = city ? city->GetTerrainLayer() : nullptr;
    if (occ) {
      // mGround is 1 for bare land, 2 for water, 3 for a transit occupant and 4 for another one.
      // Only water uses ground animation 1.
      mGround = hxCast<goTransitOccupant>(occ) ? 3 : 4;
      if (occ != mLastOccupant) {
        mLastOccupant = occ;
        _setGround(0);
      }
    } else if (terrain && terrain->IsWater(cx, cz)) {
      if (mGround != 2) {
        mGround = 2;
        _setGround(1);
      }
    } else if (mGround != 1) {
      mGround = 1;
      _setGround(0);
    }
    const int32_t ground = vertexAltitude(terrain, cx, cz);
    if (ground != y) {
      // Closes an eighth of the gap each time, so the funnel glides over steps: from 512 toward
      // 1024 it goes to 576. Whole division gives 0 for gaps under 8, so it may settle a few units
      // off.
      y += (ground - y) / 8;
      if (y < 4) y = 4;
      mPositionF.y = float(y);
    }
  }
  // Catches animation changes made above without _setGround: the effect is hidden during the first
  // and the lift-off animation and shown in 2 and 3.
  if (mbGroundEffectShown && mAnim <= 1) {
    mGroundEffect->RemoveVisual();
    mbGroundEffectShown = false;
  } else if (!mbGroundEffectShown && (mAnim == 2 || mAnim == 3)) {
    mGroundAnim = mGround == 2 ? 1 : 0;
    mGroundEffect->SetAnimInfo(1, mGroundAnim, mGroundFrame);
    mGroundEffect->AddVisual();
    mbGroundEffectShown = true;
  }
  for (goDynamicOccupant* v : {mFunnel, mGroundEffect}) v->SetLocation(cTW3CityCoord(px, pz, y));
  return false;
}

}  // namespace Tarnwick
