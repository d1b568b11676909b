// The interface of everything the city's simulators run: an agent names the
// interval it runs at and simulates when its simulator reaches that step; by
// default it applies the manipulators the layers hand out for its class.
#pragma once

#include <functional>

#include "game/core/Tarnwick.h"
#include "game/core/tarnwick_citytypes.h"

class Object;

namespace Tarnwick {

class goCity;
struct cAgentManipulators;

class ICityAgent {
  HX_INTERFACE(ICityAgent)
public:
  ICityAgent() : m_manipulators(nullptr), m_owner(nullptr) {}
  virtual ~ICityAgent() {}

  // One step: applies every manipulator of list k of the owner's class, in
  // list order; true.
  virtual bool Simulate(tExecutionInterval k);
  // The step k in slices, for a day spread over frames: runs the step, or a
  // part of it while more() answers true, and answers whether the step has
  // ended. A step not ended goes on at the next call, which its simulator
  // makes for the same step before any other agent runs. The slices together
  // act as Simulate(k) did whole; by default the step is Simulate(k) whole.
  virtual bool SimulateSlice(tExecutionInterval k, const std::function<bool()>& more) {
    (void)more;
    Simulate(k);
    return true;
  }
  // The lowest interval with a manipulator, kExecutionInterval_None when
  // there is none (or no record). Must not change while registered.
  virtual tExecutionInterval MinimumExecutionInterval() const;
  // Whether the agent locks the city while it runs (queried, never used by the simulator).
  virtual bool IsAgentLocking() const = 0;
  // The per-frame tick of the agents of the weekly list; nothing by default.
  virtual void DoTicker(tExecutionInterval) {}

  // Remembers the owner and looks its class up in the city's manipulator map
  // (null record when the class has none).
  void _InitAgent(Object* owner, goCity* city);

  Object* GetAgentOwner() const { return m_owner; }
  const cAgentManipulators* GetAgentManipulators() const { return m_manipulators; }

protected:
  cAgentManipulators* m_manipulators;  // the city's record of the owner's class; not owned
  Object* m_owner;                     // not owned
};

}  // namespace Tarnwick
