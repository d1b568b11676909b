// The game state machine: host-only navigation, visual and remote followers.
#include "engine/state/GameStateMachine.h"

#include <strings.h>

#include <cstring>

#include "engine/state/GameState.h"
#include "platform/net/NetTransport.h"

// Leads two linked lists of followers and holds its own readiness back until they catch up.
// Synchronising a state navigates the visual machines and clears their in-step flag; their
// state-change events set it again, and isReady() reads it. Remote entries carry no flag: the
// state last reported for them is compared with the current one. The host flag gates the ordinary
// navigation calls, while syncState() goes past it.
HX_CLASS_IMPL(GameStateMachine, StateMachine) {}

namespace {
const unsigned int kNameSize = 512;
}

GameStateMachine::GameStateMachine()
    : m_lastSynced(nullptr), m_host(true), m_remotes(nullptr), m_visuals(nullptr), m_instantSync(false) {}

GameStateMachine::~GameStateMachine() {
  // The head moves on before its entry is deleted, so the next pointer is never read from freed
  // memory.
  while (VisualStateMachine* v = m_visuals) {
    m_visuals = v->next;
    delete v;
  }
  while (RemoteStateMachine* r = m_remotes) {
    m_remotes = r->next;
    delete r;
  }
}

bool GameStateMachine::update() {
  // p points at the link that leads to the entry, so the head and later entries unlink the same
  // way. After a removal p stays put, because the link already leads to the next entry.
  for (VisualStateMachine** p = &m_visuals; *p;) {
    if (!(*p)->machine) {
      VisualStateMachine* gone = *p;
      *p = gone->next;
      delete gone;
    } else {
      p = &(*p)->next;
    }
  }
  for (RemoteStateMachine** p = &m_remotes; *p;) {
    if (!(*p)->connection) {
      RemoteStateMachine* gone = *p;
      *p = gone->next;
      delete gone;
    } else {
      p = &(*p)->next;
    }
  }
  return StateMachine::update();
}

bool GameStateMachine::areVisualMachinesInStep() const {
  for (VisualStateMachine* v = m_visuals; v; v = v->next)
    if (!(v->flags & VisualStateMachine::FLAG_IN_STEP)) return false;
  return true;
}

bool GameStateMachine::isReady() {
  if (!StateMachine::isReady()) return false;
  State* current = getCurrentState();
  // With no current state there is nothing for followers to match, so their progress is not
  // checked.
  if (!current) return true;
  // A client that has reported nothing has a null state, which differs from the current one and so
  // holds the host back.
  if (m_host)
    for (RemoteStateMachine* r = m_remotes; r; r = r->next)
      if (r->state != current) return false;
  return areVisualMachinesInStep();
}

bool GameStateMachine::navigate(const char* name, unsigned int flags, const User* user) {
  // A client reports success so that callers need no host check of their own.
  return m_host ? StateMachine::navigate(name, flags, user) : true;
}

bool GameStateMachine::pushState(const char* name, const User* user) {
  return m_host ? StateMachine::pushState(name, user) : true;
}

bool GameStateMachine::setState(const char* name, const User* user) {
  return m_host ? StateMachine::setState(name, user) : true;
}

bool GameStateMachine::popState() { return m_host ? StateMachine::popState() : true; }

bool GameStateMachine::pushStateLayer(const char*, const User*) { return false; }

bool GameStateMachine::popStateLayer(const char*, const User*) { return false; }

bool GameStateMachine::syncState(const char* name, const User* user) {
  // Calls the base version by name; the override would do nothing on a client.
  return StateMachine::navigate(name, NAV_CLEAR, user);
}

void GameStateMachine::addVisualStateMachine(StateMachine* machine) {
  if (!machine) return;
  // A second entry for the same machine would never be matched separately by the event handler, so
  // duplicates are ignored.
  for (VisualStateMachine* v = m_visuals; v; v = v->next)
    if (v->machine.get() == machine) return;
  VisualStateMachine* entry = new VisualStateMachine;
  if (!entry) return;
  entry->machine = machine;
  // The new entry starts in step, so it holds nothing back until a later synchronisation sends its
  // machine somewhere.
  machine->addUniqueListener<&GameStateMachine::_onVisualStateChange>(this);
  VisualStateMachine** tail = &m_visuals;
  while (*tail) tail = &(*tail)->next;
  *tail = entry;
}

void GameStateMachine::addRemoteStateMachine(net::Connection* connection) {
  if (!connection) return;
  for (RemoteStateMachine* r = m_remotes; r; r = r->next)
    if (r->connection.get() == static_cast<Object*>(connection)) return;
  RemoteStateMachine* entry = new RemoteStateMachine;
  if (!entry) return;
  entry->connection.set(connection);
  RemoteStateMachine** tail = &m_remotes;
  while (*tail) tail = &(*tail)->next;
  *tail = entry;
}

void GameStateMachine::setRemoteState(net::Connection* connection, const char* name) {
  for (RemoteStateMachine* r = m_remotes; r; r = r->next)
    if (r->connection.get() == static_cast<Object*>(connection)) {
      // An empty name clears the report. Either way a null result keeps isReady() false on the
      // host while it has a current state.
      r->state = (name && *name) ? findState(name) : nullptr;
      return;
    }
}

int GameStateMachine::getVisualStateMachineCount() const {
  int n = 0;
  for (VisualStateMachine* v = m_visuals; v; v = v->next) ++n;
  return n;
}

int GameStateMachine::getRemoteStateMachineCount() const {
  int n = 0;
  for (RemoteStateMachine* r = m_remotes; r; r = r->next) ++n;
  return n;
}

void GameStateMachine::_syncVisualStateMachines(GameState* state) {
  // Repeating the last state sends nothing, and it leaves a pending instant request in place for
  // the next different state.
  if (!state || state == m_lastSynced) return;
  char name[kNameSize];
  state->getFullName(name, kNameSize, this, true);
  const unsigned int flags = NAV_CLEAR | NAV_BASE_LAYER | (m_instantSync ? NAV_INSTANT : 0);
  for (VisualStateMachine* v = m_visuals; v; v = v->next) {
    StateMachine* machine = v->machine.get();
    // A machine that refuses the navigation keeps the flag it had, so this call does not start a
    // wait for it.
    if (!machine || !machine->navigate(name, flags, nullptr)) continue;
    // A machine already standing in that state with nothing pending sends no
    // state change: it is in step as it is (waiting for it would hang).
    StateLayer* base = machine->getBaseLayer();
    State* at = base ? base->getCurrentState() : nullptr;
    char there[kNameSize];
    if (at && !base->getFirstNavNode() && strcasecmp(at->getFullName(there, kNameSize, machine, true), name) == 0)
      continue;
    // From here isReady() is false until _onVisualStateChange sees the machine arrive.
    v->flags &= ~VisualStateMachine::FLAG_IN_STEP;
  }
  m_lastSynced = state;
  // The instant request covers one synchronisation only.
  m_instantSync = false;
}

e_evResult GameStateMachine::_onVisualStateChange(const StateMachine::evStateChange* event) {
  if (!event) return EV_RESULT_NONE;
  VisualStateMachine* entry = nullptr;
  for (VisualStateMachine* v = m_visuals; v; v = v->next)
    if (v->machine.get() == event->machine) entry = v;
  // Events from machines already in step, or not in the list, are left unhandled.
  if (!entry || (entry->flags & VisualStateMachine::FLAG_IN_STEP)) return EV_RESULT_NONE;
  if (event->state) {
    if (!getCurrentState() || !m_lastSynced) return EV_RESULT_NONE;
    char theirs[kNameSize];
    char ours[kNameSize];
    event->state->getFullName(theirs, kNameSize, event->machine, true);
    // The comparison is with the last synchronised state, since that is where the machines were
    // sent. Full names are compared without regard to case, so a stop in some other state on the
    // way does not count as arrival.
    m_lastSynced->getFullName(ours, kNameSize, this, true);
    if (strlen(theirs) == strlen(ours) && strcasecmp(theirs, ours) == 0)
      entry->flags |= VisualStateMachine::FLAG_IN_STEP;
  } else {
    // A machine that reports having no state is in step only if this machine has none either.
    if (getCurrentState()) return EV_RESULT_NONE;
    entry->flags |= VisualStateMachine::FLAG_IN_STEP;
  }
  return EV_RESULT_HANDLED;
}
