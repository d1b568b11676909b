// The disaster layer: instance and simulator ticks, reported changes,
// emergency mode, relief and the services the disasters share.
#include "game/disaster/tarnwick_godisasterlayer.h"

#include <algorithm>

#include "platform/log/logServer.h"
#include "game/building/tarnwick_gobuilding.h"
#include "game/building/tarnwick_gopowerplant.h"
#include "game/city/tarnwick_gocity.h"
#include "game/city/tarnwick_gocitysimulator.h"
#include "game/core/tarnwick_constants.h"
#include "game/disaster/tarnwick_goearthquakedisaster.h"
#include "game/disaster/tarnwick_goelectricalstormdisaster.h"
#include "game/disaster/tarnwick_gofiredisaster.h"
#include "game/disaster/tarnwick_gometeordisaster.h"
#include "game/disaster/tarnwick_gotornadodisaster.h"
#include "game/disaster/tarnwick_goufodisastermanager.h"
#include "game/disaster/tarnwick_gotoxicclouddisastermanager.h"
#include "game/land/tarnwick_gobuildinglayer.h"
#include "game/land/tarnwick_godemolitionlayer.h"
#include "game/land/tarnwick_goflora.h"
#include "game/land/tarnwick_gofloralayer.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "game/shell/tarnwick_game.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/sim/tarnwick_cellmapsized.h"
#include "game/sim/tarnwick_gofirelayer.h"
#include "game/sim/tarnwick_gopolicelayer.h"
#include "game/sim/tarnwick_gopollutionlayer.h"
#include "platform/event/GlobalEventManager.h"
#include "platform/gv/gvFileIter.h"

namespace Tarnwick {

// Runs the city's disasters from warning to relief. Managers are child nodes that report each
// instance's changes here; the layer keeps pending and active lists, each holding one reference
// per instance, and ticks them per frame. Changes reported inside a tick are queued and applied
// after the walk. Simulators are ticked in a second walk that one of them may hold over several
// frames. When both lists run empty, the emergency ends and relief is paid from the summed costs.
// _Init must precede reported changes, and SimulationBegin must precede agents, destruction and
// relief.
HX_CLASS_IMPL_EX(goDisasterLayer, "goDisasterLayer", &Tarnwick::s_typeInfo, &goCityLayer::s_typeInfo, HX_ALLOC, 0) {
  REG_INTERFACE(ICityAgent);
  REG_CHILD_FILTER("Tarnwick::goDisasterManager", CHILD_FILTER_ALLOW);
  REG_VALUE("mTotalDisasterCost", mTotalDisasterCost, 0u);                                  REG_FLAGS(1);
  REG_VALUE("mNumFalseWarnings", mNumFalseWarnings, 0u);                                    REG_FLAGS(1);
  REG_VALUE("mbSavedCityHadEWS", mbSavedCityHadEWS, false);                                 REG_FLAGS(1);
  REG_VALUE("mNumDaysSpentInEmergencyInSavedCity", mNumDaysSpentInEmergencyInSavedCity, 0u); REG_FLAGS(1);
  REG_VALUE("mbEmergencyWarningEffectivelyUsed", mbEmergencyWarningEffectivelyUsed, false);  REG_FLAGS(1);
}

goDisasterLayer* goDisasterLayer::OfCity() { return g_city ? g_city->GetDisasterLayer() : nullptr; }
HX_CLASS_IMPL_EX(geDisastersStarted, "geDisastersStarted", &goDisasterLayer::s_typeInfo, &GameEvent::s_typeInfo,
                 HX_ALLOC, 4) {}
HX_CLASS_IMPL_EX(geDisastersStopped, "geDisastersStopped", &goDisasterLayer::s_typeInfo, &GameEvent::s_typeInfo,
                 HX_ALLOC, 4) {}
HX_CLASS_IMPL_EX(geDisasterStateChanged, "geDisasterStateChanged", &goDisasterLayer::s_typeInfo,
                 &GameEvent::s_typeInfo, HX_ALLOC, 4) {}
HX_CLASS_IMPL_EX(goDisasterLayer::geDisasterChanged, "geDisasterChanged", &goDisasterLayer::s_typeInfo,
                 &GameEvent::s_typeInfo, HX_ALLOC, 4) {}
HX_CLASS_IMPL_EX(goDisasterLayer::geEmergencyBegin, "geEmergencyBegin", &goDisasterLayer::s_typeInfo,
                 &GameEvent::s_typeInfo, HX_ALLOC, 4) {}
HX_CLASS_IMPL_EX(goDisasterLayer::geEmergencyEnd, "geEmergencyEnd", &goDisasterLayer::s_typeInfo,
                 &GameEvent::s_typeInfo, HX_ALLOC, 4) {}

uint32_t goDisasterLayer::sMinDisasterCostToGetRelief = 500;
uint8_t goDisasterLayer::sReliefAsPercentageOfCostWithoutEW = 25;
uint8_t goDisasterLayer::sReliefAsPercentageOfCostWithEW = 35;
uint32_t goDisasterLayer::sMaxEmergencyDuration = 8;

// Objects that are not disaster managers are passed over.
void goDisasterManagerManipulator::Apply(Object* object) {
  if (goDisasterManager* m = hxCast<goDisasterManager>(object)) m->Tick();
}

goDisasterLayer::goDisasterLayer()
    : mTotalDisasterCost(0), mNumFalseWarnings(0), mbSavedCityHadEWS(false), mNumDaysSpentInEmergencyInSavedCity(0),
      mbEmergencyWarningEffectivelyUsed(false), m_enabled(true), m_managersAdded(false), m_simRunning(false), m_emergency(false),
      m_insideTick(false), m_walkingSimulators(false), m_removedDuringWalk(false), m_running(false), m_agentRegistered(false),
      m_emergencyDays(0), m_accumulator(0.0f), m_warningClock(0.0), m_maxX(0), m_maxZ(0), m_fireLayer(nullptr),
      m_policeLayer(nullptr),
      m_budgetLayer(nullptr), m_buildingLayer(nullptr), m_demolitionLayer(nullptr), m_flammabilityLayer(nullptr),
      m_surface(nullptr), m_manipulator(nullptr), m_siren(nullptr) {}

// The managers are children: the tree destroys them with the layer.
goDisasterLayer::~goDisasterLayer() { delete m_manipulator; }

// Returns a snapshot in child order, so callers loop over a copy and not over the live child list.
std::vector<goDisasterManager*> goDisasterLayer::_managers() const {
  std::vector<goDisasterManager*> out;
  for (objNode* c = getChildren(); c; c = c->getNext())
    if (goDisasterManager* m = hxCast<goDisasterManager>(c)) out.push_back(m);
  return out;
}

// A manager the data should have given is made bare (its data values left
// at their defaults) after a log naming it, so older saves keep it.
template <class M>
void goDisasterLayer::_ensureManager(bool fromData) {
  // A class derived from M counts as present too, so a specialised manager is not doubled by a
  // plain one.
  for (objNode* c = getChildren(); c; c = c->getNext())
    if (c->getClass()->isA(&M::s_typeInfo)) return;
  if (fromData)
    TW_LOG_WARNING("^YThe city's data has no %s: it runs without its data.^^\f", M::s_typeInfo.getScopedName());
  M* m = new M;
  // If the tree does not take the new node, nothing else owns it, so it is destroyed here.
  if (!_addDisposableChild(m, nullptr)) m->destroy();
}

goCitySimulator* goDisasterLayer::_layerSim() const { return m_city ? GetSimulator("LayerSim") : nullptr; }

// ---------------------------------------------------------------------------
// Life cycle

void goDisasterLayer::StaticInit() {
  for (goDisasterManager* m : _managers()) m->StaticInit();
}

void goDisasterLayer::StaticShutdown() {
  for (goDisasterManager* m : _managers()) m->StaticShutdown();
}

bool goDisasterLayer::_Init(bool newCity) {
  if (!goCityLayer::_Init(newCity)) return false;
  _releaseSiren();
  // Highest cell indices, used to clamp rectangles: 128 cells give 127. An empty or absent city
  // gives 0, since 0 - 1 would wrap to 4294967295.
  m_maxX = m_city && m_city->CellCountX() ? m_city->CellCountX() - 1 : 0;
  m_maxZ = m_city && m_city->CellCountZ() ? m_city->CellCountZ() - 1 : 0;
  mTotalDisasterCost = 0;
  // _Shutdown deletes the manipulator, so it is made again here when the layer is initialised
  // anew.
  if (!m_manipulator) m_manipulator = new goDisasterManagerManipulator;
  m_manipulator->SetPointerToDisasterLayer(this);
  if (m_city) {
    m_fireLayer = m_city->m_fireLayer;
    m_policeLayer = m_city->m_policeLayer;
    m_budgetLayer = m_city->m_budgetLayer;
    m_buildingLayer = m_city->m_buildingLayer;
    m_demolitionLayer = m_city->m_demolitionLayer;
    m_flammabilityLayer = m_city->m_flammabilityLayer;
    m_surface = m_city->m_surface;
    // The demolition and flammability layers are not demanded: DestroyOccupant removes an occupant
    // through the surface when there is no demolition layer.
    if (!m_fireLayer || !m_policeLayer || !m_budgetLayer || !m_buildingLayer || !m_surface) {
      TW_LOG_ERROR("^RThe disaster layer lacks a layer of its city.^^\f");
      m_initialized = true;  // goCityLayer::Shutdown runs _Shutdown only for an initialised layer
      Shutdown();
      return false;
    }
  }
  // True marks the managers the city's data is expected to bring, so their absence is logged; the
  // others are added silently.
  _ensureManager<goFireDisasterManager>(true);
  _ensureManager<goEarthquakeDisasterManager>(true);
  _ensureManager<goTornadoDisasterManager>(true);
  _ensureManager<goUFODisasterManager>(false);
  _ensureManager<goToxicCloudDisasterManager>(false);
  _ensureManager<goMeteorDisasterManager>(false);
  _ensureManager<goBlizzardDisasterManager>(false);
  _ensureManager<goElectricalStormDisasterManager>(false);
  _ensureManager<goHeatWaveDisasterManager>(false);
  _ensureManager<goInsectPlagueDisasterManager>(false);
  // Runs after the managers above have been added, so the new ones are initialised with the rest.
  // Each gets its owner and city before its _Init, whose result becomes its initialised flag.
  for (goDisasterManager* m : _managers()) {
    m->_SetOwner(this, m_city);
    m->_SetInitialised(m->_Init(newCity));
  }
  // Waits kept by _postLoadObject come as triples of id, days waited and days to wait. They are
  // handed over only after the managers' _Init, and only for a loaded city; an id whose manager is
  // not a counted one is skipped.
  if (!newCity)
    for (size_t i = 0; i + 2 < m_keptWaits.size(); i += 3)
      if (auto* m = hxCast<goCountedDisasterManager>(GetDisasterManager(e_DisasterType(m_keptWaits[i]))))
        m->ResumeWait(m_keptWaits[i + 1], m_keptWaits[i + 2]);
  m_keptWaits.clear();
  if (GlobalEventManager* mgr = GlobalEventManager::get())
    mgr->addUniqueListener<&goDisasterLayer::EmergencyWarningSystem>(this);
  m_insideTick = false;
  return true;
}

namespace {
constexpr const char* kDisasterWaits = "DisasterWaits";
}  // namespace

// Writes one flat buffer with three words per counted manager that has a wait to keep: two such
// managers give 6 words, or 24 bytes. Nothing is written for a settings save or when no wait is
// kept, and a failed write fails the save.
bool goDisasterLayer::_postSaveObject(gvFileIter* it, objSerial* reference, bool settings) {
  if (!settings) {
    std::vector<uint32_t> waits;
    for (goDisasterManager* m : _managers()) {
      const goCountedDisasterManager* counted = hxCast<goCountedDisasterManager>(m);
      uint32_t waited = 0, toWait = 0;
      if (counted && counted->KeptWait(waited, toWait))
        waits.insert(waits.end(), {uint32_t(m->GetDisasterId()), waited, toWait});
    }
    if (!waits.empty() && !CellGrid::WriteBuffer(it, kDisasterWaits, waits.data(), waits.size())) return false;
  }
  return goCityLayer::_postSaveObject(it, reference, settings);
}

bool goDisasterLayer::_postLoadObject(gvFileIter* it, bool settings) {
  // Cleared first, so waits from an earlier load cannot reach the next _Init.
  m_keptWaits.clear();
  const ValueType waits = settings ? ValueType() : it->getValueType(kDisasterWaits);
  if (waits.type == VAL_BUFFER) {
    const uint32_t bytes = waits.getCount();
    std::vector<uint32_t> words(bytes / sizeof(uint32_t));
    // Only whole triples are taken, 64 at most: 24 bytes are two waits, 16 bytes are refused, and
    // 768 is the limit. Refused or unread data leaves the list empty and the load goes on.
    if (bytes % (3 * sizeof(uint32_t)) == 0 && bytes <= 3 * sizeof(uint32_t) * 64 &&
        it->updateValue(kDisasterWaits, static_cast<void*>(words.data()), bytes) == GV_READ) {
      CellGrid::SwapToLittle(words.data(), words.size());
      m_keptWaits = std::move(words);
    } else {
      TW_LOG_WARNING("^YThe saved city's disaster waits do not fit (%u bytes): they are drawn anew.^^\f", bytes);
    }
  }
  return goCityLayer::_postLoadObject(it, settings);
}

void goDisasterLayer::_releaseSiren() {
  // The siren is an unmanaged sound, so this layer must give it back itself, through the city
  // while there is one.
  if (!m_siren) return;
  if (m_city) m_city->releaseUnmanagedSound(m_siren);
  else m_siren->destroy();
  m_siren = nullptr;
}

bool goDisasterLayer::_Shutdown() {
  // The city ends a pending pass before its occupants go; one left here is
  // dropped with the walk it held.
  m_walkHeld = false;
  m_walkHolder = nullptr;
  // Must be cleared before the simulators are shut down below: while it is set, removals only
  // leave null entries and do not shorten the list.
  m_walkingSimulators = false;
  // Comes before the instances are stopped: with m_simRunning off, their stops pay no relief and
  // DestroyOccupant refuses to act.
  SimulationEnd();
  _releaseSiren();
  if (GlobalEventManager* mgr = GlobalEventManager::get()) mgr->removeListeners(this);
  // Each stop removes its entry: walk a copy. Instances that did not report
  // their stop (their manager ends them silently) still hold the lists'
  // reference, which is released here once.
  std::vector<goDisasterInstance*> listed;
  for (goDisasterInstance* i : m_active) listed.push_back(i);
  for (goDisasterInstance* i : m_pending) listed.push_back(i);
  for (goDisasterInstance* i : listed) i->AddRef();  // alive across the stops
  for (goDisasterInstance* i : listed)
    if (goDisasterManager* m = i->Manager()) m->StopInstance(i);
  // An instance still in a list gives up that list's reference and then the one taken above. One
  // whose stop was reported and applied has already lost the list's, so only the second release
  // happens.
  for (goDisasterInstance* i : listed) {
    if (m_active.removeOne(i) || m_pending.removeOne(i)) i->Release();
    i->Release();
  }
  // Simulators still running: those that own themselves end with the city.
  const std::vector<goDisasterSimulator*> running = m_simulators;
  // Walks a copy because a shutdown may change the list, and asks again before each call because
  // one simulator's end may have removed another.
  for (goDisasterSimulator* s : running)
    if (s && HasDisasterSimulator(s)) s->_onLayerShutdown();
  // A manager whose _Shutdown fails keeps its owner and its initialised flag.
  for (goDisasterManager* m : _managers())
    if (m->_Shutdown()) {
      m->_SetOwner(nullptr, nullptr);
      m->_SetInitialised(false);
    }
  m_fireLayer = nullptr;
  m_policeLayer = nullptr;
  m_budgetLayer = nullptr;
  m_buildingLayer = nullptr;
  m_demolitionLayer = nullptr;
  m_flammabilityLayer = nullptr;
  m_surface = nullptr;
  delete m_manipulator;
  m_manipulator = nullptr;
  return true;
}

bool goDisasterLayer::SimulationBegin() {
  // Set before EnableDisasters, which adds no agents while the simulation is not running. Without
  // a game object, disasters count as enabled.
  m_simRunning = true;
  EnableDisasters(!g_game || g_game->m_disastersEnabled);
  if (goCitySimulator* sim = _layerSim()) {
    // Removed first, so a second begin without an end does not register the layer twice.
    if (m_agentRegistered) sim->RemoveAgent(this);
    _InitAgent(this, m_city);
    m_agentRegistered = sim->AddAgent(this);
  }
  return true;
}

bool goDisasterLayer::SimulationEnd() {
  // Registration is tested on its own, apart from m_simRunning, since AddAgent may have failed
  // although the simulation began.
  if (m_agentRegistered)
    if (goCitySimulator* sim = _layerSim()) sim->RemoveAgent(this);
  m_agentRegistered = false;
  if (m_simRunning) {
    m_simRunning = false;
    _removeManagerAgents();
  }
  return true;
}

bool goDisasterLayer::GetManipulator(const Class* cls, Manipulator** manipulator, tExecutionInterval&) {
  *manipulator = nullptr;
  // Only disaster manager classes get the shared manipulator. For any other class the result is
  // null, and the call still returns true.
  if (cls && cls->isA(&goDisasterManager::s_typeInfo)) *manipulator = m_manipulator;
  return true;
}

// ---------------------------------------------------------------------------
// Managers

goDisasterManager* goDisasterLayer::GetDisasterManager(e_DisasterType type) {
  for (objNode* c = getChildren(); c; c = c->getNext())
    if (goDisasterManager* m = hxCast<goDisasterManager>(c))
      if (m->GetDisasterId() == type) return m;
  return nullptr;
}

bool goDisasterLayer::AttemptDisasterStart(e_DisasterType type) {
  goDisasterManager* m = GetDisasterManager(type);
  if (!m) {
    TW_LOG_WARNING("^YNo disaster manager for the disaster 0x%08X.^^\f", unsigned(type));
    return false;
  }
  return m->AttemptDisasterStart();
}

// Adds the managers to the layer simulator as agents, or removes them. Instances already listed
// are not touched: _updateHost goes on ticking them while disasters are disabled.
void goDisasterLayer::EnableDisasters(bool enable) {
  m_enabled = enable;
  if (!enable) return _removeManagerAgents();
  // The flag keeps repeated calls from adding a manager twice. Before the simulation runs, only
  // the wish is stored.
  if (m_managersAdded || !m_simRunning) return;
  if (goCitySimulator* sim = _layerSim())
    for (goDisasterManager* m : _managers()) {
      m->_InitAgent(m, m_city);
      sim->AddAgent(m);
    }
  m_managersAdded = true;
}

void goDisasterLayer::_removeManagerAgents() {
  if (!m_managersAdded) return;
  if (goCitySimulator* sim = _layerSim())
    for (goDisasterManager* m : _managers()) sim->RemoveAgent(m);
  m_managersAdded = false;
}

// ---------------------------------------------------------------------------
// Ticks

bool goDisasterLayer::_updateHost(const DeltaTime& dt) {
  // A day spread over frames holds the disasters until it has ended.
  if (m_city && m_city->IsDayPending()) return true;
  // A pass held over frames goes on alone: this frame is still the one it
  // began in (the city holds its step too).
  if (m_walkHeld) {
    // Repeats with the time of the frame the pass began in, since m_walkUs is not set again here;
    // the lists of instances do not advance meanwhile.
    _resumeWalk();
    return true;
  }
  if (!m_insideTick) {
    // Active disasters tick about once a second of frame time (the calendar
    // all but stands while they run; an excess is dropped). Pending ones wait
    // out their warnings on the calendar: as many ticks per game day as the
    // slowest running speed gives in real seconds, so a warning spans the same
    // days at every speed, stands while the game is paused, and stands while
    // another disaster runs (no warned disasters pile up to strike together).
    bool activeDue = false;
    if (!m_active.isEmpty()) {
      m_accumulator += dt.step;
      activeDue = m_accumulator > 1.0f;
    }
    unsigned warningTicks = 0;
    // With nothing pending the clock returns to zero, so a new warning does not inherit part of a
    // tick.
    if (m_pending.isEmpty())
      m_warningClock = 0.0;
    else if (const float perDay = m_city ? m_city->SecondsPerDay() : 0.0f; perDay > 0.0f) {
      // Suppose the slowest speed takes 30 seconds a day and the current one 10. A frame of 0.5
      // seconds then adds 1.5: one tick now, and 0.5 stays for the next frame. A day length of 0
      // adds nothing.
      m_warningClock += double(dt.step) * (double(Constants::fSimIntervalDelay[kTurtle]) / perDay);
      warningTicks = unsigned(m_warningClock);
      m_warningClock -= warningTicks;
    }
    // Active instances tick in the first pass only, pending ones in each of the warning passes: an
    // active tick due with three warning ticks makes three passes.
    const unsigned passes = std::max(activeDue ? 1u : 0u, warningTicks);
    const bool hadActive = !m_active.isEmpty();
    // While this is set, DisasterInstanceChange queues its changes, so neither list loses an
    // entry, or its reference, while the copied pointers are being ticked.
    m_insideTick = passes > 0;
    std::vector<goDisasterInstance*> walk;
    for (unsigned t = 0; t < passes; ++t) {
      walk.clear();
      if (activeDue && t == 0)
        for (goDisasterInstance* i : m_active) walk.push_back(i);
      if (t < warningTicks)
        for (goDisasterInstance* i : m_pending) walk.push_back(i);
      for (goDisasterInstance* i : walk) i->Tick();  // changes are queued with a reference
      // Applied after each pass, so the next one is built from lists that already show who struck
      // or stopped.
      ProcessUnprocessedInstList();
      // A warning that struck stands the calendar still: the rest wait for it.
      if (!hadActive && !m_active.isEmpty()) break;
    }
    m_insideTick = false;
    if (activeDue) m_accumulator = 0.0f;
  }
  if (!m_simulators.empty()) {
    // Whole microseconds: a step of 0.25 seconds gives 250000. Kept in a member because a held
    // pass needs it again in later frames.
    m_walkUs = static_cast<uint32_t>(dt.step * 1000000.0f);
    // A simulator removed during the walk (itself, or another one a damage
    // pass destroyed) leaves a null entry, swept after the walk.
    m_walkingSimulators = true;
    m_removedDuringWalk = false;
    _walkSimulators(0);
  }
  return true;
}

void goDisasterLayer::_walkSimulators(size_t k) {
  // Goes by index and reads the size anew each time, since a tick may add a simulator and move the
  // vector's storage. One added during the walk is ticked in the same walk.
  for (; k < m_simulators.size(); ++k) {
    goDisasterSimulator* s = m_simulators[k];
    if (!s) continue;
    s->Tick(m_walkUs);
    if (m_walkHeld) {
      // A hold at index 2 stores 3. m_walkingSimulators stays set on this way out, so removals
      // between frames leave null entries and the stored index still points to the right
      // simulator.
      m_walkNext = k + 1;
      return;
    }
  }
  m_walkingSimulators = false;
  if (m_removedDuringWalk)
    m_simulators.erase(std::remove(m_simulators.begin(), m_simulators.end(), nullptr), m_simulators.end());
}

void goDisasterLayer::HoldWalk(goDisasterSimulator* sim) {
  // Outside a walk there is nothing to resume, so the request is ignored.
  if (!m_walkingSimulators || !sim) return;
  m_walkHeld = true;
  m_walkHolder = sim;
}

void goDisasterLayer::_resumeWalk() {
  // The hold is cleared before the tick, so the simulator can ask for another one. If it does,
  // m_walkNext still names the entry after it and the rest keep waiting. A holder removed
  // meanwhile is null here, and the walk goes on without it.
  goDisasterSimulator* s = m_walkHolder;
  m_walkHeld = false;
  m_walkHolder = nullptr;
  if (s) s->Tick(m_walkUs);
  if (!m_walkHeld) _walkSimulators(m_walkNext);
}

void goDisasterLayer::FinishPendingPass() {
  // Resumes until no simulator holds the walk, all within this call. It ends only if a holder,
  // ticked again, at some point stops calling HoldWalk.
  m_finishing = true;
  while (m_walkHeld) _resumeWalk();
  m_finishing = false;
}

void goDisasterLayer::FinishCityPass() {
  if (goDisasterLayer* layer = OfCity()) layer->FinishPendingPass();
}

void goDisasterLayer::AddDisasterSimulator(goDisasterSimulator* sim) {
  if (sim) m_simulators.push_back(sim);
}

void goDisasterLayer::RemoveDisasterSimulator(goDisasterSimulator* sim) {
  // Without this, _resumeWalk would tick a simulator that has left the list and may be gone.
  if (sim && sim == m_walkHolder) m_walkHolder = nullptr;
  if (m_walkingSimulators) {
    // Erasing here would shift later entries down and make the walk skip one; the null is swept
    // when the walk ends.
    std::replace(m_simulators.begin(), m_simulators.end(), sim, static_cast<goDisasterSimulator*>(nullptr));
    m_removedDuringWalk = true;
  }
  else
    m_simulators.erase(std::remove(m_simulators.begin(), m_simulators.end(), sim), m_simulators.end());
}

bool goDisasterLayer::HasDisasterSimulator(goDisasterSimulator* sim) const {
  return sim && std::find(m_simulators.begin(), m_simulators.end(), sim) != m_simulators.end();
}

// ---------------------------------------------------------------------------
// Reported changes

void goDisasterLayer::DisasterInstanceChange(goDisasterInstance* inst, tDisasterChangeType change) {
  // In this code 0 makes an instance pending, 1 makes it active and 4 stops it. Other values are
  // traced and sent as events but move nothing.
  if (!m_initialized || !inst) return;
  // Summed when the stop is reported, not when it is applied, so the relief worked out in
  // DisasterInstanceStopped already includes the last disaster's cost.
  if (change == 4) mTotalDisasterCost += static_cast<uint32_t>(inst->Cost());
  if (m_city)
    m_city->_trace("day %u disaster %08X change %d cost %d", m_city->GetSimDate().DayNumber(),
                   unsigned(inst->GetDisasterID()), int(change), change == 4 ? inst->Cost() : 0);
  // Sent before the lists change. During a tick the change waits in the queue, so a listener
  // asking the layer still finds the old state.
  geDisasterChanged ev;
  ev.inst = inst;
  ev.change = change;
  _dispatchGameEvent(&ev);
  if (m_insideTick) {
    // Keeps the instance alive until ProcessUnprocessedInstList has applied the change and
    // released it.
    inst->AddRef();
    m_unprocessed.push_back({inst, change});
    return;
  }
  _applyChange(inst, change);
}

void goDisasterLayer::_applyChange(goDisasterInstance* inst, tDisasterChangeType change) {
  if (change == 1) {
    DisasterInstanceBecomesActive(inst);
  } else if (change == 4) {
    DisasterInstanceStopped(inst);
  } else if (change == 0) {
    // This is the pending list's reference. It moves with the instance to the active list and is
    // released when the instance stops.
    inst->AddRef();
    m_pending.prepend(inst);
  }
}

void goDisasterLayer::ProcessUnprocessedInstList() {
  for (size_t k = 0; k < m_unprocessed.size(); ++k) {  // a change applied here may queue no more
    // Taken by copy, because a change reported while this one is applied is appended to the same
    // vector and may move its storage.
    const tUnprocessedInstInfo info = m_unprocessed[k];
    _applyChange(info.inst, info.change);
    info.inst->Release();
  }
  m_unprocessed.clear();
}

void goDisasterLayer::DisasterInstanceBecomesActive(goDisasterInstance* inst) {
  // An instance that never became pending is ignored, because no list holds a reference to move.
  // The started event goes out before the first one enters the active list.
  if (!m_pending.removeOne(inst)) return;
  if (m_active.isEmpty()) DisastersStarted();
  m_active.prepend(inst);
}

bool goDisasterLayer::DisasterInstanceStopped(goDisasterInstance* inst) {
  if (!m_initialized) return true;
  if (m_active.removeOne(inst)) {
    if (m_active.isEmpty()) {
      // Runs when the last active disaster ends, even if warned ones are still pending.
      if (m_fireLayer) m_fireLayer->RevokeAllDispatches();
      if (m_policeLayer) m_policeLayer->RevokeAllDispatches();
      DisastersStopped();
    }
  } else if (!m_pending.removeOne(inst)) {
    // Held by neither list, so there is no reference to release; a stop reported twice ends here.
    return false;
  }
  inst->Release();
  // Relief covers the whole chain of disasters: costs add up until nothing is active or pending.
  if (m_pending.isEmpty() && m_active.isEmpty()) {
    if (m_emergency) _endEmergencyMode();
    if (m_simRunning) {
      // The cost must exceed the minimum: 500 pays nothing. A cost of 2000 pays 500 at 25 percent,
      // or 700 at 35 percent after a useful warning.
      if (mTotalDisasterCost > sMinDisasterCostToGetRelief) {
        // In 64 bits: the product overflows 32 bits for costs above 122 million.
        const uint64_t p = mbEmergencyWarningEffectivelyUsed ? sReliefAsPercentageOfCostWithEW
                                                             : sReliefAsPercentageOfCostWithoutEW;
        const uint64_t relief = uint64_t(mTotalDisasterCost) * p / 100u;
        // The percentages can be changed at run time; the cap matters only for values above 100,
        // where the relief could exceed 32 bits.
        const uint32_t paid = uint32_t(std::min<uint64_t>(relief, UINT32_MAX));
        if (m_city) m_city->_trace("day %u relief %u of %u", m_city->GetSimDate().DayNumber(), paid, mTotalDisasterCost);
        if (m_budgetLayer) m_budgetLayer->DepositDisasterReliefFunds(paid);
      }
      mTotalDisasterCost = 0;
    }
    // Cleared here and not when the emergency ends, so a warning that ran out of days still raises
    // the relief of the disasters it announced.
    mbEmergencyWarningEffectivelyUsed = false;
  }
  return true;
}

void goDisasterLayer::DisastersStarted() {
  if (m_running) return;
  m_running = true;
  geDisastersStarted ev;
  _dispatchGameEvent(&ev);
}

void goDisasterLayer::DisastersStopped() {
  if (!m_running) return;
  m_running = false;
  geDisastersStopped ev;
  _dispatchGameEvent(&ev);
}

// ---------------------------------------------------------------------------
// Emergency mode

e_evResult goDisasterLayer::EmergencyWarningSystem(const evEmergencyWarningSystem*) {
  BeginEmergencyMode(0);
  return EV_RESULT_HANDLED;
}

void goDisasterLayer::BeginEmergencyMode(uint32_t startDay) {
  // A repeated request during an emergency changes neither the day count nor the false warnings.
  if (m_emergency) return;
  const bool present = !m_pending.isEmpty() || !m_active.isEmpty();
  bool begin = false;
  if (present) {
    // Three false warnings in a row spoil the next real one. The first two still begin the mode;
    // the third, and any that follow, do not. The next call with a disaster present is refused as
    // well, but resets the count to 0, so the one after that works again.
    begin = mNumFalseWarnings <= 2;
    mNumFalseWarnings = 0;
  } else {
    ++mNumFalseWarnings;
    begin = mNumFalseWarnings <= 2;
  }
  // Sent even when the mode does not begin, so listeners can tell a refused warning from an
  // accepted one.
  geEmergencyBegin ev;
  ev.mbDisasterPresent = present ? 1u : 0u;
  ev.mbEmergencyModeOn = begin;
  _dispatchGameEvent(&ev);
  if (!begin) return;
  if (m_city) {
    // The handle of an earlier siren may still be held; it is given back before the member is
    // overwritten.
    _releaseSiren();
    m_siren = m_city->playUnmanagedSound(kRaroUiEarlyWarningSiren, false);
  }
  m_emergency = true;
  if (present) mbEmergencyWarningEffectivelyUsed = true;
  m_emergencyDays = startDay;
}

void goDisasterLayer::_endEmergencyMode() {
  m_emergency = false;
  geEmergencyEnd ev;
  _dispatchGameEvent(&ev);
  m_emergencyDays = 0;
}

bool goDisasterLayer::Simulate(tExecutionInterval k) {
  if (k != kExecutionInterval_Day || !m_emergency) return true;
  // With a limit of 8, an emergency begun at day 0 ends on the ninth daily call, when the count
  // reaches 9. Begun at day 5, it ends on the fourth.
  if (++m_emergencyDays > sMaxEmergencyDuration) _endEmergencyMode();
  return true;
}

// ---------------------------------------------------------------------------
// Shared services

int goDisasterLayer::GetDemolitionCost(goOccupant* occ) {
  if (!occ || !m_budgetLayer) return 0;
  const goBuilding::Data* kind = goBuilding::Data::Of(occ);
  // Adds a charge per cell to the occupant's own price, which is found by building data or,
  // without any, by class. A 2 by 3 building priced 100 with a cell charge of 10 costs 160.
  return int((kind ? m_budgetLayer->GetCost(kind) : m_budgetLayer->GetCost(occ->getClass())) +
             m_budgetLayer->GetCost(goBudgetLayer::tDevelopmentCostID(12)) * occ->SizeInCellsX() * occ->SizeInCellsZ());
}

bool goDisasterLayer::DestroyOccupant(goOccupant* occ, int state, uint32_t& cost) {
  cost = 0;
  // Looked up once. If no such class is registered the pointer is null and the landfill test is
  // skipped.
  static const Class* const landfill = Class::getClass("Tarnwick::Landfill");
  if (!m_simRunning || !occ || !occ->CanSimRemove() || (landfill && occ->getClass()->isA(landfill)) || !m_surface)
    return false;
  // Position, bounds, rotation, data and flora type are all read before the demolition, because
  // the occupant may no longer exist after it. Below that point the building and flora pointers
  // serve only as yes or no.
  uint32_t x = 0, z = 0, rotation = 0;
  occ->GetLocationInCellCoords(x, z);
  cTW3CityBounds bounds;
  occ->GetBounds(bounds);
  occ->GetRotationFlag(rotation);
  goBuilding* building = hxCast<goBuilding>(occ);
  goFlora* flora = hxCast<goFlora>(occ);
  const bool nuclear = hxCast<goNuclearPowerPlant>(occ) != nullptr;
  const goOccupant::Data* data = nullptr;
  uint32_t floraType = 0;
  if (building) {
    data = building->GetAttribData();
    const uint32_t s = building->GetOccupancyState();
    // Refuses a building already in the wanted state, or in state 16. One in state 8 also refuses
    // state 2, and a change to another state costs nothing. Each refusal leaves cost at 0.
    if (s == uint32_t(state) || s == 16) return false;
    if (s == 8) {
      if (state == 2 || state == 8) return false;
    } else {
      cost = uint32_t(GetDemolitionCost(occ));
    }
  } else {
    if (flora) floraType = uint32_t(flora->GetFloraType());
    cost = uint32_t(GetDemolitionCost(occ));
  }
  uint32_t spent = 0;
  cTW3CityBounds changed;
  // The caller gets the cost worked out above; the amount the demolition reports in spent is not
  // used.
  if (!m_demolitionLayer || !m_demolitionLayer->DemolishOccupants(m_surface, bounds, nullptr, 0, true, spent, changed))
    m_surface->RemoveOccupant(occ);
  // State 0 leaves the ground empty. Flora is replaced only for states 16 and 32, and other
  // occupants are not replaced.
  if (state != 0) {
    if (building)
      PutDestroyedBuilding(x, z, uint8_t(rotation), data, state);
    else if (flora && (state == 32 || state == 16))
      PutDestroyedFlora(x, z, floraType, uint32_t(state));
  }
  // Shifting by 8 turns coordinates into cells, 256 units each. A plant at x 16 whose bounds run
  // from cell 16 to cell 20 is centred on 16 + 4 / 2 = 18.
  if (nuclear)
    CreateRadiation(x + (uint32_t(bounds.max.x >> 8) - uint32_t(bounds.min.x >> 8)) / 2,
                    z + (uint32_t(bounds.max.z >> 8) - uint32_t(bounds.min.z >> 8)) / 2);
  return true;
}

void goDisasterLayer::PutDestroyedBuilding(uint32_t x, uint32_t z, uint8_t rotation, const goOccupant::Data* data,
                                           int state) {
  goOccupant* occ = nullptr;
  // Without building data there is nothing to recreate, and the site stays empty.
  if (!m_buildingLayer || !data || !m_buildingLayer->CreateBuilding(data, &occ) || !occ) return;
  goBuilding* b = hxCast<goBuilding>(occ);
  if (!b) {
    occ->destroy();
    return;
  }
  // State, place and rotation are set before the building is inserted. If the insertion fails, the
  // new building is destroyed here.
  b->SetOccupancyState(uint32_t(state));
  b->SetLocationInCellCoords(x, z);
  b->SetRotationFlag(rotation);
  if (!m_buildingLayer->InsertBuilding(b)) b->destroy();
}

void goDisasterLayer::PutDestroyedFlora(uint32_t x, uint32_t z, uint32_t floraType, uint32_t state) {
  goFloraLayer* floraLayer = m_city ? m_city->GetFloraLayer() : nullptr;
  goFlora* tree = nullptr;
  // State 16 asks the flora layer for 8 and any other state for 0.
  if (!floraLayer || !m_surface || !floraLayer->CreateOccupant(int32_t(floraType), state == 16 ? 8 : 0, tree) || !tree)
    return;
  uint8_t altitude = 0;
  if (goTerrainLayer* terrain = m_city->GetTerrainLayer()) terrain->GetVertexAltitude(x, z, altitude);
  // Cells and altitude are scaled by 256: cell (3, 5) at altitude 2 becomes (768, 1280, 512). The
  // altitude starts at 0 in case there is no terrain layer.
  tree->SetLocation(cTW3CityCoord(int32_t(x << 8), int32_t(z << 8), int32_t(altitude) << 8));
  if (!m_surface->InsertOccupant(tree)) tree->destroy();
}

void goDisasterLayer::CreateRadiation(uint32_t x, uint32_t z) {
  if (!m_city || !m_city->m_pollutionLayer) return;
  // The pollution layer travels as the untyped last argument and is cast back in the lambda, so
  // both must keep the same pointer type.
  goNuclearPowerPlant::ContaminateDisc(
      x, z, m_city->CellCountX(), m_city->CellCountZ(),
      [](void* p, uint32_t cx, uint32_t cz) { static_cast<goPollutionLayer*>(p)->SetIsRadioactive(cx, cz, true); },
      m_city->m_pollutionLayer);
}

void goDisasterLayer::ComputeSurroundRect(const sIGZRectUint32& src, sIGZRectUint32& dst, uint32_t n) const {
  // Grows the rectangle by n cells and clips it to the map. With a highest index of 127 and n 10,
  // the span 5 to 120 becomes 0 to 127. Testing n against the lower edge first keeps the unsigned
  // subtraction from wrapping.
  dst.x1 = std::min(src.x1 + n, m_maxX);
  dst.z1 = std::min(src.z1 + n, m_maxZ);
  dst.x0 = n < src.x0 ? src.x0 - n : 0;
  dst.z0 = n < src.z0 ? src.z0 - n : 0;
}

bool goDisasterLayer::IsInVisibleRect(uint32_t x, uint32_t z) {
  if (!g_city) return false;
  sIGZRectUint32 v;
  g_city->GetVisibleRect(v);
  // Both edges belong to the rectangle, and without a city nothing counts as visible.
  return x >= v.x0 && x <= v.x1 && z >= v.z0 && z <= v.z1;
}

bool goDisasterLayer::IntersectsVisibleRect(const sIGZRectUint32& r) {
  if (!g_city) return false;
  sIGZRectUint32 v;
  g_city->GetVisibleRect(v);
  // Rectangles that share just one edge cell still intersect, since the bounds are inclusive.
  return r.x1 >= v.x0 && r.x0 <= v.x1 && r.z1 >= v.z0 && r.z0 <= v.z1;
}

}  // namespace Tarnwick
