// The disaster layer: keeps the managers (one per disaster type), the
// pending and active disaster instances and the running simulators; ticks
// instances about once a second and simulators every frame; turns the
// instances' reported changes into events; runs emergency mode and pays
// disaster relief; and offers the disasters their shared services (ruins,
// demolition cost, radiation, surround rectangles, visibility).
#pragma once

#include <cstdint>
#include <vector>

#include "common/List.h"
#include "engine/game/GameEvent.h"
#include "game/city/tarnwick_gocitylayer.h"
#include "game/disaster/tarnwick_godisastermanager.h"
#include "game/occupant/tarnwick_gooccupant.h"

namespace snd {
class Handle;
}

namespace Tarnwick {

class goBudgetLayer;
class goBuildingLayer;
class goDemolitionLayer;
class goDisasterLayer;
class goFireLayer;
class goFlammabilityLayer;
class goOccupantManager;
class goPoliceLayer;

// Dispatched on the disaster layer when the first disaster begins / the last ends.
class geDisastersStarted : public GameEvent { HX_CLASS(geDisastersStarted) };
class geDisastersStopped : public GameEvent { HX_CLASS(geDisastersStopped) };
// Dispatched by the city when its disaster state changes.
class geDisasterStateChanged : public GameEvent {
  HX_CLASS(geDisasterStateChanged)
public:
  geDisasterStateChanged() : running(false) {}
  bool running;  // "DisasterActive": disasters are now running
};

// 0 created (pending), 1 active, 2 and 3 steps that only produce the event, 4 stopped.
typedef uint32_t tDisasterChangeType;

// A manipulator of the disaster layer; it never locks the city.
class goDisasterLayerManipulator : public goCityLayer::Manipulator {
public:
  goDisasterLayerManipulator() : m_layer(nullptr) {}
  void SetPointerToDisasterLayer(goDisasterLayer* layer) { m_layer = layer; }
  bool IsLockingCity() const override { return false; }

protected:
  goDisasterLayer* m_layer;  // not owned
};

// Ticks each disaster manager it is applied to.
class goDisasterManagerManipulator : public goDisasterLayerManipulator {
public:
  void Apply(Object* object) override;
};

class goDisasterLayer : public goCityLayer, public ICityAgent {
  HX_CLASS(goDisasterLayer)
public:
  // The current city's disaster layer; null without a city.
  static goDisasterLayer* OfCity();

  class geDisasterChanged;
  class geEmergencyBegin;
  class geEmergencyEnd;

  static uint32_t sMinDisasterCostToGetRelief;       // 500
  static uint8_t sReliefAsPercentageOfCostWithoutEW;  // 25
  static uint8_t sReliefAsPercentageOfCostWithEW;     // 35
  static uint32_t sMaxEmergencyDuration;             // 8 days

  goDisasterLayer();
  ~goDisasterLayer() override;

  // --- the city's calls ------------------------------------------------------------
  // The per-frame tick of instances (about once a second) and simulators.
  bool _updateHost(const DeltaTime& dt) override;
  void StaticInit() override;
  void StaticShutdown() override;
  bool SimulationBegin() override;
  bool SimulationEnd() override;
  bool GetManipulator(const Class* cls, Manipulator** manipulator, tExecutionInterval& interval) override;
  bool _Init(bool newCity) override;
  bool _Shutdown() override;
  // The monthly disasters' waits are kept with the city ("DisasterWaits":
  // disaster id, months waited, months to wait, for each manager that keeps
  // one); a city saved without them draws them anew when it loads.
  bool _postSaveObject(gvFileIter* it, objSerial* reference, bool settings) override;
  bool _postLoadObject(gvFileIter* it, bool settings) override;
  // The daily emergency countdown.
  bool Simulate(tExecutionInterval k) override;
  tExecutionInterval MinimumExecutionInterval() const override { return kExecutionInterval_Day; }
  bool IsAgentLocking() const override { return true; }

  // --- managers --------------------------------------------------------------------
  // The first manager answering that id, or null.
  goDisasterManager* GetDisasterManager(e_DisasterType type);
  // Asks that disaster's manager to start one, also while disasters are
  // disabled; false (logged) when no manager answers the id.
  bool AttemptDisasterStart(e_DisasterType type);
  // The game's switch: on, the managers are agents of "LayerSim" while the
  // simulation runs; off, they are taken out.
  void EnableDisasters(bool enable);
  bool AreDisastersEnabled() const { return m_enabled; }

  // --- instances and simulators ----------------------------------------------------
  // The only way an instance reports its life; inside the instance tick the
  // change is queued (with a reference) until the walk is over.
  void DisasterInstanceChange(goDisasterInstance* inst, tDisasterChangeType change);
  // Not owned; a simulator removed during the simulator walk is swept after it.
  void AddDisasterSimulator(goDisasterSimulator* sim);
  void RemoveDisasterSimulator(goDisasterSimulator* sim);
  bool HasDisasterSimulator(goDisasterSimulator* sim) const;
  int GetPendingCount() const { return m_pending.getCount(); }
  int GetActiveCount() const { return m_active.getCount(); }
  // The active instances, newest first.
  const List<goDisasterInstance*>& GetActiveInstances() const { return m_active; }
  // The first active instance posts geDisastersStarted / the last one to end
  // posts geDisastersStopped (also called directly when the state changes).
  void DisastersStarted();
  void DisastersStopped();
  bool AreDisastersRunning() const { return m_running; }

  // --- a damage pass spread over frames --------------------------------------------
  // The destructions a simulator's damage pass makes in one frame; 0 (a city
  // without a view, the default) runs every pass whole in its frame. A city
  // drawn in a view sets a bound, so that a pass over the whole map spreads
  // over several frames.
  void SetDamagePerFrame(uint32_t n) { m_damagePerFrame = n; }
  uint32_t DamagePerFrame() const { return m_finishing ? 0 : m_damagePerFrame; }
  // Called by a simulator whose tick stopped its pass at the frame's bound:
  // the simulator walk stops after it, and every later frame ticks it alone
  // until its tick ends the pass, then walks the simulators after it.
  // Meanwhile the city holds its calendar and every step (see
  // IsPassPending): the city changes as if the pass had run whole.
  void HoldWalk(goDisasterSimulator* sim);
  // A pass is spread over frames and has not ended.
  bool IsPassPending() const { return m_walkHeld; }
  // Ends a pending pass now, with the rest of the walk it stopped: anything
  // that touches the city (a tool, a save, closing) calls this first.
  void FinishPendingPass();
  // The pending pass of the current city, if any, ended now.
  static void FinishCityPass();

  // --- emergency mode --------------------------------------------------------------
  // The warning-system button's event: BeginEmergencyMode(0); answers 1.
  e_evResult EmergencyWarningSystem(const evEmergencyWarningSystem* event);
  void BeginEmergencyMode(uint32_t startDay);
  bool IsEmergencyMode() const { return m_emergency; }

  // --- shared services -------------------------------------------------------------
  // Removes an occupant a disaster destroys and leaves its ruin in state
  // (2 abandoned, 8 destroyed, 16 fire-damaged, 32 sparse trees, 0 nothing);
  // cost receives the demolition cost. False (cost 0) when refused.
  bool DestroyOccupant(goOccupant* occ, int state, uint32_t& cost);
  int GetDemolitionCost(goOccupant* occ);
  // Marks the radioactive disc around a cell in the pollution layer.
  void CreateRadiation(uint32_t x, uint32_t z);
  void PutDestroyedBuilding(uint32_t x, uint32_t z, uint8_t rotation, const goOccupant::Data* data, int state);
  void PutDestroyedFlora(uint32_t x, uint32_t z, uint32_t floraType, uint32_t state);
  // src grown by n cells on every side, clipped to the map.
  void ComputeSurroundRect(const sIGZRectUint32& src, sIGZRectUint32& dst, uint32_t n) const;
  static bool IsInVisibleRect(uint32_t x, uint32_t z);
  static bool IntersectsVisibleRect(const sIGZRectUint32& r);

  // Saved values.
  uint32_t mTotalDisasterCost;
  uint32_t mNumFalseWarnings;
  bool mbSavedCityHadEWS;
  uint32_t mNumDaysSpentInEmergencyInSavedCity;
  bool mbEmergencyWarningEffectivelyUsed;

private:
  struct tUnprocessedInstInfo {
    goDisasterInstance* inst;
    tDisasterChangeType change;
  };

  void _applyChange(goDisasterInstance* inst, tDisasterChangeType change);
  // Ticks the simulators from index k on (m_walkUs each), stopping after one
  // that holds the walk; the walk ends (its removals swept) after the last.
  void _walkSimulators(size_t k);
  // Ticks the simulator that held the walk again, and once its pass has
  // ended, the rest of the walk.
  void _resumeWalk();
  void ProcessUnprocessedInstList();
  void DisasterInstanceBecomesActive(goDisasterInstance* inst);
  bool DisasterInstanceStopped(goDisasterInstance* inst);
  void _endEmergencyMode();
  void _removeManagerAgents();
  goCitySimulator* _layerSim() const;
  template <class M>
  void _ensureManager(bool fromData);
  // The child managers in child order.
  std::vector<goDisasterManager*> _managers() const;

  // The waits a loaded city kept, taken up by _Init: id, waited, to wait.
  std::vector<uint32_t> m_keptWaits;
  List<goDisasterInstance*> m_pending;  // one reference each, newest first
  List<goDisasterInstance*> m_active;   // one reference each, newest first
  std::vector<tUnprocessedInstInfo> m_unprocessed;
  std::vector<goDisasterSimulator*> m_simulators;  // null: removed during the walk
  bool m_enabled;        // the game's switch
  bool m_managersAdded;  // the managers are agents of "LayerSim" (switch on, simulation running)
  bool m_simRunning;
  bool m_emergency;
  bool m_insideTick;
  bool m_walkingSimulators;
  bool m_removedDuringWalk;  // a null entry waits to be swept
  bool m_walkHeld = false;   // a simulator's pass holds the walk (see HoldWalk)
  bool m_finishing = false;  // FinishPendingPass runs: no bound per frame
  goDisasterSimulator* m_walkHolder = nullptr;  // null once removed while holding
  size_t m_walkNext = 0;                         // the walk's next index after the holder
  uint32_t m_walkUs = 0;                         // the step of the frame the walk began in
  uint32_t m_damagePerFrame = 0;
  bool m_running;
  bool m_agentRegistered;
  uint32_t m_emergencyDays;
  float m_accumulator;     // frame seconds toward the next tick of the active disasters
  double m_warningClock;   // warning ticks of the pending disasters not yet run (a fraction)
  uint32_t m_maxX, m_maxZ;
  goFireLayer* m_fireLayer;
  goPoliceLayer* m_policeLayer;
  goBudgetLayer* m_budgetLayer;
  goBuildingLayer* m_buildingLayer;
  goDemolitionLayer* m_demolitionLayer;
  goFlammabilityLayer* m_flammabilityLayer;
  goOccupantManager* m_surface;
  goDisasterManagerManipulator* m_manipulator;
  // The early-warning siren, released through the city (the handle alone
  // without one); null after.
  void _releaseSiren();
  snd::Handle* m_siren;
};

class goDisasterLayer::geDisasterChanged : public GameEvent {
  HX_CLASS(geDisasterChanged)
public:
  geDisasterChanged() : inst(nullptr), change(0) {}
  goDisasterInstance* inst;
  tDisasterChangeType change;
};
class goDisasterLayer::geEmergencyBegin : public GameEvent {
  HX_CLASS(geEmergencyBegin)
public:
  geEmergencyBegin() : mbDisasterPresent(0), mbEmergencyModeOn(false) {}
  uint32_t mbDisasterPresent;
  bool mbEmergencyModeOn;
};
class goDisasterLayer::geEmergencyEnd : public GameEvent { HX_CLASS(geEmergencyEnd) };

}  // namespace Tarnwick
