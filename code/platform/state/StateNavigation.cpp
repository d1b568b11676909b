// Navigation of a state machine: the chains that navigate, pushState,
// setState and popState build, forceState, the layer operations and
// _setCurrentState, which moves a layer to its next state.
#include <cstring>

#include "platform/log/logServer.h"
#include "platform/state/StateMachine.h"

// Requests become chains of nodes on a layer, and the layer then works through its chain one state
// at a time. A request measures from the end state of the chain already waiting, so requests made
// in a row add up, and its nodes are built in a batch that is committed whole or not at all.
// _handOn() starts the first node, and _setCurrentState() makes the move, takes the node off,
// tells the listeners and hands on the next. Requests go to m_navLayer while moves happen on
// m_currentLayer; the two differ while a popped layer is still leaving.
State* StateMachine::_getEndState(const StateLayer* layer) {
  if (!layer) return nullptr;
  if (StateNavNode* last = layer->getLastNavNode()) return last->state;
  return layer->getCurrentState();
}

// Can be called at any time: a node that has been started is not started again. It works on the
// current layer, even when the request went to another one.
void StateMachine::_handOn() {
  StateLayer* L = m_currentLayer;
  if (!L) return;
  StateNavNode* first = L->getFirstNavNode();
  if (!first || (first->flags & StateNavNode::FLAG_STARTED)) return;
  // Set before the call, because _setCurrentState() takes off just a started node.
  first->flags |= StateNavNode::FLAG_STARTED;
  if (!L->getCurrentState())
    _setCurrentState(first->state);
  else
    L->getCurrentState()->_setNav(first);
}

void StateMachine::_finishRequest(StateLayer* layer) {
  if (StateNavNode* last = layer->getLastNavNode()) last->flags |= StateNavNode::FLAG_END;
  // A navigation layer without a current state is left alone here; update() or pushStateLayer()
  // starts its chain.
  if (m_navLayer && m_navLayer->getCurrentState()) _handOn();
}

void StateMachine::_dispatchStateChange(StateLayer* layer) {
  evStateChange ev;
  ev.machine = this;
  ev.state = layer ? layer->getCurrentState() : nullptr;
  _dispatchEvent(&ev);
}

void StateMachine::_setCurrentState(State* state) {
  StateLayer* L = m_currentLayer;
  if (!L) return;
  State* old = L->getCurrentState();
  // Null means back to the parent. From a state without a parent this leaves the layer empty, and
  // update() then removes it.
  if (!state && old)
    L->setCurrentState(old->getParentState());
  else
    L->setCurrentState(state);
  State* S = L->getCurrentState();
  if (S) {
    // An idle state is entered from its start. One in another phase is already active, such as a
    // parent being returned to, and is synced instead.
    if (S->getPhase() == State::PHASE_IDLE) {
      S->setLayer(L);
      S->setPhase(State::PHASE_START);
    } else if (S->_sync()) {
      S->setPhase(State::PHASE_SYNC);
    } else {
      TW_LOG_ERROR("[^B%s^^]: Failed to sync state: %s\f", getName(), S->getName());
      // The move stands even though the sync failed; the flag records that it is still owed.
      S->setSyncPending(true);
    }
    // Clears any node from an earlier visit. _handOn() gives the state its next one below.
    S->_setNav(nullptr);
  }
  StateNavNode* first = L->getFirstNavNode();
  // Compared with the state asked for, not the one reached, so a null node matches a null request.
  // A waiting node that has not been started stays in the chain.
  if (first && (first->flags & StateNavNode::FLAG_STARTED) && first->state == state) {
    if (S) {
      S->setUser(S->isUserOwnable() ? first->user : nullptr);
      // The instant setting is for a fresh entry. A state that is being returned to keeps the flag
      // it has, and the other bits are kept in both cases.
      if (S->getPhase() == State::PHASE_START) {
        unsigned char f = S->getFlags();
        if (first->flags & StateNavNode::FLAG_INSTANT)
          f |= State::FLAG_INSTANT;
        else
          f &= ~State::FLAG_INSTANT;
        S->setFlags(f);
      }
    }
    // Comes after the user and flags have been read from the node, and before the listeners run,
    // so they see the chain without it.
    L->removeNavNode(first);
  }
  _dispatchStateChange(L);
  // A listener may have changed the current layer during the dispatch; this chain then waits until
  // its layer is current again.
  if (m_currentLayer == L) _handOn();
}

namespace {
// Nodes of one request, appended to the layer only when the request succeeds.
struct NodeBatch {
  StateNavNode* head = nullptr;
  StateNavNode* tail = nullptr;
  // Frees what was not committed, so a request can return halfway and leave the layer untouched.
  // After commit() the batch is empty.
  ~NodeBatch() {
    while (head) {
      StateNavNode* n = head;
      head = n->next;
      delete n;
    }
  }
  bool add(State* s, const User* u, unsigned char flags, int kind) {
    StateNavNode* n = new StateNavNode(s, u, flags, kind);
    if (!n) return false;
    if (tail)
      tail->next = n;
    else
      head = n;
    tail = n;
    return true;
  }
  // Appends every node to the layer, each state getting its _setup.
  void commit(StateLayer* layer) {
    while (head) {
      StateNavNode* n = head;
      head = n->next;
      // Detached first, because the node joins the layer's own list.
      n->next = nullptr;
      layer->appendNavNode(n);
      // A node without a state stands for leaving the last state, so there is nothing to set up.
      if (n->state) n->state->_setup();
    }
    tail = nullptr;
  }
};

// A state counts as its own ancestor here, which lets navigate() find F or T itself as the common
// state.
bool isStateOrAncestor(const State* s, const State* of) {
  for (const State* p = of; p; p = p->getParentState())
    if (p == s) return true;
  return false;
}
}  // namespace

bool StateMachine::navigate(const char* name, unsigned int flags, const User* user) {
  // A chain put on the base layer while others lie above it waits until the base layer is current.
  StateLayer* layer = (flags & NAV_BASE_LAYER) ? m_layerTail : m_navLayer;
  if (!layer) {
    TW_LOG_ERROR(
        "StateMachine[ %s ]: Failed to navigate to state '^Y%s^^'. There is no state layer selected for navigation.\f",
        getName(), name ? name : "");
    return false;
  }
  if (flags & NAV_CLEAR) {
    StateNavNode* n = layer->getFirstNavNode();
    while (n) {
      StateNavNode* next = n->next;
      // Nodes that have not been started can simply be dropped. A started one has already been
      // handed over, so it stays, is marked as navigation to pass the check below, and takes this
      // request's instant setting.
      if (!(n->flags & StateNavNode::FLAG_STARTED)) {
        layer->removeNavNode(n);
      } else {
        n->flags |= StateNavNode::FLAG_NAVIGATION;
        if (flags & NAV_INSTANT)
          n->flags |= StateNavNode::FLAG_INSTANT;
        else
          n->flags &= ~StateNavNode::FLAG_INSTANT;
      }
      n = next;
    }
  }
  StateNavNode* first = layer->getFirstNavNode();
  // Navigation chains and the plain chains of pushState, setState and popState are not mixed; the
  // first node tells which kind is waiting.
  if (first && !(first->flags & StateNavNode::FLAG_NAVIGATION)) {
    TW_LOG_ERROR(
        "StateMachine[ %s ]: Failed to navigate to state '^Y%s^^'. A non-navigation chain already exists.\f", getName(),
        name ? name : "");
    return false;
  }
  State* F = _getEndState(layer);
  const User* u = user ? user : (F ? F->getUser() : nullptr);
  State* T = nullptr;
  // Without a name there is no target, and the chain returns to the outermost ancestor of F.
  if (name && *name) {
    T = findState(name);
    if (!T) {
      TW_LOG_ERROR("StateMachine[ %s ]: Failed to navigate to state '^Y%s^^'. State does not exist.\f",
                            getName(), name);
      return false;
    }
  }
  const unsigned char nf =
      StateNavNode::FLAG_NAVIGATION | ((flags & NAV_INSTANT) ? StateNavNode::FLAG_INSTANT : 0);
  NodeBatch batch;
  // Enter nodes for T and its ancestors below `stop`, outermost first.
  auto addEnterNodes = [&](State* stop, bool switchAtTop) -> bool {
    // The path is collected from T upwards and added in reverse, so parents are entered before
    // their children. A path of more than 256 states fails before anything is committed.
    State* chain[256];
    int depth = 0;
    for (State* s = T; s && s != stop; s = s->getParentState()) {
      if (depth == 256) return false;
      chain[depth++] = s;
    }
    while (depth > 0) {
      State* s = chain[--depth];
      // When the chain has to leave a branch first, the top state of the new branch replaces the
      // old one at that level instead of being entered below it.
      int kind = (switchAtTop && s->getParentState() == stop) ? StateNavNode::KIND_SWITCH : StateNavNode::KIND_ENTER;
      if (!batch.add(s, u, nf, kind)) return false;
    }
    return true;
  };
  if (!F) {
    if (T && !addEnterNodes(nullptr, false)) return false;
  } else {
    // Already there, or on the way there: this succeeds without adding a node.
    if (T == F) return true;
    State* C = nullptr;
    if (T)
      for (State* s = F; s && !C; s = s->getParentState())
        if (isStateOrAncestor(s, T)) C = s;
    // From a.b.c to a.d.e, C is a: the chain is return to b, switch to d, enter e. From a.b.c to a
    // it is return to b, return to a. From a to a.b, C is F itself and the one node enters b.
    if (F != C) {
      for (State* s = F->getParentState(); s; s = s->getParentState()) {
        if (s == C) {
          // The common state gets a node of its own just when it is the target; otherwise the
          // switch goes straight from its child to the new branch.
          if (C == T && !batch.add(s, s->getUser(), nf, StateNavNode::KIND_RETURN)) return false;
          break;
        }
        if (!batch.add(s, s->getUser(), nf, StateNavNode::KIND_RETURN)) return false;
        if (!s->getParentState()) break;
      }
    }
    if (T && !addEnterNodes(C, C != F)) return false;
  }
  batch.commit(layer);
  _finishRequest(layer);
  return true;
}

bool StateMachine::pushState(const char* name, const User* user) {
  if (!name || !*name) return false;
  if (!m_navLayer) {
    TW_LOG_ERROR(
        "StateMachine[ %s ]: Failed to push state '^Y%s^^'. There is no state layer selected for navigation.\f",
        getName(), name);
    return false;
  }
  StateNavNode* first = m_navLayer->getFirstNavNode();
  if (first && (first->flags & StateNavNode::FLAG_NAVIGATION)) {
    TW_LOG_ERROR("StateMachine[ %s ]: Failed to push state '^Y%s^^'. A navigation chain already exists.\f",
                          getName(), name);
    return false;
  }
  State* F = _getEndState(m_navLayer);
  const User* u = user ? user : (F ? F->getUser() : nullptr);
  // The path is looked up from the end state. With a current, pushing b and then c looks for c
  // from b, even though b has not been entered yet.
  State* found = F ? findState(name, F) : findState(name);
  if (!found) {
    if (F)
      TW_LOG_ERROR("StateMachine[ %s ]: Failed to push state '^Y%s^^'. State not found in state '^Y%s^^'.\f",
                            getName(), name, F->getName());
    else
      TW_LOG_ERROR("StateMachine[ %s ]: Failed to push state '^Y%s^^'. State not found.\f", getName(), name);
    return false;
  }
  NodeBatch batch;
  if (!batch.add(found, u, 0, StateNavNode::KIND_ENTER)) return false;
  batch.commit(m_navLayer);
  _finishRequest(m_navLayer);
  return true;
}

bool StateMachine::setState(const char* name, const User* user) {
  if (!name || !*name) return false;
  if (!m_navLayer) {
    TW_LOG_ERROR(
        "StateMachine[ %s ]: Failed to set state '^Y%s^^'. There is no state layer selected for navigation.\f",
        getName(), name);
    return false;
  }
  StateNavNode* first = m_navLayer->getFirstNavNode();
  if (first && (first->flags & StateNavNode::FLAG_NAVIGATION)) {
    TW_LOG_ERROR("StateMachine[ %s ]: Failed to set state '^Y%s^^'. A navigation chain already exists.\f",
                          getName(), name);
    return false;
  }
  State* F = _getEndState(m_navLayer);
  if (!F) return pushState(name, nullptr);
  const User* u = user ? user : F->getUser();
  // Looked up from the parent of the end state, so a plain name finds a sibling.
  State* found = findState(name, F->getParent());
  if (!found) {
    TW_LOG_ERROR("StateMachine[ %s ]: Failed to set state '^Y%s^^'. State not found.\f", getName(), name);
    return false;
  }
  if (found == F) return true;
  NodeBatch batch;
  if (!batch.add(found, u, 0, StateNavNode::KIND_SWITCH)) return false;
  batch.commit(m_navLayer);
  _finishRequest(m_navLayer);
  return true;
}

bool StateMachine::popState() {
  if (!m_navLayer) {
    TW_LOG_ERROR("StateMachine[ %s ]: Failed to pop state. There is no state layer selected for navigation.\f",
                          getName());
    return false;
  }
  if (!m_navLayer->getCurrentState()) {
    TW_LOG_ERROR("StateMachine[ %s ]: Failed to pop state. There is no current state.\f", getName());
    return false;
  }
  StateNavNode* first = m_navLayer->getFirstNavNode();
  if (first && (first->flags & StateNavNode::FLAG_NAVIGATION)) {
    TW_LOG_ERROR("StateMachine[ %s ]: Failed to pop state '^Y%s^^'. A navigation chain already exists.\f",
                          getName(), m_navLayer->getCurrentState()->getName());
    return false;
  }
  State* F = _getEndState(m_navLayer);
  // Two pops in a row from a.b.c lead to b and then to a, because the second starts from the end
  // of the first. At the outermost state the target is null, which empties the layer.
  State* target = F ? F->getParentState() : nullptr;
  NodeBatch batch;
  if (!batch.add(target, target ? target->getUser() : nullptr, 0, StateNavNode::KIND_RETURN)) return false;
  batch.commit(m_navLayer);
  _finishRequest(m_navLayer);
  return true;
}

bool StateMachine::forceState(const char* name) {
  if (!m_navLayer) {
    TW_LOG_ERROR(
        "StateMachine[ %s ]: Failed to force state '^Y%s^^'. There is no state layer selected for navigation.\f",
        getName(), name ? name : "");
    return false;
  }
  // The layers differ while a popped one is still leaving; the state would then be forced into the
  // wrong layer.
  if (m_navLayer != m_currentLayer) {
    TW_LOG_ERROR(
        "StateMachine[ %s ]: Failed to force state '^Y%s^^'. Cannot force a state while switching between state "
        "layers.\f",
        getName(), name ? name : "");
    return false;
  }
  State* S = findState(name);
  if (!S) {
    TW_LOG_ERROR("StateMachine[ %s ]: Failed to force state '^Y%s^^'. State does not exist.\f", getName(),
                          name ? name : "");
    return false;
  }
  // Dropped before the move, so that no waiting node takes the layer away from the forced state.
  m_currentLayer->clearNavNodes();
  _setCurrentState(S);
  // Read again, because listeners ran during the move and may have changed the state or the layer.
  State* current = m_currentLayer ? m_currentLayer->getCurrentState() : nullptr;
  // Makes the whole path look as if it had been entered step by step: after forcing a.b.c, c is in
  // the sync phase and b and a are running.
  for (State* s = current; s; s = s->getParentState()) {
    if (s == current) {
      s->_sync();
      s->setPhase(State::PHASE_SYNC);
    } else {
      s->setPhase(State::PHASE_RUN);
    }
    s->setFlags(s->getFlags() & ~State::FLAG_FIRST_UPDATE);
    s->setLayer(m_currentLayer);
  }
  return true;
}

bool StateMachine::pushStateLayer(const char* name, const User* user) {
  StateLayer* layer = new StateLayer;
  if (!layer) return false;
  _linkLayerFront(layer);
  // Told while its layer is still the current one.
  if (m_currentLayer && m_currentLayer->getCurrentState()) m_currentLayer->getCurrentState()->_onLayerDeactivated();
  m_currentLayer = m_navLayer = layer;
  if (navigate(name, 0, user)) {
    // The new layer has no current state yet, so navigate() did not start the chain; this enters
    // the first state at once.
    _handOn();
    return true;
  }
  // The empty layer stays current. The next update() removes it and activates the state below
  // again, which undoes the deactivation.
  m_navLayer = layer->m_below;
  return false;
}

bool StateMachine::popStateLayer(const char* command, const User* user) {
  StateLayer* layer = m_navLayer;
  if (!layer) return false;
  if (State* S = layer->getCurrentState()) {
    NodeBatch batch;
    // From a.b.c the chain is return to b, return to a, then a null node that empties the layer.
    for (State* s = S->getParentState(); s; s = s->getParentState())
      if (!batch.add(s, s->getUser(), 0, StateNavNode::KIND_RETURN)) return false;
    if (!batch.add(nullptr, nullptr, 0, StateNavNode::KIND_RETURN)) return false;
    // _finishRequest() is not used here, so the end mark is set by hand.
    batch.tail->flags |= StateNavNode::FLAG_END;
    batch.commit(layer);
  }
  // Kept on the layer until update() removes it, and then sent to the state below.
  if (command && *command) layer->setReturnCommand(command);
  layer->setReturnUser(user);
  // Setting up the states during the commit can change the layers, so the link is read just when
  // this layer is still in the list.
  m_navLayer = _hasLayer(layer) ? layer->m_below : m_layerHead;
  if (!m_navLayer) return true;
  // Starts the leaving chain at once. It acts on the current layer, which is still the popped one
  // in the usual case.
  if (m_navLayer->getCurrentState()) _handOn();
  return true;
}

bool StateMachine::queueStateLayer(const char* name, const User* user) {
  // With the base layer alone there is nothing to wait for. With more layers, or none, the request
  // is queued.
  if (getLayerCount() == 1) return pushStateLayer(name, user);
  StateLayer::Queue* q = new StateLayer::Queue;
  if (!q) return false;
  q->name = nullptr;
  if (name) {
    // One byte more for the terminator. The copy is needed because the request can outlive the
    // caller's string.
    size_t n = strlen(name) + 1;
    q->name = static_cast<char*>(MemoryManager::Alloc(MEM_MAIN, n));
    if (!q->name) {
      delete q;
      return false;
    }
    memcpy(q->name, name, n);
  }
  // The user is kept as a bare pointer and must stay valid until update() pushes the layer.
  q->user = user;
  q->next = nullptr;
  // Added at the tail, while update() takes from the head, so layers open in the order they were
  // requested.
  if (m_queueTail)
    m_queueTail->next = q;
  else
    m_queueHead = q;
  m_queueTail = q;
  return true;
}

// Gives each layer from the navigation layer down a leaving chain without a return command.
// update() then works through them as each layer becomes current.
void StateMachine::terminateObject() {
  // Each successful pop moves the navigation layer down, so this ends.
  while (m_navLayer && popStateLayer(nullptr, nullptr)) {
  }
}
