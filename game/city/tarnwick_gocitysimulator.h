// The scheduler of the simulation: one agent list per execution interval
// (day, week, month, year), run from the year list down to the day list when
// the city's clock reaches a step. Agents may be added and removed while a
// list runs: such requests wait in the pending list until that list ends.
#pragma once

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

  goCitySimulator();
  ~goCitySimulator() override;

  // Appends the agent to the list of its MinimumExecutionInterval (queued
  // while that list runs); false for an agent without an interval.
  bool AddAgent(ICityAgent* agent);
  // Unlinks the agent's first occurrence from its interval's list (queued
  // while that list runs, then true); false when it has no interval or,
  // outside a run, is not in the list.
  bool RemoveAgent(ICityAgent* agent);
  // Runs the lists k down to 0, telling every agent the step k; an agent
  // with a pending removal is skipped. Always true.
  bool DoSimulation(tExecutionInterval k);
  // DoTicker(k) on every agent of list k alone.
  void DoTicker(tExecutionInterval k);
  // Applies the pending requests in order and empties the list.
  void ProcessAddRemoveList();

  // Takes the nearest goCity above as its city.
  bool _onNewAncestor(objNode* ancestor) override;

  goCity* GetCity() const { return m_city; }
  int GetAgentCount(tExecutionInterval i) const { return i < kExecutionIntervalCount ? m_agents[i].getCount() : 0; }
  const List<ICityAgent*>& GetAgents(tExecutionInterval i) const { return m_agents[i]; }
  bool IsRunning(tExecutionInterval i) const { return i < kExecutionIntervalCount && m_running[i] != 0; }

private:
  bool _isRemovalPending(const ICityAgent* agent) const;

  List<ICityAgent*> m_agents[kExecutionIntervalCount];
  unsigned char m_running[kExecutionIntervalCount];
  List<tAddRemoveItem> m_pending;
  goCity* m_city;  // not owned
};

}  // namespace Tarnwick
