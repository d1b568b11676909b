// The bases of the objects that live under the city: goCityChild (knows its
// city) and goCityLayer (the life cycle the city drives and the manipulator
// protocol through which a layer acts on every occupant of a class), with the
// per-class manipulator record the agents read.
#pragma once

#include "common/List.h"
#include "engine/game/GameObject.h"
#include "game/city/tarnwick_icityagent.h"
#include "game/core/Tarnwick.h"
#include "game/core/tarnwick_citytypes.h"

namespace Tarnwick {

class goCity;
class goCitySimulator;

// A game object that lives under a city and reaches it.
class goCityChild : public GameObject {
  HX_CLASS(goCityChild)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  goCityChild() : m_city(nullptr) {}

  // Takes the nearest goCity among the ancestors (null when none), then does
  // what the game object does.
  bool _onNewAncestor(objNode* ancestor) override;

  goCity* GetCity() const { return m_city; }

protected:
  goCity* m_city;  // not owned
};

// The base of every city layer. The city calls, in order: StaticInit, Init,
// (manipulators collected), RestoreOccupants (restored city), SimulationBegin,
// and at the end Shutdown and StaticShutdown.
class goCityLayer : public goCityChild {
  HX_CLASS(goCityLayer)
public:
  class Manipulator;
  class geAreaUpdated;

  goCityLayer() : m_initialized(false) {}

  // (Re)initialises: an initialised layer is shut down first; false from
  // _Init is the result (the flag stays as it was).
  bool Init(bool newCity);
  // True at once when not initialised; otherwise _Shutdown, clearing the flag
  // on success (a failed shutdown leaves the layer initialised).
  bool Shutdown();
  bool IsInitialized() const { return m_initialized; }

  virtual bool RestoreOccupants() { return true; }
  virtual void StaticInit() {}
  virtual void StaticShutdown() {}
  virtual bool SimulationBegin() { return true; }
  virtual bool SimulationEnd() { return true; }
  // A layer that acts on every occupant of cls answers true with the
  // manipulator (it keeps owning it) and the interval it runs at.
  virtual bool GetManipulator(const Class* cls, Manipulator** manipulator, tExecutionInterval& interval);
  virtual bool _Init(bool newCity);
  virtual bool _Shutdown() { return true; }

  // Succeeds only once the layer hangs under a city.
  bool _initialize() override { return m_city != nullptr; }
  // The frame update never descends into a layer's children (occupants, series).
  bool _updateGameObjectChildren() const override { return false; }
  // Shuts the layer down, then destroys it as a game object.
  void destroy() override;

  // The city's simulator of that name ("OccupantSim", "LayerSim"), or null.
  goCitySimulator* GetSimulator(const char* name) const;

protected:
  bool m_initialized;
};

// Acts on one occupant on behalf of the layer that hands it out (and owns it).
class goCityLayer::Manipulator {
public:
  virtual void Apply(Object* occupant) = 0;
  virtual bool IsLockingCity() const = 0;
  virtual ~Manipulator() {}
};

// A layer's grid changed inside a cell rectangle (right and bottom inclusive).
class goCityLayer::geAreaUpdated : public GameEvent {
  HX_CLASS(geAreaUpdated)
public:
  geAreaUpdated() : left(0), top(0), right(0), bottom(0) {}
  int32_t left, top, right, bottom;
};

// The manipulators of one occupant class, one list per execution interval.
struct cAgentManipulators {
  List<goCityLayer::Manipulator*> lists[kExecutionIntervalCount];
};

// A layer that is an agent of the layer simulator and has no simulation of
// its own yet: it joins "LayerSim" at one interval in SimulationBegin, runs
// nothing, and leaves in SimulationEnd. The simulation layers, networks,
// advisors and street simulation start from this until they are completed.
class cLayerAgent : public goCityLayer, public ICityAgent {
public:
  explicit cLayerAgent(tExecutionInterval interval) : m_interval(interval), m_registered(false) {}

  bool SimulationBegin() override;
  bool SimulationEnd() override;
  bool Simulate(tExecutionInterval) override { return true; }
  tExecutionInterval MinimumExecutionInterval() const override { return m_interval; }
  bool IsAgentLocking() const override { return false; }
  bool _Shutdown() override;

private:
  tExecutionInterval m_interval;
  bool m_registered;
};

}  // namespace Tarnwick
