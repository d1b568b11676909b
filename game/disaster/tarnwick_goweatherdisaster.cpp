// The weather family's wait, start, stage machine and simulators, and the
// damage passes of the blizzard, the heat wave and the insect plague.
#include "game/disaster/tarnwick_goweatherdisaster.h"

#include "game/core/tarnwick_stringgroups.h"
#include "game/land/tarnwick_landservices.h"
#include "game/building/tarnwick_gobuilding.h"
#include "game/building/tarnwick_gopark.h"
#include "game/city/tarnwick_gocity.h"
#include "game/core/tarnwick_random.h"
#include "game/disaster/tarnwick_disastereffects.h"
#include "game/disaster/tarnwick_godisasterlayer.h"
#include "game/disaster/tarnwick_gofiredisaster.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/net/tarnwick_goplumbinglayer.h"
#include "game/net/tarnwick_gopowerlayer.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "game/window/tarnwick_citywindow.h"
#include "math/Math.h"

namespace Tarnwick {

// Carries a weather disaster from a manager's start through its instance to the simulators that
// damage the map. The manager creates the instance, whose hooks post ticker lines and spawn
// simulators. A simulator counts frames, runs its damage pass, leaves the disaster layer and sends
// a removal event that lowers the instance's live count. Simulators add costs and counts directly
// to the instance and reach the map through its manager by raw pointers, so both must outlive
// them. The per-member code comes from macros, so an edit to one reaches all three members.
HX_CLASS_IMPL_EX(evWeatherRemoved, "evWeatherRemoved", &Tarnwick::s_typeInfo, &Event::s_typeInfo, HX_NO_ALLOC, 4) {}
HX_CLASS_IMPL_EX(goWeatherDisasterManager, "goWeatherDisasterManager", &Tarnwick::s_typeInfo,
                 &goCountedDisasterManager::s_typeInfo, HX_NO_ALLOC, 2) {}
HX_CLASS_IMPL_EX(goWeatherDisasterInstance, "goWeatherDisasterInstance", &Tarnwick::s_typeInfo,
                 &goStagedDisasterInstance::s_typeInfo, HX_NO_ALLOC, 2) {}
HX_CLASS_IMPL_EX(goWeatherSimulator, "goWeatherSimulator", &Tarnwick::s_typeInfo, &goDisasterSimulator::s_typeInfo,
                 HX_NO_ALLOC, 2) {}
// Members are registered with HX_ALLOC because they are concrete. The family's manager and
// simulator bases above have pure virtual methods, so no object of those types can be created.
#define TW_WEATHER_MEMBER_IMPL(Manager, Removed, Instance, Simulator)                                           \
  HX_CLASS_IMPL_EX(Manager, #Manager, &Tarnwick::s_typeInfo, &goWeatherDisasterManager::s_typeInfo, HX_ALLOC, 0) {} \
  HX_CLASS_IMPL_EX(Removed, #Removed, &Tarnwick::s_typeInfo, &evWeatherRemoved::s_typeInfo, HX_ALLOC, 4) {}          \
  HX_CLASS_IMPL_EX(Instance, #Instance, &Tarnwick::s_typeInfo, &goWeatherDisasterInstance::s_typeInfo, HX_ALLOC, 0) {} \
  HX_CLASS_IMPL_EX(Simulator, #Simulator, &Tarnwick::s_typeInfo, &goWeatherSimulator::s_typeInfo, HX_ALLOC, 0) {}
TW_WEATHER_MEMBER_IMPL(goBlizzardDisasterManager, evBlizzardRemoved, goBlizzardDisasterInstance, goBlizzardSimulator)
TW_WEATHER_MEMBER_IMPL(goHeatWaveDisasterManager, evHeatWaveRemoved, goHeatWaveDisasterInstance, goHeatWaveSimulator)
TW_WEATHER_MEMBER_IMPL(goInsectPlagueDisasterManager, evInsectPlagueRemoved, goInsectPlagueDisasterInstance,
                       goInsectPlagueSimulator)

#define TW_WEATHER_MEMBER_VALUES(M, Visible, Between, Max, Duration)                                   \
  uint32_t M::Max = 1;                                                                               \
  uint32_t M::sTimeBeforeFirstPremonition = 0;                                                       \
  uint32_t M::sTimeBeforeSecondPremonition = 20;                                                     \
  uint32_t M::sTimeBeforeThirdPremonition = 40;                                                      \
  uint32_t M::Visible = 60;                                                                          \
  uint32_t M::Between = 200;                                                                         \
  uint32_t M::sMinDuration = Duration;                                                               \
  uint32_t M::sAverageDurationBetweenOccurrences = 48;
TW_WEATHER_MEMBER_VALUES(goBlizzardDisasterManager, sTimeBeforeBlizzardVisible, sTimeBetweenBlizzards,
                         sMaxBlizzardInstances, 8)
TW_WEATHER_MEMBER_VALUES(goHeatWaveDisasterManager, sTimeBeforeHeatWaveVisible, sTimeBetweenHeatWaves,
                         sMaxHeatWaveInstances, 8)
TW_WEATHER_MEMBER_VALUES(goInsectPlagueDisasterManager, sTimeBeforeInsectPlagueVisible, sTimeBetweenInsectPlagues,
                         sMaxInsectPlagueInstances, 8)
uint32_t goBlizzardDisasterManager::sPipeDestructionLikelihood = 10;
// Likelihoods are percentages tested as draw < value, so 20 is met by draws 0 to 19, and 0 turns
// the effect off.
uint32_t goBlizzardDisasterManager::sPumpDestructionLikelihood = 20;
uint32_t goHeatWaveDisasterManager::sPumpDestructionLikelihood = 20;
uint32_t goHeatWaveDisasterManager::sBushFireLikelihood = 5;
uint32_t goHeatWaveDisasterManager::sPowerDestructionLikelihood = 20;
uint32_t goInsectPlagueDisasterManager::sParkDestructionLikelihood = 80;
uint32_t goInsectPlagueDisasterManager::sResidentialAbandonLikelihood = 20;

// The struct is rebuilt from the statics on every call, so a changed static takes effect at the
// next read. The values are nearly all uint32_t and matched by position: the order here must
// follow the fields of tWeatherTunables, since the compiler would accept two swapped entries.
#define TW_WEATHER_TUNABLES(M, Visible, Between, Max, w1, w2, w3, strike, end)                        \
  tWeatherTunables M::Tunables() const {                                                            \
    return {Max,          {sTimeBeforeFirstPremonition, sTimeBeforeSecondPremonition, sTimeBeforeThirdPremonition}, \
            Visible,      Between, sMinDuration, sAverageDurationBetweenOccurrences, {w1, w2, w3, strike, end}};     \
  }
TW_WEATHER_TUNABLES(goBlizzardDisasterManager, sTimeBeforeBlizzardVisible, sTimeBetweenBlizzards,
                    sMaxBlizzardInstances, 216, 219, 222, 225, 228)
TW_WEATHER_TUNABLES(goHeatWaveDisasterManager, sTimeBeforeHeatWaveVisible, sTimeBetweenHeatWaves,
                    sMaxHeatWaveInstances, 230, 233, 236, 239, 242)
TW_WEATHER_TUNABLES(goInsectPlagueDisasterManager, sTimeBeforeInsectPlagueVisible, sTimeBetweenInsectPlagues,
                    sMaxInsectPlagueInstances, 258, 261, 264, 267, 270)

// ---------------------------------------------------------------------------
// Manager

goWeatherDisasterManager::goWeatherDisasterManager() : mSoundFile(-1) {}

void goWeatherDisasterManager::setCityWindow(CityWindow* window) { mCityWindow = window; }

// The reference is weak, so callers must test the result for null before playing an effect.
CityWindow* goWeatherDisasterManager::getCityWindow() const { return static_cast<CityWindow*>(mCityWindow.get()); }

bool goWeatherDisasterManager::_Init(bool) {
  _bindCity();
  // The file is registered here rather than in the constructor because _soundName is pure virtual
  // in this class. The validity test keeps the existing handle when _Init runs again.
  if (!File::valid(mSoundFile)) mSoundFile = File::registerFilename(_soundName(), true);
  _drawWait();
  return true;
}

bool goWeatherDisasterManager::Tick() {
  // A monthly start is deferred, so its instance goes through the warnings, whereas
  // AttemptDisasterStart passes false and skips them. The result is ignored because Start may
  // refuse and return null.
  if (_monthlyStartDue(Tunables().maxInstances)) Start(5, 0, 0, true);
  return true;
}

goWeatherDisasterInstance* goWeatherDisasterManager::Start(int level, uint32_t initialCost, uint32_t initialDamaged,
                                                           bool deferred) {
  // Checked before _newInstance, so a refused start allocates nothing.
  if (!_mayStart(Tunables().maxInstances)) return nullptr;
  return _startHeld(_newInstance(), [&](goWeatherDisasterInstance* inst) {
    inst->Init(this, level, initialCost, initialDamaged, deferred);
  });
}

// The downcast in StartName holds because Start gets its object from this same class's
// _newInstance. A subclass that overrides _newInstance must still return something derived from
// Instance. A refused start stays null through the cast.
#define TW_WEATHER_START(M, Instance, StartName)                                                      \
  goWeatherDisasterInstance* M::_newInstance() { return new Instance; }                             \
  Instance* M::StartName(int level, uint32_t cost, uint32_t damaged, bool deferred) {               \
    return static_cast<Instance*>(Start(level, cost, damaged, deferred));                           \
  }
TW_WEATHER_START(goBlizzardDisasterManager, goBlizzardDisasterInstance, StartBlizzard)
TW_WEATHER_START(goHeatWaveDisasterManager, goHeatWaveDisasterInstance, StartHeatWave)
TW_WEATHER_START(goInsectPlagueDisasterManager, goInsectPlagueDisasterInstance, StartInsectPlague)

// ---------------------------------------------------------------------------
// Instance

goWeatherDisasterInstance::goWeatherDisasterInstance() : mManager(nullptr) {}

// A virtual call from a destructor reaches this class's own Shutdown, not an override in a derived
// class. It also runs after an explicit Shutdown, which is why that method has to tolerate a
// second call.
goWeatherDisasterInstance::~goWeatherDisasterInstance() { Shutdown(); }

// The manager must not be null, as it is used before any check. Calling this on an active instance
// only moves the rectangles back to the centre; its stage, level and costs stay as they are.
bool goWeatherDisasterInstance::Init(goWeatherDisasterManager* manager, int level, uint32_t initialCost,
                                     uint32_t initialDamaged, bool deferred) {
  const goCity* city = manager->GetCity();
  // Both rectangles start as the single point at the middle of the map, for example (64, 64) on
  // 128 by 128 cells, or (0, 0) without a city.
  const uint32_t cx = city ? city->CellCountX() / 2 : 0, cz = city ? city->CellCountZ() / 2 : 0;
  mAffectedRect = mLocationRect = sIGZRectUint32(cx, cz, cx, cz);
  if (mbActive) return true;
  // A deferred start begins at stage 0 with no ticks counted. A direct one begins at stage 3 with
  // the visible wait already used up (60 by default), so no warning is shown and the strike is due
  // at once.
  mStage = deferred ? 0 : 3;
  mStageTicks = deferred ? 0 : manager->Tunables().visible;
  // Set before _begin, because Manager() and GetDisasterID() answer null and none until the
  // manager is known.
  mManager = manager;
  mLevel = level;
  _begin(initialCost, initialDamaged);
  return true;
}

void goWeatherDisasterInstance::ShowNewstickerMessage(int stage) {
  // Stage 5 has no message. Stages 1 to 4 use entry stage - 1 of the ids, so a blizzard's stage 2
  // starts from 219, and stage 6 uses the last entry, 228. A random offset then picks one of the
  // wordings that follow the base id.
  if (!mManager || stage < 1 || stage == 5 || stage > 6) return;
  const tWeatherTunables t = mManager->Tunables();
  const uint32_t id = stage <= 4 ? t.tickerIds[stage - 1] + RandomUint32Uniform(3, Math::mtState)
                                 : t.tickerIds[4] + RandomUint32Uniform(2, Math::mtState);
  _postTickerMessage(stage, 4, StringGroup::kDisasterNews, id);
}

void goWeatherDisasterInstance::_strike() {
  _report(1);
  // The interval between simulators applies only from the second one on; a zero countdown leaves
  // the first nothing to wait for.
  mSpawnCountdown = 0;
  mDuration = mManager->Tunables().minDuration;
  // Called last so that a member's hook finds the countdown and duration set and can replace them.
  _becameVisible();
}

bool goWeatherDisasterInstance::Shutdown() {
  // Lets only the first call through, so the manager's count drops once per instance.
  if (!_beginShutdown()) return true;
  // The list still holds simulators that have finished, because a removal event only lowers the
  // live count. Those still counting or damaging are ended here too, without sending their event.
  for (goDisasterSimulator* s : mSimulators) s->destroy();
  mSimulators.clear();
  if (mManager) mManager->_instanceEnded();
  return true;
}

namespace {
// The listener is attached before Init, which puts the simulator on the layer, so no removal event
// can be missed. The instance owns the simulator from push_back until Shutdown. The live count
// rises here and falls in the member's Removed handler, so each simulator must send its event at
// most once.
template <auto Listener, class Simulator, class Instance>
void startWeatherSimulator(Instance* inst) {
  Simulator* sim = new Simulator;
  sim->Events().template addUniqueListener<Listener>(inst);
  sim->Init(inst);
  inst->mSimulators.push_back(sim);
  ++inst->mNumLiveSimulators;
}
}  // namespace

// The handler must not destroy the simulator: the event is sent from inside that simulator's own
// Tick, which still has to return.
#define TW_WEATHER_INSTANCE(Instance, Simulator, Removed, Event)                                     \
  void Instance::_spawn() { startWeatherSimulator<&Instance::Removed, Simulator>(this); }           \
  e_evResult Instance::Removed(const Event*) {                                                      \
    _simulatorRemoved();                                                                            \
    return EV_RESULT_HANDLED;                                                                       \
  }
TW_WEATHER_INSTANCE(goBlizzardDisasterInstance, goBlizzardSimulator, BlizzardRemoved, evBlizzardRemoved)
TW_WEATHER_INSTANCE(goHeatWaveDisasterInstance, goHeatWaveSimulator, HeatWaveRemoved, evHeatWaveRemoved)
TW_WEATHER_INSTANCE(goInsectPlagueDisasterInstance, goInsectPlagueSimulator, InsectPlagueRemoved,
                    evInsectPlagueRemoved)

// ---------------------------------------------------------------------------
// Simulators

goWeatherSimulator::goWeatherSimulator() : mInstance(nullptr), mProgress(0), m_events(this) {}

// Shutdown can destroy a simulator in the middle of its count, and it must not stay on the layer.
// After a finished pass Tick has already unregistered it, so this is then a second call.
goWeatherSimulator::~goWeatherSimulator() { _unregister(); }

bool goWeatherSimulator::Init(goWeatherDisasterInstance* instance) {
  mInstance = instance;
  mProgress = 0.0f;
  goDisasterLayer* layer = g_city ? g_city->GetDisasterLayer() : nullptr;
  goWeatherDisasterManager* m =
      layer && instance ? hxCast<goWeatherDisasterManager>(layer->GetDisasterManager(instance->GetDisasterID()))
                        : nullptr;
  // The sound needs only the manager, while the effect also needs a bound window. The damage
  // depends on neither, so registration below goes ahead without them.
  if (m) {
    g_city->playManagedSound(m->mSoundFile);
    if (CityWindow* window = m->getCityWindow()) _playEffect(window);
  }
  _register(layer);
  return true;
}

// Every path returns false, so the result says nothing about progress; the end of the pass is told
// by the removal event alone.
bool goWeatherSimulator::Tick(uint32_t) {
  if (!mbRegistered) return false;
  // Once the pass has begun the count is skipped, so a pass spread over several frames resumes at
  // once. The test is strict: a progress of exactly 1 still waits another frame.
  if (!mDamaging) {
    mProgress += _step();
    if (mProgress <= 1.0f) return false;
    mDamaging = true;
  }
  goDisasterLayer* layer = mInstance && mInstance->mManager ? mInstance->mManager->mDisasterLayer : nullptr;
  // Without a layer the budget is 0, meaning unbounded, and an unbounded pass must never return
  // false. HoldWalk below relies on this, since it uses the layer without a null check. An
  // override of _damage has to keep that rule.
  if (!_damage(layer ? layer->DamagePerFrame() : 0)) {
    layer->HoldWalk(this);
    return false;
  }
  mDamaging = false;
  // Unregistered before the event goes out, so the simulator is already off the layer when its
  // instance hears of it.
  _unregister();
  _sendRemoved();
  return false;
}

// Callers must have checked the instance, its manager and the disaster layer, as none is tested
// here. The cost starts at 0 because DestroyOccupant reports it through the reference.
void goWeatherSimulator::_destroy(goOccupant* occ) {
  uint32_t cost = 0;
  mInstance->mManager->mDisasterLayer->DestroyOccupant(occ, 8, cost);
  mInstance->mCost += cost;
  ++mInstance->mNumDamaged;
}

// The event lives on the stack, so a listener must not keep its pointer. Its position stays at the
// zeros it is built with.
#define TW_WEATHER_SIMULATOR(Simulator, Event, Effect)                                               \
  void Simulator::_playEffect(CityWindow* window) { window->Effect(); }                             \
  void Simulator::_sendRemoved() {                                                                  \
    Event ev;                                                                                       \
    m_events._dispatchEvent(&ev);                                                                   \
  }
TW_WEATHER_SIMULATOR(goBlizzardSimulator, evBlizzardRemoved, playBlizzardAnim)
TW_WEATHER_SIMULATOR(goHeatWaveSimulator, evHeatWaveRemoved, playHeatWaveAnim)
TW_WEATHER_SIMULATOR(goInsectPlagueSimulator, evInsectPlagueRemoved, playInsectPlagueAnim)

namespace {
// Calls f(x, z, occupant) for every cell of the map, x outer, with the
// surface occupant there (null on an empty cell).
template <class F>
void forEachSurfaceCell(goWeatherDisasterManager* m, F&& f) {
  goOccupantManager* surface = m->mSurfaceManager;
  const goCity* city = m->GetCity();
  if (!surface || !city) return;
  const uint32_t nx = city->CellCountX(), nz = city->CellCountZ();
  for (uint32_t x = 0; x < nx; ++x)
    for (uint32_t z = 0; z < nz; ++z) {
      goOccupant* occ = nullptr;
      // Looked up when the walk arrives, so f sees what earlier calls left behind. An occupant
      // returned for several cells is passed to f once for each of them, and so takes a separate
      // draw each time.
      surface->GetOccupantAtCell(x, z, &occ);
      f(x, z, occ);
    }
}
bool hasGeom(const goOccupant* occ, uint32_t bit) { return occ && (occ->GetGeomFlag() & bit) != 0; }
}  // namespace

void goBlizzardSimulator::AbandonOrDestroyBuildings() {
  typedef goBlizzardDisasterManager M;
  goWeatherDisasterManager* m = mInstance ? mInstance->mManager : nullptr;
  if (!m || !m->mDisasterLayer) return;
  goOccupantManager* pipes = m->GetCity()->GetOccupantManager(1);
  forEachSurfaceCell(m, [&](uint32_t x, uint32_t z, goOccupant* occ) {
    if (hasGeom(occ, land::kGeomWater)) {
      // The pipe under a water building is spared, whatever the draw.
      if (uint32_t(RandomSint32RangeUniform(0, 99, Math::mtState)) < M::sPumpDestructionLikelihood) _destroy(occ);
      // Leaves before the pipe test, so a cell gives at most one loss.
      return;
    }
    goOccupant* pipe = nullptr;
    if (!pipes || !pipes->GetOccupantAtCell(x, z, &pipe) || !hasGeom(pipe, land::kGeomWater)) return;
    // The draw is made only once a water pipe is found, so other cells use up no random number.
    // Pipes go straight out of their manager, not through _destroy, and so add nothing to the
    // instance's cost or damage count.
    if (uint32_t(RandomSint32RangeUniform(0, 99, Math::mtState)) < M::sPipeDestructionLikelihood)
      pipes->RemoveOccupant(pipe);
  });
  // Run once after the whole pass, so the recompute sees the final set of pipes and water
  // buildings.
  if (goPlumbingLayer* plumbing = m->GetCity()->m_plumbingLayer) plumbing->Simulate(kExecutionInterval_Month);
}

void goHeatWaveSimulator::AbandonOrDestroyBuildings() {
  goWeatherDisasterManager* m = mInstance ? mInstance->mManager : nullptr;
  if (!m || !m->mDisasterLayer) return;
  // Must come before both recomputes, which would otherwise work from the network as it was before
  // the losses.
  DamageCells();
  goCity* city = m->GetCity();
  if (city->m_plumbingLayer) city->m_plumbingLayer->Simulate(kExecutionInterval_Month);
  if (city->m_powerLayer) city->m_powerLayer->Simulate(kExecutionInterval_Month);
}

void goHeatWaveSimulator::DamageCells() {
  typedef goHeatWaveDisasterManager M;
  goWeatherDisasterManager* m = mInstance ? mInstance->mManager : nullptr;
  // Repeated from the caller because this method is public and can be called alone.
  if (!m || !m->mDisasterLayer) return;
  goFireDisasterManager* fire =
      hxCast<goFireDisasterManager>(m->mDisasterLayer->GetDisasterManager(kGZDISASTERID_Fire));
  forEachSurfaceCell(m, [&](uint32_t, uint32_t, goOccupant* occ) {
    if (!occ) return;
    // One draw serves all three tests, and empty cells take none. With the default values a draw
    // of 12 destroys a water or power structure but leaves a tree alone, as 12 is not below 5; a
    // draw of 3 would set the tree on fire. The else chain gives an occupant at most one of these
    // fates.
    const uint32_t d = RandomUint32Uniform(99, Math::mtState);
    const uint32_t geom = occ->GetGeomFlag();
    if ((geom & land::kGeomWater) && d < M::sPumpDestructionLikelihood) _destroy(occ);
    else if ((geom & land::kGeomFlora) && d < M::sBushFireLikelihood) {
      // Without a fire manager the tree is left as it is. A fire started here is not added to this
      // instance's cost or count.
      if (fire) fire->SetFire(occ, 0);
    } else if ((geom & land::kGeomPower) && d < M::sPowerDestructionLikelihood)
      _destroy(occ);
  });
}

// A budget of 0 runs from mNextCell to the end of the map, so the result is always true and can be
// dropped.
void goInsectPlagueSimulator::AbandonOrDestroyBuildings() { _damage(0); }

bool goInsectPlagueSimulator::_damage(uint32_t budget) {
  typedef goInsectPlagueDisasterManager M;
  goWeatherDisasterManager* m = mInstance ? mInstance->mManager : nullptr;
  goOccupantManager* surface = m ? m->mSurfaceManager : nullptr;
  const goCity* city = m ? m->GetCity() : nullptr;
  // Reports the pass as ended, so that Tick still unregisters and sends the removal event instead
  // of holding the layer's walk.
  if (!m || !m->mDisasterLayer || !surface || !city) return true;
  // Looked up once, on the first call that gets this far, and kept. If the class is not found
  // then, the null also stays and no home is abandoned in later passes.
  static const Class* const residential = Class::getClass("Tarnwick::Residential");
  const uint32_t nz = city->CellCountZ(), cells = city->CellCountX() * nz;
  uint32_t done = 0;
  // Each cell as the whole pass meets it; the bound is looked at after a
  // destruction, so a resumed pass draws what the whole pass would draw next.
  for (uint32_t cell = mNextCell; cell < cells; ++cell) {
    // Tested before the cell is read or drawn for. With a budget of 2 and losses at cells 5 and 9,
    // the pass stops on reaching cell 10, stores 10 and resumes there with a fresh count. If the
    // last loss falls on the map's final cell, the loop simply ends and the pass is complete.
    if (budget && done == budget) {
      mNextCell = cell;
      return false;
    }
    // Undoes x * nz + z: with 64 cells in z, cell 130 is x 2, z 2. This gives the same order as
    // forEachSurfaceCell.
    const uint32_t x = cell / nz, z = cell % nz;
    goOccupant* occ = nullptr;
    surface->GetOccupantAtCell(x, z, &occ);
    if (!occ) continue;
    // Both tests below share this draw. With the defaults, 50 destroys a tree or park but spares a
    // home, while 10 is low enough for either.
    const uint32_t d = RandomUint32Uniform(99, Math::mtState);
    if ((hasGeom(occ, land::kGeomFlora) || hxCast<goPark>(occ)) && d < M::sParkDestructionLikelihood) {
      _destroy(occ);
      ++done;
      continue;  // gone: nothing more to meet at this cell
    }
    if (d >= M::sResidentialAbandonLikelihood || !hxCast<goBuilding>(occ)) continue;
    uint8_t zone = 0;
    // Only zoned buildings can be abandoned; one without a zone value, or marked as plopped, is
    // spared.
    if (!m->mZoneLayer || !m->mZoneLayer->GetValue(x, z, zone) || zone == goZoneLayer::kPloppedBuilding) continue;
    if (!residential || !occ->getClass()->isA(residential)) continue;
    uint32_t cost = 0;
    // Uses state 2 where _destroy uses 8, so the bookkeeping of _destroy is repeated here. An
    // abandoned home counts toward the frame's budget like a destruction.
    m->mDisasterLayer->DestroyOccupant(occ, 2, cost);
    mInstance->mCost += cost;
    ++mInstance->mNumDamaged;
    ++done;
  }
  // Back to the first cell, so that another pass would cover the whole map again.
  mNextCell = 0;
  return true;
}

}  // namespace Tarnwick
