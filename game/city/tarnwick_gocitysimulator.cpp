// The city's simulators: agent lists per interval, the deferred add and
// remove requests of a running list, and the default agent behaviour (apply
// the manipulators the layers hand out for the agent's class).
#include "game/city/tarnwick_gocitysimulator.h"

#include "game/city/tarnwick_gocity.h"

namespace Tarnwick {

HX_CLASS_IMPL_EX(goCitySimulator, "goCitySimulator", &Tarnwick::s_typeInfo, &GameObject::s_typeInfo, HX_ALLOC, 0) {}
HX_INTERFACE_IMPL_EX(ICityAgent, "ICityAgent", &Tarnwick::s_typeInfo) {}

// ---------------------------------------------------------------------------
// ICityAgent

bool ICityAgent::Simulate(tExecutionInterval k) {
  if (!m_manipulators || k >= kExecutionIntervalCount) return true;
  for (goCityLayer::Manipulator* m : m_manipulators->lists[k]) m->Apply(m_owner);
  return true;
}

tExecutionInterval ICityAgent::MinimumExecutionInterval() const {
  if (!m_manipulators) return kExecutionInterval_None;
  for (tExecutionInterval i = 0; i < kExecutionIntervalCount; ++i)
    if (!m_manipulators->lists[i].isEmpty()) return i;
  return kExecutionInterval_None;
}

void ICityAgent::_InitAgent(Object* owner, goCity* city) {
  m_owner = owner;
  m_manipulators = (owner && city) ? city->GetAgentManipulators(owner->getClass()) : nullptr;
}

// ---------------------------------------------------------------------------
// goCitySimulator

goCitySimulator::goCitySimulator() : m_city(nullptr) {
  for (unsigned char& r : m_running) r = 0;
}

goCitySimulator::~goCitySimulator() {}

bool goCitySimulator::_onNewAncestor(objNode* ancestor) {
  if (!GameObject::_onNewAncestor(ancestor)) return false;
  m_city = findAncestor<goCity>();
  return true;
}

bool goCitySimulator::AddAgent(ICityAgent* agent) {
  if (!agent) return false;
  const tExecutionInterval i = agent->MinimumExecutionInterval();
  if (i >= kExecutionIntervalCount) return false;
  if (m_running[i]) return m_pending.append(tAddRemoveItem{true, (int32_t)i, agent});
  return m_agents[i].append(agent);
}

bool goCitySimulator::RemoveAgent(ICityAgent* agent) {
  if (!agent) return false;
  const tExecutionInterval i = agent->MinimumExecutionInterval();
  if (i >= kExecutionIntervalCount) return false;
  if (m_running[i]) return m_pending.append(tAddRemoveItem{false, (int32_t)i, agent});
  return m_agents[i].removeOne(agent);
}

bool goCitySimulator::_isRemovalPending(const ICityAgent* agent) const {
  for (const tAddRemoveItem& item : m_pending)
    if (!item.add && item.agent == agent) return true;
  return false;
}

bool goCitySimulator::DoSimulation(tExecutionInterval k) {
  if ((int32_t)k < 0) return true;
  if (k >= kExecutionIntervalCount) k = kExecutionIntervalCount - 1;
  const bool tracing = m_city && m_city->IsTracing();
  if (tracing) m_city->_trace("day %u %s step %u", m_city->GetSimDate().DayNumber(), getName(), k);
  for (int i = (int)k; i >= 0; --i) {
    m_running[i] = 1;
    for (List<ICityAgent*>::Node* n = m_agents[i].getFirst(); n; n = n->next) {
      ICityAgent* agent = n->value;
      if (!m_pending.isEmpty() && _isRemovalPending(agent)) continue;
      if (tracing) {
        const Object* owner = agent->GetAgentOwner();
        m_city->_trace("day %u %s step %u list %d agent %s", m_city->GetSimDate().DayNumber(), getName(), k, i,
                       owner ? owner->getClass()->getScopedName() : "?");
      }
      agent->Simulate(k);
    }
    m_running[i] = 0;
    ProcessAddRemoveList();
  }
  return true;
}

void goCitySimulator::DoTicker(tExecutionInterval k) {
  if (k >= kExecutionIntervalCount) return;
  // The list counts as running, so an agent that adds or removes agents
  // from its ticker never unlinks a node under this walk.
  const unsigned char wasRunning = m_running[k];
  m_running[k] = 1;
  for (ICityAgent* agent : m_agents[k]) agent->DoTicker(k);
  m_running[k] = wasRunning;
  if (!wasRunning) ProcessAddRemoveList();
}

void goCitySimulator::ProcessAddRemoveList() {
  for (const tAddRemoveItem& item : m_pending) {
    if (item.interval < 0 || item.interval >= kExecutionIntervalCount) continue;
    if (item.add)
      m_agents[item.interval].append(item.agent);
    else
      m_agents[item.interval].removeOne(item.agent);
  }
  m_pending.clear();
}

}  // namespace Tarnwick
