// The scheduler of the simulation: one agent list per execution interval
// (day, week, month, year), run from the year list down to the day list when
// the city's clock reaches a step. Agents may be added and removed while a
// list runs: such requests wait in the pending list until that list ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "common/List.h"
#include "engine/game/GameObject.h"
#include "game/city/tarnwick_icityagent.h"
#include "game/core/Tarnwick.h"
#include "game/core/tarnwick_citytypes.h"

namespace Tarnwick {

class goCity;

class goCitySimulator : public GameObject {
  HX_CLASS(goCitySimulator)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  // A request made while the list of its interval was running.
  struct tAddRemoveItem {
    bool add;
    int32_t interval;
    ICityAgent* agent;
  };

  // The agent lists and their indexes (defined with the simulator's code).
  class AgentList;

  // The agents of one interval in running order, for reading:
  // for (ICityAgent* a : sim->GetAgents(i)). Not to be held across a change.
  class AgentRange {
  public:
    struct iterator {
      const AgentList* list;
      uint32_t slot;
      ICityAgent* operator*() const;
      iterator& operator++();
      bool operator!=(const iterator& o) const { return slot != o.slot; }
    };
    explicit AgentRange(const AgentList* list) : m_list(list) {}
    iterator begin() const;
    iterator end() const;

  private:
    const AgentList* m_list;  // null for an interval out of range
  };

  goCitySimulator();
  ~goCitySimulator() override;

  // Appends the agent to the list of its MinimumExecutionInterval (queued
  // while that list runs); false for an agent without an interval.
  bool AddAgent(ICityAgent* agent);
  // Unlinks the agent's first occurrence from its interval's list (queued
  // while that list runs, then true); false when it has no interval or,
  // outside a run, is not in the list. Adding and removing take constant
  // time on average, whatever the list's length.
  bool RemoveAgent(ICityAgent* agent);
  // Runs the lists k down to 0, telling every agent the step k; an agent
  // with a pending removal is skipped. Always true.
  bool DoSimulation(tExecutionInterval k);
  // DoSimulation(k) cut into pieces a caller runs over several frames: the
  // step, the list under way and the place reached in it. The run keeps its
  // own place, so a whole run nested in one of its pieces leaves it intact.
  struct SpreadRun {
    tExecutionInterval step = kExecutionInterval_None;
    int list = -1;    // the list under way, -1 once the run has ended
    size_t next = 0;  // the next slot of that list
    bool sliced = false;  // the agent of that slot has run a slice of its step
    bool IsDone() const { return list < 0; }
  };
  // Starts a run of the step k (as DoSimulation(k) would, up to its first
  // agent); nothing runs yet.
  void BeginSimulation(SpreadRun& run, tExecutionInterval k);
  // Goes on with a run: agents in order, `batch` of them (at least one)
  // between calls of more(); stops when more() answers false. The lists
  // open, close and take their pending requests as in DoSimulation, so the
  // run's pieces together act as DoSimulation(k) did whole. True once the run
  // has ended. An agent whose step takes slices (ICityAgent::SimulateSlice)
  // is handed more() and goes on at the next call until its step has ended.
  bool ContinueSimulation(SpreadRun& run, int batch, const std::function<bool()>& more) {
    while (!run.IsDone())
      if (_runPiece(run, batch, more) > 0 && !run.IsDone() && !more()) return false;
    return true;
  }
  // DoTicker(k) on every agent of list k alone; an agent with a pending
  // removal is skipped.
  void DoTicker(tExecutionInterval k);
  // Applies the pending requests in order and empties the list.
  void ProcessAddRemoveList();

  // Takes the nearest goCity above as its city.
  bool _onNewAncestor(objNode* ancestor) override;

  goCity* GetCity() const { return m_city; }
  int GetAgentCount(tExecutionInterval i) const;
  AgentRange GetAgents(tExecutionInterval i) const;
  bool IsRunning(tExecutionInterval i) const { return i < kExecutionIntervalCount && m_running[i] != 0; }

private:
  bool _isRemovalPending(const ICityAgent* agent) const;
  // Up to batch agents of the run's list, closing it (and opening the next)
  // at its end, the agents' sliced steps handed more(); the number of agents
  // run (a slice of a step counted as one).
  int _runPiece(SpreadRun& run, int batch, const std::function<bool()>& more);
  void _traceAgent(tExecutionInterval k, int i, ICityAgent* agent) const;

  // Runs fn on every agent of list i that has no pending removal.
  template <class Fn>
  void _walk(int i, Fn&& fn);

  struct Agents;  // the four lists and the agents with a pending removal
  Agents* m_agents;
  unsigned char m_running[kExecutionIntervalCount];
  List<tAddRemoveItem> m_pending;
  goCity* m_city;  // not owned
};

}  // namespace Tarnwick
