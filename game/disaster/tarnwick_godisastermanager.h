// The three bases every disaster is built from: the manager (one per type, a
// monthly agent of the city's layer simulator that starts and stops
// occurrences), the instance (one reference-counted occurrence ticked about
// once a second while pending or active) and the simulator (a visual ticked
// every frame with the elapsed microseconds). Also the managers that start
// nothing yet: they answer their id and refuse every start.
#pragma once

#include <cstdint>

#include "game/city/tarnwick_icityagent.h"
#include "game/disaster/tarnwick_disastertype.h"
#include "game/occupant/sIGZRectUint32.h"
#include "platform/object/objNode.h"

namespace Tarnwick {

class CityWindow;
class goCity;
class goDisasterLayer;
class goDisasterInstance;
class goOccupant;
class goOccupantManager;
class goTerrainLayer;
class goZoneLayer;

// A child of the disaster layer: the city's data gives the fire, earthquake
// and tornado managers with their values; the layer makes the others.
class goDisasterManager : public objNode, public ICityAgent {
  HX_CLASS(goDisasterManager)
public:
  goDisasterManager() : m_initialised(false), m_layer(nullptr), m_city(nullptr) {}

  bool IsAgentLocking() const override { return true; }
  virtual e_DisasterType GetDisasterId() const = 0;
  virtual bool StaticInit() = 0;
  virtual bool StaticShutdown() = 0;
  virtual void StopInstance(goDisasterInstance* inst) = 0;
  virtual bool AttemptDisasterStart() = 0;
  virtual bool Tick() = 0;
  virtual bool _Init(bool newCity) = 0;
  virtual bool _Shutdown() = 0;
  // Monthly: ticks on the month step only (on 1 January the year step
  // reaches the agent first and does nothing).
  bool Simulate(tExecutionInterval k) override {
    if (k == kExecutionInterval_Month) Tick();
    return true;
  }
  tExecutionInterval MinimumExecutionInterval() const override { return kExecutionInterval_Month; }

  // A manager still initialised is shut down first; its pointers and flag are
  // cleared when that succeeds.
  void destroy() override;

  bool IsInitialised() const { return m_initialised; }
  goDisasterLayer* GetLayer() const { return m_layer; }
  goCity* GetCity() const { return m_city; }
  // Set by the layer around the manager's _Init and _Shutdown.
  void _SetOwner(goDisasterLayer* layer, goCity* city) {
    m_layer = layer;
    m_city = city;
  }
  void _SetInitialised(bool on) { m_initialised = on; }

protected:
  bool m_initialised;
  goDisasterLayer* m_layer;  // not owned
  goCity* m_city;            // not owned
};

// One occurrence of a disaster. Reference-counted: the last Release destroys it.
class goDisasterInstance : public Object {
  HX_CLASS(goDisasterInstance)
public:
  goDisasterInstance() : m_refCount(0) {}

  void AddRef() { ++m_refCount; }
  // Never below 0: a Release without a reference is refused.
  void Release();
  int RefCount() const { return m_refCount; }

  virtual bool GetDirectlyAffectedCells(sIGZRectUint32& rect) = 0;
  virtual bool GetLocation(uint32_t& x, uint32_t& z) = 0;
  virtual goOccupant* AfflictedOccupant() = 0;
  virtual goDisasterManager* Manager() = 0;
  virtual bool Tick() = 0;
  virtual e_DisasterType GetDisasterID() = 0;
  virtual int PanicEffect(uint32_t ring) = 0;
  virtual int PanicRadius() = 0;
  virtual bool IsActive() = 0;
  virtual int NumberOfOccupantsDamaged() = 0;
  virtual int Cost() = 0;

private:
  int m_refCount;
};

// A manager whose instances it counts while they run. A monthly start waits
// a random number of months; each instance holds the start's reference until
// it ends (the tornado's override that).
class goCountedDisasterManager : public goDisasterManager {
  HX_CLASS(goCountedDisasterManager)
public:
  goCountedDisasterManager();

  bool StaticInit() override { return true; }
  bool StaticShutdown() override { return true; }
  bool _Shutdown() override { return true; }
  // One of this manager's running instances is reported stopped, shut down
  // and loses the start's reference; anything else is left alone.
  void StopInstance(goDisasterInstance* inst) override;
  // Starts a new wait of 0 to twice the average months, triangular.
  virtual void _drawWait();
  // An instance has ended: counted out, and a new wait after the last.
  virtual void _instanceEnded();
  // The wait a saved city keeps (months waited, months to wait): none while
  // an instance runs whose end draws a new wait.
  bool KeptWait(uint32_t& waited, uint32_t& toWait) const;
  // A loaded city's kept wait in place of the one _Init drew.
  void ResumeWait(uint32_t waited, uint32_t toWait) {
    mMonthsWaited = waited;
    mMonthsToWait = toWait;
  }

  goDisasterLayer* mDisasterLayer;  // not owned
  goOccupantManager* mSurfaceManager;
  goTerrainLayer* mTerrainLayer;
  goZoneLayer* mZoneLayer;
  uint32_t mNumInstances;
  uint32_t mMonthsWaited, mMonthsToWait;

protected:
  // The layer, surface, terrain and zones of the city being initialised;
  // no instance runs.
  void _bindCity();
  virtual uint32_t _averageMonthsBetween() const { return 0; }
  // Whether a running instance holds the wait, a new one drawn when it ends.
  virtual bool _waitHeldByInstances() const { return true; }
  // The monthly start is due: fewer than maxInstances run and, while none
  // runs, the wait (counted here) is over.
  bool _monthlyStartDue(uint32_t maxInstances);
  // A start may go ahead: a city, and fewer than maxInstances running.
  bool _mayStart(uint32_t maxInstances) const { return mNumInstances < maxInstances && m_city; }
  // inst holding the start's reference, kept alive across init(inst).
  template <class I, class F>
  static I* _startHeld(I* inst, F&& init) {
    inst->AddRef();  // the start's reference, dropped when it ends
    inst->AddRef();  // alive across init
    init(inst);
    inst->Release();
    return inst;
  }
};

// An instance of a counted manager: active from its start until it ends,
// with the ids of its warning lines on the news ticker, its cost and the
// occupants it damaged.
class goCountedDisasterInstance : public goDisasterInstance {
  HX_CLASS(goCountedDisasterInstance)
public:
  static const signed char sPanicEffect[6];

  goCountedDisasterInstance();

  goOccupant* AfflictedOccupant() override { return nullptr; }
  bool IsActive() override { return mbActive; }
  int NumberOfOccupantsDamaged() override { return int(mNumDamaged); }
  int Cost() override { return int(mCost); }
  // Ends the effects and counts the instance out; harmless when already done.
  virtual bool Shutdown() = 0;

  bool mbActive;
  uint32_t mTickerIds[6];
  uint32_t mCost, mNumDamaged;

protected:
  goCountedDisasterManager* _counted() { return static_cast<goCountedDisasterManager*>(Manager()); }
  // Reports a change 0 to 4 to the manager's layer.
  void _report(uint32_t change);
  // The start shared by every member, once its manager is set: the cost and
  // damage so far, active, counted, reported as new, and ticked once.
  void _begin(uint32_t initialCost, uint32_t initialDamaged);
  // Posts line `id` under `key`; a warning (stage 1 to lastWarning) keeps
  // its id to take it down later.
  void _postTickerMessage(int stage, int lastWarning, uint32_t key, uint32_t id);
  // Takes the warning lines down.
  void _removeTickerMessages();
  // The start of every Shutdown: false when already ended; else inactive
  // with its warning lines down.
  bool _beginShutdown();
};

// A counted instance run by the shared stage machine: 0 waiting, 1 to 3
// warned, 4 striking, 5 waiting for its simulators, 6 ended. Its panic
// reaches five rings while it strikes.
class goStagedDisasterInstance : public goCountedDisasterInstance {
  HX_CLASS(goStagedDisasterInstance)
public:
  goStagedDisasterInstance();

  // The affected rectangle while active; the location is the centre cell of
  // mLocationRect (the map's centre until the strike moves it).
  bool GetDirectlyAffectedCells(sIGZRectUint32& rect) override;
  bool GetLocation(uint32_t& x, uint32_t& z) override;
  bool Tick() override;
  int PanicEffect(uint32_t ring) override { return mStage == 4 && ring < 6 ? sPanicEffect[ring] : 0; }
  int PanicRadius() override { return mStage == 4 ? 5 : 0; }
  virtual void ShowNewstickerMessage(int stage) = 0;

  int32_t mStage;
  uint32_t mStageTicks, mSpawnCountdown;
  uint32_t mDuration;
  int32_t mLevel;
  sIGZRectUint32 mAffectedRect, mLocationRect;
  int32_t mNumLiveSimulators;

protected:
  // Ticks before warning stage + 1 (0 to 2) is posted.
  virtual uint32_t _warningWait(int stage) const = 0;
  // The strike begins after more than this many ticks of the third warning.
  virtual uint32_t _visibleWait() const = 0;
  // Stage 4 has begun (warnings down, the strike's line posted).
  virtual void _strike() = 0;
  // A tick of stage 4: by default a spawn every _spawnInterval() + 1 ticks
  // until the stage has lasted more than mDuration.
  virtual void _tickStriking(uint32_t n);
  virtual uint32_t _spawnInterval() const { return 0; }
  virtual void _spawn() {}
};

// A moving or animated visual of a disaster, ticked by the layer every frame
// while registered; the layer neither owns nor counts it.
class goDisasterSimulator : public Object {
  HX_CLASS(goDisasterSimulator)
public:
  goDisasterSimulator() : mbRegistered(false) {}
  virtual bool Tick(uint32_t microseconds) = 0;
  // The layer is shutting down while this simulator still runs: one that
  // owns itself (nothing else would free it) ends here.
  virtual void _onLayerShutdown() {}

  bool mbRegistered;  // in the layer's walk

protected:
  // Joins the layer's walk; false without a layer or when already in it.
  bool _register(goDisasterLayer* layer);
  // Leaves the city's layer walk, if in it.
  void _unregister();
};

// A manager whose disaster starts nothing: it answers its id, refuses every
// start and has no instance to stop.
class goIdleDisasterManager : public goDisasterManager {
  HX_CLASS(goIdleDisasterManager)
public:
  bool StaticInit() override { return true; }
  bool StaticShutdown() override { return true; }
  void StopInstance(goDisasterInstance*) override {}
  bool AttemptDisasterStart() override { return false; }
  bool Tick() override { return true; }
  bool _Init(bool) override { return true; }
  bool _Shutdown() override { return true; }
};

#define TW_IDLE_DISASTER_MANAGER(X, Base, Id)                                  \
  class X : public Base {                                                      \
    HX_CLASS(X)                                                                \
  public:                                                                      \
    e_DisasterType GetDisasterId() const override { return Id; }              \
  };

}  // namespace Tarnwick
