// States: the per-frame update in phases, state functions and commands.
#include "platform/state/State.h"

#include <strings.h>

#include <cstdint>
#include <cstring>

#include "platform/event/cvtEventFunc.h"
#include "platform/log/logServer.h"
#include "platform/object/objVariable.h"
#include "platform/state/StateMachine.h"

// name          member            default
HX_CLASS_IMPL(State, objNamedTree) {
  REG_VALUE_SET("Style", m_style, &State::setStyle);
  REG_VALUE("UserOwnable", m_userOwnable, true);
  // The five life-cycle functions are bound to members by child name, so update can reach them
  // without a search. A member left null means the state has no such function, and _callFunc
  // treats that as success.
  REG_CHILD_MAP("Init", m_fnInit);
  REG_CHILD_MAP("Update", m_fnUpdate);
  REG_CHILD_MAP("FirstUpdate", m_fnFirstUpdate);
  REG_CHILD_MAP("Resume", m_fnResume);
  REG_CHILD_MAP("Term", m_fnTerm);
  REG_CHILD_FILTER("State", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("State::Function", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("StateMachine::Command", CHILD_FILTER_DENY);
}

HX_CLASS_IMPL_EX(State::Function, "Function", &State::s_typeInfo, &objNamedTree::s_typeInfo, HX_ALLOC, 0) {
  REG_CHILD_FILTER("State::Function::Step", CHILD_FILTER_ALLOW);
}

// name          member        converter
HX_CLASS_IMPL_EX(State::Function::Step, "Step", &State::Function::s_typeInfo, &objTree::s_typeInfo, HX_ALLOC, 0) {
  REG_CUSTOM("Function", m_function, cvt_EventFunc, nullptr);
}

// name          member        default
HX_CLASS_IMPL_EX(State::Command, "Command", &State::s_typeInfo, &State::Function::s_typeInfo, HX_ALLOC, 0) {
  REG_VALUE("Inherited", m_inherited, false);
  REG_VALUE("HostOnly", m_hostOnly, false);
}

HX_CLASS_IMPL(StateEvent, Event) {}

// ---------------------------------------------------------------------------
// Functions and steps.

bool State::Function::_hasSteps() const { return _find(&Step::s_typeInfo) != nullptr; }

// 32-bit FNV-1a over the name with A to Z folded to lower case, so "Open" and "OPEN" give the same
// hash. Null hashes like an empty name. Equal hashes do not prove equal names, so _nextCommand
// still compares the text.
unsigned int State::Function::s_hashName(const char* name) {
  unsigned int h = 2166136261u;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name ? name : ""); *p; ++p) {
    unsigned char c = *p;
    if (c >= 'A' && c <= 'Z') c = (unsigned char)(c + ('a' - 'A'));
    h = (h ^ c) * 16777619u;
  }
  return h;
}

void State::Function::_setName(const char* name) {
  objNamedTree::_setName(name);
  // Hashes the name as the base class stored it, so this must follow the base call.
  m_nameHash = s_hashName(getName());
  // The parent's command index places each command by its hash, so a rename would leave this one
  // in the wrong bucket. Dropping the index makes the next look-up rebuild it.
  if (hxNodeIsA(getParent(), &State::s_typeInfo)) static_cast<State*>(getParent())->_invalidateCommands();
}

// ---------------------------------------------------------------------------
// The command index of a state: its Command children by name hash, each
// hash's chain in child order.

struct State::CommandIndex {
  HX_MEMORY_CATEGORY(MEM_MAIN)
public:
  // Zero leaves the three arrays null, and _nextCommand returns before it touches them.
  int count = 0;
  unsigned int mask = 0;
  Command** commands = nullptr;  // child order
  int* next = nullptr;           // next index in the same bucket, -1 at the end
  int* heads = nullptr;          // first index of each bucket, -1 when empty

  // Frees only the arrays, since the commands belong to the tree. Because the pointers start as
  // null, this also cleans up an index whose build stopped halfway.
  ~CommandIndex() {
    if (commands) MemoryManager::Free(MEM_MAIN, commands);
    if (next) MemoryManager::Free(MEM_MAIN, next);
    if (heads) MemoryManager::Free(MEM_MAIN, heads);
  }

  // Counts the commands, sizes the arrays, then files each command in a second pass over the
  // children. Returns null when memory runs out. A state without commands still gets an index,
  // with count 0, so its children are not scanned again at each look-up.
  static CommandIndex* build(const State* state) {
    CommandIndex* idx = new CommandIndex;
    if (!idx) return nullptr;
    for (objNode* c = state->getChildren(); c; c = c->getNext())
      if (hxNodeIsA(c, &Command::s_typeInfo)) ++idx->count;
    if (idx->count == 0) return idx;
    // The bucket count is a power of two at least twice the command count, so that a mask can
    // replace a modulo. With 5 commands it grows 4, 8, 16 and the mask becomes 15.
    unsigned int buckets = 4;
    while (buckets < (unsigned int)idx->count * 2u) buckets <<= 1;
    idx->mask = buckets - 1;
    idx->commands = static_cast<Command**>(MemoryManager::Alloc(MEM_MAIN, sizeof(Command*) * idx->count));
    idx->next = static_cast<int*>(MemoryManager::Alloc(MEM_MAIN, sizeof(int) * idx->count));
    idx->heads = static_cast<int*>(MemoryManager::Alloc(MEM_MAIN, sizeof(int) * buckets));
    // Last index of each bucket, needed only while building. Appending at the tail keeps each
    // chain in child order, which decides which of several commands with one name is found first.
    int* tails = static_cast<int*>(MemoryManager::Alloc(MEM_TEMP, sizeof(int) * buckets));
    if (!idx->commands || !idx->next || !idx->heads || !tails) {
      if (tails) MemoryManager::Free(MEM_TEMP, tails);
      delete idx;
      return nullptr;
    }
    for (unsigned int b = 0; b < buckets; ++b) idx->heads[b] = tails[b] = -1;
    int i = 0;
    for (objNode* c = state->getChildren(); c; c = c->getNext()) {
      if (!hxNodeIsA(c, &Command::s_typeInfo)) continue;
      Command* cmd = static_cast<Command*>(c);
      idx->commands[i] = cmd;
      idx->next[i] = -1;
      // Commands with different hashes can share a bucket. With mask 15, hashes 0x13 and 0x23 both
      // land in bucket 3.
      const unsigned int b = cmd->getNameHash() & idx->mask;
      if (tails[b] < 0)
        idx->heads[b] = i;
      else
        idx->next[tails[b]] = i;
      tails[b] = i;
      ++i;
    }
    MemoryManager::Free(MEM_TEMP, tails);
    return idx;
  }
};

// Must run after any change to the set, order or names of the command children, as the index holds
// raw pointers to them. Without an index it does nothing.
void State::_invalidateCommands() {
  delete m_commandIndex;
  m_commandIndex = nullptr;
}

bool State::_addChild(objNode* child, objNode* after) {
  const bool r = objNamedTree::_addChild(child, after);
  // Dropped whatever the base call returned; at worst the index is rebuilt once for nothing.
  _invalidateCommands();
  return r;
}

bool State::_addChildBefore(objNode* child, objNode* before) {
  const bool r = objNamedTree::_addChildBefore(child, before);
  _invalidateCommands();
  return r;
}

void State::_removeChild(objNode* child) {
  objNamedTree::_removeChild(child);
  // A kept index would still hold a pointer to the removed child.
  _invalidateCommands();
}

void State::_moveChild(objNode* child, objNode* after) {
  objNamedTree::_moveChild(child, after);
  // The set of commands is unchanged, but their order is not, and look-ups answer in child order.
  _invalidateCommands();
}

// The hash must be s_hashName(name), and `after` should be the command returned by the previous
// call with the same name. The index is built here on demand, so callers never have to prepare it.
State::Command* State::_nextCommand(const char* name, unsigned int hash, const Command* after) {
  if (!name) return nullptr;
  if (!m_commandIndex) m_commandIndex = CommandIndex::build(this);
  CommandIndex* idx = m_commandIndex;
  if (!idx) {
    // No memory for the index: scan the children.
    for (objNode* c = after ? after->getNext() : getChildren(); c; c = c->getNext())
      if (hxNodeIsA(c, &Command::s_typeInfo) && strcasecmp(c->getName(), name) == 0) return static_cast<Command*>(c);
    return nullptr;
  }
  if (idx->count == 0) return nullptr;
  int i = idx->heads[hash & idx->mask];
  // Resumes the walk by finding `after` in the bucket first. If it is not there, the search ends
  // with null instead of starting over.
  if (after) {
    while (i >= 0 && idx->commands[i] != after) i = idx->next[i];
    if (i < 0) return nullptr;
    i = idx->next[i];
  }
  for (; i >= 0; i = idx->next[i]) {
    Command* c = idx->commands[i];
    // The hash test cheaply rejects other names in the same bucket; the text comparison settles
    // real collisions.
    if (c->getNameHash() == hash && strcasecmp(c->getName(), name) == 0) return c;
  }
  return nullptr;
}

objVariable* State::Function::Step::getVariable(const char* name) const {
  if (!name) return nullptr;
  for (objNode* c = getChildren(); c; c = c->getNext())
    if (hxNodeIsA(c, &objVariable::s_typeInfo) && strcasecmp(c->getName(), name) == 0)
      return static_cast<objVariable*>(c);
  // Reached only when the step has no variable of that name, so a step parameter hides a machine
  // global of the same name.
  if (StateMachine* m = findAncestor<StateMachine>()) return m->getGlobal(name);
  return nullptr;
}

const char* StateEvent::getString(const char* name) const {
  objVariable* v = step ? step->getVariable(name) : nullptr;
  if (!v || v->value().getType() != VAL_STRING || v->value().getCount() != 0) return nullptr;
  const char* s = nullptr;
  return v->get(s) ? s : nullptr;
}

// Accepts a count of 0 or 1. The type is checked before the read, so a variable of another type is
// refused, not converted.
bool StateEvent::getBool(const char* name, bool& out) const {
  objVariable* v = step ? step->getVariable(name) : nullptr;
  if (!v || v->value().getType() != VAL_BOOL || v->value().type.count > 1) return false;
  return v->get(out);
}

// ---------------------------------------------------------------------------
// State.

State::State()
    : m_fnInit(nullptr),
      m_fnUpdate(nullptr),
      m_fnFirstUpdate(nullptr),
      m_fnResume(nullptr),
      m_fnTerm(nullptr),
      m_style(nullptr),
      m_userOwnable(true),
      m_phase(PHASE_IDLE),
      m_layer(nullptr),
      m_user(nullptr),
      m_machine(nullptr),
      m_nav(nullptr),
      m_flags(FLAG_FIRST_UPDATE),
      m_failKey(0),
      m_failCount(0) {}

// The index and the style text are owned by the state and released here; the children are left to
// the base class.
State::~State() {
  _invalidateCommands();
  if (m_style) MemoryManager::Free(MEM_MAIN, m_style);
  m_style = nullptr;
}

State* State::getParentState() const {
  objNode* p = getParent();
  return hxNodeIsA(p, &State::s_typeInfo) ? static_cast<State*>(p) : nullptr;
}

bool State::_onNewAncestor(objNode* ancestor) {
  // Caches the nearest machine above, or null outside one, which is why the users of m_machine
  // test it first. It has to be looked up again whenever the ancestry changes.
  m_machine = findAncestor<StateMachine>();
  return objNamedTree::_onNewAncestor(ancestor);
}

// A new key restarts the count, so a different failure is logged at once. The bit test is zero
// only for powers of two: 4 & 3 is 0 and logs, 6 & 5 is 4 and stays quiet.
bool State::_logAllowed(unsigned int key) {
  if (key != m_failKey) {
    m_failKey = key;
    m_failCount = 0;
  }
  ++m_failCount;
  return (m_failCount & (m_failCount - 1)) == 0;  // 1, 2, 4, 8...
}

void State::_refreshCommands() {
  if (m_machine) {
    evRefreshCommands ev;
    m_machine->_dispatchEvent(&ev);
  }
}

Object* State::_getStateListenerFromClass(const Class* cls) {
  return m_machine ? m_machine->_getStateListener(cls) : nullptr;
}

void State::_setCurrentState(State* state) {
  if (m_machine) m_machine->_setCurrentState(state);
}

// Moves the state from START through SYNC, RUN and END to IDLE. Several phases can pass in one
// call: a state that is synced at once runs Init and its first Update in the same frame. A failed
// step leaves the phase where it was, so the next frame tries the same work again.
bool State::update() {
  if (m_phase == PHASE_START) {
    // Set before Init so that _update does not run Resume on a fresh entry; Resume is for a state
    // that gets control back from a child.
    m_flags |= FLAG_RESUMED;
    if (!_init()) return false;
    m_flags |= FLAG_FIRST_UPDATE;
    m_flags &= ~FLAG_INSTANT;
    // Advanced before _sync, so a failed synchronisation is retried by itself and Init does not
    // run a second time.
    m_phase = PHASE_SYNC;
    if (!_sync()) {
      m_syncPending = true;
      return false;
    }
    m_syncPending = false;
  }
  // Init and the first _sync run without this test; everything later waits until the state's layer
  // is the current one.
  if (!m_machine || m_layer != m_machine->getCurrentLayer()) return true;
  if (m_syncPending) {
    // A synchronisation that failed is retried before the state may run.
    if (!_sync()) return false;
    m_syncPending = false;
    // A running state whose synchronisation was marked pending goes back to SYNC, so isSynced has
    // to agree again before _update runs.
    if (m_phase == PHASE_RUN) m_phase = PHASE_SYNC;
  }
  if (m_phase == PHASE_SYNC && isSynced()) m_phase = PHASE_RUN;
  if (m_phase == PHASE_RUN && !_update()) return false;
  // Tested again because the functions called by _update may have changed the current layer. The
  // state then stops here and carries on when its layer is current again.
  if (!m_machine || m_layer != m_machine->getCurrentLayer()) return true;
  // When _update has just set PHASE_END, Term runs in this same call.
  if (m_phase == PHASE_END && !_term()) return false;
  if (m_machine && m_layer == m_machine->getCurrentLayer() && m_phase == PHASE_IDLE) {
    State* next = m_nav ? m_nav->state : nullptr;
    // The state gives up its layer before the machine moves on, so the test above cannot hand over
    // a second time. Without a navigation node, or with a node that has no state, the machine is
    // given null.
    m_layer = nullptr;
    m_machine->_setCurrentState(next);
  }
  return true;
}

// The plain state has nothing of its own to synchronise and asks its parent states in turn; the
// outermost one answers true.
bool State::_sync() {
  State* parent = getParentState();
  return parent ? parent->_sync() : true;
}

bool State::_init() {
  // Commands are shut off while the state starts and come back after its first successful Update.
  // When Init is retried the flag is already clear, so the refresh is not sent again.
  if (m_flags & FLAG_COMMANDS) {
    m_flags &= ~FLAG_COMMANDS;
    _refreshCommands();
  }
  return _callFunc(m_fnInit);
}

bool State::_update() {
  // The state functions run only while no navigation is pending. Once a node is set, the state
  // just works towards leaving.
  if (!m_nav) {
    if (m_flags & FLAG_FIRST_UPDATE) {
      if (!_callFunc(m_fnFirstUpdate)) return false;
      // Cleared only after success, so a failed FirstUpdate runs again in the next frame before
      // any Update. Resume below works the same way.
      m_flags &= ~FLAG_FIRST_UPDATE;
    }
    if (!(m_flags & FLAG_RESUMED)) {
      if (!_callFunc(m_fnResume)) return false;
      m_flags |= FLAG_RESUMED;
    }
    if (!_callFunc(m_fnUpdate)) return false;
    // Listeners are told once, when commands become available, not in every frame.
    if (!(m_flags & FLAG_COMMANDS)) {
      m_flags |= FLAG_COMMANDS;
      _refreshCommands();
    }
    return true;
  }
  switch (m_nav->kind) {
    case StateNavNode::KIND_ENTER:
      // Waiting for the target is not a failure: the node stays set and is tried again in the next
      // frame.
      if (m_nav->state && !m_nav->state->ready()) return true;
      // The state stays in PHASE_RUN beneath the child it enters. The cleared flag makes Resume
      // run when it next updates without a node.
      m_flags &= ~FLAG_RESUMED;
      _setCurrentState(m_nav->state);
      return true;
    case StateNavNode::KIND_SWITCH:
    case StateNavNode::KIND_RETURN:
      // A node without a state empties the layer, so there is nothing to wait for.
      if (!m_nav->state || m_nav->state->ready()) {
        // Ends the state: update then calls _term and passes the node's target to the machine.
        // Commands are withdrawn first, so none is offered while Term is being retried.
        m_phase = PHASE_END;
        if (m_flags & FLAG_COMMANDS) {
          m_flags &= ~FLAG_COMMANDS;
          _refreshCommands();
        }
      }
      return true;
    default: return true;
  }
}

bool State::_term() {
  if (!_callFunc(m_fnTerm)) return false;
  // Reached only when Term succeeds; until then the phase stays END and Term is repeated.
  m_phase = PHASE_IDLE;
  return true;
}

// Runs the steps in child order and stops at the first failure. The caller repeats the whole
// function in the next frame, so steps that had already succeeded run again and must tolerate
// that.
bool State::_callFunc(Function* function) {
  if (!function || !function->_hasSteps()) return true;
  StateEvent ev;
  ev.machine = m_machine;
  ev.state = this;
  ev.function = function;
  unsigned int stepIndex = 0;
  for (objNode* c = function->getChildren(); c; c = c->getNext()) {
    if (!hxNodeIsA(c, &Function::Step::s_typeInfo)) continue;
    Function::Step* step = static_cast<Function::Step*>(c);
    ++stepIndex;
    const EventFunction* fn = step->getFunction();
    if (!fn) continue;
    // Identifies the failing step for _logAllowed. Doubling it below, plus 1 for a missing
    // listener, keeps the two kinds of failure of one step apart: key 10 gives 21 for the listener
    // and 20 for the call.
    const unsigned int key = (unsigned int)(reinterpret_cast<uintptr_t>(function) >> 3) * 31u + stepIndex;
    Object* listener = _getStateListenerFromClass(fn->ownerClass);
    if (!listener) {
      if (_logAllowed(key * 2u + 1u))
        TW_LOG_ERROR(
            "State[ ^Y%s^^ ]::^T%s^^::^B%s^^() Failed to find state listener of class ^P%s^^. (failure %u in a row)\f",
            getName(), function->getName(), fn->name, fn->ownerClass ? fn->ownerClass->getScopedName() : "?",
            m_failCount);
      return false;
    }
    ev.step = step;
    ev.user = m_user;
    // The event class is tested first, so a function is never called with an event of a class it
    // does not take.
    if (!ev.getClass()->isA(fn->eventClass) || fn->call(listener, &ev) == 0) {
      if (_logAllowed(key * 2u))
        TW_LOG_ERROR("State[ ^Y%s^^ ]::^T%s^^::^B%s^^() Call to step function returned failure. (failure %u in a row)\f",
                              getName(), function->getName(), fn->name, m_failCount);
      return false;
    }
  }
  // Only a function that ran to its end resets the failure count, so the next failure is logged at
  // once.
  _logSucceeded();
  return true;
}

// ---------------------------------------------------------------------------
// Commands.

namespace {
// The next State::Command child of that name after `after` (from the first when null).
inline State::Command* nextCandidate(State* state, const char* name, unsigned int hash, const State::Command* after) {
  return state->_nextCommand(name, hash, after);
}

// Steps without a function need no listener. A function with no steps would pass, so the caller
// tests _hasSteps before this.
bool stepsHaveListeners(State* state, State::Function* fn) {
  for (objNode* c = fn->getChildren(); c; c = c->getNext()) {
    if (!hxNodeIsA(c, &State::Function::Step::s_typeInfo)) continue;
    const EventFunction* f = static_cast<State::Function::Step*>(c)->getFunction();
    if (f && !state->_getStateListenerFromClass(f->ownerClass)) return false;
  }
  return true;
}
}  // namespace

// The state that asks may use all its own commands, its ancestors only offer inherited ones. Only
// the first eligible command counts: if it is disabled or has no steps, the search goes on to the
// parent, not to the next command of that name here.
State::Command* State::_findCommand(const char* name, const State* from) {
  if (!name) return nullptr;
  const unsigned int hash = Function::s_hashName(name);
  Command* taken = nullptr;
  for (Command* c = nextCandidate(this, name, hash, nullptr); c; c = nextCandidate(this, name, hash, c)) {
    if (from == this || c->isInherited()) {
      taken = c;
      break;
    }
  }
  if (taken && taken->isEnabled() && taken->_hasSteps()) return taken;
  if (State* parent = getParentState()) return parent->_findCommand(name, from);
  return m_machine ? m_machine->_findCommand(name) : nullptr;
}

bool State::_isCommandSupported(const char* name, const Object* session, const State* from) {
  if (!name) return false;
  // Applies only to the state that asks. While its commands are off or a navigation is pending,
  // the answer is false at once, without trying parents or the machine.
  if (from == this && (!(m_flags & FLAG_COMMANDS) || m_nav)) return false;
  const unsigned int hash = Function::s_hashName(name);
  // No session counts as the host.
  const bool host = !session || StateMachine::s_isHostSession(session);
  for (Command* c = nextCandidate(this, name, hash, nullptr); c; c = nextCandidate(this, name, hash, c)) {
    // Skipping instead of stopping lets a later command of the same name serve a session that is
    // not the host.
    if (c->isHostOnly() && !host) continue;
    if (from != this && !c->isInherited()) continue;
    // A disabled or empty command ends the search in this state and leaves the answer to the
    // parent. One that merely lacks a listener does not: the loop tries the next of that name.
    if (!c->isEnabled() || !c->_hasSteps()) break;
    if (stepsHaveListeners(this, c)) return true;
  }
  if (State* parent = getParentState()) return parent->_isCommandSupported(name, session, from);
  return m_machine ? m_machine->_isCommandSupported(name, session) : false;
}

// Selects the first command open to this caller and session, then runs its steps. A disabled one
// is passed up the chain. FLAG_COMMANDS and pending navigation are not looked at here;
// _isCommandSupported answers for those.
bool State::_processCommand(const ::Command* command, const Object* session, const State* from) {
  if (!command) return false;
  const char* name = command->getName();
  const unsigned int hash = Function::s_hashName(name);
  const bool host = !session || StateMachine::s_isHostSession(session);
  Command* selected = nullptr;
  for (Command* c = nextCandidate(this, name, hash, nullptr); c; c = nextCandidate(this, name, hash, c)) {
    if (from != this && !c->isInherited()) continue;
    if (c->isHostOnly() && !host) continue;
    selected = c;
    break;
  }
  if (!selected || !selected->isEnabled()) {
    if (State* parent = getParentState()) return parent->_processCommand(command, session, from);
    return m_machine ? m_machine->_processCommand(command, session) : false;
  }
  StateEvent ev;
  ev.machine = m_machine;
  // The steps see the state that received the command, even when an ancestor owns the command
  // being run.
  ev.state = const_cast<State*>(from);
  // The command's own user comes first, then the user of the asking state.
  ev.user = command->getUser() ? command->getUser() : (from ? from->getUser() : nullptr);
  for (objNode* c = selected->getChildren(); c; c = c->getNext()) {
    if (!hxNodeIsA(c, &Function::Step::s_typeInfo)) continue;
    Function::Step* step = static_cast<Function::Step*>(c);
    const EventFunction* fn = step->getFunction();
    if (!fn) continue;
    Object* listener = _getStateListenerFromClass(fn->ownerClass);
    if (!listener) {
      TW_LOG_ERROR("^Y%s^^, ^B%s^^: Failed to find state listener of type ^T%s^^.\f",
                            getName(), name, fn->ownerClass ? fn->ownerClass->getScopedName() : "?");
      // Unlike in _callFunc, a missing listener skips just this step; the remaining steps still
      // run and the command can still succeed.
      continue;
    }
    ev.function = selected;
    ev.step = step;
    ev.command = command;
    if (!ev.getClass()->isA(fn->eventClass)) return false;
    if (fn->call(listener, &ev) == 0) return false;
  }
  return true;
}

// Changes every command of that name in this state, but none in its parents. However many change,
// one refresh is sent, and none if all already had the wanted setting.
void State::_setCommandEnabled(const char* name, bool enabled) {
  if (!name) return;
  const unsigned int hash = Function::s_hashName(name);
  bool changed = false;
  for (Command* c = nextCandidate(this, name, hash, nullptr); c; c = nextCandidate(this, name, hash, c)) {
    if (c->isEnabled() != enabled) {
      c->setEnabled(enabled);
      changed = true;
    }
  }
  if (changed) _refreshCommands();
}

void State::_setAllowCommands(bool allow) {
  // The comparison with 0 turns the masked bit, worth 8, into a bool that can be compared with
  // allow. An unchanged setting sends no refresh.
  if (((m_flags & FLAG_COMMANDS) != 0) == allow) return;
  if (allow)
    m_flags |= FLAG_COMMANDS;
  else
    m_flags &= ~FLAG_COMMANDS;
  _refreshCommands();
}

// ---------------------------------------------------------------------------
// Styles.

bool State::setStyle(const char* name) {
  // Keep the serialised text in step with the target's name.
  if (m_style != name) {
    // The new text is copied before the old one is freed, since name may point into the old text.
    // Null, an empty name or a failed allocation all leave m_style null.
    char* copy = nullptr;
    if (name && *name) {
      size_t n = strlen(name) + 1;
      copy = static_cast<char*>(MemoryManager::Alloc(MEM_MAIN, n));
      if (copy) memcpy(copy, name, n);
    }
    if (m_style) MemoryManager::Free(MEM_MAIN, m_style);
    m_style = copy;
  }
  // Passes the stored copy, because name may have pointed into the text just freed. With an
  // unchanged pointer only this step runs, which sets the target again from the same text.
  return m_styleTarget.setStyle(this, m_style);
}

void State::_getStyle(const Class* cls, const char* name, StylePtr& style) {
  m_styleTarget._getStyle(cls, name, style);
}

void State::_applyStyle() {
  m_styleTarget._applyStyle(this);
  objNamedTree::_applyStyle();
}

void State::_removeStyle() {
  m_styleTarget._removeStyle(this);
  objNamedTree::_removeStyle();
}

bool State::_onNewParent() {
  // A refused parent ends it here, so the style is applied only after the base class has accepted
  // the new parent.
  if (!objNamedTree::_onNewParent()) return false;
  _applyStyle();
  return true;
}

bool State::_getDefault(const ClassValue* value, ValueData* out, unsigned int index, int category) {
  // A default supplied by the style takes precedence; the class default is asked for only when the
  // style has none.
  if (m_styleTarget.getStyleDefault(this, value, out, index, category)) return true;
  return objNamedTree::_getDefault(value, out, index, category);
}

bool State::_isDefault(const ClassValue* value, unsigned int index) {
  // Three answers: 1 means the value equals the style's default, 0 that it differs, and a negative
  // result that the style has no say, which leaves the decision to the base class.
  int r = m_styleTarget.isStyleDefault(this, value, index);
  if (r >= 0) return r == 1;
  return objNamedTree::_isDefault(value, index);
}

void State::_resetValue(const ClassValue* value, unsigned int index) { Base::_resetValue(value, index); }
