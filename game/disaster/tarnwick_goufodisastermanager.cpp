// The UFO visit: its monthly chance, its stages, its targets and the
// buildings its saucers vaporise.
#include "game/disaster/tarnwick_goufodisastermanager.h"

#include <vector>

#include "game/advisor/tarnwick_ticker.h"
#include "game/building/tarnwick_gobuilding.h"
#include "game/building/tarnwick_gobusinessdeal.h"
#include "game/building/tarnwick_gopowerplant.h"
#include "game/building/tarnwick_gorewardbuilding.h"
#include "game/city/tarnwick_gocity.h"
#include "game/core/Tarnwick.h"
#include "game/core/tarnwick_random.h"
#include "game/core/tarnwick_stringgroups.h"
#include "game/disaster/tarnwick_disastereffects.h"
#include "game/disaster/tarnwick_godisasterlayer.h"
#include "game/disaster/tarnwick_goufosimulator.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "game/zone/tarnwick_goindzonedeveloper.h"
#include "game/zone/tarnwick_port.h"
#include "math/Math.h"
#include "platform/event/GlobalEventManager.h"

namespace Tarnwick {

// Lets saucers attack the city, either by a rare random draw in the manager's Tick or at once on
// request, with one visit at a time by default. The manager creates an instance whose Tick walks
// through stages 0 to 5: three warnings, the attack, the departure and the all-clear. At the
// attack the instance picks target buildings and queues them on a saucer group; buildings then
// fall one by one as vaporised events come back to the instance, which has the disaster layer
// destroy them. Shutdown undoes what Init and the attack set up, and clears the manager pointer,
// so anything needed from the manager must be read before it.
HX_CLASS_IMPL_EX(goUFODisasterManager, "goUFODisasterManager", &Tarnwick::s_typeInfo,
                 &goDisasterManager::s_typeInfo, HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(evUFOBuildingVaporized, "evUFOBuildingVaporized", &Tarnwick::s_typeInfo, &GlobalEvent::s_typeInfo,
                 HX_ALLOC, 4) {}
HX_CLASS_IMPL_EX(goUFODisasterInstance, "goUFODisasterInstance", &Tarnwick::s_typeInfo,
                 &goDisasterInstance::s_typeInfo, HX_ALLOC, 0) {}

int32_t goUFODisasterManager::mMaxUFOInstances = 1;
// Counted in months of 30 days, so 300 means more than 9000 days must pass since the last start.
int32_t goUFODisasterManager::mMinMonthsBetweenUFOAttacks = 300;
// Out of 10000 per Tick of the manager: 33 is 0.33 percent, or about one start in 303 draws once
// the minimum gap is over.
int32_t goUFODisasterManager::mPercentageChanceOfUFOAttackEachMonthTimes100 = 33;
// This and the next four times are all ticks counted from the instance's Init, not from the stage
// before, so they must not decrease. The saucers are told to go at tick 185, five ticks after the
// attack starts at 180.
int32_t goUFODisasterManager::mTimeBeforeFirstPremonitionMessage = 0;
int32_t goUFODisasterManager::mTimeBeforeSecondPremonitionMessage = 60;
int32_t goUFODisasterManager::mTimeBeforeThirdPremonitionMessage = 120;
int32_t goUFODisasterManager::mTimeBeforeUFOAttack = 180;
int32_t goUFODisasterManager::mTimeBeforeUFOAttackEnd = 185;
int32_t goUFODisasterManager::mMaxUFOsPerInstance = 20;
int32_t goUFODisasterManager::mPercentageChanceOfUFOExplosionOnExitTimes100 = 1000;
int32_t goUFODisasterManager::mMaxLandmarkBuildingsDestroyedPerAttack = 3;
int32_t goUFODisasterManager::mMaxSpaceportBuildingsDestroyedPerAttack = 3;
int32_t goUFODisasterManager::mMaxLowTechBuildingsDestroyedPerAttack = 6;
int32_t goUFODisasterManager::mMaxHighTechBuildingsDestroyedPerAttack = 3;
int32_t goUFODisasterManager::mMaxPowerBuildingsDestroyedPerAttack = 2;
// The five category caps add up to 17, so this total can cut the later categories short.
int32_t goUFODisasterManager::mMaxTotalBuildingsToDestroy = 12;

namespace {
const e_SoundId kRaroDisasterUfo = static_cast<e_SoundId>(30);
const uint32_t kNoMessage = 0xFFFFFFFF;
// Ticks after the attack time at which saucers still flying are destroyed, so that a visit cannot
// stay open without end.
const uint32_t kAllClearWithin = 600;
}  // namespace

// A null occupant and one of no listed class both give 0, the low tech category.
int GetBuildingType(goOccupant* occ) { return occ ? GetBuildingTypeOfClass(occ->getClass()) : 0; }

// Gives the category that indexes the target lists and picks the damage counter: 4 power plant, 3
// high tech, 2 spaceport, 1 landmark, 0 the rest. The tests run in that order and the first match
// wins. A class that is no building also gives 0, so callers that want buildings only must test
// for that themselves.
int GetBuildingTypeOfClass(const Class* cls) {
  if (cls->isA(&goPowerPlant::s_typeInfo)) return 4;
  for (const Class* k : {&goUniversityGeneral::s_typeInfo, &IndCleanHighD::s_typeInfo, &Airport::s_typeInfo,
                         &Seaport::s_typeInfo, &goToxicWastePlant::s_typeInfo})
    if (cls->isA(k)) return 3;
  if (cls->isA(&goSpaceport::s_typeInfo)) return 2;
  if (cls->isA(&goLandmark::s_typeInfo)) return 1;
  return 0;
}

// --- the manager -------------------------------------------------------------------

goUFODisasterManager::goUFODisasterManager()
    : mUFOSound(nullptr), mbStartedByTick(false), mVisitationType(kUFOVisitation_None), mDisasterLayer(nullptr),
      mSurfaceManager(nullptr), mNumInstances(0), mDateOfLastAttack(0), mUFOSprite(-1), mUFOBeamSprite(-1) {}

bool goUFODisasterManager::_Init(bool) {
  mDisasterLayer = m_city ? m_city->GetDisasterLayer() : nullptr;
  mSurfaceManager = m_city ? m_city->GetOccupantManager(0) : nullptr;
  mNumInstances = 0;
  // Registered only while the handle is invalid, so a later _Init keeps the handles it already
  // has.
  if (!File::valid(mUFOSprite)) mUFOSprite = File::registerFilename("data/game/effects/ufo.spr", true);
  if (!File::valid(mUFOBeamSprite)) mUFOBeamSprite = File::registerFilename("data/game/effects/ufo_beam.spr", true);
  return true;
}

bool goUFODisasterManager::_Shutdown() {
  mDisasterLayer = nullptr;
  mSurfaceManager = nullptr;
  return true;
}

// The cast makes instances of other disasters pass through untouched. A visit stopped this way
// shows no all-clear and sends the layer no change 4, unlike one that finishes through _end.
void goUFODisasterManager::StopInstance(goDisasterInstance* inst) {
  if (goUFODisasterInstance* ufo = hxCast<goUFODisasterInstance>(inst)) ufo->Shutdown();
}

bool goUFODisasterManager::Tick() {
  if (mNumInstances >= mMaxUFOInstances || !m_city) return true;
  const uint32_t now = m_city->GetSimDate().DayNumber();
  // Both dates are unsigned, so a last attack later than today would wrap the subtraction below
  // into a huge gap and let the draw go ahead.
  if (mDateOfLastAttack > now) return true;
  if (now - mDateOfLastAttack <= uint32_t(mMinMonthsBetweenUFOAttacks) * 30u) return true;
  if (RandomUint32Uniform(10000, Math::mtState) < uint32_t(mPercentageChanceOfUFOAttackEachMonthTimes100)) {
    // The flag reaches Init as its deferred argument: a start from here gets the warnings, a
    // direct call to AttemptDisasterStart skips them. It is cleared at once so that the next
    // direct call is not taken for a drawn one.
    mbStartedByTick = true;
    AttemptDisasterStart();
    mbStartedByTick = false;
  }
  return true;
}

// Starts an attack of level 0, or returns false when the allowed number already runs. The date is
// noted for direct starts too, so they also restart the minimum gap. The manager keeps no pointer
// to the new instance; the layer learns of it through the report in Init.
bool goUFODisasterManager::AttemptDisasterStart() {
  if (mNumInstances >= mMaxUFOInstances) return false;
  mVisitationType = kUFOVisitation_Attack;
  if (m_city) mDateOfLastAttack = m_city->GetSimDate().DayNumber();
  goUFODisasterInstance* inst = new goUFODisasterInstance;
  inst->Init(this, e_UFOVisitationType(mVisitationType), 0, mbStartedByTick);
  if (m_city) m_city->playManagedSound(kRaroStartDisaster);
  // Balanced by the decrement in the instance's Shutdown.
  ++mNumInstances;
  return true;
}

// --- the visit ---------------------------------------------------------------------

goUFODisasterInstance::goUFODisasterInstance()
    : mbActive(false), mManager(nullptr), mGroup(nullptr), mLevel(0), mbSoundStarted(false), mLocationIndex(0),
      mTimeFirst(0), mTimeSecond(0), mTimeThird(0), mTimeAttack(0), mTimeAttackEnd(0), mVisitationType(0),
      mNumLandmarks(0), mNumSpaceports(0), mNumLowTech(0), mNumHighTech(0), mStage(0), mStageTicks(0), mCost(0),
      mTickerIds{kNoMessage, kNoMessage, kNoMessage, kNoMessage, kNoMessage} {}

goUFODisasterInstance::~goUFODisasterInstance() { Shutdown(); }

goDisasterManager* goUFODisasterInstance::Manager() { return mManager; }

bool goUFODisasterInstance::IsActive() { return mGroup && mGroup->GetCount() > 0; }

// Works only while the manager is set, so it does nothing after Shutdown.
void goUFODisasterInstance::_report(uint32_t change) {
  if (mManager && mManager->mDisasterLayer) mManager->mDisasterLayer->DisasterInstanceChange(this, change);
}

// Sets the timetable and announces the visit; a second call on an active instance changes nothing.
// Without deferral the visit begins at stage 3 with an attack time of 0, and the end time becomes
// 185 - 180 = 5, keeping the attack's length.
bool goUFODisasterInstance::Init(goUFODisasterManager* manager, e_UFOVisitationType type, int8_t level,
                                 bool deferred) {
  if (mbActive) return true;
  mLevel = level;
  mVisitationType = type;
  mbActive = true;
  mManager = manager;
  mStage = 0;
  mStageTicks = 0;
  mTimeFirst = uint32_t(goUFODisasterManager::mTimeBeforeFirstPremonitionMessage);
  mTimeSecond = uint32_t(goUFODisasterManager::mTimeBeforeSecondPremonitionMessage);
  mTimeThird = uint32_t(goUFODisasterManager::mTimeBeforeThirdPremonitionMessage);
  mTimeAttack = uint32_t(goUFODisasterManager::mTimeBeforeUFOAttack);
  mTimeAttackEnd = uint32_t(goUFODisasterManager::mTimeBeforeUFOAttackEnd);
  if (!deferred) {
    mStage = 3;
    mTimeFirst = mTimeSecond = mTimeThird = mTimeAttack = 0;
    mTimeAttackEnd = uint32_t(goUFODisasterManager::mTimeBeforeUFOAttackEnd - goUFODisasterManager::mTimeBeforeUFOAttack);
  }
  if (GlobalEventManager* events = GlobalEventManager::get())
    events->addUniqueListener<&goUFODisasterInstance::BuildingVaporized>(this);
  // The layer hears of the instance before the Tick below can report the attack as change 1.
  _report(0);
  // This first tick gives n = 1, which already meets the attack time of 0, so the saucers appear
  // before Init returns.
  if (!deferred) Tick();
  return true;
}

// Moves on by at most one stage a call. The tick count is never reset between stages; with the
// default times a deferred visit warns at ticks 1, 60 and 120, attacks at 180 and sends the
// saucers off at 185.
bool goUFODisasterInstance::Tick() {
  const uint32_t n = ++mStageTicks;
  switch (mStage) {
    case 0:
      if (n >= mTimeFirst) {
        mStage = 1;
        ShowNewstickerMessage(1);
      }
      break;
    case 1:
      if (n >= mTimeSecond) {
        mStage = 2;
        ShowNewstickerMessage(2);
      }
      break;
    case 2:
      if (n >= mTimeThird) {
        mStage = 3;
        ShowNewstickerMessage(3);
      }
      break;
    case 3:
      if (n >= mTimeAttack) {
        mStage = 4;
        ShowNewstickerMessage(4);
        StartAttack();
        mbSoundStarted = true;
        // The sound handle lives in the manager, so a sound already playing is not started twice.
        if (mManager && !mManager->mUFOSound && g_city)
          mManager->mUFOSound = g_city->playUnmanagedSound(kRaroDisasterUfo, true);
        _report(1);
      }
      break;
    case 4:
      if (n >= mTimeAttackEnd) {
        mStage = 5;
        // Walks from the last saucer down, so a change to the group's membership on the way does
        // not disturb the indexes still to come.
        for (int i = mGroup ? mGroup->GetCount() - 1 : -1; i >= 0; --i) {
          goUFOSimulator* ufo = mGroup->GetUFO(i);
          goUFOSimulator::InstructionData away;
          // A draw below 1000 out of 10000, one chance in ten, makes the saucer vanish instead of
          // leaving.
          away.type = RandomUint32Uniform(10000, Math::mtState) <
                              uint32_t(goUFODisasterManager::mPercentageChanceOfUFOExplosionOnExitTimes100)
                          ? goUFOSimulator::kInstrVanish
                          : goUFOSimulator::kInstrLeave;
          if (ufo->AddInstruction(away)) mGroup->AddUFOToGroup(ufo, false, false);
        }
      }
      break;
    // Waits on the list of all saucers, not on the group. If some remain 600 ticks after the
    // attack time, at tick 780 for a deferred visit or 600 for an immediate one, they are
    // destroyed and the all-clear is given anyway.
    case 5:
      if (!mGroup)
        _end(false, false);
      else if (goUFOSimulator::allUFOsArray.isEmpty())
        _end(true, false);
      else if (n >= mTimeAttack + kAllClearWithin)
        _end(true, true);
      break;
    default:
      break;
  }
  return true;
}

void goUFODisasterInstance::_end(bool allClear, bool destroyFlying) {
  // Fetched first because Shutdown clears mManager, which is also why the last line calls the
  // layer directly and not through _report.
  goDisasterLayer* layer = mManager ? mManager->mDisasterLayer : nullptr;
  if (allClear) {
    ShowNewstickerMessage(5);
    // The warnings go; the all-clear stays on the strip.
    for (int i = 0; i < 4; ++i)
      if (mTickerIds[i] != kNoMessage) {
        Ticker::RemoveMessage(mTickerIds[i]);
        mTickerIds[i] = kNoMessage;
      }
  }
  if (destroyFlying && mGroup) mGroup->DestroyAllUFOs(true);
  Shutdown();
  // Sent last, when the instance is already shut down; nothing here touches the object afterwards.
  if (layer) layer->DisasterInstanceChange(this, 4);
}

// Kinds 1 to 5 use slots 0 to 4, the all-clear having the last. A drawn id of 0 posts nothing, and
// a failed post leaves the slot as it was.
void goUFODisasterInstance::ShowNewstickerMessage(int kind) {
  const int slot = kind == 5 ? 4 : kind - 1;
  const uint32_t id = DrawDisasterNewsId(kNews, kind);
  if (!id) return;
  const uint32_t uid = PostDisasterTickerMessage(StringGroup::kCityNews, id, kNoMessage);
  if (uid != kNoMessage) mTickerIds[slot] = uid;
}

// Builds the group, shares the targets out among the saucers, then gives each saucer two flights
// over the map to follow them.
bool goUFODisasterInstance::StartAttack() {
  if (!mGroup) mGroup = new goUFOGroupSimulator;
  const uint32_t cellsX = g_city ? g_city->CellCountX() : 0, cellsZ = g_city ? g_city->CellCountZ() : 0;
  cRZPoint targets[256];
  uint32_t count = 0;
  int saucers = 1;
  if (mVisitationType == kUFOVisitation_Attack) {
    // Goes in as the room in the array and comes back as the number of targets found.
    count = 256;
    GetBuildingTargetList(targets, count);
    // The larger of the two counts wins, up to the cap of 20. At level 0 a city 128 cells wide
    // gets max(6, 9) = 9 saucers, and one 256 wide gets 17.
    const int byLevel = 3 * mLevel + 6, bySize = int(cellsX / 16 + 1);
    saucers = byLevel > bySize ? byLevel : bySize;
  }
  if (saucers > goUFODisasterManager::mMaxUFOsPerInstance) saucers = goUFODisasterManager::mMaxUFOsPerInstance;
  mGroup->SetLevel(mLevel);
  mGroup->SetArmed(true);
  mGroup->SetCount(uint32_t(saucers));
  if (mVisitationType != kUFOVisitation_Attack)
    for (int i = 0; i < mGroup->GetCount(); ++i) mGroup->GetUFO(i)->SetArmed(false);
  for (uint32_t t = 0; t < count; ++t) {
    // Asked again for each target, so the load spreads as the queues fill.
    goUFOSimulator* ufo = mGroup->GetLeastBusyUFO();
    if (!ufo) break;
    goUFOSimulator::InstructionData attack;
    attack.type = goUFOSimulator::kInstrAttack;
    // A cell is 256 world units wide: cell 10 becomes 2560.
    attack.position = Vec3f{float(targets[t].x * 256), 0.0f, float(targets[t].z * 256)};
    ufo->AddInstruction(attack);
  }
  const cRZRect map{0, 0, int32_t(cellsX * 256) - 1, int32_t(cellsZ * 256) - 1};
  for (int i = 0; i < saucers; ++i) {
    mGroup->AddInstructionMigrateToArea(map, i, true);
    mGroup->AddInstructionMigrateToArea(map, i, true);
  }
  return true;
}

// Picks buildings at random within a cap for each category. The caller's count is the array's
// capacity on entry and the number written on return; it is 0 when there is no city or no occupant
// manager.
void goUFODisasterInstance::GetBuildingTargetList(cRZPoint* targets, uint32_t& count) {
  const uint32_t limit =
      count < uint32_t(goUFODisasterManager::mMaxTotalBuildingsToDestroy) ? count : uint32_t(goUFODisasterManager::mMaxTotalBuildingsToDestroy);
  count = 0;
  goOccupantManager* surface = mManager ? mManager->mSurfaceManager : nullptr;
  if (!surface || !g_city) return;
  const uint32_t cx = g_city->CellCountX(), n = cx * g_city->CellCountZ();
  if (n == 0) return;
  // Sixteen bits hold cell numbers up to 65535, just enough for a map of 256 by 256; a larger one
  // would need a wider type.
  std::vector<uint16_t> cells(n);
  for (uint32_t k = 0; k < n; ++k) cells[k] = uint16_t(k);
  for (uint32_t i = 0; i < n / 2; ++i) {
    const uint32_t a = mt_rand(Math::mtState) % n;
    uint32_t b = mt_rand(Math::mtState) % n;
    // Moves on to the neighbouring entry so that no swap is wasted on itself.
    if (a == b) b = (b + 1) % n;
    std::swap(cells[a], cells[b]);
  }
  // The category of the intact building anchored on each cell (kNone for
  // any other cell), read in cell order so that the buildings are met in
  // memory order; the shuffled walk then reads bytes only.
  const uint8_t kNone = 0xFF;
  std::vector<uint8_t> kind(n, kNone);
  const Class* lastClass = nullptr;  // most cells repeat the class before them
  uint8_t lastKind = kNone;
  // The occupant some cells on is fetched into the cache meanwhile: its
  // first 128 bytes, where its class, anchor and state are read.
  constexpr uint32_t kAhead = 16;
  for (uint32_t k = 0; k < n; ++k) {
    const uint32_t x = k % cx, z = k / cx;
    goOccupant* ahead = nullptr;
    if (k + kAhead < n && surface->GetOccupantAtCell((k + kAhead) % cx, (k + kAhead) / cx, &ahead)) {
      __builtin_prefetch(ahead);
      __builtin_prefetch(reinterpret_cast<const char*>(ahead) + 64);
      __builtin_prefetch(reinterpret_cast<const char*>(ahead) + 127);
    }
    goOccupant* occ = nullptr;
    if (!surface->GetOccupantAtCell(x, z, &occ) || !occ) continue;
    uint32_t ax = 0, az = 0;
    occ->GetLocationInCellCoords(ax, az);
    // A building covering several cells is found on each of them; taking it on its anchor cell
    // alone keeps it from being listed more than once.
    if (ax != x || az != z) continue;
    const Class* cls = occ->getClass();
    if (cls != lastClass) {
      lastClass = cls;
      // Non-buildings must be sorted out here, since GetBuildingTypeOfClass would give them 0 and
      // make them targets.
      lastKind = cls->isA(&goBuilding::s_typeInfo) ? uint8_t(GetBuildingTypeOfClass(cls)) : kNone;
    }
    if (lastKind == kNone || (static_cast<goBuilding*>(occ)->GetOccupancyState() & (2 | 8 | 16)) != 0) continue;
    kind[k] = lastKind;
  }
  std::vector<goBuilding*> lists[5];
  for (uint32_t k = 0; k < n; ++k) {
    const uint8_t category = kind[cells[k]];
    if (category == kNone) continue;
    // Low tech takes in every building of no special class, so its list stops at the cap instead
    // of growing with the city. The other lists are trimmed in the last loop.
    if (category == 0 && lists[0].size() >= size_t(goUFODisasterManager::mMaxLowTechBuildingsDestroyedPerAttack))
      continue;
    goOccupant* occ = nullptr;
    // Needs no null test: a category was set only where an occupant was found, and nothing is
    // removed between the two passes.
    surface->GetOccupantAtCell(cells[k] % cx, cells[k] / cx, &occ);
    lists[category].push_back(static_cast<goBuilding*>(occ));
  }
  const struct {
    int category;
    int32_t cap;
  } order[5] = {{0, goUFODisasterManager::mMaxLowTechBuildingsDestroyedPerAttack},
                {1, goUFODisasterManager::mMaxLandmarkBuildingsDestroyedPerAttack},
                {2, goUFODisasterManager::mMaxSpaceportBuildingsDestroyedPerAttack},
                {3, goUFODisasterManager::mMaxHighTechBuildingsDestroyedPerAttack},
                {4, goUFODisasterManager::mMaxPowerBuildingsDestroyedPerAttack}};
  // The order decides who loses out at the total of 12: with plenty of each kind, 6 low tech, 3
  // landmarks and 3 spaceports fill it and categories 3 and 4 get nothing.
  for (const auto& o : order) {
    const std::vector<goBuilding*>& list = lists[o.category];
    for (size_t i = 0; i < list.size() && int32_t(i) < o.cap && count < limit; ++i) {
      uint32_t ax = 0, az = 0;
      list[i]->GetLocationInCellCoords(ax, az);
      // Aims near the middle instead of the anchor: a building three cells wide anchored at 10 is
      // hit at 11.
      const uint32_t half = list[i]->SizeInCellsX() / 2;
      targets[count].x = int32_t(ax + half);
      targets[count].z = int32_t(az + half);
      ++count;
    }
  }
}

// The event's position is in cells. It counts as handled even when nothing could be destroyed
// there.
e_evResult goUFODisasterInstance::BuildingVaporized(const evUFOBuildingVaporized* event) {
  DestroyCell(event->x, event->z);
  return EV_RESULT_HANDLED;
}

// Returns true only if the layer destroyed the occupant, and only then do the counters and the
// cost grow. The explosion is heard even if the layer declines, but not when the cell is empty.
bool goUFODisasterInstance::DestroyCell(int x, int z) {
  goOccupantManager* surface = mManager ? mManager->mSurfaceManager : nullptr;
  goDisasterLayer* layer = mManager ? mManager->mDisasterLayer : nullptr;
  goOccupant* occ = nullptr;
  if (!surface || !layer || !surface->GetOccupantAtCell(uint32_t(x), uint32_t(z), &occ) || !occ) return false;
  // Read before the destruction, after which the occupant may no longer be used.
  const int category = GetBuildingType(occ);
  uint32_t cost = 0;
  const bool destroyed = layer->DestroyOccupant(occ, 8, cost);
  if (destroyed) {
    switch (category) {
      case 1: ++mNumLandmarks; break;
      case 2: ++mNumSpaceports; break;
      // Power plants have a target cap of their own but share the high tech damage counter.
      case 3:
      case 4: ++mNumHighTech; break;
      default: ++mNumLowTech; break;
    }
    mCost += cost;
  }
  if (g_city) g_city->playExplosionSound(unsigned(x), unsigned(z));
  return destroyed;
}

// Saucers roam freely, so from the attack on the whole map counts as affected; the bounds are
// inclusive, 0 to 127 for 128 cells. During the warnings the answer is false with an empty
// rectangle.
bool goUFODisasterInstance::GetDirectlyAffectedCells(sIGZRectUint32& cells) {
  if (mbActive && mStage > 3 && g_city) {
    const uint32_t last = g_city->CellCountX() - 1;
    cells.x0 = cells.z0 = 0;
    cells.x1 = cells.z1 = last;
    return true;
  }
  cells = sIGZRectUint32{};
  return false;
}

// Each call moves on to the next saucer, so repeated calls tour them all and two calls in a row
// may differ. With none to show, both coordinates are 0xFFFFFFFF and the result is false.
bool goUFODisasterInstance::GetLocation(uint32_t& x, uint32_t& z) {
  std::vector<goUFOSimulator*> saucers;
  if (mGroup) {
    for (int i = 0; i < mGroup->GetCount(); ++i) saucers.push_back(mGroup->GetUFO(i));
    // Once the group is empty, saucers still in the air are found through the shared list, up to
    // 50 of them.
    if (saucers.empty())
      for (goUFOSimulator* ufo : goUFOSimulator::allUFOsArray) {
        if (saucers.size() == 50) break;
        saucers.push_back(ufo);
      }
  }
  if (saucers.empty()) {
    x = z = 0xFFFFFFFF;
    return false;
  }
  if (++mLocationIndex >= saucers.size()) mLocationIndex = 0;
  const Vec3f& p = saucers[mLocationIndex]->GetPosition();
  // Goes through int32_t because converting a negative float straight to an unsigned type is
  // undefined. The shift divides by the 256 units of a cell, so 2560 gives 10.
  x = uint32_t(int32_t(p.x)) >> 8;
  z = uint32_t(int32_t(p.z)) >> 8;
  return true;
}

// May be called again at no cost: _end, StopInstance and the destructor all come here, and
// mbActive lets only the first call do the work, so the manager's count drops once per visit.
bool goUFODisasterInstance::Shutdown() {
  if (!mbActive) return true;
  if (mManager && mManager->mNumInstances > 0) --mManager->mNumInstances;
  if (mGroup) {
    mGroup->destroy();
    mGroup = nullptr;
  }
  if (mbSoundStarted) {
    mbSoundStarted = false;
    if (mManager && mManager->mUFOSound) {
      if (g_city) g_city->releaseUnmanagedSound(mManager->mUFOSound);
      // Cleared so that the next visit's null test starts the sound anew.
      mManager->mUFOSound = nullptr;
    }
  }
  // Must happen before the object goes away, or a later event would be delivered to a dead
  // listener.
  if (GlobalEventManager* events = GlobalEventManager::get()) events->removeListeners(this);
  mManager = nullptr;
  mbActive = false;
  return true;
}

}  // namespace Tarnwick
