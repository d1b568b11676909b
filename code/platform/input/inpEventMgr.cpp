// The input event manager: queue order, the character rule, the drain, the
// bound-context records and the modifier test.
#include "platform/input/inpEventMgr.h"

#include <cmath>

#include "platform/input/inpDeviceInstance.h"
#include "platform/input/inpDeviceState.h"

// Queues raw input as pooled records and drains them into the device states, which call the bound
// handlers. The producers refuse input unless its instance is registered and enabled, so
// registerDeviceInstance has to run before input for that instance is queued. Records wait in
// descending type order, while characters are placed by a rule of their own. _execute pops them
// one at a time, announces a change of active device, hands the value to the state and returns the
// record to the pool. Binding records are kept beside the states so that a state registered later
// receives the earlier bindings too.
HX_CLASS_IMPL(ieActiveDevice, Event) {}
HX_CLASS_IMPL_EX(inpEventMgr, "inpEventMgr", nullptr, &Module::s_typeInfo, HX_ALLOC, 0) {
  REG_CHILD_FILTER("inpDeviceState", CHILD_FILTER_ALLOW);
}

namespace {
constexpr int kEventPoolFirst = 16;
constexpr int kEventPoolGrow = 8;
constexpr int kStateSlotsFirst = 8;
constexpr int kStateSlotsGrow = 4;

// Takes ownership of the list and of the touches in it. Null is accepted, because a touch event
// may carry no list.
void destroyTouches(inpTouchList* touches) {
  if (!touches) return;
  while (!touches->isEmpty()) {
    inpTouch* t = touches->_removeHeadNoLock();
    if (t) t->destroy();
  }
  delete touches;
}
}  // namespace

inpEventMgr::inpEventMgr()
    : Module("InputEventManager"), m_index(-1), m_eventPool(kEventPoolFirst, kEventPoolGrow),
      m_states(kStateSlotsFirst, kStateSlotsGrow), m_activeDevice(nullptr) {
  setOwner(this);
  m_eventPool.initialize();
  m_states.initialize();
}

// Events still waiting are dropped without reaching a handler. They go through _releaseEvent
// rather than straight back to the pool, since a touch event owns its list.
inpEventMgr::~inpEventMgr() {
  while (!m_bound.isEmpty()) delete m_bound._removeHeadNoLock();
  while (!m_queue.isEmpty()) _releaseEvent(m_queue._removeHeadNoLock());
  // The device states are children; destroy() has normally taken them already.
  destroyChildren();
}

// ---------------------------------------------------------------------------
// Producers

inpDeviceState* inpEventMgr::getDeviceState(int deviceInstance) const {
  ClassPtr<inpDeviceState>* slot = m_states.get(deviceInstance);
  return slot ? slot->get() : nullptr;
}

// The gate shared by the producers. Whether the instance is enabled is tested when input is
// queued; _execute does not test it again, so disabling an instance does not stop its waiting
// events there.
inpDeviceState* inpEventMgr::_acceptingState(int deviceInstance) const {
  inpDeviceState* state = getDeviceState(deviceInstance);
  if (!state) return nullptr;
  const inpDeviceInstance* instance = state->getDeviceInstance();
  return (instance && instance->isEnabled()) ? state : nullptr;
}

inpEventMgr::Event* inpEventMgr::_newEvent(int deviceInstance, int input, int type, int action) {
  Event* e = m_eventPool.alloc();
  if (!e) return nullptr;
  e->deviceInstance = deviceInstance;
  e->input = input;
  e->type = type;
  e->action = action;
  // Clears the shared union through both the floats and the pointer, so a reused record brings
  // neither an old value nor an old touch list into its next use.
  e->payload.v3[0] = e->payload.v3[1] = e->payload.v3[2] = 0.0f;
  e->payload.touches = nullptr;
  e->linkedChar = nullptr;
  return e;
}

// Takes the event over. With types 8, 6, 6 waiting, a new 7 passes the 8 and stops at the first 6,
// giving 8, 7, 6, 6; a new 6 would go last. Passing equal types keeps events of one type in order
// of arrival.
void inpEventMgr::_enqueueEvent(Event* event) {
  typedef inpList<Event*, MEM_OBJECT>::Node Node;
  Node* prev = nullptr;
  for (Node* n = m_queue.getHead(); n && n->value()->type >= event->type; n = n->next()) prev = n;
  // A null prev means that the event belongs at the head. When the node is refused the event is
  // released here, so the caller must not touch it after this call.
  if (!m_queue.insertAfter(prev, event)) _releaseEvent(event);
}

void inpEventMgr::_releaseEvent(Event* event) {
  if (!event) return;
  // The type tells which union member is live: only for a touch event may the pointer be read, as
  // for other types the same bytes hold a value.
  if (event->type == INP_TYPE_TOUCHSCREEN) {
    destroyTouches(event->payload.touches);
    event->payload.touches = nullptr;
  }
  event->linkedChar = nullptr;
  m_eventPool.free(event);
}

bool inpEventMgr::addInputEvent(int deviceInstance, int input, const Vec3f& vector) {
  // A sample that is not finite would poison the filter state for good.
  if (!std::isfinite(vector.x) || !std::isfinite(vector.y) || !std::isfinite(vector.z)) return false;
  if (!_acceptingState(deviceInstance)) return false;
  Event* e = _newEvent(deviceInstance, input, INP_TYPE_ACCELEROMETER, INP_ACTION_VALUE);
  if (!e) return false;
  e->payload.v3[0] = vector.x;
  e->payload.v3[1] = vector.y;
  e->payload.v3[2] = vector.z;
  _enqueueEvent(e);
  return true;
}

bool inpEventMgr::addInputEvent(int deviceInstance, int input, e_inpAction action, inpTouchList* touches) {
  // A refused state and a failed allocation meet in the one null test below, so the caller's list
  // is destroyed on either path and is never left to the caller.
  Event* e = _acceptingState(deviceInstance)
                 ? _newEvent(deviceInstance, input, INP_TYPE_TOUCHSCREEN, action)
                 : nullptr;
  if (!e) {
    destroyTouches(touches);
    return false;
  }
  e->payload.touches = touches;
  _enqueueEvent(e);
  return true;
}

// Links the character to the presses of its key that are already waiting; a press queued later is
// not linked. With a touch and two presses of the key waiting, the order becomes touch, character,
// press, press, and both presses point at the character. _execute then decides their fate once the
// character has been offered.
bool inpEventMgr::addInputEvent(int deviceInstance, int input, unsigned short character, int buttonInput) {
  if (!_acceptingState(deviceInstance)) return false;
  Event* e = _newEvent(deviceInstance, input, INP_TYPE_CHAR, INP_ACTION_VALUE);
  if (!e) return false;
  e->payload.character = character;

  typedef inpList<Event*, MEM_OBJECT>::Node Node;
  // Stays null when the first linked press is the head, which makes insertAfter prepend. Null
  // therefore cannot also mean "no press found", and the linked flag records that separately.
  Node* beforeFirst = nullptr;  // the node in front of the first linked press
  bool linked = false;
  if (buttonInput != -1) {
    Node* prev = nullptr;
    for (Node* n = m_queue.getHead(); n; prev = n, n = n->next()) {
      Event* q = n->value();
      if (q->deviceInstance == deviceInstance && q->input == buttonInput && q->type == INP_TYPE_BUTTON &&
          q->action == INP_ACTION_PRESS) {
        if (!linked) beforeFirst = prev;
        linked = true;
        q->linkedChar = e;
      }
    }
  }
  // Without a waiting press the character goes to the tail, whatever types stand before it.
  const bool ok = linked ? m_queue.insertAfter(beforeFirst, e) : m_queue.append(e);
  if (!ok) {
    // The presses must let go of the record before it returns to the pool. Otherwise a later
    // character reusing the same record would appear to own them.
    for (Event* q : m_queue)
      if (q->linkedChar == e) q->linkedChar = nullptr;
    _releaseEvent(e);
    return false;
  }
  return true;
}

bool inpEventMgr::addButtonEvent(int deviceInstance, int input, e_inpAction action) {
  if (!_acceptingState(deviceInstance)) return false;
  Event* e = _newEvent(deviceInstance, input, INP_TYPE_BUTTON, action);
  if (!e) return false;
  _enqueueEvent(e);
  return true;
}

bool inpEventMgr::addAnalogEvent(int deviceInstance, int input, float value) {
  // The finite test comes before a record is taken, so a refused value leaves the pool and the
  // queue as they were.
  if (!std::isfinite(value) || !_acceptingState(deviceInstance)) return false;
  Event* e = _newEvent(deviceInstance, input, INP_TYPE_ANALOG, INP_ACTION_NONE);
  if (!e) return false;
  e->payload.f = value;
  _enqueueEvent(e);
  return true;
}

bool inpEventMgr::addAxesEvent(int deviceInstance, int input, const Vec2f& value) {
  if (!std::isfinite(value.x) || !std::isfinite(value.y) || !_acceptingState(deviceInstance)) return false;
  Event* e = _newEvent(deviceInstance, input, INP_TYPE_ANALOG_AXES, INP_ACTION_NONE);
  if (!e) return false;
  e->payload.v2[0] = value.x;
  e->payload.v2[1] = value.y;
  _enqueueEvent(e);
  return true;
}

// The input index 0 is only a filler, as _execute skips the input lookup for resets. Type 8 sorts
// ahead of the input types, so a reset queued after a press in the same frame still runs before
// it.
bool inpEventMgr::addResetEvent(int deviceInstance) {
  if (!_acceptingState(deviceInstance)) return false;
  Event* e = _newEvent(deviceInstance, 0, EVENT_RESET, INP_ACTION_NONE);
  if (!e) return false;
  _enqueueEvent(e);
  return true;
}

// ---------------------------------------------------------------------------
// The drain

bool inpEventMgr::_execute(float) {
  while (!m_queue.isEmpty()) {
    // The event leaves the queue before any handler runs, so handlers may queue more input while
    // it is processed. From here the loop owns it, and each way out of the pass must release it.
    Event* e = m_queue._removeHeadNoLock();
    inpDeviceState* state = getDeviceState(e->deviceInstance);
    if (!state) {
      _releaseEvent(e);
      continue;
    }
    state->activate();
    const inpDeviceInstance* instance = state->getDeviceInstance();
    const inpDevice* device = state->getDevice();
    const bool resetEvent = e->type == EVENT_RESET;
    // Input without a user, a device or a known input index is dropped. This comes after
    // activate(), so even a dropped event has made its instance the active one.
    if (!instance || !instance->getUser() || !device || (!resetEvent && !device->getInput(e->input))) {
      _releaseEvent(e);
      continue;
    }

    // Only an input with bound nodes can switch the device; an unused one leaves it alone. Devices
    // are compared, not instances, so two instances of one device cause no announcement between
    // them. The member is set first, so that a listener calling getActiveDevice already sees the
    // new device.
    if (!resetEvent && state->isInputBound(e->input) && device != m_activeDevice) {
      m_activeDevice = device;
      ieActiveDevice announce(device);
      _dispatchEvent(&announce);
    }

    // The type selects both the union member to read and the updateState overload, so the two have
    // to stay in step with what the producers stored.
    switch (e->type) {
      case INP_TYPE_BUTTON:
        state->updateState(this, e->input, static_cast<e_inpAction>(e->action));
        break;
      case INP_TYPE_DIGITAL:
        state->updateState(this, e->input, e->payload.i);
        break;
      case INP_TYPE_ANALOG:
        state->updateState(this, e->input, e->payload.f);
        break;
      case INP_TYPE_ANALOG_AXES:
        state->updateState(this, e->input, Vec2f{e->payload.v2[0], e->payload.v2[1]});
        break;
      case INP_TYPE_CHAR: {
        // Only presses are ever linked, so when the character is consumed the key's release event
        // is still delivered.
        const bool consumed = state->updateState(this, e->input, e->payload.character) != 0;
        // Presses linked to this character: dropped when it was consumed,
        // else unlinked (the record is about to be reused).
        typedef inpList<Event*, MEM_OBJECT>::Node Node;
        for (Node* n = m_queue.getHead(); n;) {
          // Read before the node can be removed below.
          Node* next = n->next();
          Event* q = n->value();
          if (q->linkedChar == e) {
            if (consumed) {
              m_queue._removeNodeNoLock(n);
              _releaseEvent(q);
            } else {
              q->linkedChar = nullptr;
            }
          }
          n = next;
        }
        break;
      }
      case INP_TYPE_TOUCHSCREEN:
        if (e->payload.touches)
          state->updateState(this, e->input, static_cast<e_inpAction>(e->action), *e->payload.touches);
        // The state only borrows the list. Clearing the pointer afterwards keeps _releaseEvent
        // from destroying the same list again.
        destroyTouches(e->payload.touches);
        e->payload.touches = nullptr;
        break;
      case INP_TYPE_ACCELEROMETER:
        state->updateState(this, e->input, Vec3f{e->payload.v3[0], e->payload.v3[1], e->payload.v3[2]});
        break;
      case EVENT_RESET:
        state->resetState();
        break;
      default:
        break;  // digital axes and unknown types
    }
    _releaseEvent(e);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Bindings

bool inpEventMgr::bindContext(const inpContext* context, Object* object, const User* user, int key,
                              bool profileRequired) {
  // The record lets registerDeviceInstance repeat the binding on states created later; the loop
  // below serves the states that exist now.
  BoundContext* record = new BoundContext{context, object, key, profileRequired};
  if (record && !m_bound.append(record)) {
    delete record;
    record = nullptr;
  }
  for (int i = 0; i < m_states.getSize(); ++i) {
    inpDeviceState* state = getDeviceState(i);
    if (!state) continue;
    const inpDeviceInstance* instance = state->getDeviceInstance();
    // A null user matches every state. With a given user, a state without an instance cannot match
    // and is skipped.
    if (user && (!instance || instance->getUser() != user)) continue;
    state->bindContext(context, object, key, profileRequired);
  }
  return true;
}

bool inpEventMgr::unbindContext(const inpContext* context, Object* object, const User* user) {
  typedef LinkedList<BoundContext*, MEM_OBJECT>::Node Node;
  Node* found = nullptr;
  // Context and object together identify a record; key and user are not compared. The states are
  // touched only once a record has been found.
  for (Node* n = m_bound.getHead(); n && !found; n = n->next())
    if (n->value()->context == context && n->value()->object == object) found = n;
  if (!found) return false;
  BoundContext* record = m_bound._removeNodeNoLock(found);
  for (int i = 0; i < m_states.getSize(); ++i) {
    inpDeviceState* state = getDeviceState(i);
    if (!state) continue;
    const inpDeviceInstance* instance = state->getDeviceInstance();
    if (user && (!instance || instance->getUser() != user)) continue;
    state->unbindContext(context, object);
  }
  delete record;
  return true;
}

bool inpEventMgr::registerDeviceInstance(inpDeviceInstance* instance) {
  if (!instance || instance->getIndex() < 0) return false;
  const int index = instance->getIndex();
  ClassPtr<inpDeviceState>* slot = m_states.allocAt(index);
  if (!slot) return false;
  inpDeviceState* state = new inpDeviceState(instance);
  if (!state) {
    m_states.freeIndex(index);
    return false;
  }
  slot->set(state);
  // The slot is filled before the state joins the tree, so a refusal has to undo both: empty the
  // slot, free the index, then destroy the state.
  if (!_addChild(state, nullptr)) {
    slot->set(nullptr);
    m_states.freeIndex(index);
    state->destroy();
    return false;
  }
  // Brings the new state level with the older ones by repeating the recorded bindings in the order
  // they were made.
  for (BoundContext* b : m_bound) state->bindContext(b->context, b->object, b->key, b->profileRequired);
  return true;
}

// Sets the starting device without dispatching ieActiveDevice.
void inpEventMgr::setDefaultDevice(const inpDevice* device) {
  if (!m_activeDevice) m_activeDevice = device;
}

// Every modifier has to be held, and the first one that is not ends the test. A binding without
// modifiers passes even with no state.
bool inpEventMgr::_checkModifiers(const inpContext::Binding* binding, inpDeviceState* state) {
  if (!binding || binding->getModifierCount() == 0) return true;
  if (!state) return false;
  const inpDevice* device = state->getDevice();
  const int ownDevice = device ? device->getIndex() : -1;
  const User* user = state->getUser();
  const inpContext::Binding::Modifier* mods = binding->getModifiers();
  for (unsigned i = 0; i < binding->getModifierCount(); ++i) {
    const inpContext::Binding::Modifier& m = mods[i];
    if (m.device == ownDevice) {
      inpDeviceState::InputState* s = state->getInputState(m.input);
      // The type is checked before the cast. On the state's own device the last action must be
      // exactly a press; a button not used since the last reset stands at release and fails.
      if (!s || s->getType() != INP_TYPE_BUTTON ||
          static_cast<inpDeviceState::InputState_Button*>(s)->lastAction != INP_ACTION_PRESS)
        return false;
      continue;
    }
    // Another device: its state for the same user. A modifier that cannot be
    // observed (no such state, or no button there) counts as not held.
    inpDeviceState* other = nullptr;
    for (int j = 0; j < m_states.getSize() && !other; ++j) {
      inpDeviceState* s = getDeviceState(j);
      // The first state with the wanted device index and the same user is taken; later matches are
      // not looked at.
      if (s && s->getDevice() && s->getDevice()->getIndex() == m.device && s->getUser() == user) other = s;
    }
    if (!other) return false;
    inpDeviceState::InputState* s = other->getInputState(m.input);
    if (!s || s->getType() != INP_TYPE_BUTTON) return false;
    // Looser than the test on the own device: any last action other than a release counts as held.
    if (static_cast<inpDeviceState::InputState_Button*>(s)->lastAction == INP_ACTION_RELEASE) return false;
  }
  return true;
}
