// Meteor showers: the wait, warnings, targets, flight, impact, blast, fire
// ring and crater.
#include "game/disaster/tarnwick_gometeordisaster.h"

#include <algorithm>

#include "game/building/tarnwick_gobuilding.h"
#include "game/core/tarnwick_random.h"
#include "game/core/tarnwick_stringgroups.h"
#include "game/disaster/tarnwick_godisasterlayer.h"
#include "game/disaster/tarnwick_gofiredisaster.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/net/tarnwick_gotransitlayer.h"
#include "game/occupant/tarnwick_godynamicoccupant.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "game/zone/tarnwick_gozonedeveloper.h"
#include "math/Math.h"

namespace Tarnwick {

// Takes a meteor shower from the monthly wait to its last crater. The manager holds the shared
// file handles and counters and starts instances. An instance supplies the waits for its staged
// base class; _strike opens the active phase and each _spawn tries to add one goMeteorSimulator.
// After Init a simulator runs by itself: Tick moves the meteor, does the damage once, plays the
// impact and dispatches evMeteorRemoved, which lowers the instance's live count. Cost and damage
// collect in the instance, and finished simulators stay in its list until Shutdown destroys them.
HX_CLASS_IMPL_EX(goMeteorDisasterManager, "goMeteorDisasterManager", &Tarnwick::s_typeInfo,
                 &goCountedDisasterManager::s_typeInfo, HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(evMeteorRemoved, "evMeteorRemoved", &Tarnwick::s_typeInfo, &Event::s_typeInfo, HX_ALLOC, 4) {}
HX_CLASS_IMPL_EX(goMeteorDisasterInstance, "goMeteorDisasterInstance", &Tarnwick::s_typeInfo,
                 &goStagedDisasterInstance::s_typeInfo, HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(goMeteorSimulator, "goMeteorSimulator", &Tarnwick::s_typeInfo, &goDisasterSimulator::s_typeInfo,
                 HX_ALLOC, 0) {}

typedef goMeteorDisasterManager M;
uint32_t M::sMaxMeteorInstances = 1;
uint32_t M::sTimeBeforeFirstPremonition = 0;
uint32_t M::sTimeBeforeSecondPremonition = 20;
uint32_t M::sTimeBeforeThirdPremonition = 40;
uint32_t M::sTimeBeforeMeteorVisible = 60;
uint32_t M::sTimeBetweenMeteors = 2;
// Height in the units that make 256 to a cell, so 40960 equals 160 cell widths. _flightPosition
// scales it down to zero over the flight.
int32_t M::sMinHeightAboveTerrain = 40960;
uint32_t M::sMinDuration = 6;
uint32_t M::sMaxDuration = 8;
uint32_t M::sAverageDurationBetweenOccurrences = 48;
// Both increments are multiplied by level + 1 to give a radius in cells. Level 5 gives 6 * 0.6 =
// 3.6 for the fire ring and 6 * 0.4 = 2.4 for the blast.
float M::sAbandonRadiusIncrementPerLevel = 0.6f;
float M::sDestructionRadiusIncrementPerLevel = 0.4f;
uint32_t M::sMeteorSpriteFrameCount = 4;
// Counts simulator ticks, not pictures: Tick shows picture mImpactFrame / 2, so 22 ticks play
// pictures 0 to 10 for two ticks each.
uint32_t M::sMeteorImpactSpriteFrameCount = 22;

namespace {
// _placeCrater draws an index into the handles made from this list, so the 5 here, in
// mRubbleFiles, in _Init's loop and in that draw must change together.
const char* const kRubble[5] = {"data/game/occupants/default/building_rubble_1x1.gvf",
                                "data/game/occupants/default/charred_lot_1x1.gvf",
                                "data/game/occupants/default/pile_of_rubble_1x1.gvf",
                                "data/game/occupants/default/abandoned_lot_1x1.gvf",
                                "data/game/occupants/default/building_ashes_1x1.gvf"};
// Leaves a valid handle alone, so running _Init again does not register the same name twice.
void registerOnce(HX_FILE_REF& ref, const char* name) {
  if (!File::valid(ref)) ref = File::registerFilename(name, true);
}
}  // namespace

// ---------------------------------------------------------------------------
// Manager

goMeteorDisasterManager::goMeteorDisasterManager()
    : mNumActive(0), mNumVisible(0), mMeteorSprite(-1), mImpactSprite(-1), mCraterFile(-1),
      mRubbleFiles{-1, -1, -1, -1, -1}, mTravelSound(-1), mImpactSound(-1) {}

bool goMeteorDisasterManager::_Init(bool) {
  _bindCity();
  mNumActive = mNumVisible = 0;
  registerOnce(mMeteorSprite, "data/game/effects/meteor.spr");
  registerOnce(mImpactSprite, "data/game/effects/meteor_impact.spr");
  registerOnce(mCraterFile, "data/game/occupants/default/meteor_crater_2x2.gvf");
  // The first handle stands for all five, because they are registered together.
  if (!File::valid(mRubbleFiles[0]))
    for (int i = 0; i < 5; ++i) mRubbleFiles[i] = File::registerFilename(kRubble[i], true);
  registerOnce(mTravelSound, "data/sound/sfx/disasters/meteor_travel.caf");
  registerOnce(mImpactSound, "data/sound/sfx/disasters/meteor_impact.caf");
  _drawWait();
  return true;
}

bool goMeteorDisasterManager::Tick() {
  // The monthly start goes through the warnings, while AttemptDisasterStart asks for the same
  // level 5 without them.
  if (_monthlyStartDue(sMaxMeteorInstances)) StartMeteor(5, 0, 0, true);
  return true;
}

goMeteorDisasterInstance* goMeteorDisasterManager::StartMeteor(int level, uint32_t initialCost,
                                                               uint32_t initialDamaged, bool withWarnings) {
  // Callers must expect null: it means the start was refused and no instance was made.
  if (!_mayStart(sMaxMeteorInstances)) return nullptr;
  return _startHeld(new goMeteorDisasterInstance, [&](goMeteorDisasterInstance* inst) {
    inst->Init(this, level, initialCost, initialDamaged, withWarnings);
  });
}

// ---------------------------------------------------------------------------
// Instance

goMeteorDisasterInstance::goMeteorDisasterInstance()
    : mManager(nullptr), mMaxCellX(0), mMaxCellZ(0), mbVisible(false) {}

// If Shutdown has already run, _beginShutdown returns false and this call changes nothing.
goMeteorDisasterInstance::~goMeteorDisasterInstance() { Shutdown(); }

bool goMeteorDisasterInstance::Init(goMeteorDisasterManager* manager, int level, uint32_t initialCost,
                                    uint32_t initialDamaged, bool withWarnings) {
  const goCity* city = manager->GetCity();
  const uint32_t cx = city ? city->CellCountX() : 0, cz = city ? city->CellCountZ() : 0;
  // Until a meteor has a target, the location is the single cell at the middle of the map. Without
  // a city the counts are zero, and the tests below keep the last cell index at 0 instead of
  // letting it wrap.
  mAffectedRect = mLocationRect = sIGZRectUint32(cx / 2, cz / 2, cx / 2, cz / 2);
  mMaxCellX = cx ? cx - 1 : 0;
  mMaxCellZ = cz ? cz - 1 : 0;
  // An instance that is already active keeps its stage, level and manager.
  if (mbActive) return true;
  if (withWarnings) {
    mStage = 0;
    mStageTicks = 0;
  } else {
    // Passes over the three premonitions and presets the tick count to the whole wait that
    // _visibleWait returns, 60 by default, so none of it is left to sit through.
    mStage = 3;
    mStageTicks = M::sTimeBeforeMeteorVisible;
  }
  mManager = manager;
  mLevel = level;
  _begin(initialCost, initialDamaged);
  // Listens for view changes only if _begin left the instance active; Shutdown removes the
  // listener again.
  if (g_city && mbActive) g_city->addUniqueListener<&goMeteorDisasterInstance::_onViewUpdated>(this);
  return true;
}

void goMeteorDisasterInstance::ShowNewstickerMessage(int stage) {
  const uint32_t id = DrawDisasterNewsId(kNews, stage);
  if (id) _postTickerMessage(stage, 4, StringGroup::kDisasterNews, id);
}

uint32_t goMeteorDisasterInstance::_warningWait(int stage) const {
  const uint32_t waits[3] = {M::sTimeBeforeFirstPremonition, M::sTimeBeforeSecondPremonition,
                             M::sTimeBeforeThirdPremonition};
  // The stage must be 0 to 2, one entry for each premonition.
  return waits[stage];
}

uint32_t goMeteorDisasterInstance::_visibleWait() const { return M::sTimeBeforeMeteorVisible; }

uint32_t goMeteorDisasterInstance::_spawnInterval() const { return M::sTimeBetweenMeteors; }

// Opens the active phase: the shower joins the manager's active count, the spawn countdown starts
// at zero and a duration is drawn, 6 to 8 by default.
void goMeteorDisasterInstance::_strike() {
  _report(1);
  ++mManager->mNumActive;
  mSpawnCountdown = 0;
  mDuration = uint32_t(RandomSint32RangeUniform(int32_t(M::sMinDuration), int32_t(M::sMaxDuration), Math::mtState));
  // Settles visibility at once instead of at the next view change. The null event does no harm
  // because the handler does not read it.
  if (mbActive) _onViewUpdated(nullptr);
}

bool goMeteorDisasterInstance::StartAMeteor() {
  goTerrainLayer* terrain = mManager ? mManager->mTerrainLayer : nullptr;
  for (int attempt = 0; attempt < 20; ++attempt) {
    // Stays one cell inside the map edge. With 256 cells the limits are 1 and 254, so the
    // neighbours tested below lie in 0 to 255 and the crater's second row and column fit too.
    const int32_t x = RandomSint32RangeTriangle(1, int32_t(mMaxCellX) - 1, Math::mtState);
    const int32_t z = RandomSint32RangeTriangle(1, int32_t(mMaxCellZ) - 1, Math::mtState);
    // The first water cell ends both loops through this flag. Without a terrain layer every target
    // counts as dry.
    bool wet = false;
    for (int32_t dx = -1; dx <= 1 && !wet; ++dx)
      for (int32_t dz = -1; dz <= 1 && !wet; ++dz)
        wet = terrain && terrain->IsWater(uint32_t(x + dx), uint32_t(z + dz));
    if (wet) continue;
    goMeteorSimulator* sim = new goMeteorSimulator;
    // Listens before Init registers the simulator, so the removal event cannot be missed.
    sim->Events().addUniqueListener<&goMeteorDisasterInstance::MeteorRemoved>(this);
    sim->Init(this, uint32_t(x), uint32_t(z));
    mSimulators.push_back(sim);
    ++mNumLiveSimulators;
    // Needs the rectangle that Init has just computed. From here on the shower's visibility is
    // judged by its latest meteor.
    mLocationRect = mAffectedRect = sim->GetFireRect();
    return true;
  }
  return false;
}

e_evResult goMeteorDisasterInstance::MeteorRemoved(const evMeteorRemoved*) {
  // Changes only the count. The simulator is still inside its own Tick when it sends this event,
  // so it must not be destroyed here.
  --mNumLiveSimulators;
  return EV_RESULT_HANDLED;
}

e_evResult goMeteorDisasterInstance::_onViewUpdated(const goCity::geViewUpdated*) {
  if (!mbActive || !mManager) return EV_RESULT_HANDLED;
  const bool v = goDisasterLayer::IntersectsVisibleRect(mLocationRect);
  // The manager's count moves only when the state flips, so one shower adds at most 1 to
  // mNumVisible however often the view changes.
  if (v != mbVisible) {
    if (v) ++mManager->mNumVisible;
    else if (mManager->mNumVisible) --mManager->mNumVisible;
    mbVisible = v;
  }
  return EV_RESULT_HANDLED;
}

bool goMeteorDisasterInstance::Shutdown() {
  if (!_beginShutdown()) return true;
  // The city's view listener goes with the shower.
  if (g_city) g_city->removeListeners(this);
  goMeteorDisasterManager* m = mManager;
  // Takes back what _onViewUpdated added for this shower.
  if (m && mbVisible && m->mNumVisible) --m->mNumVisible;
  mbVisible = false;
  if (!mSimulators.empty()) {
    if (m && m->mNumActive) --m->mNumActive;
    for (goMeteorSimulator* s : mSimulators) s->destroy();
    mSimulators.clear();
  }
  if (m) m->_instanceEnded();
  return true;
}

// ---------------------------------------------------------------------------
// Simulator

goMeteorSimulator::goMeteorSimulator()
    : m_events(this), mMeteor(nullptr), mImpact(nullptr), mbMeteorShown(false),
      mInstance(nullptr), mImpactPoint{0, 0, 0}, mImpactCellX(0), mImpactCellZ(0), mHeight(0), mProgress(0),
      mFrame(0), mImpactFrame(0), m_done(false) {}

goMeteorSimulator::~goMeteorSimulator() {
  // Unregisters before deleting the occupants, since Tick works on them. A pointer that Tick has
  // already deleted is null and is passed over.
  _unregister();
  for (goDynamicOccupant* v : {mMeteor, mImpact})
    if (v) {
      if (v->IsShown()) v->RemoveVisual();
      delete v;
    }
}

bool goMeteorSimulator::_flightPosition(float p, cTW3CityCoord& out) const {
  // At progress p the meteor is (1 - p) * 5120 units, at most 20 cells, short of the target on
  // both axes, coming from lower x and higher z. At p = 0.5 that is 2560 units, or 10 cells, with
  // half of mHeight still to fall.
  const int32_t o = int32_t((1.0f - p) * 5120.0f);
  const int32_t x = int32_t(mImpactCellX) * 256 - o, z = int32_t(mImpactCellZ) * 256 + o;
  const int32_t w = g_city ? int32_t(g_city->CellCountX()) * 256 : 0;
  // Off the map there is no position to give. For a target in x cell 10, x starts at 2560 - 5120
  // and stays negative until p reaches 0.5.
  if (x < 0 || z >= w) return false;
  out = cTW3CityCoord(x, z, mImpactPoint.y + int32_t((1.0f - p) * float(mHeight)));
  return true;
}

bool goMeteorSimulator::Init(goMeteorDisasterInstance* instance, uint32_t x, uint32_t z) {
  mProgress = 0.0f;
  mFrame = mImpactFrame = 0;
  mImpactCellX = x;
  mImpactCellZ = z;
  goMeteorDisasterManager* m = instance ? instance->mManager : nullptr;
  goDisasterLayer* layer = m ? m->mDisasterLayer : nullptr;
  const int32_t level = instance ? instance->mLevel : 5;
  const sIGZRectUint32 cell(x, z, x, z);
  if (layer) {
    // The conversion drops the fraction, so level 5 asks for 3 cells here and 2 for the blast. The
    // rectangles only bound the search; AbandonOrDestroyBuildings tests the real distance.
    layer->ComputeSurroundRect(cell, mFireRect, uint32_t(int(float(level + 1) * M::sAbandonRadiusIncrementPerLevel)));
    layer->ComputeSurroundRect(cell, mBlastRect,
                               uint32_t(int(float(level + 1) * M::sDestructionRadiusIncrementPerLevel)));
  }
  uint8_t alt = 0;
  if (m && m->mTerrainLayer) m->mTerrainLayer->GetVertexAltitude(x, z, alt);
  // One altitude step is 256 units, so an altitude of 10 gives y = 2560. Height is the second
  // member here but the last argument of cTW3CityCoord, hence the changed order further down.
  mImpactPoint = Vec3i{int32_t(x) * 256, int32_t(alt) * 256, int32_t(z) * 256};
  mHeight = M::sMinHeightAboveTerrain;
  if (g_city && m) g_city->playManagedSound(m->mTravelSound);
  mbMeteorShown = false;
  mInstance = instance;
  const HX_FILE_REF none = -1;
  mMeteor = new goDynamicOccupant;
  mMeteor->SetSprite(m ? m->mMeteorSprite : none);
  mMeteor->SetAnimInfo(0, 0, 0);
  mMeteor->SetAlpha(1.0f);
  cTW3CityCoord at;
  // A path that starts off the map leaves the meteor hidden, and Tick adds the visual at the first
  // position on the map.
  if (_flightPosition(0.0f, at)) {
    mMeteor->SetLocation(at);
    mMeteor->AddVisual();
    mbMeteorShown = true;
  }
  mImpact = new goDynamicOccupant;
  mImpact->SetSprite(m ? m->mImpactSprite : none);
  mImpact->SetAnimInfo(0, 0, 0);
  mImpact->SetAlpha(1.0f);
  mImpact->SetLocation(cTW3CityCoord(mImpactPoint.x, mImpactPoint.z, mImpactPoint.y));
  // Comes last, when both occupants exist, because Tick works on them.
  _register(layer);
  return true;
}

bool goMeteorSimulator::Tick(uint32_t) {
  if (m_done) return false;
  // Progress goes by calls, not by the time passed in: 0.01 a call makes a flight of about 100
  // ticks.
  mProgress += 0.01f;
  if (++mFrame >= M::sMeteorSpriteFrameCount) mFrame = 0;
  if (mProgress <= 1.0f) {
    cTW3CityCoord at;
    if (mMeteor && _flightPosition(mProgress, at)) {
      mMeteor->SetLocation(at);
      if (!mbMeteorShown) {
        mMeteor->AddVisual();
        mbMeteorShown = true;
      }
    }
    if (mMeteor) mMeteor->SetAnimInfo(0, 0, int32_t(mFrame));
    return false;
  }
  // Happens once, on the first tick past the end of the flight, because mMeteor is null from then
  // on.
  if (mImpactFrame == 0 && mMeteor) {
    if (mMeteor->IsShown()) mMeteor->RemoveVisual();
    delete mMeteor;
    mMeteor = nullptr;
    mImpact->AddVisual();
    goMeteorDisasterManager* m = mInstance ? mInstance->mManager : nullptr;
    if (g_city && m) g_city->playManagedSound(m->mImpactSound);
    if (g_city)
      g_city->_trace("day %u meteor impact %u,%u", g_city->GetSimDate().DayNumber(), mImpactCellX, mImpactCellZ);
    VibrateForDisaster();
    // The blast comes first so that its losses enter the instance's cost and damage; _placeCrater
    // then removes what still stands on its cells without counting it.
    AbandonOrDestroyBuildings();
    _placeCrater();
  }
  if (mImpactFrame < M::sMeteorImpactSpriteFrameCount) {
    mImpact->SetAnimInfo(0, 0, int32_t(mImpactFrame / 2));
    ++mImpactFrame;
    return false;
  }
  if (mImpact->IsShown()) mImpact->RemoveVisual();
  delete mImpact;
  mImpact = nullptr;
  // Further calls of Tick return at once. The object lives on until its instance destroys it.
  m_done = true;
  evMeteorRemoved ev;
  ev.mX = float(mImpactPoint.x);
  ev.mY = float(mImpactPoint.y);
  ev.mZ = float(mImpactPoint.z);
  m_events._dispatchEvent(&ev);
  _unregister();
  return false;
}

void goMeteorSimulator::AbandonOrDestroyBuildings() {
  goMeteorDisasterManager* m = mInstance ? mInstance->mManager : nullptr;
  goOccupantManager* surface = m ? m->mSurfaceManager : nullptr;
  goDisasterLayer* layer = m ? m->mDisasterLayer : nullptr;
  if (!surface || !layer) return;
  const float L = float(mInstance->mLevel + 1);
  const int32_t cx = int32_t(mImpactCellX), cz = int32_t(mImpactCellZ);
  const auto inRange = [cx, cz](uint32_t x, uint32_t z, float r) {
    // Subtracts as signed numbers, since an unsigned difference would wrap for cells on the low
    // side. Squares are compared: for a blast radius of 2.4 the limit is 5.76, so a cell 2 and 1
    // away (5) is hit and one 2 and 2 away (8) is not.
    const float dx = float(int32_t(x) - cx), dz = float(int32_t(z) - cz);
    return dz * dz + dx * dx < r * r;
  };
  const float blast = L * M::sDestructionRadiusIncrementPerLevel;
  for (uint32_t x = mBlastRect.x0; x <= mBlastRect.x1; ++x)
    for (uint32_t z = mBlastRect.z0; z <= mBlastRect.z1; ++z) {
      goOccupant* occ = nullptr;
      if (!inRange(x, z, blast) || !surface->GetOccupantAtCell(x, z, &occ) || !occ) continue;
      // Occupants with this flag are damaged through the transit layer. They count as damaged but
      // add no cost.
      if (occ->GetGeomFlag() & 0x800) {
        if (g_city && g_city->m_transitLayer) g_city->m_transitLayer->SetTransitDamageToTile(x, z);
      } else {
        uint32_t cost = 0;
        layer->DestroyOccupant(occ, 8, cost);
        mInstance->mCost += cost;
      }
      ++mInstance->mNumDamaged;
    }
  // Looked up on the first call and kept. A class that is not found is null, and the test below
  // passes over it.
  static const Class* const zoneClasses[3] = {Class::getClass("Tarnwick::Residential"),
                                              Class::getClass("Tarnwick::Commercial"),
                                              Class::getClass("Tarnwick::Industrial")};
  goFireDisasterManager* fire = hxCast<goFireDisasterManager>(layer->GetDisasterManager(kGZDISASTERID_Fire));
  const float ring = L * M::sAbandonRadiusIncrementPerLevel;
  for (uint32_t x = mFireRect.x0; x <= mFireRect.x1; ++x)
    for (uint32_t z = mFireRect.z0; z <= mFireRect.z1; ++z) {
      goOccupant* occ = nullptr;
      if (!inRange(x, z, ring) || !surface->GetOccupantAtCell(x, z, &occ) || !occ) continue;
      // Only a draw of 0 or 1 goes on, about two in ten. The draw is made per cell, so an occupant
      // found on several cells gets several chances.
      if (RandomUint32Uniform(10, Math::mtState) > 1) continue;
      // Counted before the building tests, so a drawn occupant adds to the damage even if it is of
      // a kind that is not set on fire.
      ++mInstance->mNumDamaged;
      uint8_t zone = 0;
      if (!hxCast<goBuilding>(occ) || !m->mZoneLayer || !m->mZoneLayer->GetValue(x, z, zone) ||
          zone == goZoneLayer::kPloppedBuilding)
        continue;
      const Class* cls = occ->getClass();
      if (std::any_of(std::begin(zoneClasses), std::end(zoneClasses), [cls](const Class* k) { return k && cls->isA(k); }) &&
          fire)
        fire->SetFire(occ, 0);
    }
}

// Clears the 2 by 2 square that runs from the impact cell toward higher x and z, then puts the
// crater there. A cell out of bounds, or an occupant that may not be removed, ends it with no
// crater.
void goMeteorSimulator::_placeCrater() {
  goMeteorDisasterManager* m = mInstance ? mInstance->mManager : nullptr;
  goOccupantManager* surface = m ? m->mSurfaceManager : nullptr;
  if (!surface || !m->mZoneLayer) return;
  const uint32_t x0 = mImpactCellX, z0 = mImpactCellZ;
  for (uint32_t x = x0; x <= x0 + 1; ++x)
    for (uint32_t z = z0; z <= z0 + 1; ++z) {
      if (!surface->IsInBoundsCell(x, z)) return;
      goOccupant* occ = nullptr;
      if (!surface->GetOccupantAtCell(x, z, &occ) || !occ) continue;
      if (!occ->CanSimRemove()) return;
      sIGZRectUint32 r;
      // Read before the removal, while the occupant still has its place. For a 3 by 3 building
      // from x0 - 1 to x0 + 1 and z0 - 1 to z0 + 1, four cells fall to the crater and the other
      // five get rubble.
      occ->GetBoundingRectInCellCoords(r);
      surface->RemoveOccupant(occ);
      for (uint32_t rx = r.x0; rx <= r.x1; ++rx)
        for (uint32_t rz = r.z0; rz <= r.z1; ++rz) {
          if (rx >= x0 && rx <= x0 + 1 && rz >= z0 && rz <= z0 + 1) continue;
          const HX_FILE_REF rubble = m->mRubbleFiles[RandomUint32Uniform(5, Math::mtState)];
          m->mZoneLayer->PlaceBuilding(rubble, sIGZPointXZUint32{rx, rz}, 1, 0, true);
        }
    }
  // Waits until the loop has dealt with all four cells, so nothing found there is left under the
  // crater.
  m->mZoneLayer->PlaceBuilding(m->mCraterFile, sIGZPointXZUint32{x0, z0}, 1, 0, true);
}

}  // namespace Tarnwick
