// The city's simulators: agent lists per interval, the deferred add and
// remove requests of a running list, and the default agent behaviour (apply
// the manipulators the layers hand out for the agent's class).
#include "game/city/tarnwick_gocitysimulator.h"

#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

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
// goCitySimulator::AgentList

// The agents of one interval in the order they joined, one slot each. Leaving
// blanks the agent's first slot, found through an index by agent (its first
// and last slots, an agent's slots chained in order when it joined more than
// once), so neither joining nor leaving walks the list. Blank slots are
// dropped once they outnumber the agents and no walk is under way: a walk
// never sees a slot move, and an agent blanked under it is not reached.
class goCitySimulator::AgentList {
public:
  static constexpr uint32_t kNone = ~0u;

  void Append(ICityAgent* agent) {
    const uint32_t slot = (uint32_t)m_slots.size();
    m_slots.push_back(Slot{agent, kNone});
    auto [it, added] = m_index.try_emplace(agent, Occurrences{slot, slot});
    if (!added) {
      m_slots[it->second.last].nextSame = slot;
      it->second.last = slot;
    }
    ++m_count;
  }

  // Blanks the agent's first slot; false when it holds none.
  bool RemoveFirst(const ICityAgent* agent) {
    const auto it = m_index.find(agent);
    if (it == m_index.end()) return false;
    Slot& slot = m_slots[it->second.first];
    slot.agent = nullptr;
    if (slot.nextSame == kNone)
      m_index.erase(it);
    else
      it->second.first = slot.nextSame;
    --m_count;
    if (m_walks == 0 && m_slots.size() > 2 * (size_t)m_count + kSlack) _compact();
    return true;
  }

  // Runs fn(agent) on every agent in order. An agent that leaves during the
  // walk is not reached afterwards; one that joins is reached at the end.
  template <class Fn>
  void Walk(Fn&& fn) {
    BeginWalk();
    size_t next = 0;
    WalkOn(next, ~size_t(0), [&](ICityAgent* agent) {
      fn(agent);
      return true;
    });
    EndWalk();
  }
  // A walk in pieces: between BeginWalk and EndWalk no slot moves, and each
  // WalkOn goes on from slot next, running fn on up to count agents; fn
  // answers false for an agent it has not finished, which the walk stops
  // at and begins with again. True once the walk has passed the last slot.
  void BeginWalk() { ++m_walks; }
  void EndWalk() { --m_walks; }
  template <class Fn>
  bool WalkOn(size_t& next, size_t count, Fn&& fn) {
    while (count > 0 && next < m_slots.size()) {
      ICityAgent* agent = m_slots[next++].agent;
      if (!agent) continue;
      --count;
      if (!fn(agent)) {
        --next;
        return false;
      }
    }
    return next >= m_slots.size();
  }

  int GetCount() const { return m_count; }
  uint32_t SlotCount() const { return (uint32_t)m_slots.size(); }
  // The first slot from slot on that holds an agent, SlotCount() when none.
  uint32_t NextFilled(uint32_t slot) const {
    while (slot < m_slots.size() && !m_slots[slot].agent) ++slot;
    return slot;
  }
  ICityAgent* At(uint32_t slot) const { return m_slots[slot].agent; }

private:
  // Blank slots tolerated beyond the agents, so that a short list that loses
  // and regains one agent does not rebuild on every change.
  static constexpr size_t kSlack = 64;

  struct Slot {
    ICityAgent* agent;  // null once the agent left
    uint32_t nextSame;  // the agent's next slot, kNone after its last
  };
  struct Occurrences {
    uint32_t first, last;
  };

  void _compact() {
    std::vector<Slot> old;
    old.swap(m_slots);
    m_slots.reserve(2 * (size_t)m_count + kSlack / 2);
    m_index.clear();
    m_count = 0;
    for (const Slot& s : old)
      if (s.agent) Append(s.agent);
  }

  std::vector<Slot> m_slots;
  std::unordered_map<const ICityAgent*, Occurrences> m_index;
  int m_count = 0;
  int m_walks = 0;  // walks under way: slots stay where they are
};

struct goCitySimulator::Agents {
  AgentList lists[kExecutionIntervalCount];
  // The agents that the pending list holds a removal for.
  std::unordered_set<const ICityAgent*> removals;
};

ICityAgent* goCitySimulator::AgentRange::iterator::operator*() const { return list->At(slot); }

goCitySimulator::AgentRange::iterator& goCitySimulator::AgentRange::iterator::operator++() {
  slot = list->NextFilled(slot + 1);
  return *this;
}

goCitySimulator::AgentRange::iterator goCitySimulator::AgentRange::begin() const {
  return iterator{m_list, m_list ? m_list->NextFilled(0) : 0};
}

goCitySimulator::AgentRange::iterator goCitySimulator::AgentRange::end() const {
  return iterator{m_list, m_list ? m_list->SlotCount() : 0};
}

// ---------------------------------------------------------------------------
// goCitySimulator

goCitySimulator::goCitySimulator() : m_agents(new Agents), m_city(nullptr) {
  for (unsigned char& r : m_running) r = 0;
}

goCitySimulator::~goCitySimulator() { delete m_agents; }

bool goCitySimulator::_onNewAncestor(objNode* ancestor) {
  if (!GameObject::_onNewAncestor(ancestor)) return false;
  m_city = findAncestor<goCity>();
  return true;
}

int goCitySimulator::GetAgentCount(tExecutionInterval i) const {
  return i < kExecutionIntervalCount ? m_agents->lists[i].GetCount() : 0;
}

goCitySimulator::AgentRange goCitySimulator::GetAgents(tExecutionInterval i) const {
  return AgentRange(i < kExecutionIntervalCount ? &m_agents->lists[i] : nullptr);
}

bool goCitySimulator::AddAgent(ICityAgent* agent) {
  if (!agent) return false;
  const tExecutionInterval i = agent->MinimumExecutionInterval();
  if (i >= kExecutionIntervalCount) return false;
  if (m_running[i]) return m_pending.append(tAddRemoveItem{true, (int32_t)i, agent});
  m_agents->lists[i].Append(agent);
  return true;
}

bool goCitySimulator::RemoveAgent(ICityAgent* agent) {
  if (!agent) return false;
  const tExecutionInterval i = agent->MinimumExecutionInterval();
  if (i >= kExecutionIntervalCount) return false;
  if (m_running[i]) {
    if (!m_pending.append(tAddRemoveItem{false, (int32_t)i, agent})) return false;
    m_agents->removals.insert(agent);
    return true;
  }
  return m_agents->lists[i].RemoveFirst(agent);
}

bool goCitySimulator::_isRemovalPending(const ICityAgent* agent) const {
  return !m_agents->removals.empty() && m_agents->removals.count(agent) != 0;
}

template <class Fn>
void goCitySimulator::_walk(int i, Fn&& fn) {
  m_agents->lists[i].Walk([&](ICityAgent* agent) {
    if (!_isRemovalPending(agent)) fn(agent);
  });
}

void goCitySimulator::_traceAgent(tExecutionInterval k, int i, ICityAgent* agent) const {
  const Object* owner = agent->GetAgentOwner();
  m_city->_trace("day %u %s step %u list %d agent %s", m_city->GetSimDate().DayNumber(), getName(), k, i,
                 owner ? owner->getClass()->getScopedName() : "?");
}

bool goCitySimulator::DoSimulation(tExecutionInterval k) {
  SpreadRun run;
  BeginSimulation(run, k);
  const std::function<bool()> always = [] { return true; };
  while (!run.IsDone()) _runPiece(run, INT32_MAX, always);
  return true;
}

void goCitySimulator::BeginSimulation(SpreadRun& run, tExecutionInterval k) {
  run = SpreadRun();
  if ((int32_t)k < 0) return;
  if (k >= kExecutionIntervalCount) k = kExecutionIntervalCount - 1;
  if (m_city && m_city->IsTracing())
    m_city->_trace("day %u %s step %u", m_city->GetSimDate().DayNumber(), getName(), k);
  run.step = k;
  run.list = (int)k;
  m_running[k] = 1;
  m_agents->lists[k].BeginWalk();
}

int goCitySimulator::_runPiece(SpreadRun& run, int batch, const std::function<bool()>& more) {
  if (run.IsDone()) return 0;
  const int i = run.list;
  const bool tracing = m_city && m_city->IsTracing();
  AgentList& list = m_agents->lists[i];
  int ran = 0;
  const bool ended = list.WalkOn(run.next, (size_t)(batch > 0 ? batch : 1), [&](ICityAgent* agent) {
    ++ran;
    const bool resumed = run.sliced;
    run.sliced = false;
    if (_isRemovalPending(agent)) return true;
    if (tracing && !resumed) _traceAgent(run.step, i, agent);
    run.sliced = !agent->SimulateSlice(run.step, more);
    return !run.sliced;
  });
  if (!ended) return ran;
  list.EndWalk();
  m_running[i] = 0;
  ProcessAddRemoveList();
  run.next = 0;
  run.list = i - 1;
  if (run.list >= 0) {
    m_running[run.list] = 1;
    m_agents->lists[run.list].BeginWalk();
  }
  return ran;
}

void goCitySimulator::DoTicker(tExecutionInterval k) {
  if (k >= kExecutionIntervalCount) return;
  // The list counts as running, so an agent that adds or removes agents
  // from its ticker never changes the list under this walk.
  const unsigned char wasRunning = m_running[k];
  m_running[k] = 1;
  _walk((int)k, [k](ICityAgent* agent) { agent->DoTicker(k); });
  m_running[k] = wasRunning;
  if (!wasRunning) ProcessAddRemoveList();
}

void goCitySimulator::ProcessAddRemoveList() {
  for (const tAddRemoveItem& item : m_pending) {
    if (item.interval < 0 || item.interval >= kExecutionIntervalCount) continue;
    if (item.add)
      m_agents->lists[item.interval].Append(item.agent);
    else
      m_agents->lists[item.interval].RemoveFirst(item.agent);
  }
  m_pending.clear();
  m_agents->removals.clear();
}

}  // namespace Tarnwick
