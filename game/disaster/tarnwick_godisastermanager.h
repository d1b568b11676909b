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

// A moving or animated visual of a disaster, ticked by the layer every frame
// while registered; the layer neither owns nor counts it.
class goDisasterSimulator : public Object {
  HX_CLASS(goDisasterSimulator)
public:
  goDisasterSimulator() {}
  virtual bool Tick(uint32_t microseconds) = 0;
  // The layer is shutting down while this simulator still runs: one that
  // owns itself (nothing else would free it) ends here.
  virtual void _onLayerShutdown() {}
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
