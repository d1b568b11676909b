// The state machine: layers, listeners, commands at machine level, globals
// and the per-frame update. Navigation is in StateNavigation.cpp, the
// machine's own state-event functions in StateMachineFunctions.cpp.
#include "platform/state/StateMachine.h"

#include <strings.h>

#include <cstring>

#include "platform/log/logServer.h"
#include "platform/object/objVariable.h"

// name                   member               default
HX_CLASS_IMPL(StateMachine, objNamedTree) {
  REG_VALUE("InitialState", m_initialState);
  REG_VALUE("InitialState_DEBUG", m_initialStateDebug);
  REG_FILE_SET("StyleMap", m_styleMapFile, &StateMachine::setStyleMap);
  REG_CHILD_FILTER("State", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("StateMachine::Command", CHILD_FILTER_ALLOW);
  // state-event functions       event class  member function
  REG_EVENT_FUNC("navigate", StateEvent, &StateMachine::sef_navigate);
  REG_EVENT_FUNC("pushState", StateEvent, &StateMachine::sef_pushState);
  REG_EVENT_FUNC("setState", StateEvent, &StateMachine::sef_setState);
  REG_EVENT_FUNC("popState", StateEvent, &StateMachine::sef_popState);
  REG_EVENT_FUNC("setupState", StateEvent, &StateMachine::sef_setupState);
  REG_EVENT_FUNC("isReady", StateEvent, &StateMachine::sef_isReady);
  REG_EVENT_FUNC("terminateState", StateEvent, &StateMachine::sef_terminateState);
  REG_EVENT_FUNC("pushStateLayer", StateEvent, &StateMachine::sef_pushStateLayer);
  REG_EVENT_FUNC("popStateLayer", StateEvent, &StateMachine::sef_popStateLayer);
  REG_EVENT_FUNC("queueStateLayer", StateEvent, &StateMachine::sef_queueStateLayer);
  REG_EVENT_FUNC("setGlobals", StateEvent, &StateMachine::sef_setGlobals);
  REG_EVENT_FUNC("enableCommand", StateEvent, &StateMachine::sef_enableCommand);
  REG_EVENT_FUNC("disableCommand", StateEvent, &StateMachine::sef_disableCommand);
  REG_EVENT_FUNC("showCommand", StateEvent, &StateMachine::sef_showCommand);
  REG_EVENT_FUNC("hideCommand", StateEvent, &StateMachine::sef_hideCommand);
  REG_EVENT_FUNC("fireCommand", StateEvent, &StateMachine::sef_fireCommand);
  REG_EVENT_FUNC("debug_force_break", StateEvent, &StateMachine::sef_debug_force_break);
}

HX_CLASS_IMPL_EX(StateMachine::Command, "Command", &StateMachine::s_typeInfo, &State::Command::s_typeInfo, HX_ALLOC,
                 0) {}

HX_CLASS_IMPL_EX(StateMachine::evStateChange, "evStateChange", &StateMachine::s_typeInfo, &Event::s_typeInfo,
                 HX_ALLOC, 0) {}

StateMachine::SessionIsHostFunc StateMachine::s_sessionIsHost = nullptr;

// A null session, or no installed test, counts as the host, so host-only commands work in a game
// without sessions. The installed function is therefore called with a non-null session.
bool StateMachine::s_isHostSession(const Object* session) {
  return !session || !s_sessionIsHost || s_sessionIsHost(session);
}

// ---------------------------------------------------------------------------
// Construction.

StateMachine::StateMachine()
    : EventHandler(nullptr),
      m_initialState(nullptr),
      m_initialStateDebug(nullptr),
      m_styleMapFile(kNoFile),
      m_currentLayer(nullptr),
      m_navLayer(nullptr),
      m_layerHead(nullptr),
      m_layerTail(nullptr),
      m_queueHead(nullptr),
      m_queueTail(nullptr),
      m_listeners(nullptr) {
  setOwner(this);
  // The machine is its own listener, so that steps naming a function of its class find an object
  // to run on. New entries go in front, so a listener added later is found before it.
  addStateListener(this);
}

// The queued layer requests and the listener entries stay until the destructor.
void StateMachine::destroy() {
  // Layers point at states: they go before the states do.
  _destroyLayers();
  objNamedTree::destroy();
}

StateMachine::~StateMachine() {
  // After destroy() the list is already empty and this does nothing. It matters when the object is
  // deleted directly.
  _destroyLayers();
  // A queued request owns its copy of the name, but not its user, which is just dropped here.
  while (StateLayer::Queue* q = m_queueHead) {
    m_queueHead = q->next;
    if (q->name) MemoryManager::Free(MEM_MAIN, q->name);
    delete q;
  }
  m_queueTail = nullptr;
  while (m_listeners) _removeListenerEntry(m_listeners);
  if (m_initialState) MemoryManager::Free(MEM_MAIN, m_initialState);
  if (m_initialStateDebug) MemoryManager::Free(MEM_MAIN, m_initialStateDebug);
  m_initialState = m_initialStateDebug = nullptr;
  removeListeners(nullptr);
  while (getFirstListener()) __removeListener(getFirstListener());
}

// The head of the list is the top layer and the tail is the base; the first layer linked is both.
// The caller must set m_currentLayer and m_navLayer itself.
void StateMachine::_linkLayerFront(StateLayer* layer) {
  layer->m_above = nullptr;
  layer->m_below = m_layerHead;
  if (m_layerHead)
    m_layerHead->m_above = layer;
  else
    m_layerTail = layer;
  m_layerHead = layer;
}

// The tests on head and tail leave the list ends alone when the layer is not linked. With C above
// B above A, unlinking B joins C and A and moves neither end.
void StateMachine::_unlinkLayer(StateLayer* layer) {
  if (layer->m_above)
    layer->m_above->m_below = layer->m_below;
  else if (m_layerHead == layer)
    m_layerHead = layer->m_below;
  if (layer->m_below)
    layer->m_below->m_above = layer->m_above;
  else if (m_layerTail == layer)
    m_layerTail = layer->m_above;
  // A caller that needs the neighbour must read m_below before it unlinks.
  layer->m_above = layer->m_below = nullptr;
}

// Compares pointers and does not read through the argument, so it can be asked about a layer that
// may already be gone.
bool StateMachine::_hasLayer(const StateLayer* layer) const {
  for (StateLayer* l = m_layerHead; l; l = l->m_below)
    if (l == layer) return true;
  return false;
}

void StateMachine::_destroyLayers() {
  while (StateLayer* l = m_layerHead) {
    // Unlinking first moves m_layerHead on, so the loop ends and no list link leads to a layer
    // being destroyed.
    _unlinkLayer(l);
    l->destroy();
  }
  m_currentLayer = m_navLayer = nullptr;
}

int StateMachine::getLayerCount() const {
  int n = 0;
  for (StateLayer* l = m_layerHead; l; l = l->m_below) ++n;
  return n;
}

// Counts the requests that still wait for update() to turn them into layers.
int StateMachine::getQueuedLayerCount() const {
  int n = 0;
  for (StateLayer::Queue* q = m_queueHead; q; q = q->next) ++n;
  return n;
}

State* StateMachine::getCurrentState() const { return m_currentLayer ? m_currentLayer->getCurrentState() : nullptr; }

State* StateMachine::findState(const char* path) const { return findState(path, this); }

State* StateMachine::findState(const char* path, const objNode* root) const {
  // A null or empty path finds nothing, rather than the root itself.
  if (!path || !*path || !root) return nullptr;
  return static_cast<State*>(root->_find(path, &State::s_typeInfo, root, nullptr));
}

// ---------------------------------------------------------------------------
// initialize and update.

bool StateMachine::initialize() {
  // Starting again drops the old layers without running their chains. Queued layer requests are
  // kept.
  _destroyLayers();
  StateLayer* base = new StateLayer;
  if (!base) return false;
  _linkLayerFront(base);
  // Must come before navigate(), which builds its chain on m_navLayer and fails without one.
  m_currentLayer = m_navLayer = base;
  // The new layer has no current state, so navigate() just leaves the chain there and the first
  // update() enters it. If the named state can't be found, the first State child is tried instead.
  if (m_initialState && *m_initialState && navigate(m_initialState, 0, nullptr)) return true;
  State* first = findChild<State>();
  if (!first) return false;
  return navigate(first->getName(), 0, nullptr);
}

bool StateMachine::isReady() {
  // An empty layer counts as ready. Otherwise update() would return early and could not enter the
  // first state or remove a finished layer.
  State* s = getCurrentState();
  return s ? s->ready() : true;
}

bool StateMachine::update() {
  // While the current state is not ready the whole frame is skipped, including queued layers and
  // waiting chains.
  if (!getChildren() || !isReady()) return true;
  // Head equal to tail means exactly one layer. Queued layers wait until the base layer is alone
  // again, and at most one of them starts in a frame.
  if (m_layerHead && m_layerHead == m_layerTail && m_queueHead) {
    StateLayer::Queue* q = m_queueHead;
    // The request leaves the queue before the push, because the push can run state code that
    // queues more layers. Its result is ignored, so a request that fails is dropped and not tried
    // again.
    m_queueHead = q->next;
    if (!m_queueHead) m_queueTail = nullptr;
    pushStateLayer(q->name, q->user);
    // The name must live until pushStateLayer has looked the state up.
    if (q->name) MemoryManager::Free(MEM_MAIN, q->name);
    delete q;
  }
  // Each pass either updates a state or removes a layer, so the loop ends;
  // the bound only guards against a chain that keeps re-entering itself.
  for (int guard = 0; guard < 100000; ++guard) {
    StateLayer* L = m_currentLayer;
    if (!L) return false;
    StateNavNode* first = L->getFirstNavNode();
    // Starts a chain that nothing has handed on yet. The flag is set before the call so that
    // _handOn() does not start the same node again, and so that _setCurrentState() knows which
    // node to take off.
    if (first && !(first->flags & StateNavNode::FLAG_STARTED)) {
      first->flags |= StateNavNode::FLAG_STARTED;
      if (!L->getCurrentState())
        _setCurrentState(first->state);
      else
        L->getCurrentState()->_setNav(first);
    }
    // Still no current state after the chain had its chance: the layer is finished and the one
    // below takes over.
    if (!L->getCurrentState()) {
      if (m_currentLayer != L) continue;  // the hand-on moved to another layer
      // Read first, since _unlinkLayer clears it.
      StateLayer* below = L->m_below;
      _unlinkLayer(L);
      m_currentLayer = below;
      // After popStateLayer the navigation layer has already moved down. In other cases it must
      // move here, or it would point at a destroyed layer.
      if (m_navLayer == L) m_navLayer = below;
      // The base layer has ended, so the owner is told that nothing is left to run.
      if (!below) {
        L->destroy();
        return false;
      }
      State* s = below->getCurrentState();
      if (s) s->_onLayerActivated();
      // The current state is read again because _onLayerActivated may have changed it. The return
      // command reaches the state that is uncovered now.
      if (L->getReturnCommand() && (s = below->getCurrentState()) != nullptr) {
        // The command is built from data held by L, so L is destroyed after it has been processed.
        UserCommand cmd(L->getReturnCommand(), L->getReturnUser());
        s->_processCommand(&cmd, _getSession(), s);
      }
      L->destroy();
      // Goes round again so that the uncovered layer gets its update in this same frame.
      continue;
    }
    State* S = L->getCurrentState();
    if (!S->ready()) return true;
    if (!S->update()) return false;
    // The layer is compared first, so L is not read when the update has moved to another one. If
    // state A's update moved the layer to B, the test fails and the next pass updates B without
    // losing a frame.
    if (m_currentLayer == L && L->getCurrentState() == S) return true;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Listeners.

void StateMachine::ListenerRef::set(Object* o) {
  // _removeListenerEntry clears both back pointers before it deletes the entry, so a null set that
  // comes after that takes the plain path below.
  if (!o && m_machine && m_entry && get()) {
    // The listener is being destroyed: its entry leaves the list (this frees
    // the entry and this reference).
    m_machine->_removeListenerEntry(m_entry);
    // This object has just been deleted with its entry; no member may be touched any more.
    return;
  }
  ClassRef::set(o);
}

void StateMachine::_removeListenerEntry(ListenerEntry* e) {
  if (e->prev)
    e->prev->next = e->next;
  else if (m_listeners == e)
    m_listeners = e->next;
  if (e->next) e->next->prev = e->prev;
  // Cleared before the delete, so that the reference no longer acts for this list while it is torn
  // down.
  e->ref.m_entry = nullptr;
  e->ref.m_machine = nullptr;
  delete e;
}

void StateMachine::addStateListener(Object* listener) {
  if (!listener) return;
  // Adding a listener twice changes nothing; it also keeps its old place in the search order.
  for (ListenerEntry* e = m_listeners; e; e = e->next)
    if (e->ref.get() == listener) return;
  ListenerEntry* e = new ListenerEntry;
  if (!e) return;
  // The back pointers are in place before the reference is set, so the listener's death can find
  // the entry.
  e->ref.m_machine = this;
  e->ref.m_entry = e;
  e->ref.ClassRef::set(listener);
  // Put in front so that the newest match wins: after adding A and then B the search order is B,
  // A, machine.
  e->next = m_listeners;
  if (m_listeners) m_listeners->prev = e;
  m_listeners = e;
}

void StateMachine::removeStateListener(Object* listener) {
  for (ListenerEntry* e = m_listeners; e; e = e->next)
    if (e->ref.get() == listener) {
      _removeListenerEntry(e);
      // The entry is freed, so the loop must not go on to read its next pointer.
      return;
    }
}

// A null class matches the first living listener. Dead entries met on the way are dropped during
// the search.
Object* StateMachine::_getStateListener(const Class* cls) {
  ListenerEntry* e = m_listeners;
  while (e) {
    // Kept because the entry may be deleted below.
    ListenerEntry* next = e->next;
    Object* o = e->ref.get();
    if (!o) {
      // Listeners leave the list when they die; an entry without its object
      // must not hide the others.
      TW_LOG_WARNING("StateMachine[ %s ]: a state listener has gone without being removed; dropped.\f",
                              getName());
      _removeListenerEntry(e);
    } else if (!cls || o->getClass()->isA(cls)) {
      return o;
    }
    e = next;
  }
  return nullptr;
}

int StateMachine::getStateListenerCount() const {
  int n = 0;
  for (ListenerEntry* e = m_listeners; e; e = e->next) ++n;
  return n;
}

const Object* StateMachine::_getSession() {
  // Classes are all registered before main: one look-up by name is enough.
  static const Class* const s_sessionClass = Class::getClass("Session");
  return s_sessionClass ? _getStateListener(s_sessionClass) : nullptr;
}

// ---------------------------------------------------------------------------
// Commands.

bool StateMachine::processCommand(const ::Command* command) {
  // The session goes along with the command, so that host-only commands can be judged further
  // down.
  State* s = getCurrentState();
  return s ? s->_processCommand(command, _getSession(), s) : false;
}

bool StateMachine::isCommandSupported(const char* name) {
  State* s = getCurrentState();
  return s ? s->_isCommandSupported(name, _getSession(), s) : false;
}

void StateMachine::setCommandEnabled(const char* name, bool enabled) {
  if (State* s = getCurrentState()) s->_setCommandEnabled(name, enabled);
}

namespace {
// Finds the next machine command of this name after the given child, or the first when that is
// null. Several commands may share a name, for example a host-only one followed by one for
// everybody, and callers walk them in child order. The name must not be null.
StateMachine::Command* nextMachineCommand(const StateMachine* m, const char* name, const objNode* after) {
  const unsigned int hash = State::Function::s_hashName(name);
  for (objNode* c = after ? after->getNext() : m->getChildren(); c; c = c->getNext())
    if (hxNodeIsA(c, &StateMachine::Command::s_typeInfo) &&
        static_cast<StateMachine::Command*>(c)->getNameHash() == hash && strcasecmp(c->getName(), name) == 0)
      return static_cast<StateMachine::Command*>(c);
  return nullptr;
}
}  // namespace

StateMachine::Command* StateMachine::_findCommand(const char* name) {
  if (!name) return nullptr;
  Command* c = nextMachineCommand(this, name, nullptr);
  // Looks at the first command of the name and no further: if that one is disabled or has no steps
  // the result is null, even when a second one follows.
  return (c && c->isEnabled() && c->_hasSteps()) ? c : nullptr;
}

bool StateMachine::_isCommandSupported(const char* name, const Object* session) {
  if (!name) return false;
  const bool host = !session || s_isHostSession(session);
  for (Command* c = nextMachineCommand(this, name, nullptr); c; c = nextMachineCommand(this, name, c)) {
    // A host-only command is passed over for other sessions, so a later one with the same name can
    // answer.
    if (c->isHostOnly() && !host) continue;
    // A disabled or empty command ends the search; later ones of the same name are not tried.
    if (!c->isEnabled() || !c->_hasSteps()) return false;
    bool all = true;
    for (objNode* n = c->getChildren(); n && all; n = n->getNext()) {
      if (!hxNodeIsA(n, &State::Function::Step::s_typeInfo)) continue;
      const EventFunction* f = static_cast<State::Function::Step*>(n)->getFunction();
      // Each step with a function needs a listener of the owning class. One missing listener rules
      // out this command, and the next of the same name is tried.
      if (f && !_getStateListener(f->ownerClass)) all = false;
    }
    if (all) return true;
  }
  return false;
}

bool StateMachine::_processCommand(const ::Command* command, const Object* session) {
  if (!command) return false;
  const char* name = command->getName();
  StateEvent ev;
  ev.machine = this;
  // Taken once before the steps run, so it stays the same even when a step changes the current
  // state.
  ev.state = getCurrentState();
  // The command's own user comes first, then that of the current state, else null.
  ev.user = command->getUser() ? command->getUser() : (ev.state ? ev.state->getUser() : nullptr);
  const bool host = !session || s_isHostSession(session);
  Command* c = nextMachineCommand(this, name, nullptr);
  while (c && c->isHostOnly() && !host) c = nextMachineCommand(this, name, c);
  if (!c || !c->isEnabled() || !c->_hasSteps()) return false;
  for (objNode* n = c->getChildren(); n; n = n->getNext()) {
    if (!hxNodeIsA(n, &State::Function::Step::s_typeInfo)) continue;
    State::Function::Step* step = static_cast<State::Function::Step*>(n);
    const EventFunction* fn = step->getFunction();
    // A step without a function is passed over and doesn't stop the command.
    if (!fn) continue;
    Object* listener = _getStateListener(fn->ownerClass);
    if (!listener) {
      TW_LOG_ERROR(
          "^Y%s^^, ^B%s^^: Failed to find state listener of type ^T%s^^.\f", getName(),
          name, fn->ownerClass ? fn->ownerClass->getScopedName() : "?");
      // A missing listener costs this step alone; the remaining steps still run and the command
      // can still succeed.
      continue;
    }
    // One event object serves all the steps; these fields are set anew for each call.
    ev.function = c;
    ev.step = step;
    ev.command = command;
    // The function reads the event as the class it was registered with, so a mismatch must stop
    // here before the call.
    if (!ev.getClass()->isA(fn->eventClass)) return false;
    // A zero result stops the command. Steps that have already run are not undone.
    if (fn->call(listener, &ev) == 0) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Globals.

void StateMachine::setGlobal(objVariable* variable) {
  if (!m_currentLayer || !variable) return;
  const char* name = variable->getName();
  if (!name || !*name) return;
  // Replaces a variable of the same name in this layer alone. One with that name in a lower layer
  // stays and is hidden until this layer goes.
  for (objNode* c = m_currentLayer->getChildren(); c; c = c->getNext())
    if (hxNodeIsA(c, &objVariable::s_typeInfo) && strcasecmp(c->getName(), name) == 0) {
      c->destroy();
      // The list must not be followed from a destroyed node.
      break;
    }
  // The layer keeps its own copy, so the caller's variable can change or go.
  objSerial* copy = variable->_duplicate(variable->getClass(), variable->getClass(), COPY_CHILDREN);
  if (!copy) return;
  objVariable* v = static_cast<objVariable*>(copy);
  if (!*v->getName()) v->_setName(name);
  // Without a parent nothing else would own the copy.
  if (!m_currentLayer->_addChild(v, nullptr)) v->destroy();
}

objVariable* StateMachine::getGlobal(const char* name) const {
  if (!name) return nullptr;
  // Searches from the current layer down. With x = 1 in the base layer and x = 2 in a pushed one,
  // the result is 2 until the pushed layer has gone, then 1.
  for (StateLayer* l = m_currentLayer; l; l = l->m_below)
    for (objNode* c = l->getChildren(); c; c = c->getNext())
      if (hxNodeIsA(c, &objVariable::s_typeInfo) && strcasecmp(c->getName(), name) == 0)
        return static_cast<objVariable*>(c);
  return nullptr;
}

// ---------------------------------------------------------------------------
// Styles.

bool StateMachine::setStyleMap(HX_FILE_REF file) {
  // Both must match: when the member alone holds this file, the map still has to be loaded.
  if (file == getStyleMapFile() && file == m_styleMapFile) return true;
  // The old style comes off while its map is still in place. If the new file then fails to load,
  // no style is applied.
  _removeStyle();
  m_styleMapFile = file;
  if (!__setStyleMapFile(file)) return false;
  _applyStyle();
  return true;
}

void StateMachine::_getStyle(const Class* cls, const char* name, StylePtr& style) {
  _findInStyleMap(cls, name, style);
}
